// The keyword bar: badges laid out left to right, the chevron and its menu, selection by click.
#include "description/DesignChooser/QMKeywordArrayController.h"
#include "description/DesignChooser/QMKeywordView.h"
#include "description/DesignChooser/QMKeywordViewForTesting.h"
#include "platform/core/DWAssert.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Keywords short enough that every badge has the minimum middle of 70 points: 88 wide.
const QStringList kKeywords{QStringLiteral("Alpha"), QStringLiteral("Beta"),    QStringLiteral("Gamma"),
                            QStringLiteral("Delta"), QStringLiteral("Epsilon"), QStringLiteral("Zeta")};

// Logs each delegate call as a line of text and gives every keyword the tooltip "About" followed
// by the keyword.
struct Recorder : QMKeywordViewDelegate
{
    void keywordViewDidSelectKeyword(QMKeywordView*, const QString& keyword) override
    {
        calls << QStringLiteral("select ") + keyword;
    }
    void keywordViewDidUnselectKeyword(QMKeywordView*, const QString& keyword) override
    {
        calls << QStringLiteral("unselect ") + keyword;
    }
    void keywordViewDidUnselectKeywords(QMKeywordView*, const QStringList& keywords) override
    {
        calls << QStringLiteral("unselect all ") + keywords.join(u',');
    }
    std::optional<QString> keywordViewTooltipForKeyword(QMKeywordView*, const QString& keyword) override
    {
        return QStringLiteral("About ") + keyword;
    }
    QStringList calls;
};

