/*
 * Wraps outside text so that a tooltip or a menu item shows it as written, never as markup or a
 * shortcut.
 */
#include "platform/widgets/PlainText.h"

#include "platform/core/MarkupEscapes.h"

#include <QTextDocument>

namespace dw {

QString plainToolTip(const QString& text)
{
    // Text that Qt already reads as plain passes through unchanged.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space: pre-wrap\">") + dw::escapedHTMLText(text) + QStringLiteral("</p>");
}

QString plainMenuText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace dw
