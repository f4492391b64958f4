#pragma once
// Whether the document a web view shows has been drawn yet, asked of the page before a test's
// click or key reaches it:
//
//     page->runJavaScript(QStringLiteral("%1 ? 1 : 0").arg(QLatin1String(dw::test::kDocumentDrawnScript)), ...);
//
// A new document is not drawn at once: the web engine holds back its first frames until it has
// something to show, and drops every click, touch and key that reaches the document meanwhile
// (answered "not consumed", without a trace), since nobody could have seen what they pressed. On a
// busy machine the document may have been read to its end and laid out, its load may have ended
// and its scripts may answer, and still not have been drawn: a click sent then is lost, and what
// it should have sent never leaves. Once the document's first paint is recorded its frames go out
// and its input is taken.

namespace dw::test {

// A script expression, true once the document shown has been drawn.
inline constexpr char kDocumentDrawnScript[] = "(performance.getEntriesByType('paint').length > 0)";

} // namespace dw::test
