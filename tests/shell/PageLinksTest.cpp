#include "DWPayment/DWPStoreWidgets.h"
#include "ShellTestSupport.h"
#include "model/QMApplicationDefaults.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAboutPanel.h"
#include "shell/QMBAppController.h"
#include "shell/QMBHelpViewer.h"
#include "shell/QMIntroPanelController.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "updater/QMUpdateAlertController.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every link and button that opens a page, on a desktop where no program shows pages (the real
// xdg-open, with no browser or with one that fails): each tells the seller in an alert which page
// could not be opened and what the desktop answered, instead of doing nothing; also when the
// window of the link (the About panel, a help page, the release notes) is closed at once, before
// the desktop has answered.
class PageLinks : public ::testing::Test
{
protected:
    PageLinks()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        m_window.resize(400, 300);
        m_window.show();
    }

    // Clicks a link of a text browser as the seller would reach it: its signal, with the address.
    static void clickLinkIn(QWidget* holder, const char* objectName, const QUrl& url)
    {
        auto* browser = holder ? holder->findChild<QTextBrowser*>(QLatin1String(objectName)) : nullptr;
        ASSERT_TRUE(browser) << objectName;
        Q_EMIT browser->anchorClicked(url);
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QWidget m_window;
};

} // namespace

TEST_F(PageLinks, EachOpenerSaysWhenNoProgramShowsItsPage)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) << "xdg-utils is missing";
    const QString failing = QStandardPaths::findExecutable(QStringLiteral("false"));
    ASSERT_FALSE(failing.isEmpty());
    QMIntroPanelController assistant;
    const auto application = QMBAppController::create();
    const QUrl page(QStringLiteral("https://pages.example/notes"));
    const struct
    {
        const char* name;
        std::function<void(QWidget*)> click;
        const char* address; // what the alert names
    } rows[] = {
        {"the assistant's “create an eBay account”",
         [&](QWidget*) { assistant.findChild<QPushButton*>(QStringLiteral("createNewEbayAccountButton"))->click(); },
         "signup.ebay.com"},
        {"the assistant's support page", [&](QWidget*) { assistant.openLinkWithSenderTagAction(1); },
         "/Quillmart/Support.html"},
        {"a link in About's credits",
         [&](QWidget*) {
             QMBAboutPanel* about =
                 QMBAboutPanel::showAboutPanel(QStringLiteral("<a href=\"%1\">notes</a>").arg(page.toString()));
             clickLinkIn(about, "creditsView", page);
             about->close();
         },
         "pages.example/notes"},
        {"a link in the help viewer",
         [&](QWidget* window) {
             ASSERT_TRUE(QMBHelpViewer::showHelpPage(QStringLiteral("Authorizing Quillmart"), window));
             auto* help = window->findChild<QDialog*>(QStringLiteral("helpPage:Authorizing Quillmart"));
             clickLinkIn(help, "helpPageBrowser", page);
             if (help)
                 help->close();
         },
         "pages.example/notes"},
        {"Install Widget…", [&](QWidget*) { application->installWidget(); }, "/Quillmart/Widget.html"},
        {"a link in the updater's release notes",
         [&](QWidget* window) {
             QMRelease release;
             release.applicationName = QStringLiteral("Quillmart Vodar");
             release.releaseNotes = "<a href=\"https://pages.example/notes\">notes</a>";
             QMUpdateAlertController notes(release, window);
             clickLinkIn(&notes, "releaseNotesBrowser", page);
         },
         "pages.example/notes"},
        {"the store's link",
         [&](QWidget* window) {
             DWPLinkTextField terms(window);
             ASSERT_TRUE(
                 terms.setStringValue(QStringLiteral("I accept the %@."), QStringLiteral("Terms"), page.toString()));
             terms.mouseDownOnLink(true);
         },
         "pages.example/notes"},
    };
    for (const std::optional<QByteArray>& browser : {std::optional<QByteArray>(), std::optional(failing.toUtf8())}) {
        const dw::test::DesktopWithoutBrowser desktop(browser);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (browser ? " (a failing browser)" : " (no browser)"));
            m_alerts.clear();
            row.click(&m_window);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !m_alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
            const dw::AlertRequest told = m_alerts.alerts().first();
            EXPECT_EQ(told.messageText, QStringLiteral("Page Not Available"));
            EXPECT_TRUE(told.informativeText.contains(QLatin1String(row.address)))
                << told.informativeText.toStdString();
            EXPECT_TRUE(told.informativeText.contains(QLatin1String("no method available")))
                << told.informativeText.toStdString();
        }
    }
}
