/*
 * Drives the sign-in and setup assistant step by step against a fake Trading API, checking what
 * each step needs before Next moves on, what it shows when something fails and what it writes to
 * the preferences. The fixture registers the program's defaults and points the operation manager
 * at connectors aimed at the fake API. Its panel has a recording delegate that counts finishes and
 * keeps the sites it was asked to download, and a close handler that counts closes. makePanel
 * rebuilds the panel after a test has changed preferences or accounts; advanceTo presses Next up
 * to a step, and signIn runs the token step until its FetchToken operation has ended. Several
 * table tests give each row its own temporary home.
 */
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQEbayDataSource.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMFetchTokenOperation.h"
#include "ShellTestSupport.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/DesktopServices.h"
#include "platform/widgets/DesktopServicesForTesting.h"
#include "shell/QMIntroPanelController.h"
#include "shell/QMIntroPanelControllerForTesting.h"
#include "shell/QMPreferencesManager+QMBExtensions.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Builds a successful GetUser reply from the given site name, country, postal code and city; for
// example ("Germany", "DE", "10115", "Berlin") as the site-filling test uses it.
QByteArray getUserReply(const char* site, const char* country, const char* postalCode, const char* city)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<GetUserResponse xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack>)"
                      "<User><RegistrationAddress><CityName>") +
           city + "</CityName><Country>" + country + "</Country><PostalCode>" + postalCode +
           "</PostalCode></RegistrationAddress><Site>" + site +
           "</Site><UserID>anna_kamera</UserID></User></GetUserResponse>";
}

// A FetchToken reply with Ack Failure, which must leave the assistant on the token step.
const QByteArray kFetchTokenFailure =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<FetchTokenResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
    "<Ack>Failure</Ack><Errors><ShortMessage>Session not signed in</ShortMessage>"
    "<LongMessage>The end user has not completed Auth &amp; Auth sign in.</LongMessage>"
    "<ErrorCode>21916017</ErrorCode><SeverityCode>Error</SeverityCode></Errors>"
    "</FetchTokenResponse>";

// Counts each finish, appends every site ID it is asked to download, duplicates included, and
// builds an authorize URL by appending the session ID.
class RecordingDelegate final : public QMIntroPanelControllerDelegate
{
public:
    void introPanelDidFinish(QMIntroPanelController&) override { ++finished; }
    void introPanelDownloadMissingeBayDataForSiteID(QMIntroPanelController&, qint64 siteID) override
    {
        downloads << siteID;
    }
    QString introPanelAuthorizeURLForSessionID(QMIntroPanelController&, const QString& sessionID) override
    {
        return QStringLiteral("https://signin.ebay.com/ws/eBayISAPI.dll?SignIn&SessID=") + sessionID;
    }

    int finished = 0;
    QList<qint64> downloads;
};

