/*
 * Encodes text as percent escapes of its UTF-8 bytes through Qt's encoder, and decodes by hand.
 * The decoder returns a null string for a malformed escape or for bytes that are not UTF-8. An
 * empty result from either function comes back as an empty, non-null string.
 */
#include "platform/core/PercentEncoding.h"

#include "platform/core/CocoaNumbers.h"

#include <QStringDecoder>
#include <QUrl>

namespace dw {

QString percentEncoded(const QString& text, bool keepReserved)
{
    const QString encoded = QString::fromLatin1(
        QUrl::toPercentEncoding(text, keepReserved ? QByteArray(":/?#[]@!$&'()*+,;=") : QByteArray()));
    return encoded.isNull() ? QStringLiteral("") : encoded;
}

QString percentDecoded(const QString& text)
{
    // Not QUrl::fromPercentEncoding: it passes a malformed escape through, where a caller must
    // learn that the text is no escaped text.
    if (text.isNull())
        return QString();
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    // A run without "%" is copied as UTF-8 in one step; each escape adds one byte.
    for (qsizetype i = 0; i < n;) {
        if (text.at(i) != u'%') {
            qsizetype end = i;
            while (end < n && text.at(end) != u'%')
                ++end;
            bytes += QStringView(text).mid(i, end - i).toUtf8();
            i = end;
            continue;
        }
        // Both digits must lie inside the text: a trailing "%4" reads -1 and yields null, while
        // "%41" gives 4*16+1 = 65.
        const int high = i + 2 < n ? hexDigitValue(text.at(i + 1).unicode()) : -1;
        const int low = i + 2 < n ? hexDigitValue(text.at(i + 2).unicode()) : -1;
        if (high < 0 || low < 0)
            return QString();
        bytes += char(high * 16 + low);
        i += 3;
    }
    // A stateless decoder flags invalid or cut-off UTF-8, such as a lone "%C3", as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return decoded.isNull() ? QStringLiteral("") : decoded;
}

} // namespace dw
