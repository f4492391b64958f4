#include "shell/QMBDocumentController.h"

#include "DWKit/QMAlertPanels.h"
#include "DWKit/gui/QMUndoManager.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItem.h"
#include "model/QMListingUUIDStore.h"
#include "model/desktop/QMListingStep.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/Localization.h"
#include "platform/core/RegularFile.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace {
const QString kRecentDocumentsKey = QStringLiteral("QMRecentDocuments");
constexpr int kMaximumRecentDocuments = 10;

QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}
} // namespace

QMBDocumentController::QMBDocumentController()
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::focusWindowChanged, this, [this] {
            if (auto* document = qobject_cast<QMBDocument*>(QApplication::activeWindow()))
                m_lastActiveDocument = document;
        });
    }
}

QMBDocumentController& QMBDocumentController::sharedDocumentController()
{
    static auto* controller = new QMBDocumentController;
    return *controller;
}

QList<QMBDocument*> QMBDocumentController::documents() const
{
    QList<QMBDocument*> result;
    for (const auto& document : m_documents) {
        if (document)
            result.append(document);
    }
    // Front-most first: the active window leads, the others keep the order they were opened in.
    if (auto* active = qobject_cast<QMBDocument*>(QApplication::activeWindow()); active && result.contains(active)) {
        result.removeOne(active);
        result.prepend(active);
    }
    return result;
}

QMBDocument* QMBDocumentController::currentDocument() const
{
    return qobject_cast<QMBDocument*>(QApplication::activeWindow());
}

QMBDocument* QMBDocumentController::mainDocument() const
{
    if (QMBDocument* active = currentDocument())
        return active;
    const QList<QMBDocument*> open = documents();
    if (m_lastActiveDocument && open.contains(m_lastActiveDocument.data()))
        return m_lastActiveDocument;
    return open.isEmpty() ? nullptr : open.last();
}

QList<std::shared_ptr<QMEbayItem>> QMBDocumentController::openListings() const
{
    QList<std::shared_ptr<QMEbayItem>> listings;
    for (auto* document : documents())
        listings.append(document->item());
    return listings;
}

QMBDocument* QMBDocumentController::documentForFileName(const QString& path) const
{
    const QString wanted = canonicalPath(path);
    for (auto* document : documents()) {
        if (!document->fileName().isEmpty() && canonicalPath(document->fileName()) == wanted)
            return document;
    }
    return nullptr;
}

int QMBDocumentController::nextUntitledNumber()
{
    return ++m_untitledCount;
}

void QMBDocumentController::addDocument(QMBDocument* document)
{
    m_documents.append(document);
    // Queued: while `destroyed` is emitted the document is half torn down and its guard not yet cleared, so
    // looking at the list then would treat a bare QWidget as a document.
    connect(
        document, &QObject::destroyed, this,
        [this] {
            m_documents.removeAll(nullptr);
            removeUnreferencedPictureCopies();
        },
        Qt::QueuedConnection);
}

namespace {

// The picture files a step of a history holds, and those of the steps gathered in it.
QStringList heldPictureFilesOf(const QUndoCommand* command, bool* waiting)
{
    QStringList files;
    if (const auto* step = dynamic_cast<const QMListingStep*>(command))
        files << step->heldPictureFiles(waiting);
    for (int i = 0; i < command->childCount(); ++i)
        files << heldPictureFilesOf(command->child(i), waiting);
    return files;
}

} // namespace

