#pragma once
// The sanitizer's answers for a page that the main thread composes while the parses it needs run
// on a worker (the document's preview: QMPreviewGenerator::htmlPreview(QMSanitizerAnswers&)).
// While the page is composed, a question that neither these answers nor the sanitizer's memory
// hold is put off: it is noted and answered with a stand-in (a text no description holds), and
// the composition is incomplete. A worker then answers what was noted (answerQuestions), and the
// page is composed again with those answers, until a composition puts nothing off; that one is
// the very page a composition that parses at once makes. A question whose text holds a stand-in
// of the same composition is not noted, as it waits for an answer still to come; a page takes a
// few rounds at most (the seller's text and footer, then what their placeholders made of them,
// then the page). Answers are kept from page to page while a page still asks for them.
//
//     auto answers = std::make_shared<QMSanitizerAnswers>();
//     QString page = generator->htmlPreview(*answers); // null: answers are missing
//     if (page.isNull())
//         dw::runInBackground(context, [answers] { answers->answerQuestions(); },
//                             [...] { /* compose again */ });
//
// One composition at a time, on one thread; answerQuestions() on a worker while nobody composes
// (checked).

#include "description/QMDescriptionHTMLSanitizer.h"

#include <QList>
#include <QString>

#include <atomic>

class QMSanitizerAnswers
{
public:
    QMSanitizerAnswers();
    ~QMSanitizerAnswers();
    QMSanitizerAnswers(const QMSanitizerAnswers&) = delete;
    QMSanitizerAnswers& operator=(const QMSanitizerAnswers&) = delete;

    void beginComposition();
    // Whether the composition since beginComposition() had every answer; when it had, the
    // answers it did not ask for are let go.
    bool endComposition();
    // Questions the last composition noted that are not answered yet.
    bool hasQuestions() const;
    // The composition under way has put something off so far (what it made holds a stand-in).
    bool puttingOff() const { return m_standInsGiven > 0; }

    // QMDescriptionHTMLSanitizer's two scopes, answered or put off.
    QString
    sanitizedDescription(const QString& html,
                         QMDescriptionHTMLSanitizer::Pictures pictures = QMDescriptionHTMLSanitizer::Pictures::Keep);
    QString sanitizedHTML(const QString& html, QMDescriptionHTMLSanitizer::Pictures pictures,
                          QMDescriptionHTMLSanitizer::Destination destination);

    // Parses every question the last composition noted (on a worker); stops between two when
    // `stop` is raised.
    void answerQuestions(const std::atomic<bool>* stop = nullptr);

private:
    enum class Kind { Description, Page };
    struct Question
    {
        Kind kind;
        QMDescriptionHTMLSanitizer::Pictures pictures;
        QMDescriptionHTMLSanitizer::Destination destination;
        QString html;
        bool operator==(const Question&) const = default;
    };
    struct Entry
    {
        Question question;
        QString answer;
        bool answered = false;
        bool asked = false; // by the composition under way (or the last one)
    };

    QString answer(Question question);
    QString standIn();

    QList<Entry> m_entries;
    QString m_standInPrefix;
    int m_standInsGiven = 0;
    std::atomic<bool> m_answering{false};
};
