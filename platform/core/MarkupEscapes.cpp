/*
 * Escapes plain text character by character for one of three markup places. Each public function
 * passes its place to one shared escaper. The escaper copies every character except the few that
 * could end that place, and writes an entity for each of those. Quotes and the no-break space are
 * the only characters whose handling differs between places.
 */
#include "platform/core/MarkupEscapes.h"

namespace dw {

namespace {

enum class Place { HTMLText, HTMLAttribute, XML };

QString escaped(const QString& text, Place place)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            // Quotes cannot end text between tags, so HTML text keeps them as they are. Attributes
            // and XML must turn them into entities.
            out += place == Place::HTMLText ? QLatin1String("\"") : QLatin1String("&quot;");
            break;
        case '\'':
            out += place == Place::HTMLText        ? QLatin1String("'")
                   : place == Place::HTMLAttribute ? QLatin1String("&#39;")
                                                   : QLatin1String("&apos;");
            break;
        case 0xA0:
            // XML keeps the no-break space as a plain character.
            if (place == Place::XML)
                out += c;
            else
                out += QLatin1String("&nbsp;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString escapedHTMLText(const QString& text)
{
    return escaped(text, Place::HTMLText);
}

QString escapedHTMLAttribute(const QString& text)
{
    return escaped(text, Place::HTMLAttribute);
}

QString escapedXML(const QString& text)
{
    return escaped(text, Place::XML);
}

} // namespace dw