// The assistant against the fake Trading API, with the program's registered defaults and no
// category data for any site.
class IntroPanel : public ::testing::Test
{
protected:
    IntroPanel()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // The fake API answers with its fixture replies; single tests replace a call's reply with
        // setReply.
        m_ebay.useFixtureReplies();
        // m_connectors is built with m_ebay's URL, which works because m_ebay is declared before
        // it and so exists first.
        QMOperationManager::sharedQMOperationManager()->setDelegate(m_connectors);
        makePanel();
    }
    ~IntroPanel() override
    {
        dw::test::waitForOperationQueues();
        QCoreApplication::processEvents();
        QMAccountDataSource::install(nullptr);
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Destroys the old panel before it builds the new one, so only one panel is ever alive. Both
    // get the same delegate, whose counters therefore carry over from panel to panel.
    void makePanel()
    {
        m_panel.reset();
        m_panel = std::make_unique<QMIntroPanelController>();
        m_panel->setDelegate(m_delegate);
        // Each close of the panel is counted in m_closed.
        QMIntroPanelControllerForTesting::setCloseHandler(*m_panel, [this] { ++m_closed; });
    }
    QMPreferencesManager& preferences() { return QMPreferencesManager::sharedInstance(); }
    // Presses Next until the step index reaches step, and does nothing when it is already there or
    // beyond. A Next that does not change the index fails the test and ends the helper, instead of
    // looping forever.
    void advanceTo(int step)
    {
        while (m_panel->currentViewIndex() < step) {
            const int before = m_panel->currentViewIndex();
            m_panel->nextView();
            ASSERT_NE(m_panel->currentViewIndex(), before) << "stuck at step " << before;
        }
    }
    // The seller means to authorize now, signs in and the browser comes back.
    // Returns once the assistant has handled the end of the token fetch: it observes the operations
    // before this test does, so the end reaching the test means it reached the assistant first.
    // (The spinner's text is hidden before the start reaches the main thread as well, so it tells
    // nothing on a busy machine.)
    void signIn()
    {
        auto& center = dw::NotificationCenter::defaultCenter();
        bool fetchEnded = false;
        // The observation ends when signIn returns, so the handler never touches fetchEnded after
        // it is gone.
        const dw::ScopedObservation ended(
            center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                       [&](const dw::Notification& note) {
                                           // Only the end of a FetchToken operation counts; the
                                           // ends of other operations pass.
                                           if (const auto fetch = std::dynamic_pointer_cast<QMFetchTokenOperation>(
                                                   note.object.shared<DWNSOperation>())) {
                                               fetchEnded = true;
                                               m_fetchedAccountID = fetch->accountID();
                                           }
                                       }));
        // Counts the earlier FetchToken requests, so the check below expects exactly one more even
        // on a second sign-in against the same fake API.
        const std::size_t fetchesBefore = m_ebay.requests(QStringLiteral("FetchToken")).size();
        advanceTo(QMIntroPanelController::TokenStep);
        // Clearing "authorize later" makes the step start a session; its ID comes back
        // asynchronously.
        m_panel->setAuthorizeLater(false);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !m_panel->sessionID().isEmpty(); }, dw::test::kEventGuardMilliseconds));
        EXPECT_TRUE(m_panel->authorizeButton()->isEnabled());
        // Posts the notification that starts the token fetch, without any browser involved.
        center.post(QStringLiteral("QMEbayTokenShouldBeFetched"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fetchEnded; }, dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(m_ebay.requests(QStringLiteral("FetchToken")).size(), fetchesBefore + 1);
        EXPECT_TRUE(m_panel->progressIndicatorTextField()->isHidden());
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::FakeTradingApi m_ebay;
    // Connectors aimed at the fake API's URL, installed as the operation manager's delegate.
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<QMIntroPanelController> m_panel;
    int m_closed = 0;
    QString m_fetchedAccountID; // the account the last sign-in's token is to be stored under
};

} // namespace

TEST_F(IntroPanel, PostponedAuthorizationMovesOnWithoutAnyEbayCall)
{
    // Authorizing later is what a new panel starts with.
    ASSERT_TRUE(m_panel->authorizeLater());
    advanceTo(QMIntroPanelController::TokenStep);
    EXPECT_TRUE(m_panel->nextButton()->isEnabled());
    EXPECT_FALSE(m_panel->authorizeButton()->isEnabled());
    m_panel->nextView();
    EXPECT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::SiteStep);
    // Waits for the queues and events, so that a call started late would still show among the
    // server's requests.
    dw::test::waitForOperationQueues();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_ebay.server().requests().empty());
}

