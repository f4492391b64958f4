#include "description/QMSanitizerAnswers.h"

#include "platform/core/DWAssert.h"

#include <QRandomGenerator>

#include <algorithm>

QMSanitizerAnswers::QMSanitizerAnswers() = default;
QMSanitizerAnswers::~QMSanitizerAnswers() = default;

void QMSanitizerAnswers::beginComposition()
{
    DW_ASSERT(!m_answering.load(), "a composition while a worker answers");
    // Stand-ins no text can hold by chance: a character that is no character, and a random word
    // new for every composition (an earlier composition's stand-in is text like any other).
    m_standInPrefix = QChar(0xFDD0) + QString::number(QRandomGenerator::global()->generate64(), 36) + u':';
    m_standInsGiven = 0;
    for (Entry& entry : m_entries)
        entry.asked = false;
}

bool QMSanitizerAnswers::endComposition()
{
    if (m_standInsGiven > 0)
        return false;
    // Answers this page no longer asks for (a description changed since) are let go.
    m_entries.removeIf([](const Entry& entry) { return !entry.asked; });
    return true;
}

bool QMSanitizerAnswers::hasQuestions() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [](const Entry& entry) { return entry.asked && !entry.answered; });
}

QString QMSanitizerAnswers::sanitizedDescription(const QString& html, QMDescriptionHTMLSanitizer::Pictures pictures)
{
    if (std::optional<QString> remembered = QMDescriptionHTMLSanitizer::rememberedDescription(html, pictures))
        return *remembered;
    return answer({Kind::Description, pictures, QMDescriptionHTMLSanitizer::Destination::Preview, html});
}

QString QMSanitizerAnswers::sanitizedHTML(const QString& html, QMDescriptionHTMLSanitizer::Pictures pictures,
                                          QMDescriptionHTMLSanitizer::Destination destination)
{
    if (html.isEmpty())
        return html;
    return answer({Kind::Page, pictures, destination, html});
}

QString QMSanitizerAnswers::answer(Question question)
{
    DW_ASSERT(!m_answering.load(), "a composition while a worker answers");
    for (Entry& entry : m_entries) {
        if (entry.question == question) {
            entry.asked = true;
            if (entry.answered)
                return entry.answer;
            return standIn();
        }
    }
    // A text that holds a stand-in of this composition waits for that answer first: asked now, it
    // would be parsed for nothing.
    if (m_standInsGiven == 0 || !question.html.contains(m_standInPrefix))
        m_entries.append({std::move(question), QString(), false, true});
    return standIn();
}

QString QMSanitizerAnswers::standIn()
{
    return m_standInPrefix + QString::number(m_standInsGiven++) + QChar(0xFDD1);
}

void QMSanitizerAnswers::answerQuestions(const std::atomic<bool>* stop)
{
    m_answering = true;
    struct Answering
    {
        std::atomic<bool>& flag;
        ~Answering() { flag = false; }
    } answering{m_answering};
    for (Entry& entry : m_entries) {
        if (stop && stop->load())
            break;
        // What the last composition asked; a question of an earlier one it no longer asks (the
        // description changed meanwhile) is not parsed for nothing.
        if (entry.answered || !entry.asked)
            continue;
        const Question& question = entry.question;
        entry.answer =
            question.kind == Kind::Description
                ? QMDescriptionHTMLSanitizer::sanitizedDescription(question.html, question.pictures)
                : QMDescriptionHTMLSanitizer::sanitizedHTML(question.html, question.pictures, question.destination);
        entry.answered = true;
    }
}
