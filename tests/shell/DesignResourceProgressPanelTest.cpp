/*
 * Checks that caching a design template's remote resources shows the shared save progress panel
 * while a slow file downloads, and hides it once the file arrives. A wrapper panel forwards show
 * and hide to the application's panel, then records the shared window's visibility and message. A
 * fake HTTP route samples that record when the request comes in and answers after 300 ms. The test
 * writes a user template whose Info.plist lists the route's URL, registers the templates, and
 * installs the wrapper only around the download.
 */
#include "shell/QMBDesignResourceProgressPanel.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/DWEbayConnectorForTesting.h"
#include "DWKit/widgets/QMSaveProgressPanelController.h"
#include "description/QMDesignTemplateManager.h"
#include "model/QMApplicationDefaults.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TemporaryXdg.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// The application's panel, noting whether its window shows once it was asked to show.
class WatchedPanel : public QMDesignResourceProgress
{
public:
    // Visibility is read after forwarding, so it reflects the real shared window rather than the
    // request to show it.
    void showProgressPanelWithMessage(const QString& message) override
    {
        m_panel.showProgressPanelWithMessage(message);
        const auto* shared = QMSaveProgressPanelController::sharedQMSaveProgressPanelController();
        visible = shared->window()->isVisible();
        shownMessage = shared->message();
    }
    void hideProgressPanel() override
    {
        m_panel.hideProgressPanel();
        visible = QMSaveProgressPanelController::sharedQMSaveProgressPanelController()->window()->isVisible();
    }
    // Atomic because the server's route handler reads it while the panel methods write it.
    std::atomic<bool> visible{false};
    QString shownMessage;

private:
    QMBDesignResourceProgressPanel m_panel;
};

} // namespace

TEST(DesignResourceProgressPanel, ShowsWhileASlowResourceIsCached)
{
    dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    auto panel = std::make_shared<WatchedPanel>();
    std::atomic<bool> fetchedWhileVisible{false};
    dw::test::FakeHttpServer server;
    server.addRoute({.path = "/res/slow.css"}, [&](const dw::test::FakeHttpRequest&) {
        // Sampled as the request arrives, when the panel must already be up; the 300 ms delay
        // keeps the download open long enough to matter.
        fetchedWhileVisible = panel->visible.load();
        return dw::test::FakeHttpReply{.body = "p{}", .delay = std::chrono::milliseconds(300)};
    });
    // Restored to the normal name right after the download, so other tests see the usual server.
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("127.0.0.1"));
    const QString css = server.url(QStringLiteral("/res/slow.css"));
    const QString folder =
        QDir(QMDesignTemplateManager::userTemplatesDirectory()).filePath(QStringLiteral("Remote.designTemplate"));
    ASSERT_TRUE(dw::paths::ensureFolder(folder));
    QFile info(QDir(folder).filePath(QStringLiteral("Info.plist")));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(dw::plist::write(QVariantMap{{QStringLiteral("CFBundleName"), QStringLiteral("Remote")},
                                            {QStringLiteral("CFBundleIdentifier"), QStringLiteral("t.remote")},
                                            {QStringLiteral("CFBundleVersion"), QStringLiteral("1")},
                                            {QStringLiteral("QMRemoteResources"), QStringList{css}}}));
    info.close();
    QMDesignTemplateManager manager;
    manager.setMinimumQMTemplateVersion(214);
    manager.registerDesignTemplates();

    // Installed only for the download and removed afterwards, so no later progress call reaches
    // this test's panel.
    QMDesignResourceProgress::install(panel);
    EXPECT_TRUE(
        manager.downloadRemoteResourcesForTemplate(*manager.designTemplateWithIdentifier(QStringLiteral("t.remote"))));
    QMDesignResourceProgress::install(nullptr);
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("api.ebay.com"));
    EXPECT_TRUE(fetchedWhileVisible) << "the panel showed while the file came";
    EXPECT_EQ(panel->shownMessage, QStringLiteral("Caching Design Resources"));
    EXPECT_FALSE(panel->visible) << "and went when it was there";
}