TEST_F(IntroPanel, UserRecordFillsSiteCountryAndTheEmptyAddressFields)
{
    struct Case
    {
        const char* name;
        const char* site;
        QString zipBefore, locationBefore;
        qint64 siteAfter;
        QString zipAfter, locationAfter;
    };
    // The third row names a site the program does not know: the site stays 16, the one set below,
    // while the empty ZIP code and location are still filled in.
    const Case cases[] = {
        {"empty fields are filled", "Germany", QStringLiteral(""), QStringLiteral(""), 77, QStringLiteral("10115"),
         QStringLiteral("Berlin")},
        {"typed fields are kept", "Germany", QStringLiteral("80331"), QStringLiteral("München"), 77,
         QStringLiteral("80331"), QStringLiteral("München")},
        {"a site eBay does not name keeps the seller's", "Atlantis", QStringLiteral(""), QStringLiteral(""), 16,
         QStringLiteral("10115"), QStringLiteral("Berlin")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh temporary home and freshly registered defaults, so the preferences of one row do
        // not reach the next.
        dw::test::TemporaryXdg xdg;
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        preferences().setDefaultSiteID(16);
        preferences().setDefaultZIPCode(row.zipBefore);
        preferences().setDefaultLocation(row.locationBefore);
        // Set before the panel is made and signed in, so this row's GetUser call gets this reply.
        m_ebay.setReply(QStringLiteral("GetUser"), getUserReply(row.site, "DE", "10115", "Berlin"));
        makePanel();
        signIn();
        EXPECT_EQ(preferences().defaultSiteID(), row.siteAfter);
        // 77 is expected in every row, the Atlantis row included, because each reply has the same
        // country, "DE".
        EXPECT_EQ(preferences().defaultCountryID(), 77);
        EXPECT_EQ(preferences().defaultZIPCode(), row.zipAfter);
        EXPECT_EQ(preferences().defaultLocation().toString(), row.locationAfter);
        // The currency follows the site.
        EXPECT_EQ(preferences().defaultCurrencyID(),
                  QMSiteDescriptionManager::sharedInstance().firstCurrencyIDForSiteID(row.siteAfter));
        EXPECT_TRUE(m_panel->passwordUsernameErrorTextField()->text().isEmpty());
    }
}

TEST_F(IntroPanel, FailedTokenFetchShowsWhyAndLetsTheSellerAuthorizeAgain)
{
    m_ebay.setReply(QStringLiteral("FetchToken"), kFetchTokenFailure);
    signIn();
    EXPECT_TRUE(m_panel->passwordUsernameErrorTextField()->text().contains(QStringLiteral("access token")));
    EXPECT_TRUE(m_panel->authorizeButton()->isEnabled());
    EXPECT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::TokenStep);
    // A failed fetch makes no GetUser call, so the site stays 0.
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("GetUser")).empty());
    EXPECT_EQ(preferences().defaultSiteID(), 0);
}

// Only the store of the token the step fetched moves it on: the accounts also change when the
// keyring is read (at every start) or for another account, which leaves the step where it is.
TEST_F(IntroPanel, OnlyTheStoreOfTheFetchedTokenMovesToTheSiteStep)
{
    // Signs in first, so the account ID of the fetched token is known for the rows.
    signIn();
    ASSERT_FALSE(m_fetchedAccountID.isEmpty());
    auto& center = dw::NotificationCenter::defaultCenter();
    // The rows go to the same panel in order, and only the last one may move it on. If the stored
    // token came first, the rows after it would check a panel that was already on the site step.
    const struct Row
    {
        const char* name;
        QVariantMap userInfo;
        int step;
        QString said;
    } rows[] = {
        {"the keyring read", {}, QMIntroPanelController::TokenStep, {}},
        {"another account stored",
         {{QStringLiteral("accountID"), QStringLiteral("another")}},
         QMIntroPanelController::TokenStep,
         {}},
        {"the fetched token not stored",
         {{QStringLiteral("accountID"), m_fetchedAccountID},
          {QStringLiteral("error"), QStringLiteral("Keychain locked")}},
         QMIntroPanelController::TokenStep,
         QStringLiteral("Keychain locked")},
        {"the fetched token stored",
         {{QStringLiteral("accountID"), m_fetchedAccountID}},
         QMIntroPanelController::SiteStep,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The panel is checked right after post, so it handles the notification before post
        // returns.
        center.post(QLatin1String(kQMAccountsChangedNotification), {}, row.userInfo);
        EXPECT_EQ(m_panel->currentViewIndex(), row.step);
        EXPECT_EQ(m_panel->tokenDownloaded(), row.step == QMIntroPanelController::SiteStep);
        // The last row expects empty text after "Keychain locked", so a successful store clears
        // the error shown before.
        EXPECT_EQ(m_panel->passwordUsernameErrorTextField()->text(), row.said);
    }
}

TEST_F(IntroPanel, SiteStepNeedsALocation)
{
    advanceTo(QMIntroPanelController::SiteStep);
    // With no location Next is refused and the reason is shown.
    m_panel->nextView();
    EXPECT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::SiteStep);
    EXPECT_FALSE(m_panel->locationErrorTextField()->isHidden());

    // What the seller typed counts although the field still has the focus.
    auto* location = m_panel->findChild<QLineEdit*>(QStringLiteral("locationField"));
    ASSERT_TRUE(location);
    // setText leaves the focus where it is; Next still reads the field's current text.
    location->setText(QStringLiteral("Hamburg"));
    m_panel->nextView();
    EXPECT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::PayPalStep);
    EXPECT_EQ(preferences().defaultLocation().toString(), QStringLiteral("Hamburg"));
}

