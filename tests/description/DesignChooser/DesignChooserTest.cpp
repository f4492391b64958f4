// The design chooser with its grid of thumbnails (what an offscreen display gets): keywords filter
// the designs, the listing's design is found by identity and shown with its layouts.
#include "DesignFixtures.h"

#include "description/DesignChooser/QMDesignFlowUIController.h"
#include "description/DesignChooser/QMFlowGridView.h"
#include "description/DesignChooser/QMFlowViewArrayController.h"
#include "description/DesignChooser/QMKeywordArrayController.h"
#include "description/DesignChooser/QMKeywordViewForTesting.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/EventGuard.h"
#include "tests/support/TemporaryXdg.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using TemplatePtr = std::shared_ptr<QMDesignTemplate>;

// Names of the designs in list order, so that lists can be compared as strings.
QStringList names(const QList<TemplatePtr>& designs)
{
    QStringList result;
    for (const TemplatePtr& design : designs)
        result << design->name();
    return result;
}

// Delegate that records every notification in order instead of acting on it.
struct DelegateRecorder : QMDesignFlowUIControllerDelegate
{
    void designFlowUIControllerSelectionChangedTo(QMDesignFlowUIController*, const TemplatePtr& design) override
    {
        chosen.append(design);
    }
    void designFlowUIControllerSelectedLayoutChangedTo(QMDesignFlowUIController*, const QString& layout) override
    {
        layouts.append(layout);
    }
    void designFlowUIControllerSelectedDesignsChangedTo(QMDesignFlowUIController*,
                                                        const QList<TemplatePtr>& designs) override
    {
        // Stored as names, so the assertions compare plain strings.
        filtered.append(names(designs));
    }
    QList<TemplatePtr> chosen;
    QStringList layouts;
    QList<QStringList> filtered;
};

class DesignChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Defaults and three user designs are written before the manager registers templates, so
        // registration finds them; Racer and Roadster share the keyword Cars, and only Roadster
        // has layouts.
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        ASSERT_TRUE(designs::test::writeUserDesign(QStringLiteral("Racer"),
                                                   {QStringLiteral("Cars"), QStringLiteral("Racing")}));
        ASSERT_TRUE(designs::test::writeUserDesign(QStringLiteral("Roadster"), {QStringLiteral("Cars")},
                                                   {QStringLiteral("Two Columns"), QStringLiteral("Wide")}));
        ASSERT_TRUE(designs::test::writeUserDesign(QStringLiteral("Teddy"), {QStringLiteral("Toys")}));
        m_manager.registerDesignTemplates();
        // Display::Grid gives the thumbnail grid rather than the carousel; no parent widget is
        // passed.
        m_chooser =
            std::make_unique<QMDesignFlowUIController>(m_manager, nullptr, QMDesignFlowUIController::Display::Grid);
        m_chooser->setDelegate(&m_recorder);
    }

    // Finds a registered design by exact name, or returns nullptr when none matches.
    TemplatePtr design(const char* name) const
    {
        for (const TemplatePtr& candidate : m_manager.designTemplates()) {
            if (candidate->name() == QLatin1String(name))
                return candidate;
        }
        return nullptr;
    }
    QMFlowViewArrayController* carousel() const { return m_chooser->previewFlowView()->arrayController(); }
    QStringList shown() const { return names(carousel()->arrangedObjects()); }
    QStringList selectedKeywords() const { return m_chooser->designKeywordsArrayController()->selectedObjects(); }
    // Goes through the view's user-selection path, so the bar's selection rules and the delegate
    // both run.
    void click(const char* keyword)
    {
        m_chooser->categoriesKeywordView()->userSelectedKeyword(QString::fromLatin1(keyword));
    }

    // Declared first, so it is constructed before the manager and the chooser and destroyed after
    // them.
    dw::test::TemporaryXdg m_xdg;
    QMDesignTemplateManager m_manager;
    std::unique_ptr<QMDesignFlowUIController> m_chooser;
    DelegateRecorder m_recorder;
    QMEbayItem m_item;
};

TEST_F(DesignChooser, StartsWithEveryActiveDesignUnderAll)
{
    EXPECT_FALSE(m_chooser->usesCarousel());
    EXPECT_EQ(selectedKeywords(), QStringList{dw::localized("All")});
    EXPECT_EQ(shown(), names(m_manager.activeDesignTemplates()));
    EXPECT_EQ(shown().size(), 9) << "six built-in designs and three of the user's";
    EXPECT_TRUE(m_chooser->designKeywordsArrayController()->arrangedObjects().contains(QStringLiteral("Cars")));
}

TEST_F(DesignChooser, KeywordsFilterTheDesignsAndAllStandsAlone)
{
    click("Cars");
    EXPECT_EQ(selectedKeywords(), QStringList{QStringLiteral("Cars")}) << "Cars replaces All";
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Racer"), QStringLiteral("Roadster")}));
    // Each further keyword narrows the list: a design must carry every selected keyword, and only
    // Racer has both Cars and Racing.
    click("Racing");
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Racer")}) << "every selected keyword";
    // Clicking one of several selected keywords removes it and leaves Racing.
    click("Cars");
    EXPECT_EQ(selectedKeywords(), QStringList{QStringLiteral("Racing")});
    click("All");
    EXPECT_EQ(selectedKeywords(), QStringList{dw::localized("All")});
    EXPECT_EQ(shown().size(), 9);
    // Four lists were reported, one for each click: Cars, Cars with Racing, Racing, and All.
    ASSERT_EQ(m_recorder.filtered.size(), 4) << "the listing's document hears of every new list";
    EXPECT_EQ(m_recorder.filtered.first(), (QStringList{QStringLiteral("Racer"), QStringLiteral("Roadster")}));

    // Where the bar lets the last keyword go, the chooser falls back to All.
    QMKeywordViewForTesting::setAllowsEmptySelection(*m_chooser->categoriesKeywordView(), true);
    click("Toys");
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Teddy")});
    click("Toys");
    EXPECT_EQ(selectedKeywords(), QStringList{dw::localized("All")});
    EXPECT_EQ(shown().size(), 9);
}

