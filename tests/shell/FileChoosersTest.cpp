// The file dialogs of the document commands open where a seller looks for the files: Open at the
// documents folder, Add Pictures at the Pictures folder (the desktop's own, here with translated
// names), each later where the seller was last; never at the folder the program was started from.
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPicturesForTesting.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBFileChooserForTesting.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FileChoosers : public ::testing::Test
{
protected:
    FileChoosers()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        EXPECT_TRUE(QDir().mkpath(documentsFolder()));
        EXPECT_TRUE(QDir().mkpath(picturesFolder()));
        EXPECT_TRUE(QDir().mkpath(m_xdg.path(QStringLiteral("config"))));
        QFile userDirs(m_xdg.path(QStringLiteral("config/user-dirs.dirs")));
        EXPECT_TRUE(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        userDirs.close();
        // Started from the root folder, as a launcher may start it.
        m_startedIn = QDir::currentPath();
        QDir::setCurrent(QStringLiteral("/"));
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    }
    ~FileChoosers() override
    {
        QDir::setCurrent(m_startedIn);
        QMBFileChooser::setOpenChooser({});
        QMBFileChooser::setSaveChooser({});
        for (auto* document : QMBDocumentController::sharedDocumentController().documents())
            delete document;
    }

    QString documentsFolder() const { return m_xdg.path(QStringLiteral("home/Dokumente")); }
    QString picturesFolder() const { return m_xdg.path(QStringLiteral("home/Bilder")); }

    // Triggers the document's command and answers the real file dialog it opens with Cancel;
    // the folder the dialog showed first.
    QString folderShownBy(const char* command)
    {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = QDir(dialog->directory()).canonicalPath();
            dialog->reject();
        });
        m_document->findChild<QAction*>(QLatin1String(command))->trigger();
        return shown;
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QString m_startedIn;
    QMBDocument* m_document = nullptr;
};

} // namespace

TEST_F(FileChoosers, OpenAtTheDesktopsFoldersThenWhereTheSellerWasLast)
{
    EXPECT_EQ(folderShownBy("openDocumentAction"), QDir(documentsFolder()).canonicalPath());
    EXPECT_EQ(folderShownBy("addImageAction"), QDir(picturesFolder()).canonicalPath());

    // Save As offers a new document in the documents folder.
    QString suggested;
    QMBFileChooser::setSaveChooser([&](QWidget*, const QString&, const QString& path, const QString&) {
        suggested = path;
        return QString();
    });
    m_document->findChild<QAction*>(QStringLiteral("saveDocumentAsAction"))->trigger();
    QMBFileChooser::setSaveChooser({});
    EXPECT_EQ(QFileInfo(suggested).absolutePath(), documentsFolder());
    EXPECT_EQ(QFileInfo(suggested).fileName(), m_document->displayName() + QStringLiteral(".qvlisting"));

    // Pictures added from another folder: Add Pictures goes back there; Open stays with the
    // documents.
    const QString elsewhere = m_xdg.path(QStringLiteral("camera/DCIM"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(elsewhere + QStringLiteral("/lamp.png")));
    QMBFileChooser::setOpenChooser([&](QWidget*, const QString&, const QString&, bool) {
        return QStringList{elsewhere + QStringLiteral("/lamp.png")};
    });
    m_document->findChild<QAction*>(QStringLiteral("addImageAction"))->trigger();
    QMBFileChooser::setOpenChooser({});
    while (QMBDocumentPicturesForTesting::isAddingPictures(m_document->pictures()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(m_document->item()->images().size(), 1);
    EXPECT_EQ(folderShownBy("addImageAction"), QDir(elsewhere).canonicalPath());
    EXPECT_EQ(folderShownBy("openDocumentAction"), QDir(documentsFolder()).canonicalPath());

    // A folder that has gone since: the desktop's folder again.
    ASSERT_TRUE(QDir(m_xdg.path(QStringLiteral("camera"))).removeRecursively());
    EXPECT_EQ(folderShownBy("addImageAction"), QDir(picturesFolder()).canonicalPath());
    EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
}
