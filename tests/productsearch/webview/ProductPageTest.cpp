// The product's page in the product search panel, in a real web engine: without a connection the
// panel says plainly that the page is not available offline, instead of the engine's error page.
#include "productsearch/QMProductSearchPanelController.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "platform/core/UserDefaults.h"
#include "productsearch/QMCaptureDeviceForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TemporaryXdg.h"

#include <QLabel>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

TEST(ProductPage, WithoutAConnectionThePanelSaysTheProductsPageIsNotAvailableOffline)
{
    dw::test::TemporaryXdg xdg;
    const QMCaptureDeviceForTesting::ScopedStandIn noCamera(xdg.path(QStringLiteral("no-such-folder")));
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    QString page;
    {
        // An address where nothing answers any more: the server has gone.
        dw::test::FakeHttpServer gone;
        page = gone.url(QStringLiteral("/product/P1"));
        gone.stop();
    }
    auto item = std::make_shared<QMEbayItem>();
    item->setUniqueID(QStringLiteral("listing-1"));
    item->setTitle(QStringLiteral("Old camera"));
    // Linked with a product before: the panel opens on the product's page.
    item->setListWithProductID(true);
    item->setProductID(QStringLiteral("P1"));
    item->setPrefilledProductTitle(QStringLiteral("Canon AE-1"));
    item->setPrefilledProductDetailsURL(page);
    item->setPrefilledProductStockPhotoURL(page + QStringLiteral(".jpg"));
    QMProductSearchPanelController panel(item, [](const std::shared_ptr<QMEbayItem>&, const QStringList&) {});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    auto* label = panel.findChild<QLabel*>(QStringLiteral("emptyPageLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->isVisible(); }, dw::test::kEventGuardMilliseconds))
        << "the failed load is told";
    EXPECT_EQ(label->text(), QStringLiteral("The product’s page is not available offline."));
    const auto* web = panel.findChild<QWebEngineView*>(QStringLiteral("previewWebView"));
    EXPECT_TRUE(!web || !web->isVisible()) << "no error page of the web engine";
}