void QMBDocumentController::removeUnreferencedPictureCopies() const
{
    // The pictures of a closed document live on in its file; their copies taken out of it go
    // unless another open document shows the same bytes.
    QSet<QString> referenced;
    for (const QMBDocument* document : documents()) {
        for (const auto& picture : document->item()->images()) {
            if (!picture->isFileBased())
                continue;
            // A document still writing its pictures' copies may be writing one that looks
            // unreferenced, and its path would make this thread wait for the writing: the copies
            // go at a later close instead.
            if (picture->isWaitingForFile())
                return;
            referenced.insert(picture->imageFilePath());
            referenced.insert(picture->thumbFilePath());
        }
        // A picture removed or turned comes back with undo: its file stays while a step holds it.
        const QMUndoManager* history = document->undoManager();
        for (int i = 0; history && i < history->count(); ++i) {
            bool waiting = false;
            for (const QString& path : heldPictureFilesOf(history->command(i), &waiting))
                referenced.insert(path);
            if (waiting)
                return;
        }
    }
    QMEbayImageTransformerHooks::installed()->removeUnreferencedPictureCopies(referenced);
}

void QMBDocumentController::removeDocument(QMBDocument* document)
{
    m_documents.removeAll(document);
    document->hide();
    document->deleteLater();
}

void QMBDocumentController::showDocument(QMBDocument* document)
{
    document->windowControllerDidLoadNib();
    if (!document->isVisible())
        cascade(document);
    document->show();
    document->raise();
    document->activateWindow();
}

void QMBDocumentController::cascade(QMBDocument* document) const
{
    // A window about to show stands inside the screen's available area, frame and all (the
    // status bar that names the listed item at its bottom edge in view), no larger than the area;
    // where another document's window stands it moves down and to the right, and a cascade that
    // would leave the area starts again at its top, one step further right each round.
    //
    // Corners are compared like with like: the inner (client) corners. A window that shows has a
    // frame from the window manager, and pos() answers the frame's corner; a window that has never
    // shown has no frame yet, and pos() answers the inner corner it was given. Comparing the two
    // never matches under a window manager, and every new window opened on the last one.
    constexpr int kCascadeOffset = 24;
    // Until a window of ours has been framed, its frame is taken to be as thick as a usual title
    // bar and border: a thinner one leaves a few pixels unused, a thicker one would be cut.
    constexpr QMargins kAssumedFrame(8, 40, 8, 8);
    QList<QPoint> taken;
    // The new window's frame will be as thick as the others': the screen must hold it, title bar
    // and all.
    std::optional<QMargins> frame;
    for (const QMBDocument* other : documents()) {
        if (other == document || !other->isVisible())
            continue;
        taken.append(other->geometry().topLeft());
        const QRect outer = other->frameGeometry();
        const QRect inner = other->geometry();
        if (outer == inner)
            continue; // not framed yet
        const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                               outer.bottom() - inner.bottom());
        frame = frame ? QMargins(std::max(frame->left(), margins.left()), std::max(frame->top(), margins.top()),
                                 std::max(frame->right(), margins.right()), std::max(frame->bottom(), margins.bottom()))
                      : margins;
    }
    const QScreen* screen = document->screen() ? document->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Where the inner rectangle may go.
    const QRect area = screen->availableGeometry().marginsRemoved(frame.value_or(kAssumedFrame));
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const QSize size = document->size().boundedTo(area.size());
    const auto fits = [&](QPoint corner) { return area.contains(QRect(corner, size)); };
    const QPoint wanted = document->geometry().topLeft();
    QPoint position(std::clamp(wanted.x(), area.left(), area.right() - size.width() + 1),
                    std::clamp(wanted.y(), area.top(), area.bottom() - size.height() + 1));
    // The rounds of a cascade start this far right of each other, within the room the width leaves.
    const int room = area.width() - size.width() + 1;
    int round = 0;
    for (qsizetype tries = 0; taken.contains(position) && tries <= taken.size(); ++tries) {
        position += QPoint(kCascadeOffset, kCascadeOffset);
        if (!fits(position)) {
            ++round;
            position = area.topLeft() + QPoint((kCascadeOffset * round) % room, 0);
        }
    }
    if (position != wanted || size != document->size())
        document->setGeometry(QRect(position, size));
}

QMBDocument* QMBDocumentController::openUntitledDocumentAndDisplay(bool display)
{
    auto* document = new QMBDocument;
    document->setUntitledNumber(nextUntitledNumber());
    addDocument(document);
    if (display)
        showDocument(document);
    else
        document->windowControllerDidLoadNib();
    // A new document that the seller has not touched yet holds nothing worth asking about.
    document->setItemWasChanged(false);
    return document;
}

