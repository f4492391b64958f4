#pragma once
// What the document tests put in place of the application's accounts and connectors: one account
// "seller" with a token (and a PayPal address), connectors that reach a fake Trading API (shared with
// the other tests that make eBay calls), and the one shipping service a listing needs to pass the
// local checks. And the listing road as the application sets it up at start, for the fixtures that
// list through the document window.

#include "DWKit/DWOperation/DWNSOperationEnvelopeQueue.h"
#include "Operations/QMOperationManager.h"
#include "model/QMAccountDataSource.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "panels/QMSimpleStartAuctionPanelControllerForTesting.h"
#include "platform/core/NotificationCenter.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ebay/FakeConnectors.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

class FakeAccounts final : public QMAccountDataSource
{
public:
    QString defaultAccountID() const override { return defaultAccount; }
    QString tokenForAccountID(const QString& accountID) const override
    {
        return accountID == QLatin1String("seller") ? token : QString();
    }
    QString payPalAddressForAccountID(const QString&) const override { return payPalAddress; }

    QString defaultAccount = QStringLiteral("seller");
    QString token = QStringLiteral("token-of-seller");
    QString payPalAddress = QStringLiteral("ann@example.com");
};

// Ships the listing with the site's first domestic service, for 4.90.
inline void shipWithTheSitesFirstService(QMEbayItem& item, const QString& siteID)
{
    const QString service = QMSiteDescriptionManager::sharedInstance()
                                .domesticShippingServicesForSiteID(siteID)
                                .first()
                                .toMap()
                                .value(QStringLiteral("ServiceID"))
                                .toString();
    item.shippingOptions()->removeAllDomesticServices();
    item.shippingOptions()->addDomesticShippingServiceWithID(service, QStringLiteral("4.90"), false,
                                                             QStringLiteral("0"));
}

// What the application sets up at start: the operation manager reaches eBay through the
// connectors and knows the open listings.
inline void connectTheOperationManager(const std::shared_ptr<dw::test::FakeConnectors>& connectors)
{
    const auto manager = QMOperationManager::sharedQMOperationManager();
    manager->setDelegate(connectors);
    manager->setOpenListings([] { return QMBDocumentController::sharedDocumentController().openListings(); });
}

// Counts the operation envelopes that finish, while the observation lives.
inline dw::ScopedObservation countFinishedEnvelopes(int& count)
{
    auto& center = dw::NotificationCenter::defaultCenter();
    return dw::ScopedObservation(center, center.addObserver(QLatin1String(kDWNSOperationEnvelopeQueueEnvelope_finished),
                                                            nullptr, [&count](const dw::Notification&) { ++count; }));
}

// Waits until that many envelopes have finished and their handlers have run.
inline void waitForFinishedEnvelopes(const int& finished, int count)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished >= count; }, dw::test::kEventGuardMilliseconds));
    QCoreApplication::processEvents();
}

// The end of a fixture that listed: every operation finished, every document closed with the
// sheets on it (a failed test may leave one open), the accounts removed, so that the next test
// starts on an empty desktop.
inline void closeTheListingRoad()
{
    QMOperationManager::sharedQMOperationManager()->multiThreadedOperationQueue().waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    for (auto* document : QMBDocumentController::sharedDocumentController().documents())
        delete document;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().isEmpty())
        << "a start sheet outlived its document";
    QMAccountDataSource::install(nullptr);
}