// Sends a left-button mouse event in widget coordinates; a release reports no button held, and
// every other type reports the left button down.
void mouse(QWidget* widget, QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

class KeywordBar : public ::testing::Test
{
protected:
    // At 300 points wide, only some of the six badges fit in the bar.
    void SetUp() override
    {
        m_keywords.setContent(kKeywords);
        m_bar.setArrayController(&m_keywords);
        m_bar.setDelegate(&m_recorder);
        m_bar.resize(300, 26);
    }

    // Middle of a badge, used as the click point.
    QPointF centreOf(qsizetype index) { return m_bar.rectForKeywordAtIndex(index).center(); }

    QMKeywordArrayController m_keywords;
    QMKeywordView m_bar;
    Recorder m_recorder;
};

TEST_F(KeywordBar, BadgesStandInARowWithTheirMinimumWidth)
{
    // Badges start after 4 points of spacing, are 88 wide and 18 high, and stand 4 apart, so the
    // second starts at 4 + 88 + 4 = 96.
    EXPECT_EQ(m_bar.rectForKeywordAtIndex(0), QRectF(4, 4, 88, 18));
    EXPECT_EQ(m_bar.rectForKeywordAtIndex(1), QRectF(96, 4, 88, 18));
    // There are six keywords, so index 6 is past the end and raises InternalInconsistency.
    EXPECT_THROW(m_bar.rectForKeywordAtIndex(6), dw::InternalInconsistency);
    EXPECT_EQ(m_bar.keywordAtPoint(centreOf(1)), QStringLiteral("Beta"));
    EXPECT_TRUE(m_bar.keywordAtPoint({2, 13}).isNull()) << "the spacing before the first badge";
}

TEST_F(KeywordBar, BadgeBeforeTheChevronNeedsRoomForIt)
{
    // Badges end at 92, 184, 276; a fourth would end at 368. After the third, a bar of 300 leaves
    // exactly 2 × 4 + 16 points, which is not enough for the chevron beside it.
    struct Row
    {
        int width;
        QStringList hidden;
    } rows[] = {
        {300, kKeywords.mid(2)},
        {301, kKeywords.mid(3)},
        {600, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        m_bar.resize(row.width, 26);
        // Painting through grab lays out the badges and fills overflowKeywords and lastChevronRect
        // before they are read.
        m_bar.grab();
        EXPECT_EQ(m_bar.overflowKeywords(), row.hidden);
        // The chevron rectangle is expected to be empty exactly when nothing overflows.
        EXPECT_EQ(m_bar.lastChevronRect().isEmpty(), row.hidden.isEmpty());
    }
}

TEST_F(KeywordBar, ChevronMenuListsExactlyTheHiddenKeywords)
{
    m_keywords.setSelectedObjects({QStringLiteral("Delta")});
    m_bar.grab();
    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(m_bar.makeOverflowMenu());
    QStringList titles, checked;
    for (QAction* item : menu->actions()) {
        titles << item->text();
        if (item->isChecked())
            checked << item->text();
    }
    // At width 300 the menu lists the hidden keywords Gamma to Zeta and checks the selected Delta;
    // each tooltip comes from the delegate.
    EXPECT_EQ(titles, kKeywords.mid(2));
    EXPECT_EQ(checked, QStringList{QStringLiteral("Delta")});
    EXPECT_EQ(menu->actions().at(1)->toolTip(), QStringLiteral("About Delta"));

    // Triggering an item selects its keyword as a click would; in single selection Epsilon
    // replaces Delta.
    menu->actions().at(2)->trigger(); // Epsilon
    EXPECT_EQ(m_keywords.selectedObjects(), QStringList{QStringLiteral("Epsilon")});
}

TEST_F(KeywordBar, ClicksSelectByTheBarsRules)
{
    // Single selection replaces the keyword, reporting "unselect all" first, and ignores a click
    // on its only keyword; multiple selection adds, keeps the last keyword and removes one of
    // several; an allowed empty selection lets the only keyword go.
    struct Row
    {
        const char* name;
        bool multiple;
        bool empty;
        QStringList before;
        QString clicked;
        QStringList after;
        QStringList calls;
    } rows[] = {
        {"single replaces",
         false,
         false,
         {QStringLiteral("Alpha")},
         QStringLiteral("Beta"),
         {QStringLiteral("Beta")},
         {QStringLiteral("unselect all Alpha"), QStringLiteral("select Beta")}},
        {"single keeps its only keyword",
         false,
         false,
         {QStringLiteral("Alpha")},
         QStringLiteral("Alpha"),
         {QStringLiteral("Alpha")},
         {}},
        {"multiple adds",
         true,
         false,
         {QStringLiteral("Alpha")},
         QStringLiteral("Beta"),
         {QStringLiteral("Alpha"), QStringLiteral("Beta")},
         {QStringLiteral("select Beta")}},
        {"multiple keeps the last one",
         true,
         false,
         {QStringLiteral("Alpha")},
         QStringLiteral("Alpha"),
         {QStringLiteral("Alpha")},
         {}},
        {"multiple removes one of several",
         true,
         false,
         {QStringLiteral("Alpha"), QStringLiteral("Beta")},
         QStringLiteral("Alpha"),
         {QStringLiteral("Beta")},
         {QStringLiteral("unselect Alpha")}},
        {"empty selection allowed",
         false,
         true,
         {QStringLiteral("Alpha")},
         QStringLiteral("Alpha"),
         {},
         {QStringLiteral("unselect Alpha")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets the selection mode and the empty-selection rule, then the starting
        // selection, and clears the log so that only the click's calls are compared.
        m_bar.setAllowsMultipleSelection(row.multiple);
        QMKeywordViewForTesting::setAllowsEmptySelection(m_bar, row.empty);
        m_keywords.setSelectedObjects(row.before);
        m_recorder.calls.clear();
        const qsizetype index = kKeywords.indexOf(row.clicked);
        // A press and a release over the same badge make one click.
        mouse(&m_bar, QEvent::MouseButtonPress, centreOf(index));
        mouse(&m_bar, QEvent::MouseButtonRelease, centreOf(index));
        EXPECT_EQ(m_keywords.selectedObjects(), row.after);
        EXPECT_EQ(m_recorder.calls, row.calls);
    }
}

TEST_F(KeywordBar, ReleaseOffTheBadgeSelectsNothingUnlessTheMouseCameBack)
{
    // Pressing on a badge records it as the clicked keyword; moving off clears it, so a release
    // elsewhere selects nothing.
    mouse(&m_bar, QEvent::MouseButtonPress, centreOf(1));
    EXPECT_EQ(m_bar.clickedKeyword(), QStringLiteral("Beta"));
    mouse(&m_bar, QEvent::MouseMove, centreOf(0));
    EXPECT_TRUE(m_bar.clickedKeyword().isNull());
    mouse(&m_bar, QEvent::MouseButtonRelease, centreOf(0));
    EXPECT_TRUE(m_keywords.selectedObjects().isEmpty());

    mouse(&m_bar, QEvent::MouseButtonPress, centreOf(1));
    // Moving out below the bar and back onto Beta restores the click, so the release selects Beta
    // and then clears the clicked keyword.
    mouse(&m_bar, QEvent::MouseMove, {150, 40});
    mouse(&m_bar, QEvent::MouseMove, centreOf(1));
    mouse(&m_bar, QEvent::MouseButtonRelease, centreOf(1));
    EXPECT_EQ(m_keywords.selectedObjects(), QStringList{QStringLiteral("Beta")});
    EXPECT_TRUE(m_bar.clickedKeyword().isNull());
}

TEST_F(KeywordBar, SelectionKeepsTheListsOrderAndSurvivesANewListWherePossible)
{
    // The selection keeps the content's order, Beta before Zeta, and drops keywords the content
    // lacks, such as Nope.
    m_keywords.setSelectedObjects({QStringLiteral("Zeta"), QStringLiteral("Beta"), QStringLiteral("Nope")});
    EXPECT_EQ(m_keywords.selectedObjects(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    // New content keeps each selected keyword it still holds.
    m_keywords.setContent({QStringLiteral("Zeta"), QStringLiteral("Omega")});
    EXPECT_EQ(m_keywords.selectedObjects(), QStringList{QStringLiteral("Zeta")});
}

} // namespace
