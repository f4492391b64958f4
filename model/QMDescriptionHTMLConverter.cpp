/*
 * Turns a styled description into HTML text, keeping only its characters and line breaks, and
 * holds the installed converter, which starts as this plain one.
 */
#include "model/QMDescriptionHTMLConverter.h"

#include "platform/text/StyledText.h"

#include "platform/core/Installable.h"
#include "platform/core/MarkupEscapes.h"

QString QMDescriptionHTMLConverter::htmlStringForAttributedString(const dw::StyledText& text) const
{
    // Escaping comes first so that the break tags added below are not escaped themselves.
    QString html = dw::escapedHTMLText(text.text());
    // CRLF is folded before a lone CR, else "a\r\nb" would become "a<br><br>b" instead of
    // "a<br>b".
    html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    html.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    html.replace(QLatin1String("\n"), QLatin1String("<br>"));
    return html;
}

namespace {

dw::Installable<const QMDescriptionHTMLConverter>& slot()
{
    static dw::Installable<const QMDescriptionHTMLConverter> instance(std::make_shared<QMDescriptionHTMLConverter>());
    return instance;
}

} // namespace

std::shared_ptr<const QMDescriptionHTMLConverter> QMDescriptionHTMLConverter::installed()
{
    return slot().installed();
}

void QMDescriptionHTMLConverter::install(std::shared_ptr<const QMDescriptionHTMLConverter> converter)
{
    slot().install(std::move(converter));
}
