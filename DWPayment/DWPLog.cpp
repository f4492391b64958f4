#include "DWPayment/DWPLog.h"

#include <algorithm>

Q_LOGGING_CATEGORY(lcPayment, "dw.payment")

namespace dw::payment {

QString maskedForLog(const QString& value, qsizetype keep)
{
    if (value.isNull())
        return value;
    const qsizetype kept = std::clamp(keep, qsizetype(0), value.size());
    return value.left(kept) + QString(value.size() - kept, QLatin1Char('*'));
}

QString textWithoutValues(const QString& text, const QStringList& values)
{
    QStringList longestFirst;
    for (const QString& value : values) {
        if (value.trimmed().size() >= 3)
            longestFirst.append(value.trimmed());
    }
    // A value inside a longer one (the VAT number inside the whole ID) goes with the longer one.
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString masked = text;
    for (const QString& value : longestFirst)
        masked.replace(value, maskedForLog(value), Qt::CaseInsensitive);
    return masked;
}

} // namespace dw::payment
