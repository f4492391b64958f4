// Whatever a tool prints from outside (a file name from its command line, a server's answer, a
// catalogue's names) reaches the terminal as text it shows, never as controls it obeys: ESC and the
// other C0 controls, the C1 ones and the controls of the writing direction, on either stream, on
// the error paths too.
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Where a terminal would obey the character rather than show it.
bool isObeyed(char16_t c)
{
    // A character counts as obeyed if it is a C0 control other than line feed and tab (so carriage
    // return, 0x0d, counts), DEL or a C1 control (0x7f to 0x9f), or a writing-direction control:
    // the embeddings and overrides U+202A to U+202E, the isolates U+2066 to U+2069, and the marks
    // U+200E, U+200F and U+061C.
    return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c;
}

// Lists each obeyed character as "U+" and four zero-padded lowercase hex digits plus a space, for
// example "U+001b " for ESC. An empty result means the stream is clean, and a non-empty one shows
// the offenders in the failure message.
QString obeyedIn(const QByteArray& stream)
{
    QString found;
    // The stream is decoded as UTF-8 first because the 8-bit CSI travels as the two bytes C2 9B
    // and is only seen as 0x9b after decoding; invalid bytes decode to U+FFFD, which is not
    // counted.
    for (const QChar c : QString::fromUtf8(stream))
        if (isObeyed(c.unicode()))
            found += QStringLiteral("U+%1 ").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    return found;
}

