#pragma once
// Plain text written into markup: one escaper for each place it can land, used by every writer of
// pages and documents (the description's sanitizer, the page merge, the preview's fields, the
// store's XML), so that none of them forgets a character that ends its place. Pure; any thread.
//
//     html += "<p title=\"" + dw::escapedHTMLAttribute(title) + "\">" + dw::escapedHTMLText(title) + "</p>";
//     xml += "<countryCode>" + dw::escapedXML(code) + "</countryCode>";

#include <QString>

namespace dw {

// Between tags of HTML: "&", "<" and ">" as entities, and a no-break space as "&nbsp;", which
// shows where it stands in the source.
QString escapedHTMLText(const QString& text);

// In an HTML attribute, in double or single quotes, or between tags: as escapedHTMLText() and
// both quotes as well ('"' as "&quot;", "'" as "&#39;").
QString escapedHTMLAttribute(const QString& text);

// In XML, as character data or in an attribute: the five XML entities ("&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;").
QString escapedXML(const QString& text);

} // namespace dw
