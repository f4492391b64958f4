/*
 * Tests the dwebay-tool command line by running the built program as a child process and checking
 * its exit code, standard output and standard error. The commands covered list classes, print a
 * class's tables, dump and round-trip recorded replies from the DWEBay2 fixtures, and send
 * requests to a FakeHttpServer, whose recorded requests are inspected afterwards. Helpers find the
 * program and the fixtures and write a GetUser request file into a temporary folder. Logging is
 * steered through the logLevel environment variable, set with ScopedEnv.
 */
#include "platform/core/ConsoleStandardError.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

dw::test::ProgramRun runTool(const QStringList& arguments, const QByteArray& input = {})
{
    // `input`, when given, goes to the tool's standard input; the rows that name "-" as their file
    // read from there.
    return dw::test::runProgram(dw::test::builtTool(QStringLiteral("dwebay-tool")), arguments, input);
}

QString reply(const char* name)
{
    return dw::test::fixturePath(QStringLiteral("DWEBay2/") + QString::fromLatin1(name));
}

// A GetUser request in the folder, as a seller would keep one to send.
QString writeGetUserRequest(const QTemporaryDir& dir)
{
    QString path = dir.filePath(QStringLiteral("GetUser.xml"));
    QFile file(path);
    // Failure is marked by a null string, not an empty path, and the tests assert against isNull.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("<?xml version=\"1.0\"?><GetUserRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
               "<UserID>anna_kamera</UserID></GetUserRequest>");
    return path;
}

} // namespace

