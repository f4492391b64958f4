/*
 * Runs the built description tool as a separate process and checks its exit code, standard output
 * and standard error. The first test lists the designs and renders a JSON listing, first plain and
 * then with a design, a layout and secondary substitution. It also checks the exit codes for a
 * usage error and for an unreadable file. The second test first has the listing tool create a
 * document, then rewrites its prices as typed strings and describes the document under four
 * locales.
 */
#include "tests/support/OlderReleaseDocument.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

dw::test::ProgramRun runDescribe(const QStringList& arguments)
{
    return dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-describe")), arguments);
}

} // namespace

TEST(QmDescribe, ListsTheDesignsAndPrintsTheDescription)
{
    const dw::test::ProgramRun designs = runDescribe({QStringLiteral("--list-designs")});
    EXPECT_EQ(designs.exitCode, 0);
    // Six newline-ended lines are expected. Each line holds an id, a name and its comma-joined
    // layouts, separated by tabs.
    EXPECT_EQ(designs.output.count('\n'), 6);
    EXPECT_TRUE(designs.output.contains("com.quillmart.design.harbour-blue\tHarbour Blue\tTwo Columns,Wide\n"));

    QTemporaryDir dir;
    const QString json = dir.filePath(QStringLiteral("listing.json"));
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The description uses both the [[...]] and the {{...}} placeholder forms.
    file.write(R"({"title": "Lamp", "itemDescriptionString": "Red [[item.title]] {{item.title}}"})");
    file.close();

    const dw::test::ProgramRun plain = runDescribe({json});
    EXPECT_EQ(plain.exitCode, 0);
    // Without --resolve-secondary, only the [[...]] form is filled in, and {{item.title}} stays as
    // written.
    EXPECT_TRUE(plain.output.startsWith("Red Lamp {{item.title}}<div style=")) << plain.output.constData();
    const dw::test::ProgramRun designed =
        runDescribe({QStringLiteral("--design"), QStringLiteral("com.quillmart.design.harbour-blue"),
                     QStringLiteral("--layout"), QStringLiteral("Wide"), QStringLiteral("--resolve-secondary"), json});
    EXPECT_EQ(designed.exitCode, 0);
    EXPECT_TRUE(designed.output.contains("<h1>Lamp</h1>"));
    EXPECT_TRUE(designed.output.contains("qvhb-card qvhb-wide"));
    // With --resolve-secondary, the braces are filled in as well, giving "Red Lamp Lamp".
    EXPECT_TRUE(designed.output.contains("Red Lamp Lamp"));
    EXPECT_EQ(designed.errors, "");

    // No arguments is a usage error (2), while a missing input file exits with 1.
    EXPECT_EQ(runDescribe({}).exitCode, 2);
    EXPECT_EQ(runDescribe({dir.filePath(QStringLiteral("missing.json"))}).exitCode, 1);
}

// The prices of an older release's document that it kept as its seller typed them are described as
// the program and qv-upload read them, in the seller's locale ("1.500" is fifteen hundred to a
// German, one and a half to an American), never as the file holds them, and what the file holds
// is said.
TEST(QmDescribe, DescribesAnOlderReleasesTypedPricesAsTheyAreSent)
{
    QTemporaryDir dir;
    const QString json = dir.filePath(QStringLiteral("listing.json"));
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"title": "Lamp", "buyItNow": true, "buyItNowPrice": "2", "minimumBid": "1",)"
               R"( "itemDescriptionString": "Now [[item.buyItNowPrice]] from [[item.minimumBid]]"})");
    file.close();
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    const dw::test::ProgramRun created = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-listing")),
                                                              {QStringLiteral("create"), json, document});
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
    // Replaces the prices stored at creation with the raw strings "1.500" and "0,125".
    dw::test::keepAmountsAsTyped(document, {{QStringLiteral("buyItNowPrice"), QStringLiteral("1.500")},
                                            {QStringLiteral("minimumBid"), QStringLiteral("0,125")}});
    const struct
    {
        const char* locale;
        const char* described;
        const char* buyItNow;
    } rows[] = {
        {"C", "Now 1.50 from 0.13", "1.50"},
        {"en_US.UTF-8", "Now 1.50 from 0.13", "1.50"},
        {"de_DE.UTF-8", "Now 1500.00 from 0.13", "1500.00"},
        {"fr_FR.UTF-8", "Now 1500.00 from 0.13", "1500.00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        const dw::test::ScopedEnv locale("LC_ALL", QByteArray(row.locale));
        const dw::test::ProgramRun described = runDescribe({document});
        ASSERT_EQ(described.exitCode, 0) << described.errors.toStdString();
        EXPECT_TRUE(described.output.startsWith(row.described)) << described.output.constData();
        // Standard error must quote each stored string as it was typed and then give the amount it
        // is now read as.
        for (const QString& said :
             {QStringLiteral("“Lamp”: Buy It Now price “1.500”, now %1").arg(QLatin1String(row.buyItNow)),
              QStringLiteral("“Lamp”: starting bid “0,125”, now 0.13")})
            EXPECT_TRUE(QString::fromUtf8(described.errors).contains(said)) << described.errors.toStdString();
    }
}
