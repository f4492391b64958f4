/*
 * Drives QMOperationManager end to end: each test builds listings whose pictures are real JPEG
 * files in a temporary XDG folder, queues them through the manager, and lets the connectors talk
 * to two in-process Trading API servers, one for calls and one for pictures, whose replies are
 * scripted per call name. The fixture observes two notifications, recording every envelope's
 * status changes and counting its finished notifications, keyed by the envelope's address, so
 * tests can assert an exact status sequence and that an envelope finished exactly once. Helpers
 * wait with a bounded qWaitFor, then drain both queues and the main thread so late effects show
 * up. Teardown order matters: the manager goes and background work ends before the account source,
 * the width default and the singletons are reset.
 */
#include "../model/FakeCategoryData.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAddItemResponseType.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayFetchTokenRequestType.h"
#include "DWEBay2/types/EBayGetItemRecommendationsRequestType.h"
#include "DWEBay2/types/EBayGetSessionIDRequestType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayPictureDetailsType.h"
#include "DWEBay2/types/EBayUploadSiteHostedPicturesRequestType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWEBay2/types/EBayXMLRequesterCredentialsType.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMAddEPSImageOperationForTesting.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMFetchTokenOperation.h"
#include "Operations/QMGetEbayDataOperation.h"
#include "Operations/QMGetEbayDataVersionsOperation.h"
#include "Operations/QMGetItemRecommendationsOperation.h"
#include "Operations/QMGetSessionIDOperation.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "Operations/QMImageUploadInformationManagerForTesting.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "model/QMAccountDataSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayTimeManager.h"
#include "model/QMError.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/BackgroundWorkForTesting.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/DrainMainThread.h"
#include "tests/support/EventGuard.h"
#include "tests/support/HeldCall.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include "Operations/QMAddEPSImageOperation.h"
#include "Operations/QMGenericAddImageOperation.h"
#include <QColor>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>

namespace {

using dw::test::FakeHttpReply;
using namespace std::chrono_literals;

// Builds a whole Trading API response: for call "AddItem" and ack "Success" the root is
// AddItemResponse, holding <Ack>Success</Ack> and then the inner bytes. The inner XML is appended
// as it is, unescaped, so callers pass complete fragments such as an Errors block or an ItemID
// element.
QByteArray reply(const char* call, const char* ack, const QByteArray& inner = {})
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><)") + call +
           R"(Response xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)" + ack + "</Ack>" + inner + "</" + call +
           "Response>";
}

// One Errors block of warning severity; given as a verification reply with ack Warning, it makes
// the envelope wait on warnings when messages are not suppressed.
const char* kWarning = "<Errors><ShortMessage>Check the title.</ShortMessage><LongMessage>Check the title."
                       "</LongMessage><ErrorCode>21916</ErrorCode><SeverityCode>Warning</SeverityCode></Errors>";
// One Errors block of error severity; the tests find it again through hasErrorWithCode with this
// block's code.
const char* kError = "<Errors><ShortMessage>No category.</ShortMessage><LongMessage>The category is not valid."
                     "</LongMessage><ErrorCode>87</ErrorCode><SeverityCode>Error</SeverityCode></Errors>";

// Account source installed for the whole test: "seller" is the default account and every account
// ID gets the same fixed token, which the recommendation test later finds in the sent XML.
class Accounts final : public QMAccountDataSource
{
public:
    QString defaultAccountID() const override { return QStringLiteral("seller"); }
    QString tokenForAccountID(const QString&) const override { return QStringLiteral("secret-token"); }
    // A null QString for every account.
    QString payPalAddressForAccountID(const QString&) const override { return QString(); }
};

// Delegate the manager asks for connectors: standard calls go to the first URL and picture uploads
// to the second, so each scripted server only ever sees its own calls.
class Connectors final : public QMOperationManagerDelegate
{
public:
    Connectors(QString api, QString pictures) : m_api(std::move(api)), m_pictures(std::move(pictures)) {}
    // Each call returns a new connector; nothing is shared between operations.
    std::unique_ptr<DWEbayConnector> standardEbayConnector() override { return connector(m_api); }
    std::unique_ptr<DWEbayConnector> pictureServiceConnector() override { return connector(m_pictures); }

private:
    static std::unique_ptr<DWEbayConnector> connector(const QString& url)
    {
        // The two numeric arguments are passed to DWEbayConnector as they stand.
        auto made = std::make_unique<DWEbayConnector>(url, 0, 747);
        // Ten-second request time-out; the tests that stall a call use ScopedHttpTimeScale so that
        // this limit does not end the call while they run.
        made->setRequestTimeOut(10);
        return made;
    }
    QString m_api;
    QString m_pictures;
};

// Verifications, picture uploads and listings against the fake Trading API and a fake picture
// service, every status change and every finished notification recorded per envelope.
class OperationManagerTest : public ::testing::Test
{
protected:
    // Resets the log and image-upload singletons first, so that log entries and upload records
    // left by an earlier test are not seen. The accounts are installed before any operation can
    // ask for a token, and the default replies make every verification, listing and picture upload
    // succeed unless a test scripts otherwise.
    OperationManagerTest()
    {
        QMLogManagerForTesting::resetSharedInstance();
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        QMAccountDataSource::install(m_accounts);
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", "Success"));
        // Every listing call answers with the same item ID unless a test replaces the reply.
        m_ebay.setReply(QStringLiteral("AddItem"), reply("AddItem", "Success", "<ItemID>110089122715</ItemID>"));
        answerPictures("Success");
        auto& center = dw::NotificationCenter::defaultCenter();
        // Every status change is appended to the list of the envelope that posted it; the
        // observation ends when m_statusObservation is destroyed or replaced.
        m_statusObservation = dw::ScopedObservation(
            center, center.addObserver(
                        QLatin1String(kQMAddItemOperationEnvelopeStatusChangedNotification), nullptr,
                        [this](const dw::Notification& note) {
                            // The key is the identity of the posting object; statuses() looks up
                            // by envelope.get(), so a lookup only finds anything when that
                            // identity is the envelope's own address.
                            const auto* key = note.object.identity;
                            m_statuses[key]
                                << note.userInfo.value(QLatin1String(kQMAddItemOperationEnvelopeStatusKey)).toInt();
                        }));
        // Every finished notification raises the posting envelope's count; a second notification
        // for one envelope makes finishedCount 2, which the tests reject.
        m_finishedObservation = dw::ScopedObservation(
            center,
            center.addObserver(
                QLatin1String(kDWNSOperationEnvelopeQueueEnvelope_finished), nullptr,
                [this](const dw::Notification& note) {
                    // The envelope comes from userInfo rather than the notification's object; an
                    // empty value would count under the null key.
                    const auto envelope =
                        note.userInfo.value(QLatin1String(kDWNSUserInfoKeyEnvelope)).value<DWNSOperationEnvelopePtr>();
                    // Counted by raw address: an envelope freed while another is created could
                    // hand its address and count to the new one, which is why several tests keep
                    // their envelopes in a list.
                    ++m_finished[envelope.get()];
                }));
    }
    // Teardown runs in this order, since the members themselves would otherwise be destroyed only
    // after the body.
    ~OperationManagerTest() override
    {
        // The manager's operations may still be logging: let them end before the singletons go.
        m_manager.reset();
        // A listing's UUID kept ahead on its own thread is written before the folders go.
        dw::waitForBackgroundWork();
        // The account source and the width default are undone only after all work has ended, so no
        // operation that is still running sees them go; the next test then starts with no width
        // default set.
        QMAccountDataSource::install(nullptr);
        // EnvelopeQueueWidthFollowsTheUserDefault stores a value here per row; removing it keeps
        // later tests at the unset width.
        dw::UserDefaults::standard().removeObjectForKey(QLatin1String(kQMMaxConcurrentOperationsKey));
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Each upload answers an address named after the picture, so a test sees which went where.
    void answerPictures(const char* ack, const QByteArray& inner = {})
    {
        // The responder reads the picture name from the request; a request that does not parse as
        // an upload gets the empty name. The inner fragment goes before SiteHostedPictureDetails,
        // so a reply can carry an Errors block and an address together, as
        // PictureErrorsStopTheListing sends them. ack is captured as a pointer, and every caller
        // passes a string literal.
        m_pictureService.setResponder(
            QStringLiteral("UploadSiteHostedPictures"), [this, ack, inner](const dw::test::TradingApiRequest& request) {
                const auto sent = request.documentAs<EBayUploadSiteHostedPicturesRequestType>();
                const QString address = pictureAddress(sent ? sent->pictureName() : QStringLiteral(""));
                return FakeHttpReply{.body = reply("UploadSiteHostedPictures", ack,
                                                   inner + "<SiteHostedPictureDetails><FullURL>" + address.toUtf8() +
                                                       "</FullURL></SiteHostedPictureDetails>")};
            });
    }
    // Addresses lie on the picture service's own server under /pics/, so that server answers for
    // them.
    QString pictureAddress(const QString& name)
    {
        return m_pictureService.server().url(QStringLiteral("/pics/") + name + QStringLiteral(".JPG"));
    }

    // A minimal auction on site 0: starting bid 1.00, seven days, one domestic shipping service.
    // Each picture is a 64x48 dark green JPEG named after the ID and its index, for example
    // "A0.jpg" and "A1.jpg", so listings with different IDs never share a file. The item is
    // appended to m_open, which the manager's open-listings callback returns, so removing it from
    // there stands for a closed document.
    std::shared_ptr<QMEbayItem> listing(const QString& uniqueID, int pictures)
    {
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(uniqueID);
        item->setSiteID(0);
        item->setCurrency(1);
        item->setTitle(QStringLiteral("Lamp ") + uniqueID);
        item->setDuration(7);
        item->setUseStartingBid(true);
        item->setMinimumBid(QStringLiteral("1.00"));
        item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("4.90"), false,
                                                                  QStringLiteral("0"));
        QList<std::shared_ptr<QMEbayImage>> images;
        for (int index = 0; index < pictures; ++index) {
            const QString path = m_xdg.path(uniqueID + QString::number(index) + QStringLiteral(".jpg"));
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
            // that return void.
            EXPECT_TRUE(picture.save(path, "JPEG"));
            images << std::make_shared<QMEbayImage>(path, QString());
        }
        item->setImages(images);
        m_open << item;
        return item;
    }

