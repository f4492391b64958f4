/*
 * Tests the suppressible alert panel using a scripted presenter that records each alert request
 * and answers with a preset button index. Each case uses a temporary XDG folder, so user defaults
 * start empty and a suppression key written by one case cannot affect another.
 */
#include "DWKit/QMAlertPanels.h"
#include "platform/core/DWAssert.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <gtest/gtest.h>

TEST(AlertPanels, ButtonResults)
{
    // `answer` is the index of the clicked button in the shown list, and `result` is the return
    // value. Index 0 (default) returns 1, alternate returns 0, other returns −1. With no
    // alternate, the other button moves to index 1 and still returns −1.
    struct Row
    {
        const char* name;
        QString alternate;
        QString other;
        int answer;
        QStringList buttons;
        int result;
    } rows[] = {
        {"default",
         QStringLiteral("Cancel"),
         QStringLiteral("More"),
         0,
         {QStringLiteral("Delete"), QStringLiteral("Cancel"), QStringLiteral("More")},
         1},
        {"alternate",
         QStringLiteral("Cancel"),
         QStringLiteral("More"),
         1,
         {QStringLiteral("Delete"), QStringLiteral("Cancel"), QStringLiteral("More")},
         0},
        {"other",
         QStringLiteral("Cancel"),
         QStringLiteral("More"),
         2,
         {QStringLiteral("Delete"), QStringLiteral("Cancel"), QStringLiteral("More")},
         -1},
        {"other without alternate",
         QString(),
         QStringLiteral("More"),
         1,
         {QStringLiteral("Delete"), QStringLiteral("More")},
         -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::TemporaryXdg xdg;
        dw::test::ScriptedAlertPresenter alerts;
        alerts.answer(row.answer);
        // The informative text contains %d and %@, and it must be shown exactly as given.
        EXPECT_EQ(QMRunAlertPanelWithSuppressionPreferencesKey(
                      QStringLiteral("Delete Images?"), QStringLiteral("Save 50%d now, %@"), QStringLiteral("Delete"),
                      row.alternate, row.other, QStringLiteral("warnDelete")),
                  row.result);
        ASSERT_EQ(alerts.alerts().size(), 1);
        const dw::AlertRequest& shown = alerts.alerts().first();
        EXPECT_EQ(shown.messageText, QStringLiteral("Delete Images?"));
        EXPECT_EQ(shown.informativeText, QStringLiteral("Save 50%d now, %@")) << "a message is no format";
        EXPECT_EQ(shown.buttons, row.buttons);
        EXPECT_TRUE(shown.showsSuppressionButton);
        // Answering without ticking suppression writes no defaults key.
        EXPECT_FALSE(dw::UserDefaults::standard().hasKey(QStringLiteral("warnDelete")));
    }
}

TEST(AlertPanels, SuppressedForGoodOnceTicked)
{
    dw::test::TemporaryXdg xdg;
    dw::test::ScriptedAlertPresenter alerts;
    auto run = [] {
        return QMRunAlertPanelWithSuppressionPreferencesKey(QStringLiteral("Free Shipping Warning"), QString(),
                                                            QString(), QStringLiteral("Cancel"), QString(),
                                                            QStringLiteral("warnFreeShipping"));
    };
    // Button 1 (Cancel) is clicked with the suppression box ticked, so the first call returns the
    // alternate result 0.
    alerts.answer(1, true);
    EXPECT_EQ(run(), 0);
    // An empty default title is shown as "OK".
    EXPECT_EQ(alerts.alerts().first().buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(dw::UserDefaults::standard().boolForKey(QStringLiteral("warnFreeShipping")));
    // Once the key is set, the call returns 1 without presenting anything, so the alert count
    // stays at 1.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(alerts.alerts().size(), 1);

    // An empty suppression key is refused with an InternalInconsistency exception.
    EXPECT_THROW(QMRunAlertPanelWithSuppressionPreferencesKey(QStringLiteral("t"), QStringLiteral("m"),
                                                              QStringLiteral("OK"), QString(), QString(), QString()),
                 dw::InternalInconsistency);
}