TEST(DWEBayTool, ListsTheClassesByKind)
{
    struct Row
    {
        QStringList arguments;
        int count;
    };
    // The counts are lines of output, and the data and message kinds, 207 and 80, add up to the
    // 287 of all classes.
    const Row rows[] = {
        {{QStringLiteral("classes")}, 287},
        {{QStringLiteral("classes"), QStringLiteral("--kind"), QStringLiteral("data")}, 207},
        {{QStringLiteral("classes"), QStringLiteral("--kind"), QStringLiteral("message")}, 80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const dw::test::ProgramRun result = runTool(row.arguments);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(result.output.count('\n'), row.count);
    }
    // The output is split on newlines so that whole lines are compared: the data kind holds item
    // types and no request types.
    const QList<QByteArray> data =
        runTool({QStringLiteral("classes"), QStringLiteral("--kind"), QStringLiteral("data")}).output.split('\n');
    EXPECT_TRUE(data.contains("EBayItemType"));
    EXPECT_FALSE(data.contains("EBayAddItemRequestType"));
}

TEST(DWEBayTool, PrintsTheTablesOfAClass)
{
    const dw::test::ProgramRun result = runTool({QStringLiteral("tables"), QStringLiteral("EBayCharityInfoType")});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // The tables come back as one JSON object: attribute names mapped to property names, repeated
    // elements mapped to their list property, and the boolean element names in order.
    const QJsonObject json = QJsonDocument::fromJson(result.output).object();
    EXPECT_EQ(json.value(QStringLiteral("attributeKeys")).toObject(),
              (QJsonObject{{QStringLiteral("id"), QStringLiteral("identifier")}}));
    EXPECT_EQ(json.value(QStringLiteral("multiElements")).toObject(),
              (QJsonObject{{QStringLiteral("CharityDomain"), QStringLiteral("charityDomains")}}));
    EXPECT_EQ(json.value(QStringLiteral("booleanElements")).toArray(),
              (QJsonArray{QStringLiteral("DisplayLogoSelling"), QStringLiteral("DisplayNameInCheckout"),
                          QStringLiteral("ShowMultipleDonationAmountInCheckout")}));
    EXPECT_EQ(json.value(QStringLiteral("namespace")).toString(), QStringLiteral("urn:ebay:apis:eBLBaseComponents"));
    // isNull is true only for an explicit JSON null, since a missing key reads as undefined, so
    // the key must be present with a null value.
    EXPECT_TRUE(json.value(QStringLiteral("elementName")).isNull());
}

TEST(DWEBayTool, DumpsAReplyAsJson)
{
    const dw::test::ProgramRun result =
        runTool({QStringLiteral("dump"), QStringLiteral("EBayGetUserResponseType"), reply("GetUser.xml")});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(result.output).object();
    EXPECT_EQ(json.value(QStringLiteral("$class")).toString(), QStringLiteral("EBayGetUserResponseType"));
    EXPECT_EQ(json.value(QStringLiteral("ack")).toString(), QStringLiteral("Success"));
    EXPECT_EQ(json.value(QStringLiteral("timestamp")).toString(), QStringLiteral("2011-11-21T19:33:09.780Z"));
    const QJsonObject user = json.value(QStringLiteral("user")).toObject();
    EXPECT_EQ(user.value(QStringLiteral("$class")).toString(), QStringLiteral("EBayUserType"));
    EXPECT_EQ(user.value(QStringLiteral("feedbackScore")).toInteger(), 1274);
    EXPECT_EQ(user.value(QStringLiteral("eBayGoodStanding")).toBool(), true);
    // A false boolean is left out of the dump rather than written as false.
    EXPECT_FALSE(user.contains(QStringLiteral("newUser"))); // NO is not shown
    EXPECT_EQ(user.value(QStringLiteral("userSubscriptions")).toArray().size(), 2);
    // The non-ASCII city name checks that the dump keeps the reply's UTF-8 text intact.
    EXPECT_EQ(user.value(QStringLiteral("registrationAddress")).toObject().value(QStringLiteral("cityName")).toString(),
              QStringLiteral("München"));
}

TEST(DWEBayTool, EveryReplyReadsBackEqual)
{
    struct Row
    {
        const char* className;
        const char* file;
    };
    const Row rows[] = {
        {"EBayVerifyAddItemResponseType", "VerifyAddItemWithFeesAndWarning.xml"},
        {"EBayAddItemResponseType", "AddItemWithFeesAndWarnings.xml"},
        {"EBayUploadSiteHostedPicturesResponseType", "UploadSiteHostedPictures.xml"},
        {"EBayGetSessionIDResponseType", "GetSessionID.xml"},
        {"EBayFetchTokenResponseType", "FetchToken.xml"},
        {"EBayFetchTokenResponseType", "FetchTokenBeforeSignIn.xml"},
        {"EBayGetUserResponseType", "GetUser.xml"},
        {"EBayGetItemRecommendationsResponseType", "GetItemRecommendations.xml"},
        {"EBayGetProductSearchResultsResponseType", "GetProductSearchResults.xml"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const dw::test::ProgramRun result =
            runTool({QStringLiteral("roundtrip"), QString::fromLatin1(row.className), reply(row.file)});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        // Only the end of the output is checked, so the tool may print more before its verdict.
        EXPECT_TRUE(result.output.endsWith("reads back equal\n")) << result.output.toStdString();
    }
}

TEST(DWEBayTool, ReportsBadInputAndUsage)
{
    QTemporaryDir dir;
    struct Row
    {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        const char* message;
    };
    // The server is stopped at once, so its URL points where nothing listens. Rows that send there
    // fail at the connection, or before it when their arguments are refused.
    dw::test::FakeHttpServer stopped;
    stopped.stop();
    const QString closed = stopped.url(QStringLiteral("/ws/api.dll"));
    // Exit code 2 marks usage errors (an unknown class, kind or command, or a send without a call
    // name), and 1 marks bad input, a missing file or a failed call.
    const Row rows[] = {
        {"truncated reply",
         {QStringLiteral("dump"), QStringLiteral("EBayAddItemResponseType"), QStringLiteral("-")},
         "<AddItemResponse><Ack>Success</Ack>",
         1,
         "not well-formed"},
        {"missing file",
         {QStringLiteral("roundtrip"), QStringLiteral("EBayAddItemResponseType"),
          dir.filePath(QStringLiteral("no.xml"))},
         {},
         1,
         "no.xml"},
        {"unknown class", {QStringLiteral("tables"), QStringLiteral("EBayNothingType")}, {}, 2, "EBayNothingType"},
        {"send without a call name",
         {QStringLiteral("send"), QStringLiteral("--url"), closed, QStringLiteral("-")},
         {},
         2,
         "usage"},
        {"a token for a call without a request class",
         {QStringLiteral("send"), QStringLiteral("--url"), closed, QStringLiteral("--verb"), QStringLiteral("Nothing"),
          QStringLiteral("--token"), QStringLiteral("t"), QStringLiteral("-")},
         "<NothingRequest/>",
         1,
         "no request class for the call Nothing"},
        {"no server",
         {QStringLiteral("send"), QStringLiteral("--url"), closed, QStringLiteral("--verb"), QStringLiteral("GetUser"),
          QStringLiteral("-")},
         "<GetUserRequest/>",
         1,
         "'GetUser' returned error: "},
        {"unknown kind", {QStringLiteral("classes"), QStringLiteral("--kind"), QStringLiteral("enum")}, {}, 2, "usage"},
        {"unknown command", {QStringLiteral("list")}, {}, 2, "usage"},
        {"no command", {}, {}, 2, "usage"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::test::ProgramRun result = runTool(row.arguments, row.input);
        EXPECT_EQ(result.exitCode, row.exitCode);
        // No row may print anything to standard output, not even part of a reply.
        EXPECT_TRUE(result.output.isEmpty());
        EXPECT_TRUE(result.errors.contains(row.message)) << result.errors.toStdString();
    }
}

TEST(DWEBayTool, SendsARequestAndPrintsTheReply)
{
    dw::test::FakeHttpServer server;
    const QByteArray reply = dw::test::fixture(QStringLiteral("DWEBay2/GetUser.xml"));
    // The route answers with status 500 but with a valid body, and the loop below expects that
    // body on standard output with exit code 0.
    server.addRoute({.callName = "GetUser"}, dw::test::FakeHttpReply{.status = 500, .body = reply});
    const QTemporaryDir dir;
    const QString requestFile = writeGetUserRequest(dir);
    ASSERT_FALSE(requestFile.isNull());
    const QStringList send{QStringLiteral("send"), QStringLiteral("--url"), server.url(QStringLiteral("/ws/api.dll")),
                           QStringLiteral("--verb"), QStringLiteral("GetUser")};

    // The same request file is sent twice, first with a token and then without; the server keeps
    // the requests in that order, so sent[0] is the one with the token.
    const dw::test::ProgramRun withToken =
        runTool(send + QStringList{QStringLiteral("--token"), QStringLiteral("tok-9"), requestFile});
    const dw::test::ProgramRun asItIs = runTool(send + QStringList{requestFile});

    for (const dw::test::ProgramRun& result : {withToken, asItIs}) {
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(result.output, reply); // whatever the status
    }
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    // The first request carries the compatibility header and the token inside eBayAuthToken, the
    // second has no credentials element at all, and both keep the file's UserID.
    EXPECT_EQ(sent[0].headerValue("X-EBAY-API-COMPATIBILITY-LEVEL"), "747");
    EXPECT_TRUE(sent[0].body.contains("<eBayAuthToken>tok-9</eBayAuthToken>")) << sent[0].body.toStdString();
    EXPECT_TRUE(sent[0].body.contains("<UserID>anna_kamera</UserID>"));
    EXPECT_FALSE(sent[1].body.contains("RequesterCredentials"));
    EXPECT_TRUE(sent[1].body.contains("<UserID>anna_kamera</UserID>"));
}

// What reaches the terminal from a server is text it shows, never bytes it obeys, and a reply
// without a body is a failure that says so.
TEST(DWEBayTool, PrintsOnlyWhatATerminalShows)
{
    const QByteArray xml = dw::test::fixture(QStringLiteral("DWEBay2/GetUser.xml"));
    // The fixture is compressed by the system gzip program, and 1f 8b is the gzip magic number.
    const QByteArray gzipped = dw::test::runProgram(QStringLiteral("gzip"), {QStringLiteral("-c")}, xml).output;
    ASSERT_TRUE(gzipped.startsWith("\x1f\x8b"));
    // The expected output below shows each control byte printed as a \x escape of its code (the
    // two bytes c2 9b become \x9b), with the text around them kept.
    const QByteArray withControls = "<Ack>Success</Ack><Title>lamp\xc2\x9b"
                                    "2J\x1b]0;x\x07</Title>";
    const struct
    {
        const char* name;
        dw::test::FakeHttpReply reply;
        int exitCode;
        QByteArray output;
        const char* said;
    } rows[] = {
        {"a gzip body", {.body = gzipped}, 0, xml, ""},
        {"controls in the body",
         {.body = withControls},
         0,
         "<Ack>Success</Ack><Title>lamp\\x9b2J\\x1b]0;x\\x07</Title>",
         ""},
        {"a redirect without a body",
         {.status = 302, .headerFields = {{"Location", "http://127.0.0.1:1/"}}},
         1,
         "",
         "answered HTTP 302 with an empty body"},
        {"a server error without a body", {.status = 500}, 1, "", "answered HTTP 500 with an empty body"},
        {"binary", {.body = QByteArray("\x00\x01\xff\xfe binary", 12)}, 1, "", "is no text (12 bytes)"},
        {"gzip that does not inflate", {.body = QByteArray("\x1f\x8b\x08\x00 broken", 11)}, 1, "", "does not inflate"},
    };
    const QTemporaryDir dir;
    const QString requestFile = writeGetUserRequest(dir);
    ASSERT_FALSE(requestFile.isNull());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own server, so neither routes nor recorded requests carry over between
        // rows.
        dw::test::FakeHttpServer server;
        server.addRoute({.callName = "GetUser"}, row.reply);
        const dw::test::ProgramRun result =
            runTool({QStringLiteral("send"), QStringLiteral("--url"), server.url(QStringLiteral("/ws/api.dll")),
                     QStringLiteral("--verb"), QStringLiteral("GetUser"), requestFile});
        EXPECT_EQ(result.exitCode, row.exitCode) << result.errors.toStdString();
        EXPECT_EQ(result.output, row.output);
        // An empty `said` string is contained in any text, so the rows that succeed place no
        // demand on standard error.
        EXPECT_TRUE(result.errors.contains(row.said)) << result.errors.toStdString();
    }
}

// "logLevel" 5 shows the request and the reply in the tool as in the program, the token masked.
TEST(DWEBayTool, LogsRequestAndReplyAtLevelFive)
{
    dw::test::FakeHttpServer server;
    server.addRoute({.callName = "GetUser"},
                    dw::test::FakeHttpReply{.body = dw::test::fixture(QStringLiteral("DWEBay2/GetUser.xml"))});
    const QTemporaryDir dir;
    const QString requestFile = writeGetUserRequest(dir);
    ASSERT_FALSE(requestFile.isNull());
    const QStringList send{QStringLiteral("send"),
                           QStringLiteral("--url"),
                           server.url(QStringLiteral("/ws/api.dll")),
                           QStringLiteral("--verb"),
                           QStringLiteral("GetUser"),
                           QStringLiteral("--token"),
                           QStringLiteral("tok-secret-9"),
                           requestFile};
    // Level 4 must show neither the request nor the reply, level 5 must show both, and the token
    // must stay out of standard error at either level.
    for (const char* level : {"4", "5"}) {
        SCOPED_TRACE(level);
        const dw::test::ScopedEnv logLevel("logLevel", QByteArray(level));
        const dw::test::ProgramRun result = runTool(send);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        const bool five = QByteArray(level) == "5";
        EXPECT_EQ(result.errors.contains("<UserID>anna_kamera</UserID>"), five) << result.errors.toStdString();
        // <Ack> appears only in the reply, so it tells the reply's logging apart from the
        // request's.
        EXPECT_EQ(result.errors.contains("<Ack>"), five) << "the reply";
        EXPECT_FALSE(result.errors.contains("tok-secret-9"));
    }
}

// Standard error often ends in a file (a journal, a redirect): at "logLevel" 5 a large reply is
// logged within the console's bound, and one line says that the rest is left out; the reply itself
// still reaches standard output whole.
TEST(DWEBayTool, AFloodAtLevelFiveStaysWithinTheBound)
{
    QByteArray body = "<GetUserResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Success</Ack>\n";
    // The body grows to one and a half times the console bound, so logging it whole would overrun
    // the bound.
    while (body.size() < dw::kConsoleStandardErrorMaximumBytes * 3 / 2)
        body += "<Notes>one of many lines of a long reply</Notes>\n";
    body += "</GetUserResponse>";
    dw::test::FakeHttpServer server;
    server.addRoute({.callName = "GetUser"}, dw::test::FakeHttpReply{.body = body});
    const QTemporaryDir dir;
    const QString requestFile = writeGetUserRequest(dir);
    ASSERT_FALSE(requestFile.isNull());
    const dw::test::ScopedEnv logLevel("logLevel", QByteArray("5"));
    const dw::test::ProgramRun result =
        runTool({QStringLiteral("send"), QStringLiteral("--url"), server.url(QStringLiteral("/ws/api.dll")),
                 QStringLiteral("--verb"), QStringLiteral("GetUser"), requestFile});
    // Only the first 2000 bytes of standard error are shown, so a failure message stays readable.
    ASSERT_EQ(result.exitCode, 0) << result.errors.left(2000).toStdString();
    // Standard output still carries every byte of the reply, however much of it was left out of
    // the log.
    EXPECT_EQ(result.output.size(), body.size());
    // More than half the bound shows the reply was logged, and the 1024 bytes above the bound
    // leave room for the closing note.
    EXPECT_GT(result.errors.size(), dw::kConsoleStandardErrorMaximumBytes / 2) << "the reply was logged";
    EXPECT_LE(result.errors.size(), dw::kConsoleStandardErrorMaximumBytes + 1024);
    EXPECT_TRUE(result.errors.trimmed().endsWith("further console lines are left out of standard error"))
        << result.errors.right(300).toStdString();
}
