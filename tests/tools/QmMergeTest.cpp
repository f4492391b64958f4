/*
 * Runs the built merge tool as a separate process. The first test passes several -e texts in one
 * run against one JSON object. Each text prints one output line, and a variable set in an earlier
 * text can be used in a later one. The template engine's warnings go to standard error, and the
 * test also checks exit codes for bad input. The second test checks the tree that --dump-tree
 * prints for an if/elseif/else chain.
 */
#include "tests/support/ProcessRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

dw::test::ProgramRun runMerge(const QStringList& arguments)
{
    return dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-merge")), arguments);
}

} // namespace

TEST(QmMerge, MergesEveryTextInOneProcessAgainstTheJsonObject)
{
    QTemporaryDir dir;
    const QString json = dir.filePath(QStringLiteral("object.json"));
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"title": "Lamp", "sold": false, "pictures": ["a", "b"]})");
    file.close();

    // First text: the set prints nothing and false prints "0". Second text: the kept title, then
    // "a" and "b" from the loop, giving "Lamp ab". Third text: the stray endif and "===" only
    // warn, and X is still copied.
    const dw::test::ProgramRun run =
        runMerge({QStringLiteral("-j"), json, QStringLiteral("-e"), QStringLiteral("[[set kept = title]][[sold]]"),
                  QStringLiteral("-e"), QStringLiteral("[[kept]] [[foreach p pictures]][[p]][[endforeach]]"),
                  QStringLiteral("-e"), QStringLiteral("[[endif]][[if x === y]]X[[endif]]")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "0\nLamp ab\nX\n");
    // Each line names the library that wrote it: the template engine's.
    EXPECT_EQ(run.errors, "dw.description: Line 0: Mismatched endif command\n"
                          "dw.description: _MiscMergeIfCommand:  Unrecognized conditional:  \"===\".\n");

    // Without -j there is no object, so [[title]] prints its own key name.
    const dw::test::ProgramRun bare = runMerge({QStringLiteral("-e"), QStringLiteral("[[title]]")});
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_EQ(bare.output, "title\n");
    EXPECT_EQ(runMerge({}).exitCode, 2);
    EXPECT_EQ(runMerge({QStringLiteral("-j"), dir.filePath(QStringLiteral("missing.json")), QStringLiteral("-e"),
                        QStringLiteral("x")})
                  .exitCode,
              1);
}

TEST(QmMerge, DumpsAnIfChainClosedByOneEndif)
{
    const dw::test::ProgramRun run =
        runMerge({QStringLiteral("--dump-tree"), QStringLiteral("-e"),
                  QStringLiteral("[[if a]]A[[elseif b]]B[[elseif c]]C[[else]]D[[endif]]E")});
    EXPECT_EQ(run.exitCode, 0);
    // Each elseif nests inside the else branch of the one before it and is indented two more
    // spaces. A single endif closes the whole chain, so "copy E" is back at the top level.
    EXPECT_EQ(run.output, "if a\n"
                          "  then\n"
                          "    copy A\n"
                          "  else\n"
                          "    elseif b\n"
                          "      then\n"
                          "        copy B\n"
                          "      else\n"
                          "        elseif c\n"
                          "          then\n"
                          "            copy C\n"
                          "            else\n"
                          "          else\n"
                          "            copy D\n"
                          "            endif\n"
                          "copy E\n");
    EXPECT_EQ(run.errors, "");
}