    // The open-listings callback captures this and reads m_open at every call, so listings added
    // or removed later are seen.
    std::shared_ptr<QMOperationManager> makeManager()
    {
        auto manager = QMOperationManager::create();
        manager->setDelegate(m_connectors);
        manager->setOpenListings([this] { return m_open; });
        return manager;
    }

    // Uploads with the EPS picture system for account "seller"; suppress is true by default, so
    // failures and warnings do not wait for a user, and scheduled leaves out the verification. The
    // other three flags are passed as false by position.
    QList<std::shared_ptr<QMAddItemOperationEnvelope>> upload(const QList<std::shared_ptr<QMEbayItem>>& items,
                                                              bool scheduled = false, bool suppress = true)
    {
        return m_manager->addAddItemOperationsForEbayItems(items, kQMImageUploadingSystemEPS, false, suppress, false,
                                                           scheduled, QStringLiteral("seller"));
    }

    // Runs what the queues and the main thread still have, so that whatever else would happen (a
    // second finished notification, an upload that must not start) has happened.
    void drain()
    {
        dw::test::drainMainThread([this] {
            // Waits on both of the manager's queues, the multi-threaded one first.
            m_manager->multiThreadedOperationQueue().waitUntilAllOperationsAreFinished();
            m_manager->singleThreadedOperationQueue().waitUntilAllOperationsAreFinished();
        });
    }
    // Waits until each envelope has finished, then drains, so that a second finished notification
    // would be seen too.
    bool waitForFinished(const QList<std::shared_ptr<QMAddItemOperationEnvelope>>& envelopes)
    {
        // qWaitFor processes events while it polls, so notifications sent to the main thread keep
        // arriving; it gives up after kEventGuardMilliseconds and then returns false.
        const bool all = QTest::qWaitFor(
            [&] {
                for (const auto& envelope : envelopes) {
                    // operator[] inserts a zero count for an envelope not yet seen, which reads as
                    // not finished.
                    if (m_finished[envelope.get()] == 0)
                        return false;
                }
                return true;
            },
            dw::test::kEventGuardMilliseconds);
        // Drains also after a time-out, so the assertions that follow look at a settled state.
        drain();
        return all;
    }
    // Zero for an envelope that never finished, since operator[] inserts it.
    int finishedCount(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
    {
        return m_finished[envelope.get()];
    }
    QList<int> statuses(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
    {
        return m_statuses[envelope.get()];
    }
    // True once the status appears anywhere in the recorded sequence, even if a later status has
    // already followed it.
    bool waitForStatus(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope, int status)
    {
        return QTest::qWaitFor([&] { return statuses(envelope).contains(status); }, dw::test::kEventGuardMilliseconds);
    }

    // Declaration order is construction order: the folder exists before any picture is written,
    // both servers exist before m_connectors reads their URLs, and m_manager, declared last, is
    // built after the connectors and the open list it is wired to.
    dw::test::TemporaryXdg m_xdg;
    dw::test::FakeTradingApi m_ebay;
    dw::test::FakeTradingApi m_pictureService;
    std::shared_ptr<Accounts> m_accounts = std::make_shared<Accounts>();
    std::shared_ptr<Connectors> m_connectors = std::make_shared<Connectors>(m_ebay.url(), m_pictureService.url());
    QList<std::shared_ptr<QMEbayItem>> m_open;
    // Both maps are keyed by raw addresses, matching the identities the observers receive.
    std::map<const void*, QList<int>> m_statuses;
    std::map<const void*, int> m_finished;
    dw::ScopedObservation m_statusObservation;
    dw::ScopedObservation m_finishedObservation;
    // makeManager reads m_connectors and m_open, so this member has to stay below them.
    std::shared_ptr<QMOperationManager> m_manager = makeManager();
};

} // namespace

// Three listings with two, none and one picture. The stage counts asserted are the pictures plus
// two: 2+2=4, 0+2=2 and 1+2=3, and every envelope reports the sum, 9, as its overall count. The
// listing without pictures skips status 2 in its sequence.
TEST_F(OperationManagerTest, ListsEachListingWithItsUploadedPicturesAndLeavesTheListingsAddressesAlone)
{
    const auto two = listing(QStringLiteral("A"), 2);
    const auto none = listing(QStringLiteral("B"), 0);
    const auto one = listing(QStringLiteral("C"), 1);
    // The second picture already has an address; the test checks that it is still uploaded (three
    // uploads in all, for the two and the one picture) and that the listing keeps the old address
    // on the picture itself.
    two->images().at(1)->setImageURL(QStringLiteral("http://127.0.0.1:1/old.jpg"));

    const auto envelopes = upload({two, none, one});
    ASSERT_EQ(envelopes.size(), 3);
    ASSERT_TRUE(waitForFinished(envelopes));

    EXPECT_EQ(envelopes.at(0)->stageCount(), 4u);
    EXPECT_EQ(envelopes.at(1)->stageCount(), 2u);
    EXPECT_EQ(envelopes.at(2)->stageCount(), 3u);
    for (const auto& envelope : envelopes) {
        EXPECT_EQ(envelope->overallStageCount(), 9u);
        EXPECT_EQ(finishedCount(envelope), 1);
        EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Finished);
        EXPECT_FALSE(envelope->errorOccurred());
    }
    EXPECT_EQ(statuses(envelopes.at(0)), (QList<int>{1, 2, 3, 6}));
    EXPECT_EQ(statuses(envelopes.at(1)), (QList<int>{1, 3, 6}));
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 3u);
    EXPECT_EQ(m_pictureService.requests(QStringLiteral("UploadSiteHostedPictures")).size(), 3u);

    // Verification sent placeholders; the listing went out with the uploads, picture by picture.
    QStringList verified;
    QStringList listed;
    // Only listing A's requests are kept; each is parsed as a verification or as a listing call by
    // its name.
    for (const auto& request : m_ebay.requests()) {
        const auto* item = request.callName == QLatin1String("VerifyAddItem")
                               ? request.documentAs<EBayVerifyAddItemRequestType>()->item().get()
                               : request.documentAs<EBayAddItemRequestType>()->item().get();
        if (!item->title().contains(QLatin1String("Lamp A")))
            continue;
        const QStringList addresses = *item->pictureDetails()->pictureURLs();
        (request.callName == QLatin1String("VerifyAddItem") ? verified : listed) << addresses;
    }
    // Two pictures, so two addresses in the verification.
    ASSERT_EQ(verified.size(), 2);
    // The expected verification address depends on the EPS preference; the test checks only the
    // end, with the picture's index filled in.
    const QString placeholder = QMPreferencesManager::sharedInstance().useEPS()
                                    ? QStringLiteral("/03/i/04/1c/97/cf_%1.JPG")
                                    : QStringLiteral("/testimage-%1.jpg");
    EXPECT_TRUE(verified.at(0).endsWith(placeholder.arg(0))) << verified.at(0).toStdString();
    EXPECT_TRUE(verified.at(1).endsWith(placeholder.arg(1))) << verified.at(1).toStdString();
    // The uploads on the envelope are in picture order, so their addresses are what the listing
    // call must carry, in that order.
    const auto& uploads = envelopes.at(0)->addImageOperations();
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_NE(uploads.at(0)->uploadedImageURL(), uploads.at(1)->uploadedImageURL());
    EXPECT_EQ(listed, (QStringList{uploads.at(0)->uploadedImageURL(), uploads.at(1)->uploadedImageURL()}));
    // The uploaded addresses go only into the call: the first picture's own address stays null and
    // the second keeps the one set above.
    EXPECT_TRUE(two->images().at(0)->imageURL().isNull());
    EXPECT_EQ(two->images().at(1)->imageURL(), QStringLiteral("http://127.0.0.1:1/old.jpg"));
}

