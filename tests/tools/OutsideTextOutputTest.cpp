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
    // Newline and tab pass because tools print them on purpose. Every other C0 control counts, as
    // do DEL and the C1 range 0x7f–0x9f, the embeddings and overrides U+202A–U+202E, the isolates
    // U+2066–U+2069, the marks U+200E and U+200F, and U+061C. For example, ESC (0x1b) is below
    // 0x20 and counts, while U+202E falls in the override range.
    return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c;
}

// Decodes the stream as UTF-8 and lists each obeyed character in order as "U+" plus four lowercase
// hex digits and a space. ESC gives "U+001b ". An empty result means the stream is clean, and a
// failed check shows exactly which characters got through.
QString obeyedIn(const QByteArray& stream)
{
    QString found;
    for (const QChar c : QString::fromUtf8(stream))
        if (isObeyed(c.unicode()))
            found += QStringLiteral("U+%1 ").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    return found;
}

// Fails when the file cannot be opened or the write comes up short, so the ASSERTs stop the test
// before any tool runs on a half-written input.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(OutsideTextOutput, EveryToolShowsControlsFromOutsideAsEscapes)
{
    const dw::test::TemporaryXdg xdg;
    const QTemporaryDir dir;
    // A name that retitles the terminal, clears it (8-bit CSI) and shows the rest reversed.
    const QString hostile = QStringLiteral("lamp\x1b]0;owned\x07\u009b2J\u202egnp.exe");
    // The same hostile mix as UTF-8 bytes for XML bodies and the catalogue. It holds the 8-bit
    // CSI, an isolate, the override, the right-to-left mark and U+061C, but no C0 controls.
    const QByteArray hostileXml = QStringLiteral("lamp\u009b2J\u2067\u202egnp.exe\u200f\u061c").toUtf8();
    // This path is never created, so each "cannot be read" row fails on a file name that carries
    // the hostile text.
    const QString missing = dir.filePath(hostile + QStringLiteral(".xml"));

    // The file exists and holds a fixture response, so the roundtrip row reaches its normal
    // output, where only the file's name is hostile.
    const QString reply = dir.filePath(hostile + QStringLiteral("-GetUser.xml"));
    ASSERT_TRUE(writeFile(reply, dw::test::fixture(QStringLiteral("DWEBay2/GetUser.xml"))));
    // The request file's name is plain, so in the "the reply" row the hostile text can only come
    // from the fake server's answer.
    const QString request = dir.filePath(QStringLiteral("GetUser.xml"));
    ASSERT_TRUE(writeFile(request, "<?xml version=\"1.0\"?><GetUserRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                                   "<UserID>anna_kamera</UserID></GetUserRequest>"));
    // The hostile bytes go into the catalogue's name, description, item id and item name.
    const QString catalogue = dir.filePath(QStringLiteral("catalogue.plist"));
    ASSERT_TRUE(writeFile(catalogue, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><dict>"
                                     "<key>selectionType</key><string>radio</string><key>name</key><string>" +
                                         hostileXml + "</string><key>description</key><string>" + hostileXml +
                                         "</string><key>imageURL</key><string>https://store.example.com/a.png"
                                         "</string><key>fullItems</key><array><dict><key>id</key><string>" +
                                         hostileXml + "</string><key>name</key><string>" + hostileXml +
                                         "</string></dict></array></dict></array></plist>"));

    dw::test::FakeHttpServer server;
    // The GetUser call is answered with a success whose Title is hostile.
    server.addRoute({.callName = "GetUser"},
                    dw::test::FakeHttpReply{.body = "<Ack>Success</Ack><Title>" + hostileXml + "</Title>"});
    // The /vat path answers with status 500 and a SOAP fault whose faultstring is hostile, which
    // drives the VAT command down its error path.
    server.addRoute({.path = "/vat"},
                    dw::test::FakeHttpReply{
                        .status = 500,
                        .body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                                hostileXml + "</faultstring></soap:Fault></soap:Body></soap:Envelope>"});
    const QString api = server.url(QStringLiteral("/ws/api.dll"));

    // Each flag is compared for equality with the presence of the escape. True means the escaped
    // text must appear on that stream, and false means it must not.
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
    for (const auto& row : rows) {
        // Puts the row's name in every failure message from this iteration.
        SCOPED_TRACE(row.name);
        const dw::test::ProgramRun run =
            dw::test::runProgram(dw::test::builtTool(QString::fromLatin1(row.tool)), row.arguments);
        // Either stream is printed on failure so the offending text can be seen in context.
        EXPECT_EQ(obeyedIn(run.output), QString()) << run.output.toStdString();
        EXPECT_EQ(obeyedIn(run.errors), QString()) << run.errors.toStdString();
        // The text is there, escaped: nothing was left out to pass.
        EXPECT_EQ(run.output.contains("\\u202e"), row.shownOnOutput) << run.output.toStdString();
        EXPECT_EQ(run.errors.contains("\\u202e"), row.shownOnErrors) << run.errors.toStdString();
    }
}
