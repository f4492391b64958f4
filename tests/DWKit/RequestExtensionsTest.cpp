/*
 * Tests the multipart form body and the POST request built around it, helpers that append to and
 * split a QByteArray, query parsing of URLs and the turning of socket address bytes into URL text.
 * Body tests compare byte for byte with literal bodies built on the boundary "B". The request test
 * then sends the built request through HttpClient to a FakeHttpServer and checks that body and
 * headers arrive unchanged. Helpers given bad input throw dw::InternalInconsistency.
 */
#include "DWKit/NSMutableData+DWExtensions.h"
#include "DWKit/NSURL+DWExtensions.h"
#include "DWKit/network/NSURLRequest+DWExtensions.h"
#include "platform/core/DWAssert.h"
#include "platform/core/URLQuery.h"
#include "tests/support/FakeHttpServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {

// Takes the boundary from between the quotes of the Content-Type header; a header in any other
// form, quotes included, gives an empty array.
QByteArray boundaryOf(const dw::HttpRequest& request)
{
    const QByteArray type = dw::headerValue(request.headerFields, "Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=\"";
    if (!type.startsWith(prefix) || !type.endsWith('"'))
        return QByteArray();
    return type.mid(prefix.size()).chopped(1);
}

// The raw bytes of a sockaddr structure, as the functions under test take them, with the length
// from sizeof so each family keeps its own size.
template<class Address>
QByteArray bytesOf(const Address& address)
{
    return QByteArray(reinterpret_cast<const char*>(&address), sizeof(address));
}

} // namespace