// Three envelopes in turn: a warning with messages shown, a failure with messages suppressed, a
// failure with messages shown. The picture and listing counts at the end add up over all three.
TEST_F(OperationManagerTest, VerificationWarningsWaitForTheUserAndFailuresStopBeforeAnyUpload)
{
    // With messages not suppressed, the warning suspends the envelope after verification and
    // before any picture goes up.
    m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", "Warning", kWarning));
    const auto warned = upload({listing(QStringLiteral("A"), 1)}, false, false).first();
    ASSERT_TRUE(waitForStatus(warned, QMAddItemOperationEnvelope::WaitingOnWarnings));
    // The drain gives a premature upload time to happen, so the zero count below is meaningful.
    drain();
    EXPECT_TRUE(warned->suspended());
    EXPECT_EQ(m_pictureService.requestCount(), 0u);
    warned->continueExecution();
    ASSERT_TRUE(waitForFinished({warned}));
    // The warning status is inserted after the first status, and the run then goes on through
    // pictures and listing as usual.
    EXPECT_EQ(statuses(warned), (QList<int>{1, 4, 2, 3, 6}));
    EXPECT_EQ(finishedCount(warned), 1);

    // A failure ends at 5, also when messages are suppressed and nobody is there to continue.
    m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", "Failure", kError));
    const auto silent = upload({listing(QStringLiteral("B"), 1)}, false, true).first();
    ASSERT_TRUE(waitForFinished({silent}));
    // Nothing follows the failure: no upload and no listing, only the two statuses.
    EXPECT_EQ(statuses(silent), (QList<int>{1, 5}));
    EXPECT_EQ(finishedCount(silent), 1);
    EXPECT_TRUE(silent->errorEnvelope()->hasErrorWithCode(QStringLiteral("87")));

    // Shown to the user, the failure waits; continuing must not list it anyway.
    const auto shown = upload({listing(QStringLiteral("C"), 1)}, false, false).first();
    ASSERT_TRUE(waitForStatus(shown, QMAddItemOperationEnvelope::Failed));
    drain();
    EXPECT_TRUE(shown->suspended());
    shown->continueExecution();
    ASSERT_TRUE(waitForFinished({shown}));
    EXPECT_EQ(finishedCount(shown), 1);
    EXPECT_EQ(shown->status(), QMAddItemOperationEnvelope::Failed);
    // One picture request and one listing call, both from the first envelope, so neither failed
    // envelope sent anything.
    EXPECT_EQ(m_pictureService.requestCount(), 1u);
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
}

// Every upload answers with the error block, so both pictures fail and the listing call is never
// made.
TEST_F(OperationManagerTest, PictureErrorsStopTheListing)
{
    answerPictures("Failure", kError);
    const auto failed = upload({listing(QStringLiteral("A"), 2)}).first();
    ASSERT_TRUE(waitForFinished({failed}));
    EXPECT_EQ(failed->status(), QMAddItemOperationEnvelope::Failed);
    EXPECT_EQ(finishedCount(failed), 1);
    EXPECT_TRUE(failed->errorEnvelope()->hasError());
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
}

namespace {

// Lets a scripted upload go on; opened at the latest when the test ends, so that no upload waits
// for ever. The upload shares the flag, which may outlive the release.
class Release
{
public:
    // Not copyable: only the one owner opens the flag at the end, while uploads hold just the
    // shared flag.
    Release() = default;
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    // Opening in the destructor wakes an upload still blocked, also when an assertion leaves the
    // test early.
    ~Release() { open(); }
    // Stores first, then wakes every waiter; atomic wait only returns once the value differs from
    // false, so a waiter that comes late does not block.
    void open()
    {
        m_open->store(true);
        m_open->notify_all();
    }
    // Hands out a read-only view: uploads can only wait on the flag, never open it.
    std::shared_ptr<const std::atomic<bool>> flag() const { return m_open; }

private:
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(false);
};

// A picture upload that answers with an address, with or without a warning; with a release, only
// once that is opened.
class ScriptedPictureUpload final : public QMGenericAddImageOperation
{
public:
    ScriptedPictureUpload(const QMEbayConnectorFactory& factory, QString name, bool warn,
                          std::shared_ptr<const std::atomic<bool>> release = {})
        : QMGenericAddImageOperation(factory), m_name(std::move(name)), m_warn(warn), m_release(std::move(release))
    {}

protected:
    // Makes no network call: it blocks until released, sets the address, optionally attaches a
    // warning-severity error envelope, and reports full progress.
    void internalMain() override
    {
        if (m_release)
            m_release->wait(false);
        setUploadedImageURL(QStringLiteral("http://127.0.0.1:1/%1.JPG").arg(m_name));
        if (m_warn) {
            // The error envelope is named after the operation itself.
            auto envelope = std::make_shared<QMErrorEnvelope>(QStringLiteral("EPS"), name());
            envelope->setErrors({QMError::errorWithCode(QStringLiteral("21916"), QStringLiteral("Small picture."),
                                                        QStringLiteral("warning"))});
            setErrorEnvelope(envelope);
        }
        setProgress(1.0f);
    }

private:
    const QString m_name;
    const bool m_warn;
    const std::shared_ptr<const std::atomic<bool>> m_release;
};

} // namespace

// The envelope is built by hand with two scripted uploads and no verification, and the listing
// depends on both. The warned upload finishes while the slow one is still held, so the envelope
// suspends with one upload left; continuing before the release must still hold the listing until
// the second picture is up.
TEST_F(OperationManagerTest, PictureWarningWhileAnotherPictureUploadsListsOnceBothAreUp)
{
    const auto item = listing(QStringLiteral("C"), 2);
    // Each operation gets a fresh standard connector carrying the token; the scripted uploads
    // never use theirs.
    const QMEbayConnectorFactory factory = [this] {
        auto connector = m_connectors->standardEbayConnector();
        connector->setToken(QStringLiteral("secret-token"));
        return connector;
    };
    Release slowUpload;
    const QList<std::shared_ptr<QMGenericAddImageOperation>> uploads{
        std::make_shared<ScriptedPictureUpload>(factory, QStringLiteral("warned"), true),
        std::make_shared<ScriptedPictureUpload>(factory, QStringLiteral("slow"), false, slowUpload.flag())};
    // The listing operation is built from the item's own operation dictionary for account
    // "seller"; the two flags are passed as they stand.
    auto add = std::make_shared<QMAddItemOperation>(factory, item->infoDictionaryForOperations(),
                                                    QStringLiteral("seller"), true, false);
    // Dependencies keep the listing from running before both uploads are finished, whatever the
    // queue does.
    for (const auto& upload : uploads)
        add->addDependency(upload);
    // The envelope is built from the uploads only; the listing operation joins through
    // setAuctionItemOperation.
    const auto envelope =
        std::make_shared<QMAddItemOperationEnvelope>(QList<DWNSOperationPtr>{uploads.begin(), uploads.end()});
    envelope->setDelegate(m_manager);
    envelope->setAddImageOperations(uploads, item->images());
    envelope->setAuctionItemOperation(add);
    // Only the envelope is queued; the manager's own verification and picture steps are bypassed.
    m_manager->multiThreadedOperationQueue().addOperationEnvelope(envelope);

    ASSERT_TRUE(QTest::qWaitFor([&] { return envelope->suspended(); }, dw::test::kEventGuardMilliseconds));
    // Exactly one upload remains: the suspension came while the slow upload was held.
    EXPECT_EQ(envelope->addImageOperationsRemaining(), 1u);
    envelope->continueExecution();
    slowUpload.open();
    ASSERT_TRUE(waitForFinished({envelope}));
    EXPECT_EQ(finishedCount(envelope), 1);
    EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Finished);
    ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
    const auto sent = m_ebay.requests(QStringLiteral("AddItem")).at(0).documentAs<EBayAddItemRequestType>();
    // Both addresses, in upload order, even though the second came in after the warning.
    EXPECT_EQ(*sent->item()->pictureDetails()->pictureURLs(),
              (QStringList{uploads.at(0)->uploadedImageURL(), uploads.at(1)->uploadedImageURL()}));
}

