// The payment page's own calls (fetch, XMLHttpRequest, beacons) send what the page hands them, as a
// browser would: the same method, path, query, headers and body reach the gateway, and what the
// page sees of its calls (states, progress, answers, addresses) is what a browser shows it.

#include "PaySheetFixture.h"

#include <QJsonObject>

namespace dw::test {

class PaymentPageCalls : public PaySheetTest
{
protected:
    // Copies the gateway's request list into m_seen on every call and returns a pointer into that
    // copy, to the first request whose path, without its query, equals the given one. The pointer
    // stays good only until the next call, which replaces m_seen.
    const FakeHttpRequest* received(const QByteArray& path) const
    {
        m_seen = m_gateway.requests();
        for (const auto& request : m_seen)
            if (request.path == path)
                return &request;
        // Nothing with that path has arrived yet. The wait for the beacons polls for this until
        // all three are non-null.
        return nullptr;
    }
    // Mutable so that the const lookup can keep the snapshot its returned pointer points into.
    mutable std::vector<FakeHttpRequest> m_seen;
};

TEST_F(PaymentPageCalls, ThePagesCallsSendWhatThePageSent)
{
    startRow();
    // A card form's page, whose "Pay now" the buyer never presses (the gateway's last page, with its
    // return link, would end the purchase as paid).
    useChargingPage();
    // A bank's frame on another host (localhost beside 127.0.0.1), with a frame of its own: each asks
    // by a POST with a body of its own and tells its parent whether the body was told.
    m_gateway.addRoute({.method = "GET", .path = "/bankframe"}, [](const FakeHttpRequest& request) {
        // Only the outer frame embeds another one, the one with the query inner=1, so the nesting
        // stops at two. Each frame passes its child's messages up to its parent, so the inner
        // frame's report reaches the page through the outer one.
        const bool inner = request.query == "inner=1";
        // Each frame watches the resource timings for its own /echo call and reports `told` as
        // whether that entry's name carries '#dwpbody'. Both frames must report true.
        return FakeHttpReply{
            .headerFields = {{"Content-Type", "text/html"}},
            .body = "<html><body>" + QByteArray(inner ? "" : "<iframe src=\"/bankframe?inner=1\"></iframe>") +
                    "<script>window.addEventListener('message', function (e) { parent.postMessage(e.data, '*'); });"
                    "new PerformanceObserver(function (list) { list.getEntries().forEach(function (e) { "
                    "if (e.name.indexOf('/echo/" +
                    (inner ? "inner" : "outer") + "') < 0) return; parent.postMessage({frame: '" +
                    (inner ? "inner" : "outer") +
                    "', told: e.name.indexOf('#dwpbody') >= 0}, '*'); }); })"
                    ".observe({type: 'resource'});"
                    "fetch('/echo/" +
                    (inner ? "inner" : "outer") + "', {method: 'POST', body: 'frame=1'});</script></body></html>"};
    });
    // The 307 sends the POST on to /echo/target307, which the prefix route below answers. The rows
    // expect the same method and body to arrive there, as a 307 keeps them.
    m_gateway.addRoute({.path = "/echo/redirect307"},
                       FakeHttpReply{.status = 307, .headerFields = {{"Location", "/echo/target307"}}});
    // Any other /echo/ path gets 200 with {"ok": true}. The XMLHttpRequest step reads that body
    // through responseType 'json' for its `json` flag.
    m_gateway.addRoute({.path = "/echo/", .pathIsPrefix = true},
                       FakeHttpReply{.headerFields = {{"Content-Type", "application/json"}}, .body = "{\"ok\": true}"});
    ASSERT_TRUE(openAtThePayNowPage());
    // The steps run strictly one after another: each calls `next` when its call has settled, and
    // probe.done is set after the last one. The script returns 1 at once, so evaluating it does
    // not wait for the calls themselves.
    const QString script = QStringLiteral(R"JS(
(function () {
  var p = window.probe = {done: false, log: {}};
  function note(k, v) { p.log[k] = v; }
  var steps = [];
  // XMLHttpRequest with headers, credentials, a timeout, a response type, upload progress, states
  steps.push(function (next) {
    var x = new XMLHttpRequest(), states = [], progress = 0;
    x.onreadystatechange = function () { states.push(x.readyState); };
    x.open('POST', '/echo/xhr?q=1');
    x.setRequestHeader('X-A', 'one');
    x.setRequestHeader('X-A', 'two');
    x.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8');
    x.withCredentials = true; x.timeout = 5000; x.responseType = 'json';
    x.upload.onprogress = function () { progress++; };
    x.onload = function () { note('xhr', {states: states.join(','), status: x.status,
      json: x.response && x.response.ok === true, credentials: x.withCredentials, timeout: x.timeout,
      responseURL: x.responseURL, progress: progress}); next(); };
    x.onerror = function () { note('xhr', 'error'); next(); };
    x.send('a=1&b=2');
  });
  // an XMLHttpRequest opened at a relative address, the document's base changed before it is sent
  steps.push(function (next) {
    var x = new XMLHttpRequest(); x.open('POST', 'echo/relative');
    var base = document.createElement('base'); base.href = '/elsewhere/'; document.head.appendChild(base);
    x.onloadend = function () { note('relative', {status: x.status, responseURL: x.responseURL}); next(); };
    x.send('rel=1'); base.remove();
  });
  // a synchronous XMLHttpRequest
  steps.push(function (next) {
    try { var x = new XMLHttpRequest(); x.open('POST', '/echo/sync', false); x.setRequestHeader('X-S', 's');
      x.send('s=1'); note('sync', {status: x.status, text: x.responseText}); }
    catch (e) { note('sync', 'threw ' + e); }
    next();
  });
  // one XMLHttpRequest sent three times
  steps.push(function (next) {
    var x = new XMLHttpRequest(), n = 0, got = [];
    function go() { x.open('POST', '/echo/reuse' + n); x.setRequestHeader('X-N', String(n)); x.send('n=' + n); }
    x.onload = function () { got.push(x.status); if (++n < 3) go(); else { note('reuse', got.join(',')); next(); } };
    x.onerror = function () { note('reuse', 'error'); next(); };
    go();
  });
  // fetch: a fragment of the page's own, a URL object, keepalive, a Request object, bytes
  function fetched(name, input, init) {
    steps.push(function (next) {
      try {
        fetch(input, init).then(function (r) { note(name, {status: r.status, url: r.url}); next(); },
          function (e) { note(name, 'failed ' + e); next(); });
      } catch (e) { note(name, 'threw ' + e); next(); }
    });
  }
  fetched('fragment', '/echo/fragment?q=2#section', {method: 'POST', body: 'f=1'});
  fetched('urlobject', new URL('/echo/urlobject', location.href), {method: 'POST', body: 'u=1'});
  fetched('keepalive', '/echo/keepalive', {method: 'POST', body: 'k=1', keepalive: true,
    headers: {'X-K': 'k'}});
  fetched('request', new Request('/echo/request', {method: 'POST', body: 'r=1'}));
  fetched('bytes', '/echo/bytes', {method: 'POST', body: new Uint8Array([0xff, 0x00, 0x80])});
  fetched('large', '/echo/large', {method: 'PUT', body: 'l=' + 'x'.repeat(20000)});
  fetched('utf8', '/echo/utf8', {method: 'POST', body: 'name=Zo\u00eb \u2603'});
  // a string that is no UTF-16 (a lone surrogate): sent with U+FFFD in its place
  fetched('surrogate', '/echo/surrogate', {method: 'POST', body: 's=\ud800'});
  // an address near the engine's bound of 2 MB (in a fragment of the page's own, which never
  // leaves), with a body that is told and with one that is not
  var near = '#' + 'a'.repeat(2 * 1024 * 1024 - 150 - location.origin.length);
  fetched('nearTold', '/echo/neartold' + near, {method: 'POST', body: 'told=' + 'y'.repeat(200)});
  fetched('nearUntold', '/echo/nearuntold' + near, {method: 'POST', body: new Uint8Array([0xff])});
  // a told POST sent on by a 307
  fetched('redirected', '/echo/redirect307', {method: 'POST', body: 'moved=1'});
  // beacons
  // a bank's frame on another host, with a frame inside it
  steps.push(function (next) {
    var frames = 0;
    window.addEventListener('message', function (e) { if (!e.data || !e.data.frame) return;
      note(e.data.frame, {told: e.data.told}); if (++frames === 2) next(); });
    var frame = document.createElement('iframe');
    frame.src = location.origin.replace('127.0.0.1', 'localhost') + '/bankframe';
    document.body.appendChild(frame);
  });
  steps.push(function (next) {
    note('beaconBlob', navigator.sendBeacon('/echo/beaconblob', new Blob(['bb=1'], {type: 'text/plain'})));
    note('beaconText', navigator.sendBeacon('/echo/beacontext', 'bt=1'));
    try { note('beaconSurrogate', navigator.sendBeacon('/echo/beaconsurrogate', 'bs=\ud800')); }
    catch (e) { note('beaconSurrogate', 'threw ' + e); }
    next();
  });
  steps.push(function (next) {
    note('hash', location.hash);
    next();
  });
  (function run(i) { if (i >= steps.length) { p.done = true; return; } steps[i](function () { run(i + 1); }); })(0);
  return 1;
})()
)JS");
    // A result other than 1 means the script failed before it could start its steps.
    ASSERT_EQ(evaluate(m_sheet->paymentWebView(), script).toInt(), 1);
    // The steps run asynchronously in the page, so the test polls probe.done rather than the
    // script's return value.
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(m_sheet->paymentWebView(), QStringLiteral("window.probe && probe.done ? 1 : 0")).toInt() == 1;
    })) << sheetState();
    // The log maps each step's name to what it noted: an object, a string such as 'error' or
    // 'threw …', or a boolean for the beacons.
    const QVariantMap log = evaluate(m_sheet->paymentWebView(), QStringLiteral("probe.log")).toMap();
    // Wraps one logged value as {"v": …} and serialises it compactly. QJsonObject keeps its keys
    // sorted, which is why the expected strings list keys alphabetically. For example, an empty
    // hash gives {"v":""}.
    const auto said = [&log](const char* call) {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap({{QStringLiteral("v"), log.value(QString::fromLatin1(call))}}))
                .toJson(QJsonDocument::Compact));
    };
    // What the page saw of its calls.
    for (const char* call : {"fragment", "urlobject", "keepalive", "request", "bytes", "large", "utf8", "nearTold",
                             "nearUntold", "redirected", "relative", "sync", "surrogate"})
        EXPECT_TRUE(said(call).contains(QStringLiteral("\"status\":200"))) << call << ": " << said(call).toStdString();
    // The address is resolved when open() is called, so the <base> added afterwards must not move
    // the request under /elsewhere/.
    EXPECT_TRUE(said("relative").contains(m_gateway.url(QStringLiteral("/echo/relative")) + u'"'))
        << said("relative").toStdString();
    // All four ready states are seen because the request is asynchronous. Exactly one upload
    // progress event fires for the small body.
    EXPECT_EQ(said("xhr"), QStringLiteral(R"({"v":{"credentials":true,"json":true,"progress":1,"responseURL":")") +
                               m_gateway.url(QStringLiteral("/echo/xhr?q=1")) +
                               QStringLiteral(R"(","states":"1,2,3,4","status":200,"timeout":5000}})"));
    // A beacon with a lone surrogate is accepted and queued rather than throwing.
    EXPECT_EQ(said("beaconSurrogate"), QStringLiteral(R"({"v":true})"));
    // Reopening one XMLHttpRequest after each load gives three full, independent exchanges.
    EXPECT_EQ(said("reuse"), QStringLiteral(R"({"v":"200,200,200"})"));
    // The hooks are in each frame, whatever its host: a frame's call tells its body too.
    EXPECT_EQ(said("outer").toStdString(), R"({"v":{"told":true}})");
    // The inner frame's report only arrives through the outer frame's relay, so this also checks
    // that the hooks reach frames nested two deep.
    EXPECT_EQ(said("inner").toStdString(), R"({"v":{"told":true}})");
    // The fragments on the fetched addresses, including the 2 MB ones, must leave the page's own
    // location unchanged.
    EXPECT_EQ(said("hash"), QStringLiteral(R"({"v":""})"));
    // What the gateway had of them: the page's method, query, headers and body.
    (void)waitUntil([&] {
        return received("/echo/beacontext") && received("/echo/beaconblob") && received("/echo/beaconsurrogate");
    });
    reachKnownPoint();
    // One expected request per row. An empty header means no header check for that row. The
    // nearUntold call and reuse1 are checked only on the page's side, above.
    const struct
    {
        // The query is expected without any fragment: '#section' and the long '#a…' never leave
        // the page.
        QByteArray path, method, query, body, header, value;
    } rows[] = {
        {"/echo/xhr", "POST", "q=1", "a=1&b=2", "X-A", "one, two"},
        {"/echo/relative", "POST", "", "rel=1", "", ""},
        {"/echo/sync", "POST", "", "s=1", "X-S", "s"},
        {"/echo/reuse0", "POST", "", "n=0", "X-N", "0"},
        {"/echo/reuse2", "POST", "", "n=2", "X-N", "2"},
        {"/echo/fragment", "POST", "q=2", "f=1", "", ""},
        {"/echo/urlobject", "POST", "", "u=1", "", ""},
        {"/echo/keepalive", "POST", "", "k=1", "X-K", "k"},
        {"/echo/request", "POST", "", "r=1", "", ""},
        {"/echo/bytes", "POST", "", QByteArray("\xff\x00\x80", 3), "", ""},
        {"/echo/large", "PUT", "", "l=" + QByteArray(20000, 'x'), "", ""},
        {"/echo/utf8", "POST", "", "name=Zo\xc3\xab \xe2\x98\x83", "", ""},
        {"/echo/surrogate", "POST", "", "s=\xef\xbf\xbd", "", ""},
        {"/echo/beaconsurrogate", "POST", "", "bs=\xef\xbf\xbd", "", ""},
        {"/echo/neartold", "POST", "", "told=" + QByteArray(200, 'y'), "", ""},
        {"/echo/target307", "POST", "", "moved=1", "", ""},
        {"/echo/beaconblob", "POST", "", "bb=1", "Content-Type", "text/plain"},
        {"/echo/beacontext", "POST", "", "bt=1", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // Used before the next row calls received() again, which is the last moment the pointer
        // into m_seen is good.
        const FakeHttpRequest* request = received(row.path);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->method, row.method);
        EXPECT_EQ(request->query, row.query);
        // Bodies must match byte for byte. The lone surrogates arrive as the UTF-8 form of U+FFFD,
        // and the Uint8Array bytes arrive as given, NUL included.
        EXPECT_EQ(request->body, row.body);
        if (!row.header.isEmpty()) {
            // The two setRequestHeader('X-A', …) calls combine into "one, two", as a browser sends
            // them. The beacon Blob's type becomes the request's Content-Type.
            EXPECT_EQ(request->headerValue(row.header), row.value);
        }
    }
}

} // namespace dw::test
