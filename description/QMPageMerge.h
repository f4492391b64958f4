#pragma once
// Merges a template that makes a page (a design, a seller's description, the preview page) with
// the values of a merge object, as the template engine does, with two differences that keep
// values data:
//
// - A value enters the page as text: "&", "<", ">" and quotes escaped, so that a title holding
//   "<textarea>" or "<!--" reads as those characters and takes nothing of the page with it. Only
//   markup that the program made or sanitised itself (miscmerge::markupValue: the seller's
//   description through the sanitizer, the editable fields of the editing preview, the page's
//   own texts) is written as it stands.
// - Where a text is merged in several passes (with "[[" "]]" and then "{{" "}}"), what a value
//   wrote is never read again by a later pass: a title holding "{{omit}}" is a title. Each value
//   is held out of the text until the last pass is done, and the page's length stays within the
//   engine's bound on its output.
//
//     QMPageMerge merge(dw::objectValue(generator));
//     const QString page = merge.merged(body, {{"[[", "]]"}, {"{{", "}}"}});
//
// One thread at a time; a merge object serves as many merges as it is given.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

class QMPageMerge
{
public:
    using Delimiters = std::pair<QString, QString>;

    explicit QMPageMerge(QVariant mergeObject);

    // The text merged with each pair of delimiters in turn; "" when a pass omits its output.
    QString merged(const QString& text, const QList<Delimiters>& passes);

    // A value as it enters a page: markup as it stands, anything else as escaped text
    // (dw::escapedHTMLAttribute: in text and in quoted attributes alike).
    static QString pageTextOfValue(const QVariant& value);

private:
    // Where a value written by a pass is held until the last pass is done.
    qsizetype indexOfValue(const QVariant& value);
    QString expanded(const QString& text) const;

    // A text value met before, kept alive so that its characters stay where they are.
    struct SeenText
    {
        QString original;
        bool markup = false;
        qsizetype index = 0;
    };

    QVariant m_object;
    QString m_tokenStart;
    QList<QString> m_values;
    QHash<QString, qsizetype> m_indexOfValue;
    QHash<const QChar*, SeenText> m_seenTexts;
};