// Scheduled and without pictures: the envelope holds only the listing operation, no verification
// is sent, and the statuses start at the listing step.
TEST_F(OperationManagerTest, ScheduledListingWithoutPicturesGoesStraightToTheListing)
{
    const auto envelope = upload({listing(QStringLiteral("A"), 0)}, true).first();
    EXPECT_EQ(envelope->operations(), (QList<DWNSOperationPtr>{envelope->auctionItemOperation()}));
    ASSERT_TRUE(waitForFinished({envelope}));
    EXPECT_EQ(statuses(envelope), (QList<int>{3, 6}));
    EXPECT_EQ(finishedCount(envelope), 1);
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("VerifyAddItem")).empty());
}

// Two rows, one that closes the document and one that drops a picture, both while the uploads run;
// each must end as a failure with an error and no listing call.
TEST_F(OperationManagerTest, ClosedDocumentOrVanishedPictureEndsTheRunWithAnError)
{
    struct Row
    {
        const char* name;
        bool closeDocument;
    };
    // A fresh gate each row; opening it lets that row's held uploads answer.
    QList<std::shared_ptr<QMAddItemOperationEnvelope>> kept; // so that no envelope reuses another's address
    for (const Row row : {Row{"closed document", true}, Row{"vanished picture", false}}) {
        SCOPED_TRACE(row.name);
        // The uploads are held until the listing has changed, so it changes while they run.
        dw::test::ReplyGate changed;
        m_pictureService.setResponder(
            QStringLiteral("UploadSiteHostedPictures"),
            [this, wait = changed.waiter()](const dw::test::TradingApiRequest& request) {
                // Every upload blocks here until the test has changed the listing, so the change
                // lands while the uploads are in flight.
                wait();
                const auto sent = request.documentAs<EBayUploadSiteHostedPicturesRequestType>();
                return FakeHttpReply{.body = reply("UploadSiteHostedPictures", "Success",
                                                   "<SiteHostedPictureDetails><FullURL>" +
                                                       pictureAddress(sent->pictureName()).toUtf8() +
                                                       "</FullURL></SiteHostedPictureDetails>")};
            });
        // The row's name is the ID, so the two rows write different picture files.
        const auto item = listing(QString::fromLatin1(row.name), 2);
        const auto envelope = upload({item}).first();
        kept << envelope;
        // Changes only once uploading has begun; earlier, the change would be seen before the
        // uploads start.
        ASSERT_TRUE(waitForStatus(envelope, QMAddItemOperationEnvelope::UploadingPictures));
        if (row.closeDocument) {
            // Out of the open list, which is what the manager's open-listings callback reports as
            // a closed document.
            m_open.removeOne(item);
        } else {
            // Drops the first of the two pictures, so the item no longer has the picture one
            // upload is carrying.
            auto pictures = item->images();
            pictures.removeFirst();
            item->setImages(pictures);
        }
        changed.open();
        ASSERT_TRUE(waitForFinished({envelope}));
        EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Failed);
        EXPECT_EQ(finishedCount(envelope), 1);
        ASSERT_TRUE(envelope->errorEnvelope());
        EXPECT_TRUE(envelope->errorEnvelope()->hasError());
        EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
    }
}

// The width is seen at eBay: every verification is held open at the fake server until the test lets
// one go, and the test lets one go only once the queue has filled every place it has; the most
// requests ever held open at once is the width, whatever the machine's speed.
TEST_F(OperationManagerTest, EnvelopeQueueWidthFollowsTheUserDefault)
{
    // The requests held open at the server, and the releases the test has granted.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        int mostHeld = 0;
        int releases = 0;
        int answered = 0;    // the releases taken
        bool closed = false; // the test is over: everything still held goes
        // Whether every release granted so far was taken and this many requests are held.
        bool settled(int granted, int holding)
        {
            const std::lock_guard lock(mutex);
            return answered == granted && held == holding;
        }
        int heldNow()
        {
            const std::lock_guard lock(mutex);
            return held;
        }
        // Adds releases and wakes every held responder; each release lets exactly one of them
        // answer.
        void release(int count)
        {
            {
                const std::lock_guard lock(mutex);
                releases += count;
            }
            changed.notify_all();
        }
        // Wakes everything still held for good; scheduled by the scope guard so responder threads
        // never outlive the row waiting.
        void close()
        {
            {
                const std::lock_guard lock(mutex);
                closed = true;
            }
            changed.notify_all();
        }
    };
    struct Row
    {
        const char* name;
        QVariant value;
        int expected;
    };
    // An unset, zero or negative width gives four places; two gives two.
    const Row rows[] = {{"unset", QVariant(), 4}, {"zero", 0, 4}, {"negative", -1, 4}, {"two", 2, 2}};
    constexpr int kListings = 6;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto& defaults = dw::UserDefaults::standard();
        // An invalid QVariant stands for the unset row, which removes the key instead of storing a
        // value.
        if (row.value.isValid())
            defaults.setObject(row.value, QLatin1String(kQMMaxConcurrentOperationsKey));
        else
            defaults.removeObjectForKey(QLatin1String(kQMMaxConcurrentOperationsKey));
        const auto gate = std::make_shared<Gate>();
        // Closes the gate on any exit from the row, also through a failed ASSERT, so held requests
        // return and the row's server can stop.
        const auto closeGate = qScopeGuard([gate] { gate->close(); });
        // A server of its own per row, so the request count starts at zero.
        dw::test::FakeTradingApi ebay;
        // Each request is counted as held, records the highest count seen, and waits for a release
        // or for the close; after a close without a release it still answers Success, only without
        // counting as answered.
        ebay.setResponder(QStringLiteral("VerifyAddItem"), [gate](const dw::test::TradingApiRequest&) {
            std::unique_lock lock(gate->mutex);
            ++gate->held;
            gate->mostHeld = std::max(gate->mostHeld, gate->held);
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->releases > 0 || gate->closed; });
            if (gate->releases > 0) {
                --gate->releases;
                ++gate->answered;
            }
            --gate->held;
            return FakeHttpReply{.body = reply("VerifyAddItem", "Success")};
        });
        // Both connectors point at the row's server, and the manager is a local one, not the
        // fixture's.
        auto connectors = std::make_shared<Connectors>(ebay.url(), ebay.url());
        auto manager = QMOperationManager::create();
        manager->setDelegate(connectors);
        manager->setOpenListings([this] { return m_open; });
        // Only this row's six listings stay open.
        m_open.clear();
        QList<std::shared_ptr<QMEbayItem>> items;
        for (int index = 0; index < kListings; ++index)
            items << listing(QString::number(index), 0);
        // Verifications only, for all six listings in one envelope; its fees become known once
        // every verification has been answered.
        const auto envelope = manager->addVerifyAddItemOperationsForEbayItems(items, QStringLiteral("seller"),
                                                                              QString(), true, false, false);
        // One at a time, each once every place the queue has is taken (at the end, every one left).
        for (int released = 0; released < kListings; ++released) {
            // The held count expected before each release: with four places, 4, 4, 4, 3, 2, 1;
            // with two places, 2, 2, 2, 2, 2, 1.
            const int waiting = std::min(row.expected, kListings - released);
            // Settled means every release granted so far was taken and the queue has refilled to
            // the expected count, so one is let go only once every place is taken.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return gate->settled(released, waiting); }, dw::test::kEventGuardMilliseconds))
                << gate->heldNow() << " held, " << waiting << " expected after " << released << " answers";
            gate->release(1);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return envelope->fees().has_value(); }, dw::test::kEventGuardMilliseconds));
        // Six requests reached the server, one per listing.
        EXPECT_EQ(ebay.requestCount(), std::size_t(kListings));
        // mostHeld is read under the mutex.
        const std::lock_guard lock(gate->mutex);
        EXPECT_EQ(gate->mostHeld, row.expected);
    }
}

