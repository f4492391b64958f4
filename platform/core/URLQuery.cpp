/*
 * Builds a map from a URL's still-encoded query, one entry per part between "&".
 */
#include "platform/core/URLQuery.h"

namespace dw {

QVariantMap parsedQuery(const QUrl& url)
{
    QVariantMap result;
    if (!url.hasQuery())
        return result;
    for (const QString& part : url.query(QUrl::FullyEncoded).split(u'&')) {
        const QStringList fields = part.split(u'=');
        // Only the text before any second "=" is kept.
        result.insert(fields.at(0), fields.size() == 1 ? QStringLiteral("") : fields.at(1));
    }
    return result;
}

} // namespace dw