// Return in the location field goes on as Next does: with no location it says why and stays, with
// one it moves on.
TEST_F(IntroPanel, ReturnOnTheLocationStepGoesOnAsNextDoes)
{
    advanceTo(QMIntroPanelController::SiteStep);
    // The window must be active for the key clicks to reach the field that has the focus.
    m_panel->show();
    m_panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_panel.get()));
    auto* location = m_panel->findChild<QLineEdit*>(QStringLiteral("locationField"));
    ASSERT_TRUE(location);
    location->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return location->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    // Return with an empty field works as a refused Next: it stays on the step and shows the
    // error.
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::SiteStep);
    EXPECT_FALSE(m_panel->locationErrorTextField()->isHidden());

    QTest::keyClicks(location, QStringLiteral("Hamburg"));
    // With a location typed, Return moves on to PayPal and stores the location.
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::PayPalStep);
    EXPECT_EQ(preferences().defaultLocation().toString(), QStringLiteral("Hamburg"));
    m_panel->hide();
}

TEST_F(IntroPanel, PayPalAddressGoesOnlyToAnExistingAccount)
{
    struct Case
    {
        const char* name;
        QString accountID;
        QString typedAddress;
        bool movesWithoutAddress;
    };
    const Case cases[] = {
        {"with an account the address is needed and kept with it", QStringLiteral("account-1"),
         QStringLiteral("anna@example.com"), false},
        {"with the authorization postponed nothing is written", QStringLiteral(""), QStringLiteral("anna@example.com"),
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        dw::test::TemporaryXdg xdg;
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        preferences().setDefaultLocation(QStringLiteral("Berlin"));
        preferences().setDefaultPaymentOptions({QStringLiteral("MOCC")});
        // A non-empty account ID installs fake accounts with that ID; an empty one installs none,
        // as with authorization postponed.
        QMAccountDataSource::install(row.accountID.isEmpty() ? nullptr
                                                             : std::make_shared<dw::test::FakeAccounts>(row.accountID));
        makePanel();
        advanceTo(QMIntroPanelController::PayPalStep);
        m_panel->setAcceptPayPal(true);
        m_panel->nextView();
        // With an account, Next is refused until a PayPal address is given; without one it moves
        // straight on.
        EXPECT_EQ(m_panel->currentViewIndex() == QMIntroPanelController::FinishStep, row.movesWithoutAddress);
        EXPECT_EQ(m_panel->payPalErrorTextField()->isHidden(), row.movesWithoutAddress);
        if (!row.movesWithoutAddress) {
            m_panel->setPayPalAddress(row.typedAddress);
            m_panel->nextView();
        } else {
            // Typed before the account went away: still not kept under no account.
            m_panel->setPayPalAddress(row.typedAddress);
        }
        ASSERT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::FinishStep);
        // Enables Finish by hand: no category data is loaded here, and the finish step can keep
        // the button disabled while data is missing.
        m_panel->nextButton()->setEnabled(true);
        m_panel->nextView();

        EXPECT_EQ(m_delegate->finished, 1);
        // Reset because the same delegate serves the panel of every row.
        m_delegate->finished = 0;
        EXPECT_EQ(preferences().defaultPaymentOptions(),
                  (QVariantList{QStringLiteral("MOCC"), QStringLiteral("PayPalAccepted")}));
        QStringList addressKeys;
        // Scans every stored key for the address prefix; with account "account-1" the one key
        // expected is "PayPalEmailAddressPrefix.account-1".
        for (const QString& key : dw::UserDefaults::standard().dictionaryRepresentation().keys()) {
            if (key.startsWith(QLatin1String("PayPalEmailAddressPrefix")))
                addressKeys << key;
        }
        if (row.accountID.isEmpty()) {
            EXPECT_TRUE(addressKeys.isEmpty()) << addressKeys.join(u',').toStdString();
        } else {
            EXPECT_EQ(addressKeys, QStringList{QStringLiteral("PayPalEmailAddressPrefix.account-1")});
            EXPECT_EQ(dw::UserDefaults::standard().stringForKey(addressKeys.value(0)), row.typedAddress);
        }
        // Removes the accounts, so the next row starts with only its own.
        QMAccountDataSource::install(nullptr);
    }
}

