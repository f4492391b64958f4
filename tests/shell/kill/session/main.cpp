// A seller's session for the kill trial (tests/shell/kill): the application's listing road in a
// process of its own, which the trial ends with kill -9 wherever it likes and starts again.
//
//     shell_listing_session [--older] API-URL DOCUMENT...
//
// Each document in turn is made (when its file does not exist yet: a listing titled after the file
// that passes the local checks; with --older written as an older release or a script wrote it,
// holding no identity), opened, started from the Listing menu with the keys and the start
// sheet confirmed with Return, and saved with Ctrl+S once the window has eBay's answer. A document
// that holds its item when it opens (saved with it, or taken in from the listing's record) is only
// saved. Every alert is answered with its last button (Cancel, OK: the seller looks at nothing on
// eBay). The session says on standard output where it is, a line each, so that the trial can choose
// its moment: "listing N", "sheet N: " with what the start sheet tells beside its question,
// "confirmed N", "answered N", "saving N", "saved N" (N the document's file name) and "done" at the
// end; "failed: ..." and exit code 2 when the road does not go as a seller would see it go.
//
// HOME and the XDG folders are the trial's, the same for every session, as a seller's are from one
// start of the program to the next.
#include "../../../model/FakeCategoryData.h"
#include "../../DocumentTestFakes.h"

#include "DWKit/QMLogManager.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMPreferencesManager.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "panels/QMSimpleStartAuctionPanelControllerForTesting.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"
#include "shell/QMBDocumentOperationFeedback.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBDocumentPanelsForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kStepMilliseconds = dw::test::kEventGuardMilliseconds;

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class RoadFailed : public std::runtime_error
{
public:
    explicit RoadFailed(const QString& what) : std::runtime_error(what.toStdString()) {}
};

void require(bool condition, const char* what)
{
    if (!condition)
        throw RoadFailed(QString::fromUtf8(what));
}

QMBDocumentController& documents()
{
    return QMBDocumentController::sharedDocumentController();
}

class Session
{
public:
    Session(const QString& api, bool older)
        : m_connectors(std::make_shared<dw::test::FakeConnectors>(api)), m_older(older)
    {
        require(registerApplicationDefaults(dw::UserDefaults::standard()), "the defaults are registered");
        auto& preferences = QMPreferencesManager::sharedInstance();
        preferences.setDefaultSiteID(77);
        preferences.setDefaultLocation(QStringLiteral("Hamburg"));
        preferences.setDefaultAccountID(QStringLiteral("seller"));
        QMAccountDataSource::install(m_accounts);
        m_categories->addCategory(77, categoryWithConditions(100, std::nullopt));
        connectTheOperationManager(m_connectors);
        // The last button: Cancel or OK, never a page in the browser.
        m_alerts.setWhileOpen([this](const dw::AlertRequest& alert) {
            say(QStringLiteral("alert ") + alert.messageText);
            m_alerts.answer(int(alert.buttons.size()) - 1);
        });
        // Noted here, told by the next wait: nothing is thrown through the event loop.
        m_panels.displayErrorPanel = [this](const std::shared_ptr<QMErrorEnvelope>&, const QString& outcome, QWidget*) {
            m_failure = QStringLiteral("an error sheet: ") + outcome;
        };
    }
    ~Session() { closeTheListingRoad(); }

    void list(const QString& path)
    {
        const QString name = QFileInfo(path).completeBaseName();
        if (!QFile::exists(path))
            make(path, name);
        say(QStringLiteral("listing ") + name);
        QString error;
        QMBDocument* document = documents().openDocumentWithContentsOfFile(path, true, &error);
        if (!document)
            throw RoadFailed(QStringLiteral("the document does not open: ") + error);
        QCoreApplication::processEvents();
        if (document->item()->startedAuctionItemIDs().isEmpty()) {
            start(document, name);
            require(!document->item()->startedAuctionItemIDs().isEmpty(), "the document holds the item eBay made");
        }
        say(QStringLiteral("saving ") + name);
        document->activateWindow();
        waitFor([&] { return QApplication::activeWindow() == document; }, "the document's window is active");
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : document, QKeySequence::Save);
        waitFor([&] { return !document->isDocumentEdited(); }, "Ctrl+S saves the document");
        say(QStringLiteral("saved ") + name);
        delete document;
        QCoreApplication::processEvents();
    }