// The characteristic-set lookup is replaced by one that records what it was asked and answers with
// one set ID; the search must be sent with the listing's site in the header and carry both the
// query and that set.
TEST_F(OperationManagerTest, ProductSearchAsksInTheListingsSiteWithinItsCategoriesCharacteristicSets)
{
    // Replies come from the server's fixtures, not from the fixture's default replies.
    m_ebay.useFixtureReplies();
    const auto item = listing(QStringLiteral("A"), 0);
    item->setSiteID(77);
    item->setCategory(1245);
    QList<qint64> askedCategories;
    qint64 askedSite = -1;
    m_manager->setSearchCharacteristicSets([&](const QList<qint64>& categoryIDs, qint64 siteID) {
        askedCategories = categoryIDs;
        askedSite = siteID;
        // An answered result carrying one set ID, which the test then finds in the sent XML.
        return QMCategoryAnswer<QStringList>::answered({QStringLiteral("1137")});
    });
    // The search queues and reports the answered state.
    EXPECT_EQ(m_manager->addGetProductSearchResultsOperationForItem(*item, {QStringLiteral("9780131103627")}),
              QMCategoryDataState::Answered);
    ASSERT_TRUE(m_ebay.waitForRequests(1));
    const auto sent = m_ebay.requests(QStringLiteral("GetProductSearchResults"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.at(0).headerValue("X-EBAY-API-SITEID"), "77");
    EXPECT_TRUE(sent.at(0).xml.contains("9780131103627"));
    EXPECT_TRUE(sent.at(0).xml.contains("1137"));
    EXPECT_EQ(askedCategories, (QList<qint64>{1245}));
    EXPECT_EQ(askedSite, 77);
}

// Sets the category data could not give now (another program holds the stores) are not "none": a
// search without them would look in the whole catalogue. Nothing is queued, and the caller is told.
TEST_F(OperationManagerTest, AProductSearchWhoseSetsCannotBeReadIsNotQueued)
{
    m_ebay.useFixtureReplies();
    const auto item = listing(QStringLiteral("A"), 0);
    item->setSiteID(77);
    item->setCategory(1245);
    m_manager->setSearchCharacteristicSets([](const QList<qint64>&, qint64) {
        return QMCategoryAnswer<QStringList>::unanswered(QMCategoryDataState::Busy);
    });
    // The busy state is returned to the caller as it came.
    EXPECT_EQ(m_manager->addGetProductSearchResultsOperationForItem(*item, {QStringLiteral("9780131103627")}),
              QMCategoryDataState::Busy);
    // Waiting on the queue first means a request queued by mistake would have been sent before the
    // check.
    m_manager->multiThreadedOperationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("GetProductSearchResults")).empty());
}

// Which queue each sign-in, eBay-data and recommendation call lands on, and what it sends.
TEST_F(OperationManagerTest, SignInDataAndRecommendationCallsGoOnTheirQueuesWithTheirSettings)
{
    m_ebay.useFixtureReplies();
    // Registered as a default, so the session request finds an RuName without any stored value.
    dw::UserDefaults::standard().registerDefaults({{QStringLiteral("eBayRuName"), QStringLiteral("Quillmart-RuName")}});
    std::map<const void*, QList<DWNSOperationPtr>> added;
    auto& center = dw::NotificationCenter::defaultCenter();
    dw::ScopedObservation observation(
        center,
        center.addObserver(
            QLatin1String(DWNSNotificationOperationQueueOperation_added), nullptr, [&](const dw::Notification& note) {
                added[note.object.identity]
                    << note.userInfo.value(QLatin1String(kDWNSUserInfoKeyOperation)).value<DWNSOperationPtr>();
            }));
    // The queues' addresses, matching the identities the added notifications carry.
    const void* serial = &m_manager->singleThreadedOperationQueue();
    const void* envelopes = &m_manager->multiThreadedOperationQueue();
    // Waits until the server has seen at least this many requests in all.
    auto waitForCalls = [&](std::size_t count) {
        return QTest::qWaitFor([&] { return m_ebay.requestCount() >= count; }, dw::test::kEventGuardMilliseconds);
    };

    // The session call needs no account and must go out without a token.
    const auto session = m_manager->addGetSessionIDOperation();
    ASSERT_TRUE(waitForCalls(1));
    const auto asked = m_ebay.requests(QStringLiteral("GetSessionID"));
    ASSERT_EQ(asked.size(), 1u);
    const auto sessionRequest = asked.at(0).documentAs<EBayGetSessionIDRequestType>();
    ASSERT_TRUE(sessionRequest);
    EXPECT_EQ(sessionRequest->ruName(), QStringLiteral("Quillmart-RuName"));
    // Passes when the request has no credentials or only an empty token.
    EXPECT_FALSE(sessionRequest->requesterCredentials() &&
                 !sessionRequest->requesterCredentials()->eBayAuthToken().isEmpty());

    // The user record is read after a fetch by session even when the caller says no.
    m_manager->addFetchTokenOperationForSessionID(QStringLiteral("session-1"), QStringLiteral("Default Account"),
                                                  QStringLiteral("account-1"), false);
    // Three requests: the session call, the token fetch and the user record read after it.
    ASSERT_TRUE(waitForCalls(3));
    ASSERT_EQ(m_ebay.requests(QStringLiteral("FetchToken")).size(), 1u);
    EXPECT_EQ(m_ebay.requests(QStringLiteral("FetchToken")).at(0).documentAs<EBayFetchTokenRequestType>()->sessionID(),
              QStringLiteral("session-1"));
    EXPECT_EQ(m_ebay.requests(QStringLiteral("GetUser")).size(), 1u);

    const auto item = listing(QStringLiteral("R"), 0);
    item->setSiteID(77);
    item->setCategory(1245);
    // Sent for account "seller" with the listing's site and category.
    m_manager->addGetItemRecommendationsOperationForAccountID(QStringLiteral("seller"), *item);
    ASSERT_TRUE(waitForCalls(4));
    const auto recommended = m_ebay.requests(QStringLiteral("GetItemRecommendations"));
    ASSERT_EQ(recommended.size(), 1u);
    EXPECT_EQ(recommended.at(0).headerValue("X-EBAY-API-SITEID"), "77");
    EXPECT_TRUE(recommended.at(0).xml.contains("<CategoryID>1245</CategoryID>"));
    EXPECT_TRUE(recommended.at(0).xml.contains("secret-token"));

    // Then the data-versions and data calls, both silent; with the session call these make three
    // operations on the envelope queue.
    m_manager->addGetCurrenteBayDataVersionsOperationSilent(true);
    m_manager->addGetCurrenteBayDataOperationForSiteID(77, true, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return added[envelopes].size() == 3; }, dw::test::kEventGuardMilliseconds));
    m_manager->multiThreadedOperationQueue().waitUntilAllOperationsAreFinished();
    m_manager->singleThreadedOperationQueue().waitUntilAllOperationsAreFinished();

    // The serial queue took only the token fetch and the recommendation call, in that order.
    ASSERT_EQ(added[serial].size(), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMFetchTokenOperation>(added[serial].at(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<QMGetItemRecommendationsOperation>(added[serial].at(1)));
    // The first operation on the envelope queue is the very one the session call returned.
    EXPECT_EQ(added[envelopes].at(0), session);
    const auto versions = std::dynamic_pointer_cast<QMGetEbayDataVersionsOperation>(added[envelopes].at(1));
    ASSERT_TRUE(versions);
    EXPECT_TRUE(versions->runSilent());
    const auto data = std::dynamic_pointer_cast<QMGetEbayDataOperation>(added[envelopes].at(2));
    ASSERT_TRUE(data);
    // The three flags given to the data call come out as tree on, characteristic sets off, silent
    // on.
    EXPECT_TRUE(data->downloadCategoryTree());
    EXPECT_FALSE(data->downloadCharacteristicSets());
    EXPECT_TRUE(data->runSilent());
}

namespace {

// The first error's message, or a null QString when there is no envelope or it has no errors.
QString firstErrorMessage(const std::shared_ptr<QMErrorEnvelope>& envelope)
{
    return envelope && !envelope->errors().isEmpty() ? envelope->errors().first()->message() : QString();
}

// The UUID of the item in a listing call, or a null QString when the request is not a listing
// document or has no item.
QString sentUUID(const dw::test::TradingApiRequest& request)
{
    const auto document = request.documentAs<EBayAddItemRequestType>();
    return document && document->item() ? document->item()->uUID() : QString();
}

} // namespace

// A picture service that takes the picture and never answers holds the listing for the picture's
// one deadline, not for five sends of a call's own limit each: one send, then the listing ends
// with the message that the service did not answer.
TEST_F(OperationManagerTest, AStalledPictureServiceEndsTheListingAtThePicturesDeadline)
{
    // Each picture's deadline becomes two seconds for this test.
    QMAddEPSImageOperationForTesting::setPictureDeadlineSeconds(2);
    struct Restore
    {
        // Sets it back to 0 when the test leaves, also through a failed ASSERT.
        ~Restore() { QMAddEPSImageOperationForTesting::setPictureDeadlineSeconds(0); }
    } restore;
    // One upload reply that takes the request and never answers.
    m_pictureService.setReplies(QStringLiteral("UploadSiteHostedPictures"), {{.stall = true}});
    const auto envelope = upload({listing(QStringLiteral("A"), 1)}, false, true).first();
    ASSERT_TRUE(waitForFinished({envelope}));
    EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Failed);
    // Exactly one send: the stalled picture is not sent again before the deadline ends the run.
    EXPECT_EQ(m_pictureService.requests(QStringLiteral("UploadSiteHostedPictures")).size(), 1u);
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
    const QString message = firstErrorMessage(envelope->errorEnvelope());
    // The message names the deadline that was set, two seconds.
    EXPECT_TRUE(message.contains(QStringLiteral("eBay’s image server did not answer within 2 seconds")))
        << message.toStdString();
}

