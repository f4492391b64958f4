#pragma once
// What the category data answered to one question: the value, or why there is none. A site's
// stores may be held by another program writing them (busy: the data is there, only not now),
// absent (missing: never downloaded), damaged (part of a file cannot be read) or written by a newer
// version of the program (which this one cannot read). Each of these is told apart from the
// answers a store gives ("no", "not found", "none"), so that no reader takes a store it could not
// read for one that said no.
//
// The value is reached only through an answered question: value() on an unanswered one is a
// broken precondition, and there is no conversion to bool nor a value that stands in for one that
// was not had. A reader decides what each unanswered state means for it where it asks.
//
//     const QMCategoryAnswer<bool> reserve = source->categoryIDSupportsReservedPrice(category, site);
//     if (!reserve.isAnswered())
//         return tellTheSeller(reserve.state());      // busy, missing, damaged, newer
//     if (reserve.value()) ...
//
// Plain values; any thread.

#include "platform/core/DWAssert.h"

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

// Ordered by weight: where several answers meet (a question asks two stores), the heavier state is
// the one told, and a state that waiting cannot mend (damaged, newer) outweighs one it can (busy).
enum class QMCategoryDataState {
    Answered,
    // The site has no such store (or the question needs one it has not got).
    Missing,
    // Another program held the store's file: its data is there, only not now.
    Busy,
    // The store was written by a newer version of the program, which this one cannot read.
    NewerVersion,
    // The store's file, or the part of it the question read, is damaged.
    Damaged,
};

// The heavier of two states.
constexpr QMCategoryDataState heavierState(QMCategoryDataState a, QMCategoryDataState b)
{
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

template<class T>
class QMCategoryAnswer
{
public:
    using ValueType = T;

    static QMCategoryAnswer answered(T value)
    {
        QMCategoryAnswer answer;
        answer.m_value.emplace(std::move(value));
        return answer;
    }
    static QMCategoryAnswer unanswered(QMCategoryDataState state)
    {
        DW_ASSERT(state != QMCategoryDataState::Answered, "An unanswered question needs a state of its own");
        QMCategoryAnswer answer;
        answer.m_state = state;
        return answer;
    }

    QMCategoryDataState state() const { return m_state; }
    bool isAnswered() const { return m_state == QMCategoryDataState::Answered; }
    // The answer; asking an unanswered question for it is a programming error.
    const T& value() const
    {
        DW_ASSERT(isAnswered(), "The category data did not answer this question");
        return *m_value;
    }

    // `f` of the value when answered; the same state otherwise.
    template<class F>
    auto transform(F&& f) const -> QMCategoryAnswer<std::decay_t<std::invoke_result_t<F, const T&>>>
    {
        using U = std::decay_t<std::invoke_result_t<F, const T&>>;
        if (!isAnswered())
            return QMCategoryAnswer<U>::unanswered(m_state);
        return QMCategoryAnswer<U>::answered(std::forward<F>(f)(*m_value));
    }

private:
    QMCategoryAnswer() = default;

    QMCategoryDataState m_state = QMCategoryDataState::Answered;
    std::optional<T> m_value;
};

// Yes only for an answered yes; no only for an answered no. Neither for an unanswered question.
inline bool isYes(const QMCategoryAnswer<bool>& answer)
{
    return answer.isAnswered() && answer.value();
}
inline bool isNo(const QMCategoryAnswer<bool>& answer)
{
    return answer.isAnswered() && !answer.value();
}

// A request that needs what the category data could not answer is not built: what the verified
// request held could not be told from what the store did not say. Thrown by the request's build
// with a text for the seller; the state says why.
class QMCategoryDataUnanswered : public std::runtime_error
{
public:
    QMCategoryDataUnanswered(QMCategoryDataState state, const std::string& message)
        : std::runtime_error(message), m_state(state)
    {}
    QMCategoryDataState state() const { return m_state; }

private:
    QMCategoryDataState m_state;
};