private:
    void waitFor(const std::function<bool()>& condition, const char* what)
    {
        const bool met = QTest::qWaitFor([&] { return !m_failure.isEmpty() || condition(); }, kStepMilliseconds);
        if (!m_failure.isEmpty())
            throw RoadFailed(m_failure);
        require(met, what);
    }

    // A listing that passes the local checks, saved as a seller saves a new one.
    void make(const QString& path, const QString& title)
    {
        QMBDocument* made = documents().openUntitledDocumentAndDisplay(false);
        auto& item = *made->item();
        item.setTitle(title);
        item.setCategory(100);
        item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
        shipWithTheSitesFirstService(item, QStringLiteral("77"));
        item.setPayPalAddress(m_accounts->payPalAddress);
        QString error;
        bool written = false;
        if (m_older) {
            // Neither its identity nor its unique ID: the listing is known only by its file.
            const auto older = item.copy();
            older->setUniqueID(QString());
            older->setListingIdentity(QString());
            written = QMEbayItemContainer::writeDocumentWithItem(older, path, QStringLiteral("2"), &error);
        } else {
            written = made->file().writeToFile(path, &error);
        }
        delete made;
        if (!written)
            throw RoadFailed(QStringLiteral("the document is not written: ") + error);
    }

    // Start Auction from the Listing menu (Alt+L, the arrow keys, Return), confirmed with Return on
    // the start sheet once its own verification has ended; then the run to its end, any stop of it
    // acknowledged with OK.
    void start(QMBDocument* document, const QString& name)
    {
        auto* menu = document->menuBar()->findChild<QMenu*>(QStringLiteral("listingMenu"));
        require(menu != nullptr, "the Listing menu");
        QAction* wanted = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("startAuctionAction"))
                wanted = action;
        }
        require(wanted != nullptr, "Start Auction in the Listing menu");
        document->activateWindow();
        waitFor([&] { return QApplication::activeWindow() == document; }, "the document's window is active");
        const int finished = m_finished;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : document, Qt::Key_L,
                        Qt::AltModifier);
        waitFor([&] { return menu->isVisible(); }, "Alt+L opens the Listing menu");
        for (qsizetype step = 0; step <= menu->actions().size() && menu->activeAction() != wanted; ++step)
            QTest::keyClick(menu, Qt::Key_Down);
        require(menu->activeAction() == wanted, "the arrow keys reach Start Auction");
        QTest::keyClick(menu, Qt::Key_Return);
        const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
        require(sheets.size() == 1, "one start sheet");
        waitFor([&] { return m_finished > finished; }, "the start sheet's verification ends");
        QWidget* sheet = sheets.first()->window();
        waitFor([&] { return QApplication::activeWindow() == sheet; }, "the start sheet is active");
        const auto* told = sheet->findChild<QLabel*>(QStringLiteral("secondaryMessageField"));
        say(QStringLiteral("sheet %1: %2").arg(name, told && told->isVisible() ? told->text() : QString()));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Return);
        say(QStringLiteral("confirmed ") + name);
        waitFor(
            [&] {
                const auto envelope = document->operationFeedback().currentAddItemEnvelope();
                if (envelope && envelope->suspended()) {
                    // A stop the sheet shows waits for the seller's OK.
                    for (QWidget* shown : QApplication::topLevelWidgets()) {
                        if (shown->objectName() == QLatin1String("addItemProgressPanel") && shown->isVisible()) {
                            if (auto* ok = shown->findChild<QPushButton*>(QStringLiteral("cancelOrOKButton")))
                                ok->click();
                        }
                    }
                }
                return m_finished > finished + 1;
            },
            "the start ends");
        QCoreApplication::processEvents();
        say(QStringLiteral("answered ") + name);
    }

    dw::test::ScriptedAlertPresenter m_alerts;
    std::shared_ptr<dw::test::FakeConnectors> m_connectors;
    std::shared_ptr<FakeAccounts> m_accounts = std::make_shared<FakeAccounts>();
    ScopedCategoryData m_categories;
    QMBDocumentPanels m_panels;
    QMBDocumentPanelsForTesting::ScopedInstall m_panelsInstalled{m_panels};
    bool m_older = false;
    QString m_failure;
    int m_finished = 0;
    dw::ScopedObservation m_finishedObservation = countFinishedEnvelopes(m_finished);
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool older = !arguments.isEmpty() && arguments.first() == QLatin1String("--older");
    if (older)
        arguments.removeFirst();
    if (arguments.size() < 2) {
        std::fputs("usage: shell_listing_session [--older] API-URL DOCUMENT...\n", stderr);
        return 1;
    }
    try {
        Session session(arguments.first(), older);
        for (const QString& path : arguments.mid(1))
            session.list(path);
    } catch (const RoadFailed& failure) {
        say(QStringLiteral("failed: ") + QString::fromStdString(failure.what()));
        return 2;
    }
    say(QStringLiteral("done"));
    return 0;
}