QMBDocument* QMBDocumentController::openDocumentWithContentsOfFile(const QString& path, bool display, QString* error)
{
    return openFileOrContents(path, nullptr, display, error);
}

QMBDocument* QMBDocumentController::openDocumentWithContents(const QString& path, const QByteArray& contents,
                                                             bool display, QString* error)
{
    return openFileOrContents(path, &contents, display, error);
}

QMBDocument* QMBDocumentController::openFileOrContents(const QString& path, const QByteArray* contents, bool display,
                                                       QString* error)
{
    if (auto* open = documentForFileName(path)) {
        if (display)
            showDocument(open);
        return open;
    }
    auto* document = new QMBDocument;
    if (!(contents ? document->file().readFromData(*contents, error) : document->file().readFromFile(path, error))) {
        delete document;
        return nullptr;
    }
    document->setFileName(canonicalPath(path));
    addDocument(document);
    noteNewRecentDocumentFileName(document->fileName());
    if (display)
        showDocument(document);
    else
        document->windowControllerDidLoadNib();
    // Filling the window recomputes values that the listing caches; the document is still the
    // file as it was read.
    document->setItemWasChanged(document->file().changedWhileReading());
    document->listingOutcome().takeOutcomeKeptForListing();
    return document;
}

void QMBDocumentController::showError(QMBDocument* document, const QString& title, const QString& message)
{
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    alert.messageText = title;
    alert.informativeText = message;
    alert.parentWindow = document;
    dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
}

void QMBDocumentController::newDocument()
{
    openUntitledDocumentAndDisplay(true);
}

void QMBDocumentController::openDocument(QWidget* window)
{
    const QStringList paths =
        QMBFileChooser::chooseFilesToOpen(window, dw::localized("Open"), documentNameFilter(), true);
    if (!paths.isEmpty())
        openDocumentsPreparedInBackground(paths, window);
}

void QMBDocumentController::openDocumentsPreparedInBackground(const QStringList& paths, QWidget* window)
{
    struct File
    {
        bool readable = false;
        QString error; // why it is not
    };
    auto files = std::make_shared<QList<File>>();
    const auto prepare = [paths, files] {
        for (const QString& path : paths) {
            File file;
            file.readable = dw::isReadableRegularFile(path, QMBDocumentFile::kMaximumDocumentBytes, &file.error);
            if (file.readable)
                QMBDocumentFile::prepareToReadFile(path);
            files->append(std::move(file));
        }
    };
    const QPointer<QWidget> parent(window);
    dw::runInBackground(this, prepare, [this, paths, files, parent] {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QString& path = paths.at(i);
            QString error = files->at(i).error;
            // A null error after a refused open: the seller cancelled one of its questions.
            if (files->at(i).readable && openDocumentWithContentsOfFile(path, true, &error))
                continue;
            if (!error.isEmpty())
                showError(qobject_cast<QMBDocument*>(parent.data()),
                          dw::localized("The document “%1” could not be opened.").arg(QFileInfo(path).fileName()),
                          error);
        }
    });
}

bool QMBDocumentController::saveDocument(QMBDocument* document)
{
    if (document->fileName().isEmpty())
        return saveDocumentAs(document);
    QString error;
    if (!document->file().writeToFile(document->fileName(), &error)) {
        showError(
            document,
            dw::localized("The document “%1” could not be saved.").arg(QFileInfo(document->fileName()).fileName()),
            error);
        return false;
    }
    return true;
}

