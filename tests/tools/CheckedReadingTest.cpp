// Every tool that reads a document, an archive, a listing, a property list or a picture reads it
// as the program does: a device, a named pipe and a file past the size limit are refused at once, in the
// program's words, rather than read without end, waited on for good or read whole; a file that is
// not there is refused naming it.

#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct Tool
{
    const char* name;
    QString program;
    QStringList arguments; // "FILE" stands for the file read
    const char* fileName;  // what the over-size file is called (some tools go by the extension)
    qint64 limit;          // the most the tool reads
    int exitCode = 1;      // what a refusal ends with
};

QStringList withFile(const QStringList& arguments, const QString& file)
{
    QStringList result = arguments;
    result.replaceInStrings(QStringLiteral("FILE"), file);
    return result;
}

} // namespace

TEST(CheckedReading, ToolsRefuseDevicesPipesAndOversizeFilesAtOnce)
{
    dw::test::TemporaryXdg xdg;
    const QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = dir.filePath(QStringLiteral("out.qvlisting"));
    const qint64 document = qint64(1) << 30;
    const qint64 text = qint64(64) << 20;
    const auto tool = [](const char* name) { return dw::test::builtTool(QLatin1String(name)); };
    const Tool tools[] = {
        {"qv-listing show",
         tool("qv-listing"),
         {QStringLiteral("show"), QStringLiteral("FILE")},
         "big.qvlisting",
         document},
        {"qv-listing create",
         tool("qv-listing"),
         {QStringLiteral("create"), QStringLiteral("FILE"), out},
         "big.json",
         text},
        {"qm-describe document", tool("qm-describe"), {QStringLiteral("FILE")}, "big.qvlisting", document},
        {"qm-describe listing", tool("qm-describe"), {QStringLiteral("FILE")}, "big.json", text},
        {"qv-archive", tool("qv-archive"), {QStringLiteral("FILE")}, "big.archive", document},
        {"dwebay-tool",
         tool("dwebay-tool"),
         {QStringLiteral("dump"), QStringLiteral("EBayGetUserResponseType"), QStringLiteral("FILE")},
         "big.xml",
         qint64(256) << 20},
        {"qv-rtf", tool("qv-rtf"), {QStringLiteral("dump"), QStringLiteral("FILE")}, "big.rtf", text},
        {"qm-merge",
         tool("qm-merge"),
         {QStringLiteral("-j"), QStringLiteral("FILE"), QStringLiteral("-e"), QStringLiteral("x")},
         "big.json",
         text},
        {"dwp-cli", tool("dwp-cli"), {QStringLiteral("cart"), QStringLiteral("FILE")}, "big.plist", qint64(256) << 20},
        // A picture the scanner cannot read is a line of "-", and the run fails.
        {"qv-ean-scan picture", tool("qv-ean-scan"), {QStringLiteral("FILE")}, "big.png", qint64(256) << 20},
        {"qv-ean-scan frame",
         tool("qv-ean-scan"),
         {QStringLiteral("--size"), QStringLiteral("640x480"), QStringLiteral("FILE")},
         "big.uyvy",
         qint64(256) << 20},
    };
    for (const Tool& each : tools) {
        // One byte past the limit, in a file with holes: it costs no disk.
        const QString oversize = dir.filePath(QLatin1String(each.fileName));
        QFile big(oversize);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate) && big.resize(each.limit + 1));
        big.close();
        // A file that is not there: the refusal names it.
        const QString missing = dir.filePath(QStringLiteral("gone-") + QLatin1String(each.fileName));
        const struct
        {
            const char* name;
            QString file;
            QByteArray words;
        } files[] = {
            {"device", QStringLiteral("/dev/zero"), "not an ordinary file"},
            {"named pipe", fifo, "not an ordinary file"},
            {"over the limit", oversize, "The file is larger than"},
            {"missing file", missing, missing.toUtf8()},
        };
        for (const auto& file : files) {
            // The scanner's line of "-" for a picture it cannot read names none.
            if (file.file == missing && each.exitCode == 0)
                continue;
            SCOPED_TRACE(std::string(each.name) + " on a " + file.name);
            const dw::test::ProgramRun run = dw::test::runProgram(each.program, withFile(each.arguments, file.file));
            EXPECT_EQ(run.exitCode, each.exitCode) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(file.words)) << run.errors.toStdString();
        }
        QFile::remove(oversize);
    }
}