// Two ways a listing's answer is lost: the connection closes before any byte, or a Success answer
// is cut after 120 bytes. Either way the run fails with a message that the item may already be
// listed, and the UUID sent is kept for the listing, so a retry sends it again; once eBay answers,
// the kept UUID goes, and the next listing of the same document gets a new one.
TEST_F(OperationManagerTest, ALostListingAnswerSaysSoAndEveryRetryCarriesTheSameUUID)
{
    struct Row
    {
        const char* name;
        FakeHttpReply lost;
    };
    const Row rows[] = {
        {"connection closed before the answer", {.cutAfterBytes = 0}},
        {"answer cut off halfway",
         {.body = reply("AddItem", "Success", "<ItemID>110089122715</ItemID>"), .cutAfterBytes = 120}},
    };
    // The UUID in the newest listing call.
    const auto lastUUID = [this] { return sentUUID(m_ebay.requests(QStringLiteral("AddItem")).back()); };
    QList<std::shared_ptr<QMAddItemOperationEnvelope>> kept; // so that no envelope reuses another's address
    // Numbers the rows' listings; this local int hides the fixture's listing(), which is therefore
    // called through this.
    int listing = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto item = this->listing(QStringLiteral("lost-%1").arg(++listing), 0);
        // Counted before this row, so the row's first listing call is found at this index.
        const std::size_t before = m_ebay.requests(QStringLiteral("AddItem")).size();
        // The lost reply serves this row's first listing call.
        m_ebay.setReplies(QStringLiteral("AddItem"), {row.lost});
        const auto lost = upload({item}, false, false).first();
        kept << lost;
        // Messages are shown, so the run waits at the failure until continued.
        ASSERT_TRUE(waitForStatus(lost, QMAddItemOperationEnvelope::Failed));
        EXPECT_TRUE(firstErrorMessage(lost->errorEnvelope()).contains(QLatin1String("may already be listed")))
            << firstErrorMessage(lost->errorEnvelope()).toStdString();
        lost->continueExecution();
        ASSERT_TRUE(waitForFinished({lost}));
        EXPECT_EQ(lost->status(), QMAddItemOperationEnvelope::Failed);
        EXPECT_EQ(finishedCount(lost), 1);
        const QString uuid = sentUUID(m_ebay.requests(QStringLiteral("AddItem")).at(before));
        // A 32-character UUID, the same one kept under the listing's ID.
        EXPECT_EQ(uuid.size(), 32);
        EXPECT_EQ(QMListingUUIDStore::keptUUIDForListing(item->uniqueID()), uuid);

        // The retry goes out under the same UUID, so eBay could not list the item twice.
        m_ebay.setReply(QStringLiteral("AddItem"), reply("AddItem", "Success", "<ItemID>110089122716</ItemID>"));
        const auto retried = upload({item}).first();
        kept << retried;
        ASSERT_TRUE(waitForFinished({retried}));
        EXPECT_EQ(retried->status(), QMAddItemOperationEnvelope::Finished);
        EXPECT_EQ(lastUUID(), uuid);

        // eBay answered: the next listing of the same document, which took the item in as the
        // document does when its envelope ends, is a new one.
        EXPECT_TRUE(QMListingUUIDStore::keptUUIDForListing(item->uniqueID()).isNull());
        // The started item ID is what a document records when its envelope ends with a listing.
        item->addStartedAuctionItemID(QStringLiteral("110089122716"));
        const auto again = upload({item}).first();
        kept << again;
        ASSERT_TRUE(waitForFinished({again}));
        EXPECT_NE(lastUUID(), uuid);
    }
}

// A listing call answered with the duplicate-UUID error, naming item 4503632367 in its second
// parameter, counts as a successful listing of that item: the full status sequence, no error, a
// response carrying the item ID with ack Success, a success log entry, and no UUID left kept.
TEST_F(OperationManagerTest, EBaysDuplicateUUIDAnswerCountsAsTheListingItNames)
{
    m_ebay.setReply(QStringLiteral("AddItem"),
                    reply("AddItem", "Failure",
                          "<Errors><ShortMessage>Duplicate UUID used.</ShortMessage><LongMessage>The specified UUID "
                          "has already been used; ListedByRequestAppId=1, item ID=4503632367.</LongMessage>"
                          "<ErrorCode>488</ErrorCode><SeverityCode>Error</SeverityCode>"
                          "<ErrorParameters ParamID=\"0\"><Value>1</Value></ErrorParameters>"
                          "<ErrorParameters ParamID=\"1\"><Value>4503632367</Value></ErrorParameters>"
                          "<ErrorClassification>RequestError</ErrorClassification></Errors>"));
    const auto item = listing(QStringLiteral("A"), 1);
    const auto envelope = upload({item}, false, false).first();
    ASSERT_TRUE(waitForFinished({envelope}));
    EXPECT_EQ(statuses(envelope), (QList<int>{1, 2, 3, 6}));
    EXPECT_EQ(finishedCount(envelope), 1);
    EXPECT_FALSE(envelope->errorOccurred());
    const auto listed =
        std::dynamic_pointer_cast<EBayAddItemResponseType>(envelope->auctionItemOperation()->addItemResponse());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->itemID(), QStringLiteral("4503632367"));
    EXPECT_EQ(listed->ack(), QStringLiteral("Success"));
    EXPECT_EQ(envelope->auctionItemOperation()->logEntry()->state(), QLatin1String(kQMLogEntryStateSuccess));
    EXPECT_TRUE(QMListingUUIDStore::keptUUIDForListing(item->uniqueID()).isNull());
}

// A stalled call in each of the three steps is ended by the panel's cancel and continue. The
// verification and the picture stage end as cancelled; the listing call ends as a failure with an
// unknown outcome, and its UUID stays kept for the listing.
TEST_F(OperationManagerTest, ACancelStopsTheCallInFlightAndEndsTheRunAsCancelled)
{
    struct Row
    {
        const char* name;
        const char* stalledCall;
        int stalledStatus;
        QList<int> statuses;
    };
    const Row rows[] = {
        {"during the verification", "VerifyAddItem", QMAddItemOperationEnvelope::Verifying, {1, 6}},
        {"during the picture uploads",
         "UploadSiteHostedPictures",
         QMAddItemOperationEnvelope::UploadingPictures,
         {1, 2, 6}},
        // The item may be live by now: no cancel, but the unknown outcome, and the UUID stays kept.
        {"during the listing call", "AddItem", QMAddItemOperationEnvelope::AddingItem, {1, 2, 3, 5}},
    };
    // The connectors' time-outs do not end within the test: only the cancel can end a stalled call.
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard);
    QList<std::shared_ptr<QMAddItemOperationEnvelope>> kept; // so that no envelope reuses another's address
    // The rows share one fixture, so each row's last lines restore the default replies before the
    // next row starts.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Picture uploads stall at the picture service; the other two calls stall at the Trading
        // API.
        auto& service =
            QLatin1String(row.stalledCall) == QLatin1String("UploadSiteHostedPictures") ? m_pictureService : m_ebay;
        // Only the next request of that call stalls.
        service.setReplies(QLatin1String(row.stalledCall), {FakeHttpReply{.stall = true}});
        // This bool also hides listing(), hence this-> on the next line.
        const bool listing = QLatin1String(row.stalledCall) == QLatin1String("AddItem");
        const auto item = this->listing(QString::fromLatin1(row.name), 2);
        // Counted before the run, so the wait below sees this row's request arrive.
        const std::size_t before = service.requests(QLatin1String(row.stalledCall)).size();
        const auto envelope = upload({item}, false, false).first();
        kept << envelope;
        // Cancels only once the stalled request is actually at the server, not merely when the
        // status has changed.
        ASSERT_TRUE(waitForStatus(envelope, row.stalledStatus));
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests(QLatin1String(row.stalledCall)).size() > before; },
                                    dw::test::kEventGuardMilliseconds));

        // The panel's abort: cancel, then continue, while the call still waits for its answer.
        envelope->cancelAllOperations();
        // Continue right after the cancel, as the panel does; the run must not stay suspended.
        envelope->continueExecution();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finishedCount(envelope) > 0; }, dw::test::kEventGuardMilliseconds))
            << "the stalled call was waited out";
        ASSERT_TRUE(waitForFinished({envelope}));
        EXPECT_EQ(finishedCount(envelope), 1);
        EXPECT_EQ(envelope->status(), row.statuses.last());
        EXPECT_EQ(statuses(envelope), row.statuses);
        EXPECT_FALSE(envelope->suspended());
        // No operation is left running once the envelope has finished.
        for (const auto& operation : envelope->operations())
            EXPECT_TRUE(operation->isFinished() || !operation->isExecuting());
        // A verification that was logged must not be left with a pending log entry.
        if (const auto verify = envelope->verifyAddItemOperation(); verify && verify->logEntry()) {
            EXPECT_NE(verify->logEntry()->state(), QLatin1String(kQMLogEntryStatePending));
        }
        if (listing) {
            EXPECT_TRUE(firstErrorMessage(envelope->errorEnvelope()).contains(QLatin1String("may already be listed")))
                << firstErrorMessage(envelope->errorEnvelope()).toStdString();
            // The kept UUID, looked up by the listing's identity, is the one that went out in the
            // stalled call.
            EXPECT_EQ(QMListingUUIDStore::keptUUIDForListing(item->listingIdentity()),
                      sentUUID(m_ebay.requests(QStringLiteral("AddItem")).back()));
        } else {
            EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
        }
        // Back to the default replies for the next row.
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", "Success"));
        answerPictures("Success");
    }
}