bool QMBDocumentController::saveDocumentAs(QMBDocument* document)
{
    // A new document is offered in the documents' folder, one saved before where it is.
    const QString suggested = document->fileName().isEmpty()
                                  ? document->displayName() + QLatin1Char('.') + documentExtension()
                                  : document->fileName();
    QString path =
        QMBFileChooser::chooseFileToSave(document, dw::localized("Save As"), suggested, documentNameFilter());
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + documentExtension();
    const bool firstFile = document->fileName().isEmpty();
    QString error;
    if (!document->file().writeToFile(path, &error)) {
        showError(document, dw::localized("The document “%1” could not be saved.").arg(QFileInfo(path).fileName()),
                  error);
        return false;
    }
    document->setFileName(canonicalPath(path));
    // A listing sent before it had a file waits for eBay under a record that names none: this file
    // is its original, so that a copy of it is told from it.
    if (firstFile)
        (void)QMListingUUIDStore::nameFirstDocumentOfListing(document->item()->listingIdentity(), document->fileName());
    noteNewRecentDocumentFileName(document->fileName());
    return true;
}

void QMBDocumentController::revertDocumentToSaved(QMBDocument* document)
{
    if (document->fileName().isEmpty())
        return;
    dw::AlertRequest alert;
    alert.messageText = dw::localized("Do you want to revert to the most recently saved version of the document “%1”?")
                            .arg(document->displayName());
    alert.informativeText = dw::localized("Your current changes will be lost.");
    alert.parentWindow = document;
    if (dw::runAlertPanel(alert, dw::localized("Revert"), dw::localized("Cancel"), QString()) != 1)
        return;
    QString error;
    if (!document->file().readFromFile(document->fileName(), &error)) {
        if (!error.isEmpty())
            showError(document, dw::localized("The document “%1” could not be reverted.").arg(document->displayName()),
                      error);
        return;
    }
    document->setItemWasChanged(document->file().changedWhileReading());
}

bool QMBDocumentController::shouldCloseDocument(QMBDocument* document)
{
    if (!document->isDocumentEdited())
        return true;
    dw::AlertRequest alert;
    alert.messageText =
        dw::localized("Do you want to save the changes you made in the document “%1”?").arg(document->displayName());
    alert.informativeText = dw::localized("Your changes will be lost if you don’t save them.");
    alert.parentWindow = document;
    dw::AlertResponse response;
    const int answer = dw::runAlertPanel(alert, dw::localized("Save"), dw::localized("Cancel"),
                                         dw::localized("Don’t Save"), &response);
    if (answer == 1)
        return saveDocument(document);
    return answer == -1;
}

bool QMBDocumentController::closeDocument(QMBDocument* document)
{
    if (!shouldCloseDocument(document))
        return false;
    removeDocument(document);
    return true;
}

bool QMBDocumentController::reviewUnsavedDocumentsAndQuit()
{
    for (auto* document : documents()) {
        if (!document->isDocumentEdited())
            continue;
        showDocument(document);
        if (!closeDocument(document))
            return false;
    }
    return true;
}

QStringList QMBDocumentController::recentDocumentFileNames() const
{
    QStringList paths;
    for (const QVariant& value : dw::UserDefaults::standard().objectForKey(kRecentDocumentsKey).toList()) {
        if (const QString path = value.toString(); !path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

void QMBDocumentController::noteNewRecentDocumentFileName(const QString& path)
{
    QStringList paths = recentDocumentFileNames();
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > kMaximumRecentDocuments)
        paths.removeLast();
    // A list of recent documents may lose its last change in a crash: opening a document does not
    // wait for the disk (which may be busy writing the document's pictures).
    dw::UserDefaults::standard().changeObjectWrittenSoon(kRecentDocumentsKey,
                                                         [&paths](const QVariant&) { return QVariant(paths); });
    Q_EMIT recentDocumentsChanged();
}

void QMBDocumentController::clearRecentDocuments()
{
    dw::UserDefaults::standard().removeObjectForKey(kRecentDocumentsKey);
    Q_EMIT recentDocumentsChanged();
}

QString QMBDocumentController::documentExtension()
{
    return QStringLiteral("qvlisting");
}

QString QMBDocumentController::documentNameFilter()
{
    return dw::localized("Quillmart Vodar listings (*.%1)").arg(documentExtension());
}