TEST(RequestExtensions, MultipartBodyByteForByte)
{
    // The rows show that parts follow the key order of the QVariantMap, not the order written,
    // strings go as UTF-8 and byte arrays as they are, and an empty form still ends with a CRLF
    // and the closing boundary.
    struct Row
    {
        const char* name;
        QVariantMap form;
        QByteArray body;
    } rows[] = {
        {"one field",
         {{QStringLiteral("a"), QStringLiteral("1")}},
         "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\n"},
        {"text and data in key order",
         {{QStringLiteral("content"), QByteArray("\0\xFF", 2)},
          {QStringLiteral("appName"), QStringLiteral("Quill \u00E9")}},
         "--B\r\nContent-Disposition: form-data; name=\"appName\"\r\n\r\nQuill \xC3\xA9\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\n" +
             QByteArray("\0\xFF", 2) + "\r\n--B--\r\n"},
        {"empty form", {}, "\r\n--B--\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::multipartFormBody(row.form, "B"), row.body);
    }
    // A value that is neither text nor bytes, here an int, throws rather than being turned into
    // text.
    EXPECT_THROW(dw::multipartFormBody({{QStringLiteral("n"), 5}}, "B"), dw::InternalInconsistency);
}

TEST(RequestExtensions, FormPostReachesTheServerIntact)
{
    // The content holds a CRLF, a line starting "--" and a NUL byte in its 9 bytes, so any
    // escaping or cutting at NUL would show in the body compared below.
    const QVariantMap form{{QStringLiteral("subject"), QStringLiteral("Crash")},
                           {QStringLiteral("content"), QByteArray("log\r\n--x\0", 9)},
                           {QStringLiteral("email"), QStringLiteral("a@b.c")}};
    const dw::HttpRequest request = dw::requestWithURL(QStringLiteral("http://127.0.0.1/report"), form);
    const QByteArray boundary = boundaryOf(request);
    ASSERT_TRUE(boundary.startsWith("x-mime-boundary://")) << request.headerFields[0].value.toStdString();
    EXPECT_EQ(boundary.size(), 18 + 36);
    // A second request made from the same form gets another boundary, so a boundary is made anew
    // for each request.
    EXPECT_NE(boundaryOf(dw::requestWithURL(QStringLiteral("http://127.0.0.1/report"), form)), boundary);
    EXPECT_EQ(request.method, "POST");
    // The body is exactly what multipartFormBody makes with this boundary, so the byte-for-byte
    // rows above cover its layout.
    EXPECT_EQ(request.body, dw::multipartFormBody(form, boundary));
    EXPECT_EQ(dw::headerValue(request.headerFields, "Content-Length"), QByteArray::number(request.body.size()));

    dw::test::FakeHttpServer server;
    server.addRoute({.method = "POST", .path = "/report"}, dw::test::FakeHttpReply{.status = 200});
    // Only the URL changes, to the fake server's address; method, headers and body stay those of
    // the built request.
    dw::HttpRequest sent = request;
    sent.url = server.url(QStringLiteral("/report"));
    const dw::HttpResponse response = dw::HttpClient().send(sent);
    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    EXPECT_EQ(response.status, 200);
    const std::vector<dw::test::FakeHttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const dw::test::FakeHttpRequest& received = requests[0];
    EXPECT_EQ(received.body, request.body);
    // The server receives the boundary in quotes, the form boundaryOf parses.
    EXPECT_EQ(received.headerValue("Content-Type"), "multipart/form-data; boundary=\"" + boundary + '"');
    EXPECT_EQ(received.headerValue("Content-Length"), QByteArray::number(request.body.size()));
}

TEST(RequestExtensions, AppendingAndSplittingData)
{
    QByteArray data("ab");
    // appendString adds UTF-8, so é becomes the two bytes C3 A9, and appendFormat takes the same
    // %@ and %d conversions as the log.
    dw::appendString(data, QStringLiteral("\u00E9"));
    dw::appendFormat(data, QStringLiteral("%@-%d"), "x", 7);
    EXPECT_EQ(data, QByteArray("ab\xC3\xA9x-7"));

    // splitAtPosition returns the first position bytes and leaves the rest in the array, for
    // positions from 0 to the full length 4.
    struct Row
    {
        qsizetype position;
        QByteArray head;
        QByteArray rest;
    } rows[] = {{0, "", "abcd"}, {1, "a", "bcd"}, {4, "abcd", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        QByteArray bytes("abcd");
        EXPECT_EQ(dw::splitAtPosition(bytes, row.position), row.head);
        EXPECT_EQ(bytes, row.rest);
    }
    QByteArray bytes("abcd");
    // Position 5 is past the end of the 4 bytes: it throws, and the array is left whole.
    EXPECT_THROW(dw::splitAtPosition(bytes, 5), dw::InternalInconsistency);
    EXPECT_EQ(bytes, QByteArray("abcd"));
}

TEST(URLExtensions, ParsedQuery)
{
    // The rows show that a repeated key keeps its last value, a bare key maps to an empty string,
    // values are not percent-decoded, text after a second "=" is dropped, a lone "?" gives one
    // empty key and no "?" gives an empty map.
    struct Row
    {
        const char* url;
        QVariantMap query;
    } rows[] = {
        {"qv://h/p?a=1&b&a=2", {{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("b"), QStringLiteral("")}}},
        {"qv://h/p?x=%20", {{QStringLiteral("x"), QStringLiteral("%20")}}},
        {"qv://h/p?a=b=c", {{QStringLiteral("a"), QStringLiteral("b")}}},
        {"qv://h/p?", {{QStringLiteral(""), QStringLiteral("")}}},
        {"qv://h/p", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(dw::parsedQuery(QUrl(QString::fromLatin1(row.url))), row.query);
    }
}

TEST(URLExtensions, SocketAddresses)
{
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(8080);
    inet_pton(AF_INET, "192.168.1.5", &v4.sin_addr);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(8080);
    v6.sin6_addr = in6addr_loopback;
    // Each copy breaks one field: this one has port 0, the next a family that is neither IP
    // family, and both give a null string.
    sockaddr_in noPort = v4;
    noPort.sin_port = 0;
    sockaddr_in6 other = v6;
    other.sin6_family = AF_UNIX;

    const QString scheme = QStringLiteral("afp");
    EXPECT_EQ(dw::URLStringFromSockAddrData(bytesOf(v4), scheme), QStringLiteral("afp://192.168.1.5:8080"));
    // An IPv6 host is put in brackets before the port, as URL syntax needs.
    EXPECT_EQ(dw::URLStringFromSockAddrData(bytesOf(v6), scheme), QStringLiteral("afp://[::1]:8080"));
    EXPECT_EQ(dw::URLFromSockAddrData(bytesOf(v6), scheme).port(), 8080);
    EXPECT_TRUE(dw::URLStringFromSockAddrData(bytesOf(noPort), scheme).isNull());
    EXPECT_TRUE(dw::URLStringFromSockAddrData(bytesOf(other), scheme).isNull());
    // Only the first 12 bytes of the IPv6 structure, fewer than its size, so the result is null.
    EXPECT_TRUE(dw::URLStringFromSockAddrData(bytesOf(v6).left(12), scheme).isNull()) << "too short";
    EXPECT_TRUE(dw::URLStringFromSockAddrData(QByteArray(), scheme).isNull());
    // An empty scheme throws rather than giving a URL without one.
    EXPECT_THROW(dw::URLStringFromSockAddrData(bytesOf(v4), QString()), dw::InternalInconsistency);
}