// PayPal left unticked on its step is declined: the registered defaults offer it, but the new
// listing does not, and so is never refused for a missing PayPal address.
TEST_F(IntroPanel, PayPalLeftUntickedIsLeftOutOfTheNewListing)
{
    dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    preferences().setDefaultLocation(QStringLiteral("Berlin"));
    // The registered defaults offer PayPal, yet the box is unticked when the step opens.
    ASSERT_TRUE(preferences().defaultPaymentOptions().contains(QStringLiteral("PayPalAccepted")));
    makePanel();
    advanceTo(QMIntroPanelController::PayPalStep);
    auto* accept = m_panel->findChild<QCheckBox*>(QStringLiteral("acceptPayPalCheckbox"));
    ASSERT_TRUE(accept);
    EXPECT_FALSE(accept->isChecked());
    m_panel->nextView();
    ASSERT_EQ(m_panel->currentViewIndex(), QMIntroPanelController::FinishStep);
    m_panel->nextButton()->setEnabled(true);
    m_panel->nextView();

    EXPECT_EQ(m_delegate->finished, 1);
    m_delegate->finished = 0;
    EXPECT_FALSE(preferences().defaultPaymentOptions().contains(QStringLiteral("PayPalAccepted")));
    // A listing made from the preferences must not offer PayPal either.
    const auto listing = QMBPreferences::standardEbayItemPlain(preferences());
    EXPECT_FALSE(listing->paymentOptions().contains(QStringLiteral("PayPalAccepted")));
}

