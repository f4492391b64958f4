/*
 * Defines the lcPayment category and the helpers that turn a value into text a log line may hold.
 * Each helper passes a value through, masks it or reduces it to its length, and withheldForLog is
 * the common fallback for codeForLog, detailForLog and documentForLog. documentForLog parses the
 * bytes with pugixml, walks the elements below the root recursively, and routes each element's
 * text through codeForLog or withheldForLog by the element's name. The regular expression and the
 * field set are built once, on first use.
 */
#include "DWPayment/DWPLog.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <pugixml.hpp>

Q_LOGGING_CATEGORY(lcPayment, "dw.payment")

namespace dw::payment {

QString maskedForLog(const QString& value, qsizetype keep)
{
    if (value.isNull())
        return value;
    // The clamp keeps any `keep` in range: for "DE123", keep 2 gives "DE***", keep 9 gives "DE123"
    // and a negative keep gives "*****".
    const qsizetype kept = std::clamp(keep, qsizetype(0), value.size());
    return value.left(kept) + QString(value.size() - kept, QLatin1Char('*'));
}

QString withheldForLog(QStringView text)
{
    return QStringLiteral("[%1 characters]").arg(text.size());
}

QString hostForLog(const QUrl& url)
{
    // Without a host, as for a "mailto:" address or a relative one, only the scheme and its colon
    // are shown.
    if (url.host().isEmpty())
        return url.scheme().isEmpty() ? QStringLiteral("(no address)") : url.scheme() + QLatin1Char(':');
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString codeForLog(QStringView code)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_.:-]{1,64}$"));
    const QString text = code.toString();
    return form.match(text).hasMatch() ? text : withheldForLog(code);
}

QString detailForLog(const QString& detail)
{
    const qsizetype colon = detail.indexOf(QLatin1String(": "));
    if (colon < 0)
        return detail;
    // Everything after the first ": " becomes a count, so "bad root: Foo" gives "bad root: [3
    // characters]"; a detail without ": " is returned whole.
    return detail.left(colon + 2) + withheldForLog(QStringView(detail).mid(colon + 2));
}

QString documentForLog(const QByteArray& document)
{
    // The fields of the gateway's documents that hold the store's own values only; every other text
    // is withheld, whatever it holds.
    static const QSet<QString> ownFields{QStringLiteral("ack"),      QStringLiteral("transactionID"),
                                         QStringLiteral("payState"), QStringLiteral("vat"),
                                         QStringLiteral("currency"), QStringLiteral("amount"),
                                         QStringLiteral("saleID"),   QStringLiteral("quantity"),
                                         QStringLiteral("netPrice"), QStringLiteral("paid_vat"),
                                         QStringLiteral("country"),  QStringLiteral("language"),
                                         QStringLiteral("id"),       QStringLiteral("usd"),
                                         QStringLiteral("eur"),      QStringLiteral("wantsNewsletter")};
    pugi::xml_document xml;
    if (!xml.load_buffer(document.constData(), size_t(document.size()), pugi::parse_default, pugi::encoding_utf8))
        return QStringLiteral("a document of %1 bytes that does not parse").arg(document.size());
    const pugi::xml_node root = xml.document_element();
    QStringList fields;
    const auto walk = [&](const auto& self, const pugi::xml_node& node) -> void {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            const QString name = QString::fromUtf8(child.name());
            const QString text = QString::fromUtf8(child.child_value()).trimmed();
            // An element that holds only blanks or only child elements has empty text and adds no
            // field, yet its children are still walked.
            if (!text.isEmpty())
                fields.append(name + u'=' + (ownFields.contains(name) ? codeForLog(text) : withheldForLog(text)));
            self(self, child);
        }
    };
    walk(walk, root);
    return QStringLiteral("%1{%2} (%3 bytes)")
        .arg(codeForLog(QString::fromUtf8(root.name())), fields.join(u' '))
        .arg(document.size());
}

} // namespace dw::payment