TEST_F(DesignChooser, ListingsDesignIsFoundByIdentityNotByItsIndexInTheGivenList)
{
    // Given in another order than the chooser shows them (by name).
    const QList<TemplatePtr> given{design("Teddy"), design("Racer"), design("Roadster")};
    m_item.setUseDesignTemplate(true);
    m_item.setDesignTemplateIdentifier(QStringLiteral("test.teddy"));
    // The listing names Teddy by identifier, and the chooser must find it by that; the given
    // list's index 0 holds Teddy, but after sorting index 0 holds Racer.
    m_chooser->updateFlowViewForDesignTemplates(given, m_item);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Racer"), QStringLiteral("Roadster"), QStringLiteral("Teddy")}));
    // The enabled index marks the listing's own design.
    EXPECT_EQ(carousel()->objectAtIndex(carousel()->enabledIndex()), design("Teddy"));
    EXPECT_EQ(carousel()->selectedObject(), design("Teddy"));

    auto* grid = dynamic_cast<QMFlowGridView*>(m_chooser->previewFlowView());
    ASSERT_NE(grid, nullptr);
    // Choosing in the grid reaches the delegate later, so the test waits on the event loop.
    grid->chooseObjectAtIndex(carousel()->selectionIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_recorder.chosen.isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_recorder.chosen, QList<TemplatePtr>{design("Teddy")}) << "the chosen template is the one set";
}

TEST_F(DesignChooser, UnknownDesignShowsTheFirstWithNothingEnabledAndNoLayouts)
{
    // Loading Roadster first fills the layout list with its two layouts, so the loop can show that
    // an unknown design empties it.
    m_item.setUseDesignTemplate(true);
    m_item.setDesignTemplateIdentifier(QStringLiteral("test.roadster"));
    m_chooser->updateFlowViewForDesignTemplates(m_manager.designTemplates(), m_item);
    ASSERT_EQ(m_chooser->layoutKeywordsArrayController()->arrangedObjects().size(), 2);

    // Both an unknown and an empty identifier fall back to index 0, which is Racer once sorted,
    // with no index enabled.
    for (const char* identifier : {"no.such.design", ""}) {
        SCOPED_TRACE(identifier);
        m_item.setDesignTemplateIdentifier(QString::fromLatin1(identifier));
        EXPECT_NO_THROW(m_chooser->updateFlowViewForDesignTemplates({design("Teddy"), design("Racer")}, m_item));
        EXPECT_EQ(carousel()->selectionIndex(), 0);
        EXPECT_EQ(carousel()->selectedObject(), design("Racer"));
        EXPECT_EQ(carousel()->enabledIndex(), QMFlowViewArrayController::NotFound);
        EXPECT_TRUE(m_chooser->layoutKeywordsArrayController()->arrangedObjects().isEmpty());
    }
    // An empty list neither throws nor enables anything.
    EXPECT_NO_THROW(m_chooser->updateFlowViewForDesignTemplates({}, m_item));
    EXPECT_EQ(carousel()->enabledIndex(), QMFlowViewArrayController::NotFound);
}

TEST_F(DesignChooser, LayoutsOfTheListingsDesignWithItsChoice)
{
    m_item.setUseDesignTemplate(true);
    m_item.setDesignTemplateIdentifier(QStringLiteral("test.roadster"));
    m_chooser->updateFlowViewForDesignTemplates(m_manager.designTemplates(), m_item);
    QMKeywordArrayController* layouts = m_chooser->layoutKeywordsArrayController();
    EXPECT_EQ(layouts->arrangedObjects(), (QStringList{QStringLiteral("Two Columns"), QStringLiteral("Wide")}));
    EXPECT_TRUE(layouts->selectedObjects().isEmpty()) << "the listing names no layout";

    // The listing now names Wide, and reloading Roadster's layouts selects it.
    m_item.setDesignLayoutName(QStringLiteral("Wide"));
    m_chooser->updateLayoutKeywordsForDesign(design("Roadster"), m_item);
    EXPECT_EQ(layouts->selectedObjects(), QStringList{QStringLiteral("Wide")});

    // A user click on a layout reaches the delegate; selectLayoutInKeywordView reports only when
    // its second argument is true.
    m_chooser->layoutsKeywordView()->userSelectedKeyword(QStringLiteral("Two Columns"));
    EXPECT_EQ(m_recorder.layouts, QStringList{QStringLiteral("Two Columns")});
    m_chooser->selectLayoutInKeywordView(QStringLiteral("Wide"), false);
    EXPECT_EQ(m_recorder.layouts.size(), 1) << "set without telling";
    m_chooser->selectLayoutInKeywordView(QStringLiteral("Wide"), true);
    EXPECT_EQ(m_recorder.layouts.last(), QStringLiteral("Wide"));
}

} // namespace