// A verification stalls, and releasing the manager must return promptly: the queues cancel
// everything and wait for their workers, as on quit, and the stalled request must be given up
// rather than left running.
TEST_F(OperationManagerTest, QuitWithAStalledCallEndsPromptly)
{
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard); // only the quit ends the call
    // Only the one verification stalls.
    m_ebay.setReplies(QStringLiteral("VerifyAddItem"), {FakeHttpReply{.stall = true}});
    const auto envelope = upload({listing(QStringLiteral("A"), 0)}).first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requestCount() == 1; }, dw::test::kEventGuardMilliseconds));
    // Taken before the manager goes, so its state can still be checked afterwards.
    const auto verify = envelope->verifyAddItemOperation();
    // The queues cancel everything and wait for their workers, as on quit.
    EXPECT_TRUE(dw::test::returnsByItself([&] { m_manager.reset(); }, [&] { m_ebay.stop(); }))
        << "quitting waited for the stalled call";
    // The server confirms that the client gave up its one held request.
    EXPECT_TRUE(m_ebay.server().waitForHeldRequestsGivenUp(1)) << "the stalled call was left running";
    // The verification is finished, and no listing call was ever sent.
    EXPECT_TRUE(verify->isFinished());
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
}

// A listing scheduled to start later says when, in its verification and in its listing call, as an
// auction and at a fixed price: without the time eBay starts it at once. One not scheduled sends
// no time.
TEST_F(OperationManagerTest, AScheduledListingSendsItsStartWithEveryCall)
{
    // Two days ahead, truncated to whole seconds so that the time sent, read back from the
    // request, compares equal to it.
    QDateTime start = QDateTime::currentDateTimeUtc().addDays(2);
    start.setTime(QTime(start.time().hour(), start.time().minute(), start.time().second()));
    const struct
    {
        const char* name;
        bool auction;
        bool scheduled;
    } rows[] = {
        {"a scheduled auction", true, true},
        {"a scheduled fixed-price listing", false, true},
        {"an auction that starts at once", true, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto item = listing(QStringLiteral("S%1").arg(++n), 0);
        // Fixed price: no starting bid, buy-it-now at 9.00.
        if (!row.auction) {
            item->setUseStartingBid(false);
            item->setBuyItNow(true);
            item->setBuyItNowPrice(QStringLiteral("9.00"));
        }
        // The row that is not scheduled still carries a schedule time; only the flag keeps it from
        // being sent.
        item->setUseScheduleTime(row.scheduled);
        item->setEbayScheduleTime(QMEbayTimeManager::sharedInstance().ebayTimeStringFromLocalTime(start.toLocalTime()));
        ASSERT_TRUE(waitForFinished({upload({item})}));

        const auto verified = m_ebay.requests(QStringLiteral("VerifyAddItem")).back();
        const auto listed = m_ebay.requests(QStringLiteral("AddItem")).back();
        ASSERT_TRUE(verified.documentAs<EBayVerifyAddItemRequestType>());
        ASSERT_TRUE(listed.documentAs<EBayAddItemRequestType>());
        // The same checks for the verification and the listing call.
        for (const auto& sent : {verified.documentAs<EBayVerifyAddItemRequestType>()->item(),
                                 listed.documentAs<EBayAddItemRequestType>()->item()}) {
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->listingType(), row.auction ? QStringLiteral("Chinese") : QStringLiteral("FixedPriceItem"));
            // A listing that is not scheduled must send an invalid QDateTime, that is, no start
            // time at all.
            EXPECT_EQ(sent->scheduleTime(), row.scheduled ? start : QDateTime());
        }
    }
}

// The picture service cannot be reached for a while (every connection is cut): each picture is
// sent again after pauses that grow, the listing goes out once the service answers again, with
// every picture, and no picture went up twice.
TEST_F(OperationManagerTest, AnOutageOfThePictureServiceIsRiddenOutAndEachPictureGoesUpOnce)
{
    // A quarter of the real time: the pauses pass in seconds, and each picture's deadline (45 s for
    // all its sends) outlasts a busy machine's queue of twelve pictures. Squeezed further, a send
    // ended by the deadline while the service was still taking it, and went out again.
    const dw::ScopedHttpTimeScale fast(250);
    // The sends per picture name and the answers, shared with the responder threads and read under
    // the mutex.
    struct Sends
    {
        std::mutex mutex;
        std::map<QString, std::vector<std::chrono::steady_clock::time_point>> times;
        std::map<QString, int> answered;
        bool outage = true;
    };
    const auto sends = std::make_shared<Sends>();
    // Longer than the sends of a picture used to last: five in a row, all refused.
    constexpr std::size_t kRefusedSends = 5;
    // While the outage lasts, each picture's first five sends are cut before any byte; the first
    // send that is answered ends the outage for every picture.
    m_pictureService.setResponder(
        QStringLiteral("UploadSiteHostedPictures"), [this, sends](const dw::test::TradingApiRequest& request) {
            const auto sent = request.documentAs<EBayUploadSiteHostedPicturesRequestType>();
            const QString name = sent ? sent->pictureName() : QString();
            std::lock_guard lock(sends->mutex);
            auto& times = sends->times[name];
            times.push_back(std::chrono::steady_clock::now());
            if (sends->outage && times.size() <= kRefusedSends)
                return FakeHttpReply{.cutAfterBytes = 0};
            // From here on, every send is answered.
            sends->outage = false;
            ++sends->answered[name];
            return FakeHttpReply{.body = reply("UploadSiteHostedPictures", "Success",
                                               "<SiteHostedPictureDetails><FullURL>" + pictureAddress(name).toUtf8() +
                                                   "</FullURL></SiteHostedPictureDetails>")};
        });
    // Twelve pictures on one listing.
    const auto envelope = upload({listing(QStringLiteral("A"), 12)}).first();
    ASSERT_TRUE(waitForFinished({envelope}));

    EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Finished);
    EXPECT_FALSE(envelope->errorOccurred());
    // Held to the end of the test, so no responder changes the counts while they are read.
    std::lock_guard lock(sends->mutex);
    // Every one of the twelve pictures was answered exactly once.
    EXPECT_EQ(sends->answered.size(), 12u);
    for (const auto& [name, count] : sends->answered)
        EXPECT_EQ(count, 1) << name.toStdString();
    ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
    const auto listed = m_ebay.requests(QStringLiteral("AddItem")).front().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(listed && listed->item()->pictureDetails());
    EXPECT_EQ(listed->item()->pictureDetails()->pictureURLs()->size(), 12);
    // The picture that outlasted the outage waited longer before each send than before the last.
    const auto longest = std::max_element(sends->times.begin(), sends->times.end(), [](const auto& a, const auto& b) {
        return a.second.size() < b.second.size();
    });
    // More sends than the five refused ones, so at least one was answered.
    ASSERT_GT(longest->second.size(), kRefusedSends);
    // The gap before send k is at least the k-th retry pause, scaled by networkDuration to the
    // quarter time set above.
    for (std::size_t send = 1; send < longest->second.size(); ++send) {
        SCOPED_TRACE(send);
        EXPECT_GE(longest->second[send] - longest->second[send - 1],
                  dw::networkDuration(QMAddEPSImageOperation::kRetryWaitSeconds[send - 1]));
    }
}