TEST_F(IntroPanel, MissingCategoryDataIsDownloadedBeforeFinishing)
{
    preferences().setDefaultLocation(QStringLiteral("Berlin"));
    preferences().setDefaultSiteID(77);
    advanceTo(QMIntroPanelController::FinishStep);
    // Reaching the finish step without data for site 77 asks the delegate for exactly one download
    // of that site.
    EXPECT_EQ(m_delegate->downloads, QList<qint64>{77});
    EXPECT_EQ(m_panel->nextButton()->text(), QStringLiteral("Finish"));
    EXPECT_FALSE(m_panel->nextButton()->isEnabled());
    EXPECT_TRUE(m_panel->prevButton()->isHidden());
    EXPECT_TRUE(m_panel->getCategoriesTabTextField()->text().endsWith(
        QStringLiteral("Press “Finish” to start using Quillmart.\n\n")));

    // The download the application queues for it fails (no download server here): the seller
    // learns so and can still finish.
    QMOperationManager::sharedQMOperationManager()->addGetCurrenteBayDataOperationForSiteID(77, true, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_panel->nextButton()->isEnabled(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_panel->getCategoriesTabView()->currentWidget()->objectName(), QStringLiteral("error"));
    m_panel->nextView();
    EXPECT_EQ(m_delegate->finished, 1);
    // Finishing hides the panel but does not count as a close.
    EXPECT_TRUE(m_panel->isHidden());
    EXPECT_EQ(m_closed, 0);
}

// A failed download names the cause the assistant saw, not the seller's internet connection: the
// download server and what it did. It says how to get the data later.
TEST_F(IntroPanel, AFailedDownloadNamesItsCause)
{
    // The URL is taken before the server stops, so nothing answers at that address.
    dw::test::FakeHttpServer gone;
    const QString goneURL = gone.url(QStringLiteral("/data"));
    gone.stop();
    dw::test::FakeHttpServer busy;
    // Every path gets a 503, every path the same non-store body, and every request a redirect to
    // its own path, which never ends.
    busy.addRoute({.pathIsPrefix = true}, dw::test::FakeHttpReply{.status = 503});
    dw::test::FakeHttpServer garbled;
    garbled.addRoute({.pathIsPrefix = true}, dw::test::FakeHttpReply{.status = 200, .body = "no store at all"});
    dw::test::FakeHttpServer looping;
    looping.addRoute({.pathIsPrefix = true}, [&looping](const dw::test::FakeHttpRequest& request) {
        return dw::test::FakeHttpReply{
            .status = 302, .headerFields = {{"Location", looping.url(QString::fromUtf8(request.path)).toUtf8()}}};
    });
    // The authority of a URL is its host and port, the part the error message names.
    const auto server = [](const QString& url) { return QUrl(url).authority(); };
    const struct
    {
        const char* name;
        QString base;
        QString cause;
    } rows[] = {
        {"nothing answers", goneURL,
         QStringLiteral("No file came from the category download server %1").arg(server(goneURL))},
        {"the server answers with an error", busy.url(QStringLiteral("/data")),
         QStringLiteral("The category download server %1 answered with an error (HTTP 503).")
             .arg(server(busy.url(QStringLiteral("/data"))))},
        {"what the server sends is no store", garbled.url(QStringLiteral("/data")),
         QStringLiteral("what the data server sent could not be used")},
        {"the server sends the request round in a loop", looping.url(QStringLiteral("/data")),
         QStringLiteral("sent the request on to other addresses more than 10 times without answering it")},
    };
    // Makes the download use the base URLs from the defaults; each row sets one base URL below.
    SQEbayDataSource::install();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::UserDefaults::standard().setObject(QStringList{row.base}, QStringLiteral("SQEbayDataDownloadBaseURLs"));
        preferences().setDefaultLocation(QStringLiteral("Berlin"));
        preferences().setDefaultSiteID(77);
        makePanel();
        advanceTo(QMIntroPanelController::FinishStep);
        QMOperationManager::sharedQMOperationManager()->addGetCurrenteBayDataOperationForSiteID(77, true, true, true);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_panel->nextButton()->isEnabled(); }, dw::test::kEventGuardMilliseconds));
        ASSERT_EQ(m_panel->getCategoriesTabView()->currentWidget()->objectName(), QStringLiteral("error"));
        const QString text = QMIntroPanelControllerForTesting::getCategoriesErrorTextField(*m_panel)->text();
        EXPECT_TRUE(text.contains(row.cause)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("You can download the data later"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("internet connection"))) << text.toStdString();
        // Only the row where nothing answers may say that the server could not be reached.
        if (row.base != goneURL) {
            EXPECT_FALSE(text.contains(QStringLiteral("could not be reached"))) << text.toStdString();
        }
    }
    QMEbayDataSource::install(nullptr);
    // Stopped at the end of the test, because its route refers to the server itself.
    looping.stop();
}

TEST_F(IntroPanel, CompleteCategoryDataLetsTheSellerFinishAtOnce)
{
    // With complete data for site 77 no download is asked for, and Finish is enabled at once.
    dw::test::saveCompleteCategoryDataOfSite77();
    preferences().setDefaultLocation(QStringLiteral("Berlin"));
    preferences().setDefaultSiteID(77);
    advanceTo(QMIntroPanelController::FinishStep);
    EXPECT_TRUE(m_delegate->downloads.isEmpty());
    EXPECT_TRUE(m_panel->nextButton()->isEnabled());
    m_panel->nextView();
    EXPECT_EQ(m_delegate->finished, 1);
    // Unloads the saved data so it does not reach later tests.
    SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
}