// Succeeds only if the file opens and every byte is written. A short write counts as a failure, so
// the ASSERT_TRUE callers stop before a tool reads a truncated fixture.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each row runs one built tool on outside text that carries controls. The row checks both streams
// for obeyed characters and checks which stream shows the text escaped.
TEST(OutsideTextOutput, EveryToolShowsControlsFromOutsideAsEscapes)
{
    const dw::test::TemporaryXdg xdg;
    const QTemporaryDir dir;
    // A name that retitles the terminal, clears it (8-bit CSI) and shows the rest reversed.
    const QString hostile = QStringLiteral("lamp\x1b]0;owned\x07\u009b2J\u202egnp.exe");
    // ESC and BEL are left out here because XML 1.0 forbids those C0 characters in content. This
    // variant carries only controls a parser lets through: the C1 CSI, an isolate, the override
    // and two marks.
    const QByteArray hostileXml = QStringLiteral("lamp\u009b2J\u2067\u202egnp.exe\u200f\u061c").toUtf8();
    // Nothing creates this path inside the temporary directory, so every tool given it fails to
    // read it and must quote the hostile name in its error.
    const QString missing = dir.filePath(hostile + QStringLiteral(".xml"));

    // This file is readable, holds a genuine GetUser response and has the hostile name, so
    // roundtrip succeeds and prints that name on standard output.
    const QString reply = dir.filePath(hostile + QStringLiteral("-GetUser.xml"));
    ASSERT_TRUE(writeFile(reply, dw::test::fixture(QStringLiteral("DWEBay2/GetUser.xml"))));
    // The request has a plain name. In the send rows the hostile text reaches the tool only
    // through the server's reply.
    const QString request = dir.filePath(QStringLiteral("GetUser.xml"));
    ASSERT_TRUE(writeFile(request, "<?xml version=\"1.0\"?><GetUserRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                                   "<UserID>anna_kamera</UserID></GetUserRequest>"));
    const QString catalogue = dir.filePath(QStringLiteral("catalogue.plist"));
    // The plist puts the hostile text into every string cart may print: name, description, and the
    // item's id and name.
    ASSERT_TRUE(writeFile(catalogue, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><dict>"
                                     "<key>selectionType</key><string>radio</string><key>name</key><string>" +
                                         hostileXml + "</string><key>description</key><string>" + hostileXml +
                                         "</string><key>imageURL</key><string>https://store.example.com/a.png"
                                         "</string><key>fullItems</key><array><dict><key>id</key><string>" +
                                         hostileXml + "</string><key>name</key><string>" + hostileXml +
                                         "</string></dict></array></dict></array></plist>"));

    dw::test::FakeHttpServer server;
    // GetUser answers Success with a hostile Title, covering the normal path.
    server.addRoute({.callName = "GetUser"},
                    dw::test::FakeHttpReply{.body = "<Ack>Success</Ack><Title>" + hostileXml + "</Title>"});
    // This route answers HTTP 500 with a SOAP fault whose faultstring is hostile, so the vat row
    // exercises the error path.
    server.addRoute({.path = "/vat"},
                    dw::test::FakeHttpReply{
                        .status = 500,
                        .body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                                hostileXml + "</faultstring></soap:Fault></soap:Body></soap:Envelope>"});
    const QString api = server.url(QStringLiteral("/ws/api.dll"));

    const struct
    {
        const char* name;
        const char* tool;
        QStringList arguments;
        bool shownOnOutput;
        bool shownOnErrors;
    } rows[] = {
        {"qv-ean-scan, a file that cannot be read", "qv-ean-scan", {missing}, true, true},
        {"dwebay-tool roundtrip, the file's name",
         "dwebay-tool",
         {QStringLiteral("roundtrip"), QStringLiteral("EBayGetUserResponseType"), reply},
         true,
         false},
        {"dwebay-tool dump, a file that cannot be read",
         "dwebay-tool",
         {QStringLiteral("dump"), QStringLiteral("EBayGetUserResponseType"), missing},
         false,
         true},
        {"dwebay-tool tables, a class's name", "dwebay-tool", {QStringLiteral("tables"), hostile}, false, true},
        {"dwebay-tool send, a file that cannot be read",
         "dwebay-tool",
         {QStringLiteral("send"), QStringLiteral("--url"), api, QStringLiteral("--verb"), QStringLiteral("GetUser"),
          missing},
         false,
         true},
        {"dwebay-tool send, the reply",
         "dwebay-tool",
         {QStringLiteral("send"), QStringLiteral("--url"), api, QStringLiteral("--verb"), QStringLiteral("GetUser"),
          request},
         true,
         false},
        {"dwp-cli cart, the catalogue's names", "dwp-cli", {QStringLiteral("cart"), catalogue}, true, false},
        {"dwp-cli cart, a file that cannot be read", "dwp-cli", {QStringLiteral("cart"), missing}, false, true},
        {"dwp-cli vat, the service's fault",
         "dwp-cli",
         {QStringLiteral("vat"), QStringLiteral("DE123456789"), QStringLiteral("--endpoint"),
          server.url(QStringLiteral("/vat"))},
         false,
         true},
        {"qv-listing show, a file that cannot be read", "qv-listing", {QStringLiteral("show"), missing}, false, true},
        {"qv-archive, a file that cannot be read", "qv-archive", {missing}, false, true},
        {"qv-rtf dump, a file that cannot be read", "qv-rtf", {QStringLiteral("dump"), missing}, false, true},
        {"qm-merge, a file that cannot be read",
         "qm-merge",
         {QStringLiteral("-j"), missing, QStringLiteral("-e"), QStringLiteral("x")},
         false,
         true},
        {"qv-upload, a token file that cannot be read",
         "qv-upload",
         {QStringLiteral("--token-file"), missing, request},
         false,
         true},
    };
    // SCOPED_TRACE attaches the row's name to every failure inside this iteration.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::test::ProgramRun run =
            dw::test::runProgram(dw::test::builtTool(QString::fromLatin1(row.tool)), row.arguments);
        // Neither stream may hold an obeyed character, whether the tool succeeded or failed.
        EXPECT_EQ(obeyedIn(run.output), QString()) << run.output.toStdString();
        EXPECT_EQ(obeyedIn(run.errors), QString()) << run.errors.toStdString();
        // The text is there, escaped: nothing was left out to pass.
        EXPECT_EQ(run.output.contains("\\u202e"), row.shownOnOutput) << run.output.toStdString();
        EXPECT_EQ(run.errors.contains("\\u202e"), row.shownOnErrors) << run.errors.toStdString();
    }
}

namespace {

// A file name on the command line, as every tool says it cannot use it: whatever the name holds (a
// terminal's controls, a line feed followed by what would read as a line of the tool's own, a tab),
// each line the tool prints is one of its own, its name first, and the name shows escaped within it.
struct HostileName
{
    // name labels the case in traces; text is embedded in a file name that does not exist.
    const char* name;
    QString text;
    // For example "\x0a" for a line feed. The test looks for this escape in standard error.
    const char* shown; // how the line shows the name's worst character
};

// Runs each of the twelve tools on a missing file whose name holds the hostile text. Each run must
// fail, obey nothing, and keep every line of standard error in the tool's own shape.
void expectEveryToolShowsTheNameInItsOwnLines(const HostileName& name)
{
    const dw::test::TemporaryXdg xdg;
    const QTemporaryDir dir;
    // DW_PYTHON is set by the build. qm-mkstore runs as a Python script and qv-sign-release as a
    // bash script, so both are started through their interpreters rather than builtTool.
    const QString python = QStringLiteral(DW_PYTHON);
    // The ".missing" suffix keeps the path nonexistent, so every tool takes its read-failure path.
    const QString missing = dir.filePath(name.text + QStringLiteral(".missing"));
    const struct
    {
        const char* tool;
        QString program;
        QStringList arguments;
    } tools[] = {
        {"qv-ean-scan", dw::test::builtTool(QStringLiteral("qv-ean-scan")), {missing}},
        {"dwebay-tool",
         dw::test::builtTool(QStringLiteral("dwebay-tool")),
         {QStringLiteral("dump"), QStringLiteral("EBayGetUserResponseType"), missing}},
        {"dwp-cli", dw::test::builtTool(QStringLiteral("dwp-cli")), {QStringLiteral("cart"), missing}},
        {"qv-listing", dw::test::builtTool(QStringLiteral("qv-listing")), {QStringLiteral("show"), missing}},
        {"qv-archive", dw::test::builtTool(QStringLiteral("qv-archive")), {missing}},
        {"qv-rtf", dw::test::builtTool(QStringLiteral("qv-rtf")), {QStringLiteral("dump"), missing}},
        {"qm-merge",
         dw::test::builtTool(QStringLiteral("qm-merge")),
         {QStringLiteral("-j"), missing, QStringLiteral("-e"), QStringLiteral("x")}},
        {"qm-describe", dw::test::builtTool(QStringLiteral("qm-describe")), {missing}},
        {"qv-upload",
         dw::test::builtTool(QStringLiteral("qv-upload")),
         {QStringLiteral("--token-file"), missing, missing}},
        {"qm-encipher", dw::test::builtTool(QStringLiteral("qm-encipher")), {missing, missing, missing}},
        {"qm-mkstore",
         python,
         {QStringLiteral(DW_MKSTORE_TOOL), QStringLiteral("--description"), missing, QStringLiteral("--output"),
          dir.filePath(QStringLiteral("stores"))}},
        {"qv-sign-release",
         QStringLiteral("bash"),
         {QStringLiteral(DW_SIGN_RELEASE_TOOL), QStringLiteral("sign"), missing, missing}},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(std::string(tool.tool) + ", " + name.name);
        const dw::test::ProgramRun run = dw::test::runProgram(tool.program, tool.arguments);
        // A missing input must make every tool exit non-zero; a zero exit would mean the name was
        // never reported as unusable.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(obeyedIn(run.output), QString()) << run.output.toStdString();
        EXPECT_EQ(obeyedIn(run.errors), QString()) << run.errors.toStdString();
        const QString errors = QString::fromUtf8(run.errors);
        // SkipEmptyParts drops the empty piece after the final line feed, so only printed lines
        // are checked.
        const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // Every line must start with "tool:", a space for a continuation, or "usage:". A raw line
        // feed in the name would start a line with "qv-tool: …" and fail here.
        for (const QString& line : lines)
            EXPECT_TRUE(line.startsWith(QLatin1String(tool.tool) + u':') || line.startsWith(u' ') ||
                        line.startsWith(QLatin1String("usage:")))
                << "a line not of the tool's own: " << line.toStdString();
        // The escape of the name's worst character must appear, which proves the name was shown
        // and not stripped.
        EXPECT_TRUE(errors.contains(QLatin1String(name.shown))) << errors.toStdString();
        // Standard output is checked as well: no line there may begin with the forged "qv-tool"
        // prefix.
        for (const QString& line : QString::fromUtf8(run.output).split(u'\n'))
            EXPECT_FALSE(line.startsWith(QLatin1String("qv-tool"))) << "a forged line: " << line.toStdString();
    }
}

} // namespace

// Names that break the line: a line feed and a forged line after it, a carriage return over the
// line, a tab.
TEST(OutsideTextOutput, ANameWithALineFeedNeverStartsALineOfItsOwnInAnyTool)
{
    // A carriage return does not split on '\n', but isObeyed counts it, so it must still show as
    // "\x0d" to keep the cursor from returning over the line.
    const HostileName names[] = {
        {"a line feed and a forged line", QStringLiteral("lamp\nqv-tool: listed as item 1"), "\\x0a"},
        {"a carriage return over the line", QStringLiteral("lamp\rqv-tool: done"), "\\x0d"},
        {"a tab", QStringLiteral("lamp\tcolumn"), "\\x09"},
    };
    for (const HostileName& name : names)
        expectEveryToolShowsTheNameInItsOwnLines(name);
}

// Names that hold a terminal's controls: its title and a bell, an 8-bit CSI, the writing
// direction turned.
TEST(OutsideTextOutput, ANameWithATerminalsControlsShowsThemEscapedInAnyTool)
{
    // Each expected escape is the first control in its name: ESC for the title sequence, 0x9b for
    // the CSI, U+202E for the override.
    const HostileName names[] = {
        {"the terminal's title and a bell", QStringLiteral("lamp\x1b]0;owned\x07"), "\\x1b"},
        {"an 8-bit CSI", QStringLiteral("lamp\u009b2J"), "\\x9b"},
        {"a right-to-left override", QStringLiteral("lamp\u202egnp.exe"), "\\u202e"},
    };
    for (const HostileName& name : names)
        expectEveryToolShowsTheNameInItsOwnLines(name);
}