// A run that failed for some of its pictures, started again: only the pictures that did not go up
// are sent; the others are taken from their upload records, whose addresses still answer.
TEST_F(OperationManagerTest, StartedAgainAfterAFailedRunOnlyThePicturesThatDidNotGoUpAreSent)
{
    // Twelve pictures; on the second run only those that did not go up on the first must be sent.
    const auto item = listing(QStringLiteral("A"), 12);
    // Pictures of twelve hues, so that the fake knows which one each upload carries.
    for (int index = 0; index < 12; ++index) {
        // Hues in 30-degree steps, overwriting the green files listing() wrote.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(index * 30, 255, 200));
        ASSERT_TRUE(picture.save(item->images().at(index)->imageFilePath(), "JPEG"));
    }
    // Rounds the hue at the centre to the nearest 30-degree step: a hue of 62 gives (62+15)/30 =
    // 2, and 355 gives 370/30 = 12, which % 12 turns back into 0. Bytes that do not decode give
    // -1.
    const auto pictureOf = [](const QByteArray& bytes) {
        const QImage picture = QImage::fromData(bytes);
        return picture.isNull() ? -1 : ((picture.pixelColor(picture.rect().center()).hsvHue() + 15) / 30) % 12;
    };
    // A server of its own that answers every HEAD under /pics/ with 200, so the first run's
    // addresses still answer when the second run checks them.
    dw::test::FakeHttpServer pictureHost;
    pictureHost.addRoute({.method = "HEAD", .path = "/pics/", .pathIsPrefix = true}, FakeHttpReply{.status = 200});
    struct Sends
    {
        std::mutex mutex;
        bool failOddPictures = true;
        QList<int> answered;
        QList<int> sent;
    };
    const auto sends = std::make_shared<Sends>();
    // The picture's index comes from the decoded bytes of the multipart body, not from its name;
    // unknown pictures and, on the first run, odd ones are answered with the error block.
    m_pictureService.setResponder(
        QStringLiteral("UploadSiteHostedPictures"),
        [&pictureHost, sends, pictureOf](const dw::test::TradingApiRequest& request) {
            // The picture's bytes run from its part's header to the closing delimiter.
            const QByteArray header = "Content-Transfer-Encoding: binary\r\n\r\n";
            // -1 when the body has no binary part header.
            const qsizetype start = request.http.body.indexOf(header);
            const int index = start < 0 ? -1 : pictureOf(request.http.body.sliced(start + header.size()));
            std::lock_guard lock(sends->mutex);
            sends->sent << index;
            if (index < 0 || (sends->failOddPictures && index % 2 == 1))
                return FakeHttpReply{.body = reply("UploadSiteHostedPictures", "Failure", kError)};
            sends->answered << index;
            return FakeHttpReply{.body = reply("UploadSiteHostedPictures", "Success",
                                               "<SiteHostedPictureDetails><FullURL>" +
                                                   pictureHost.url(QStringLiteral("/pics/%1.JPG").arg(index)).toUtf8() +
                                                   "</FullURL></SiteHostedPictureDetails>")};
        });

    // The first run fails, because some pictures were refused.
    const auto failed = upload({item}).first();
    ASSERT_TRUE(waitForFinished({failed}));
    EXPECT_EQ(failed->status(), QMAddItemOperationEnvelope::Failed);
    QList<int> wentUp;
    {
        std::lock_guard lock(sends->mutex);
        wentUp = sends->answered;
        // From here on every picture is answered, and the sends are counted afresh.
        sends->failOddPictures = false;
        sends->sent.clear();
    }
    ASSERT_FALSE(wentUp.isEmpty());

    // The same item started again.
    const auto again = upload({item}).first();
    ASSERT_TRUE(waitForFinished({again}));
    EXPECT_EQ(again->status(), QMAddItemOperationEnvelope::Finished);
    std::lock_guard lock(sends->mutex);
    QList<int> sentAgain = sends->sent;
    std::sort(sentAgain.begin(), sentAgain.end());
    // Exactly the pictures that did not go up on the first run, in index order, since the sends
    // were sorted.
    QList<int> missing;
    for (int index = 0; index < 12; ++index) {
        if (!wentUp.contains(index))
            missing << index;
    }
    EXPECT_EQ(sentAgain, missing);
    const auto listed = m_ebay.requests(QStringLiteral("AddItem")).back().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(listed && listed->item()->pictureDetails());
    // The listing carries all twelve addresses, old and new.
    EXPECT_EQ(listed->item()->pictureDetails()->pictureURLs()->size(), 12);
}

// A listing whose call asks the category data what no verification recorded (a scheduled one has
// none) while the stores cannot be read: held stores are waited for within the bound, and a holder
// that lets go in time lets the auction go out whole; one that keeps them, or stores that are
// damaged or of a newer version, end the run with the reason and send nothing, never an auction
// without its reserve price and condition. Alike whether the call is built once its pictures are
// up or, without pictures, as the run starts.
TEST_F(OperationManagerTest, AListingWhoseStoresCannotBeReadWaitsWithinTheBoundAndSendsNothingShort)
{
    // Each row names, through a pointer to member, the set of site IDs the category data fakes as
    // busy, damaged or of a newer version; letGo says whether a busy holder lets go while the call
    // waits, and title is the start of the expected message.
    const struct
    {
        const char* name;
        QSet<qint64> FakeCategoryData::*sites;
        bool letGo;
        const char* title; // null: listed
    } rows[] = {
        {"held, let go within the bound", &FakeCategoryData::busySites, true, nullptr},
        {"held past the bound", &FakeCategoryData::busySites, false, "Category Data Busy"},
        {"damaged", &FakeCategoryData::damagedSites, false, "Damaged Category Data"},
        {"of a newer version", &FakeCategoryData::newerSites, false, "Category Data of a Newer Version"},
    };
    // Site 0 has category 1245 with a reserve price allowed and one condition, and is complete, so
    // the listing's reserve price and condition can be checked against it.
    ScopedCategoryData categories;
    QMCategoryInfo lamps;
    lamps.categoryID = 1245;
    lamps.reservePriceAllowed = true;
    lamps.conditionSet = QList<QMCategoryCondition>{{3000, QStringLiteral("Used"), 1}};
    categories->addCategory(0, lamps);
    categories->completeSites << 0;
    int n = 0;
    std::vector<std::shared_ptr<QMAddItemOperationEnvelope>> kept;
    for (const auto& row : rows) {
        // Once with a picture and once without, so the call is built both after an upload and as
        // the run starts.
        for (const int pictures : {1, 0}) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(pictures ? "built once its picture is up" : "without pictures, built as the run starts");
            const auto item = listing(QStringLiteral("R%1").arg(++n), pictures);
            item->setCategory(1245);
            // Reserve price and condition are what the call asks the category data about; a call
            // sent without them would be an auction short of both.
            item->setUseReservePrice(true);
            item->setReservePrice(QStringLiteral("30.00"));
            item->setConditionID(3000);
            ((*categories).*row.sites) = {0};
            // Site 0 goes into the row's set just above and is cleared again after the run; the
            // wait counter starts at zero each time.
            categories->letGoOnWait = row.letGo;
            categories->waits = 0;
            const std::size_t listed = m_ebay.requests(QStringLiteral("AddItem")).size();
            // Scheduled, so no verification records the category data first and the listing call
            // has to ask.
            const auto envelope = upload({item}, true).first();
            kept.push_back(envelope); // each with a count of its own
            ASSERT_TRUE(waitForFinished({envelope}));
            ((*categories).*row.sites).clear();
            EXPECT_EQ(finishedCount(envelope), 1);
            // Busy stores are waited for exactly once, whether the holder lets go or not.
            if (row.sites == &FakeCategoryData::busySites) {
                EXPECT_EQ(categories->waits, 1) << "held: waited for, once, within the bound";
            }
            if (!row.title) {
                EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Finished);
                ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), listed + 1);
                const auto sent =
                    m_ebay.requests(QStringLiteral("AddItem")).back().documentAs<EBayAddItemRequestType>();
                ASSERT_TRUE(sent && sent->item() && sent->item()->reservePrice());
                // The whole auction went out: reserve price 30.00 and condition 3000.
                EXPECT_EQ(sent->item()->reservePrice()->contents(), 30.0);
                EXPECT_EQ(sent->item()->conditionID(), 3000);
                continue;
            }
            EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Failed);
            // On failure nothing reaches eBay, and the message starts with the row's title.
            EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), listed) << "nothing sent";
            const QString message = firstErrorMessage(envelope->errorEnvelope());
            EXPECT_TRUE(message.startsWith(QLatin1String(row.title))) << message.toStdString();
        }
    }
}