TEST_F(IntroPanel, ClosingTheWindowQuits)
{
    m_panel->show();
    m_panel->close();
    EXPECT_EQ(m_closed, 1);
}

TEST_F(IntroPanel, CreateANewAccountOpensEbaysRegistrationPageOfTheDefaultSite)
{
    QList<QUrl> opened;
    const auto previous = dw::setDesktopURLOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* button = m_panel->findChild<QPushButton*>(QStringLiteral("createNewEbayAccountButton"));
    ASSERT_TRUE(button);
    // Site 0 and site 77 give, in this order, the two registration pages expected below.
    for (const qint64 site : {qint64(0), qint64(77)}) {
        preferences().setDefaultSiteID(site);
        button->click();
    }
    // setDesktopURLOpener returns the previous opener, which is put back here.
    dw::setDesktopURLOpener(previous);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://signup.ebay.com/pa/crte")),
                                   QUrl(QStringLiteral("https://signup.ebay.de/pa/crte"))}));
}

// Next fetches the token that a sign-in on eBay's page grants: it is offered once the browser shows
// the page. Where no program shows it (the real xdg-open with no browser, or a failing one), the
// seller is told and can press Authorize again.
TEST_F(IntroPanel, AuthorizeOffersNextOnlyOnceTheSignInPageOpened)
{
    // The rows without an installed opener go through the real xdg-open.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) << "xdg-utils is missing";
    dw::test::ScriptedAlertPresenter alerts;
    const struct
    {
        const char* name;
        bool installedOpener;
        // Without a value there is no browser; the third row names the `false` program as a
        // browser that fails.
        std::optional<QByteArray> browser;
    } rows[] = {
        {"the browser shows the page", true, std::nullopt},
        {"no browser", false, std::nullopt},
        {"a browser that fails", false, QStandardPaths::findExecutable(QStringLiteral("false")).toUtf8()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::test::DesktopWithoutBrowser desktop(row.browser);
        QList<QUrl> opened;
        // One installed opener records the URL and reports success; the empty opener sends the URL
        // through xdg-open.
        const auto previous = row.installedOpener ? dw::setDesktopURLOpener([&](const QUrl& url) {
            opened << url;
            return true;
        })
                                                  : dw::setDesktopURLOpener({});
        alerts.clear();
        makePanel();
        advanceTo(QMIntroPanelController::TokenStep);
        m_panel->setAuthorizeLater(false);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !m_panel->sessionID().isEmpty(); }, dw::test::kEventGuardMilliseconds));
        // Next stays disabled until the sign-in page has been opened.
        ASSERT_FALSE(m_panel->nextButton()->isEnabled());
        QTest::mouseClick(m_panel->authorizeButton(), Qt::LeftButton);
        if (row.installedOpener) {
            EXPECT_EQ(opened.size(), 1);
            EXPECT_TRUE(m_panel->nextButton()->isEnabled());
            EXPECT_FALSE(m_panel->authorizeButton()->isEnabled());
        } else {
            // The alert comes asynchronously when xdg-open finds nothing to show the page.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
            const auto told = alerts.alerts().first();
            EXPECT_EQ(told.messageText, QStringLiteral("Sign-In Page Not Available"));
            EXPECT_TRUE(told.informativeText.contains(QLatin1String("no method available")))
                << told.informativeText.toStdString();
            EXPECT_FALSE(m_panel->nextButton()->isEnabled());
            EXPECT_TRUE(m_panel->authorizeButton()->isEnabled());
        }
        dw::setDesktopURLOpener(previous);
    }
    dw::test::waitForOperationQueues();
    // Next is never pressed in any row, so no token is fetched.
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("FetchToken")).empty());
}
