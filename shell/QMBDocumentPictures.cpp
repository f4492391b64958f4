#include "shell/QMBDocumentPictures.h"

#include "DWKit/QMAlertPanels.h"
#include "DWKit/gui/NSImage+DWTurnedFiles.h"
#include "description/QMPreviewGenerator.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "platform/archive/ArchiveSource.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBSettingsPaneController.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

namespace {
// The addresses a picture goes by: its uploaded address and, for a file, the file's address.
bool pictureHasAddress(const QMEbayImage& picture, const QString& address)
{
    if (address.isEmpty())
        return false;
    if (picture.imageURL() == address)
        return true;
    const QString path = picture.imageFilePath();
    return !path.isEmpty() && QUrl::fromLocalFile(path) == QUrl(address);
}

// A new file in the temporary work folder for the copy of `original`, under the file's own
// extension where it has a plain one; null when none can be had.
QString pathForCopyOf(const QString& original)
{
    QString copy = QMEbayImageTransformerHooks::installed()->uniqueTemporaryJPEGImageFileName();
    static const QRegularExpression plainSuffix(QStringLiteral("^[a-z0-9]{1,5}$"));
    const QString suffix = QFileInfo(original).suffix().toLower();
    if (!copy.isEmpty() && plainSuffix.match(suffix).hasMatch())
        copy = copy.left(copy.size() - QFileInfo(copy).suffix().size()) + suffix;
    return copy;
}

bool isReadablePicture(const QString& path)
{
    QImageReader reader(path);
    return reader.canRead() && reader.size().isValid();
}

// A copy of the picture file's bytes in the temporary work folder; null with the reason in the
// seller's words when the file is no picture that can be read (judged by its header, nothing
// decoded) or the copy cannot be written.
QString copyOfPictureFile(const QString& original, QString* problem)
{
    if (!isReadablePicture(original)) {
        *problem = dw::localized("The file is no picture that can be read.");
        return {};
    }
    QString copy = pathForCopyOf(original);
    if (copy.isEmpty() || !QFile::copy(original, copy)) {
        QFile::remove(copy);
        *problem = dw::localized("Its copy could not be written.");
        return {};
    }
    // A copy of a read-only original stays writable: the listing turns its pictures in place.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    return copy;
}

// The same from a file opened before: its bytes are there also when the file was removed since.
// The copy is judged, as the file itself cannot be reached by its name any more.
QString copyOfOpenedPictureFile(const QString& original, const dw::ArchiveSource& opened, QString* problem)
{
    QString copy = pathForCopyOf(original);
    QFile file(copy);
    QString error;
    const bool written = !copy.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         opened.copyTo(file.handle(), 0, opened.size(), &error) && file.flush();
    file.close();
    if (!written) {
        QFile::remove(copy);
        *problem = dw::localized("Its copy could not be written.");
        return {};
    }
    if (!isReadablePicture(copy)) {
        QFile::remove(copy);
        *problem = dw::localized("The file is no picture that can be read.");
        return {};
    }
    return copy;
}

// Copies of the files in their order, from the files opened before where they were (a null
// entry, or none: by the file's name).
QList<QMBDocumentPictures::FileCopy> copiesOf(const QStringList& originals,
                                              const QList<std::optional<dw::ArchiveSource>>& opened,
                                              const std::atomic<bool>* stop)
{
    QList<QMBDocumentPictures::FileCopy> copies;
    for (qsizetype i = 0; i < originals.size(); ++i) {
        QMBDocumentPictures::FileCopy copy{originals.at(i), {}, {}};
        if (stop && stop->load())
            copy.problem = dw::localized("Its copy could not be written.");
        else if (i < opened.size() && opened.at(i))
            copy.copy = copyOfOpenedPictureFile(copy.original, *opened.at(i), &copy.problem);
        else
            copy.copy = copyOfPictureFile(copy.original, &copy.problem);
        copies.append(copy);
    }
    return copies;
}

// Why a picture could not be turned, in the seller's words.
QString whyPictureWasNotTurned(const dw::TurnedPictureFile& turned)
{
    using Problem = dw::TurnedPictureFile::Problem;
    switch (turned.problem) {
    case Problem::TooLarge:
        return dw::localized(
                   "At %1 × %2 pixels it is larger than a picture that can be turned (at most %3 megapixels).")
            .arg(turned.size.width())
            .arg(turned.size.height())
            .arg(turned.largest / 1000000);
    case Problem::NoMemory:
        return dw::localized("There is not enough memory to turn it.");
    case Problem::NotWritten:
    case Problem::Stopped:
        return dw::localized("Its turned copy could not be written.");
    case Problem::Unreadable:
    case Problem::None:
        break;
    }
    return dw::localized("The file is no picture that can be read.");
}

// What a worker turns of one picture: no object of the listing, which lives on the main thread.
struct PictureTurnWork
{
    QString source; // the picture's file, or none for a picture held in memory
    QImage held;
    QString target;
    dw::TurnedPictureFile outcome;
    bool taken = false; // the listing took the turned file
};

// What a worker turns of the pictures of one turn, and how far it is.
struct TurnWork
{
    std::vector<PictureTurnWork> pictures;
    int clockwiseQuarterTurns = 0;
    // Raised when the document goes (and at the application's end): the worker stops at its next
    // band of rows.
    dw::BackgroundStopFlag stop = std::make_shared<std::atomic<bool>>(false);
    // The part done, 0 to 1, and whether a word of it is on its way to the main thread.
    std::atomic<double> done = 0;
    std::atomic<bool> telling = false;

    TurnWork() = default;
    TurnWork(const TurnWork&) = delete;
    TurnWork& operator=(const TurnWork&) = delete;
    // A turned file nobody took (the window closed first, the picture left the listing) goes.
    ~TurnWork()
    {
        for (const PictureTurnWork& picture : pictures) {
            if (!picture.taken && !picture.target.isEmpty())
                QFile::remove(picture.target);
        }
    }

    void turn(const std::function<void()>& tellProgress)
    {
        const double count = double(std::max<std::size_t>(1, pictures.size()));
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            PictureTurnWork& picture = pictures[i];
            if (picture.target.isEmpty()) {
                picture.outcome.problem = dw::TurnedPictureFile::Problem::NotWritten;
                continue;
            }
            if (picture.source.isEmpty()) {
                picture.outcome = dw::writeTurnedPicture(picture.held, clockwiseQuarterTurns, picture.target);
                continue;
            }
            dw::TurnOptions options;
            options.stop = stop.get();
            options.progress = [&](double part) {
                const double before = done.load();
                const double now = (double(i) + part) / count;
                done = now;
                // A word for each hundredth, and only one on its way at a time.
                if (int(now * 100) != int(before * 100) && !telling.exchange(true))
                    tellProgress();
            };
            picture.outcome =
                dw::writeTurnedPictureFile(picture.source, clockwiseQuarterTurns, picture.target, options);
        }
    }
};

qsizetype indexOfPictureWithAddress(const QList<std::shared_ptr<QMEbayImage>>& pictures, const QString& address)
{
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        if (pictureHasAddress(*pictures.at(i), address))
            return i;
    }
    return -1;
}
} // namespace

// The listing's side of a turn: which of its pictures each turned file is for.
struct QMBDocumentPictures::TurnedPicture
{
    std::shared_ptr<QMEbayImage> picture;
    // Its values when its turn began: an undo meanwhile puts a copy in its place.
    std::shared_ptr<QMEbayImage> asAsked;
    // As the seller knows it, to tell what could not be turned.
    QString name;
};

struct QMBDocumentPictures::Turn
{
    std::vector<TurnedPicture> pictures;
    std::shared_ptr<TurnWork> work = std::make_shared<TurnWork>();
    bool started = false;
};

QMBDocumentPictures::~QMBDocumentPictures()
{
    for (const auto& turn : m_turns)
        turn->work->stop->store(true);
}

void QMBDocumentPictures::turnPictures(const QList<std::shared_ptr<QMEbayImage>>& pictures, int clockwiseQuarterTurns)
{
    auto turn = std::make_shared<Turn>();
    turn->work->clockwiseQuarterTurns = clockwiseQuarterTurns;
    for (const auto& picture : pictures) {
        if (!picture || !picture->isFileBased())
            continue;
        const QString name =
            picture->name().isEmpty() ? QFileInfo(picture->imageFilePath()).fileName() : picture->name();
        turn->pictures.push_back({picture, picture->copy(), name});
    }
    if (turn->pictures.empty())
        return;
    m_turns.push_back(turn);
    startTurn();
}

void QMBDocumentPictures::startTurn()
{
    if (m_turns.empty() || m_turns.front()->started)
        return;
    const std::shared_ptr<Turn> turn = m_turns.front();
    turn->started = true;
    // Taken now, after the turns before it changed the pictures: each turn starts from the file
    // the one before it wrote. A picture that left the listing meanwhile is not turned.
    const std::shared_ptr<TurnWork> work = turn->work;
    std::vector<TurnedPicture> still;
    for (TurnedPicture& picture : turn->pictures) {
        picture.picture = currentPicture(picture);
        if (!picture.picture)
            continue;
        picture.asAsked = picture.picture->copy();
        still.push_back(picture);
    }
    turn->pictures = std::move(still);
    if (turn->pictures.empty()) {
        m_turns.pop_front();
        startTurn();
        showTurnProgress();
        return;
    }
    for (const TurnedPicture& picture : turn->pictures) {
        PictureTurnWork taken;
        taken.source = picture.picture->imageFilePath();
        if (taken.source.isEmpty())
            taken.held = picture.picture->image();
        taken.target = QMEbayImageTransformerHooks::installed()->uniqueTemporaryJPEGImageFileName();
        work->pictures.push_back(std::move(taken));
    }
    showTurnProgress();
    const QPointer<const QObject> window(&m_document.window());
    const auto tellProgress = [this, window, work] {
        dw::postToMain(window, [this, work] {
            work->telling = false;
            showTurnProgress();
        });
    };
    const auto turnThem = [work, tellProgress] {
        try {
            work->turn(tellProgress);
        } catch (const std::exception&) {
            // Told as turns that could not be written: a turn that never came would hold every
            // later one back.
            for (PictureTurnWork& picture : work->pictures) {
                if (picture.outcome.problem == dw::TurnedPictureFile::Problem::None)
                    picture.outcome.problem = dw::TurnedPictureFile::Problem::NotWritten;
            }
        }
    };
    dw::runInBackground(
        window, turnThem, [this, turn] { finishTurn(turn); }, work->stop);
}

std::shared_ptr<QMEbayImage> QMBDocumentPictures::currentPicture(const TurnedPicture& asked) const
{
    // The one asked for, or the copy an undo put in its place since; none when it left the listing.
    const QList<std::shared_ptr<QMEbayImage>> pictures = m_document.item()->images();
    if (pictures.contains(asked.picture))
        return asked.picture;
    for (const auto& picture : pictures) {
        if (picture && picture->hasSameFieldsAs(*asked.asAsked))
            return picture;
    }
    return nullptr;
}

void QMBDocumentPictures::showTurnProgress()
{
    QMBSettingsPaneController* pane = m_document.settingsPaneController();
    if (!pane)
        return;
    if (m_turns.empty()) {
        pane->hidePicturesTurning();
        return;
    }
    const Turn& turn = *m_turns.front();
    const std::size_t count = turn.pictures.size();
    const QString what = count == 1 ? dw::localized("Turning “%1”…").arg(turn.pictures.front().name)
                                    : dw::localized("Turning %1 pictures…").arg(count);
    pane->showPicturesTurning(what, turn.work->done.load());
}

void QMBDocumentPictures::finishTurn(const std::shared_ptr<Turn>& turn)
{
    if (m_turns.empty() || m_turns.front() != turn)
        return;
    m_turns.pop_front();
    TurnWork& work = *turn->work;
    QList<std::pair<QString, QString>> untouched; // the picture's name, why it was not turned
    const auto& item = m_document.item();
    const auto current = [this](const TurnedPicture& asked) { return currentPicture(asked); };
    bool turnsAny = false;
    for (std::size_t i = 0; i < turn->pictures.size(); ++i) {
        const PictureTurnWork& done = work.pictures[i];
        if (!done.outcome)
            untouched.append({turn->pictures[i].name, whyPictureWasNotTurned(done.outcome)});
        else if (current(turn->pictures[i]))
            turnsAny = true;
    }
    if (turnsAny) {
        m_document.changeListingAsStep(dw::localized(turn->pictures.size() == 1 ? "Rotate Picture" : "Rotate Pictures"),
                                       [&] {
                                           for (std::size_t i = 0; i < turn->pictures.size(); ++i) {
                                               PictureTurnWork& done = work.pictures[i];
                                               const std::shared_ptr<QMEbayImage> picture = current(turn->pictures[i]);
                                               if (!done.outcome || !picture)
                                                   continue;
                                               picture->setImageFilePath(done.target);
                                               picture->setThumbFilePath(QString());
                                               picture->setImage(QImage());
                                               picture->setThumbImage(QImage());
                                               picture->unloadImage();
                                               done.taken = true;
                                           }
                                           m_document.setItemWasChanged(true);
                                       });
    }
    if (QMBSettingsPaneController* pane = m_document.settingsPaneController())
        pane->updatePicturesList();
    m_document.updateAuctionWebViewForItem(item);
    startTurn();
    showTurnProgress();
    if (untouched.isEmpty())
        return;
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    alert.parentWindow = &m_document.window();
    if (untouched.size() == 1) {
        alert.messageText = dw::localized("The picture “%1” could not be turned.").arg(untouched.first().first);
        alert.informativeText = untouched.first().second;
    } else {
        alert.messageText = dw::localized("%1 pictures could not be turned.").arg(untouched.size());
        QStringList lines;
        for (const auto& [name, why] : std::as_const(untouched))
            lines << dw::localized("“%1”: %2").arg(name, why);
        alert.informativeText = lines.join(u'\n');
    }
    dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
}

void QMBDocumentPictures::addAndBackupImageImageURL(const QString& url, const QString& targetURL)
{
    addDroppedFiles({url}, targetURL);
}

void QMBDocumentPictures::addDroppedFiles(const QStringList& urls, const QString& targetURL)
{
    // Waiting from the start, so that a later address of the drop sees a picture the earlier ones
    // put something in place of as gone.
    auto addition = std::make_shared<Addition>();
    m_additions.push_back(addition);
    QStringList paths;
    QList<std::optional<dw::ArchiveSource>> opened;
    for (const QString& url : urls) {
        std::shared_ptr<QMEbayImage> replaced;
        if (dropOne(url, targetURL, &replaced) != Dropped::Added)
            continue;
        const QString path = QUrl(url).toLocalFile();
        paths.append(path);
        addition->replaced.append(replaced);
        // Opened now, which is quick: a file the drop wrote for dragged picture data is removed
        // once the drop has been handed on, and other programs hand over files of theirs that go
        // as soon. Where it cannot be opened now, the worker tries it by its name.
        opened.append(dw::ArchiveSource::openFile(path, QMEbayItemContainer::kMaximumDocumentBytes));
    }
    if (paths.isEmpty()) {
        m_additions.erase(std::find(m_additions.begin(), m_additions.end(), addition));
        addCopiedInOrder();
        return;
    }
    copyInTurn(addition, paths,
               [paths, opened](const std::atomic<bool>* stop) { return copiesOf(paths, opened, stop); });
}

QMBDocumentPictures::Dropped QMBDocumentPictures::dropOne(const QString& url, const QString& targetURL,
                                                          std::shared_ptr<QMEbayImage>* replaced)
{
    const QUrl address(url);
    if (!address.isLocalFile())
        return Dropped::Nothing;
    const QList<std::shared_ptr<QMEbayImage>> pictures = m_document.item()->images();
    if (targetURL.isEmpty() || pictures.isEmpty())
        return Dropped::Added;
    const qsizetype source = indexOfPictureWithAddress(pictures, url);
    qsizetype target = indexOfPictureWithAddress(pictures, targetURL);
    // A picture already being replaced is gone to the files dropped after it, as it will be by
    // the time they join the listing.
    if (target >= 0 && isBeingReplaced(pictures.at(target)))
        target = -1;
    if (source >= 0 && target >= 0) {
        m_document.changeListingAsStep(dw::localized("Move Picture"), [&] {
            QList<std::shared_ptr<QMEbayImage>> moved = m_document.item()->images();
            moved.swapItemsAt(source, target);
            m_document.item()->setImages(moved);
            m_document.setItemWasChanged(true);
        });
        m_document.updateAuctionWebViewForItem(m_document.item());
        return Dropped::Moved;
    }
    // A picture of the list dropped on something that is no picture of it: nothing to do.
    if (source >= 0)
        return Dropped::Nothing;
    if (target < 0)
        return Dropped::Added;
    // Asked before the step begins, so that the step is named by what the seller chose.
    dw::AlertRequest alert;
    alert.messageText = dw::localized("Replace Image?");
    alert.informativeText = dw::localized("Are you sure want to replace the image you droped the new image on?");
    alert.parentWindow = &m_document.window();
    const int answer =
        dw::runAlertPanel(alert, dw::localized("Replace"), dw::localized("Add New Image"), dw::localized("Cancel"));
    if (answer == -1)
        return Dropped::Nothing;
    if (answer == 1)
        *replaced = pictures.at(target);
    return Dropped::Added;
}

QList<QMBDocumentPictures::FileCopy> QMBDocumentPictures::copyPictureFiles(const QStringList& originals,
                                                                           const std::atomic<bool>* stop)
{
    // The listing keeps a copy of its own in the temporary work folder, so that moving or
    // deleting the original later does not take the picture away: the file's own bytes, copied
    // (inside the kernel where it can), never decoded here. Decoding a camera picture whole and
    // encoding it again held the window for over a second a picture and lost the camera's
    // quality; the preview's copy and the thumbnail are made by workers from the copy.
    return copiesOf(originals, {}, stop);
}

void QMBDocumentPictures::addPictureFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    auto addition = std::make_shared<Addition>();
    addition->replaced.resize(paths.size());
    m_additions.push_back(addition);
    copyInTurn(addition, paths, [paths](const std::atomic<bool>* stop) { return copyPictureFiles(paths, stop); });
}

void QMBDocumentPictures::copyInTurn(const std::shared_ptr<Addition>& addition, const QStringList& paths,
                                     std::function<QList<FileCopy>(const std::atomic<bool>* stop)> copy)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto work = [addition, paths, copy = std::move(copy), stop] {
        try {
            addition->copies = copy(stop.get());
        } catch (const std::exception&) {
            // Told as copies that could not be written: an addition that never came would hold
            // every later one back.
            addition->copies.clear();
            for (const QString& path : paths)
                addition->copies.append({path, {}, dw::localized("Its copy could not be written.")});
        }
    };
    dw::runInBackground(
        QPointer<const QObject>(&m_document.window()), work,
        [this, addition] {
            addition->copied = true;
            addCopiedInOrder();
        },
        stop);
}

void QMBDocumentPictures::addCopiedInOrder()
{
    while (!m_additions.empty() && m_additions.front()->copied) {
        const std::shared_ptr<Addition> addition = m_additions.front();
        m_additions.pop_front();
        joinCopies(addition->copies, addition->replaced);
    }
}

bool QMBDocumentPictures::isBeingReplaced(const std::shared_ptr<QMEbayImage>& picture) const
{
    return std::any_of(m_additions.begin(), m_additions.end(), [&picture](const std::shared_ptr<Addition>& addition) {
        return addition->replaced.contains(picture);
    });
}

void QMBDocumentPictures::joinCopies(const QList<FileCopy>& copies, const QList<std::shared_ptr<QMEbayImage>>& replaced)
{
    QList<std::pair<std::shared_ptr<QMEbayImage>, std::shared_ptr<QMEbayImage>>> added; // the new, what it replaces
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (copies.at(i).copy.isNull())
            continue;
        auto picture = std::make_shared<QMEbayImage>(copies.at(i).original, QString());
        picture->setImageFilePath(copies.at(i).copy);
        added.append({picture, replaced.value(i)});
    }
    if (!added.isEmpty()) {
        const bool replaces = std::any_of(added.begin(), added.end(), [](const auto& entry) { return entry.second; });
        const char* step = replaces ? "Replace Picture" : copies.size() == 1 ? "Add Picture" : "Add Pictures";
        m_document.changeListingAsStep(dw::localized(step), [&] {
            const auto& item = m_document.item();
            // Files put in place of the same picture follow one another where it was.
            std::shared_ptr<QMEbayImage> lastReplaced;
            qsizetype next = 0;
            for (const auto& [picture, target] : added) {
                QList<std::shared_ptr<QMEbayImage>> pictures = item->images();
                qsizetype index = pictures.size();
                if (target && target == lastReplaced) {
                    index = std::min(next, pictures.size());
                } else if (target && pictures.contains(target)) {
                    // The new picture takes the place and the gallery mark of the one it
                    // replaces, which goes without a question: the seller chose "Replace".
                    index = pictures.indexOf(target);
                    picture->setIsGalleryImage(target->isGalleryImage());
                    removeeBayImages({target}, false);
                    pictures = item->images();
                    lastReplaced = target;
                }
                pictures.insert(std::min(index, pictures.size()), picture);
                next = index + 1;
                item->setImages(pictures);
            }
            m_document.setItemWasChanged(true);
        });
        m_document.updateAuctionWebViewForItem(m_document.item());
    }
    for (const FileCopy& copy : copies) {
        if (!copy.copy.isNull())
            continue;
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Critical;
        alert.messageText =
            dw::localized("The picture “%1” could not be added.").arg(QFileInfo(copy.original).fileName());
        alert.informativeText = copy.problem;
        alert.parentWindow = &m_document.window();
        dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
    }
}

bool QMBDocumentPictures::removeeBayImages(const QList<std::shared_ptr<QMEbayImage>>& pictures, bool showWarning)
{
    if (pictures.isEmpty())
        return false;
    if (showWarning &&
        QMRunAlertPanelWithSuppressionPreferencesKey(
            dw::localized("Delete Images?"), dw::localized("Are you sure want to delete the images?"),
            dw::localized("Yes"), dw::localized("Cancel"), QString(), QStringLiteral("HideDeleteImageWarning")) != 1)
        return false;
    m_document.changeListingAsStep(dw::localized(pictures.size() == 1 ? "Remove Picture" : "Remove Pictures"), [&] {
        QList<std::shared_ptr<QMEbayImage>> remaining = m_document.item()->images();
        for (const auto& picture : pictures)
            remaining.removeAll(picture);
        m_document.item()->setImages(remaining);
        m_document.setItemWasChanged(true);
    });
    return true;
}

void QMBDocumentPictures::pictureFileWritten(const std::shared_ptr<QMEbayImage>& picture)
{
    // The picture's preview copy and thumbnail are made while the next pictures are written; the
    // page shows the copy in its placeholder's place as soon as it is made.
    if (!m_document.windowIsLoaded() || !m_document.item() || !m_document.item()->images().contains(picture))
        return;
    // This part lives as long as its document's window.
    const QPointer<QObject> window(&m_document.window());
    QMPreviewGenerator::prepareCopyOfPicture(*m_document.item(), *picture, [this, window, picture] {
        if (window && m_document.existingPreview())
            m_document.existingPreview()->pictureCopyCame(*picture);
    });
    m_document.settingsPaneController()->updatePictureRow(picture);
}

void QMBDocumentPictures::picturesImported(const QString& error)
{
    if (error.isNull()) {
        for (const auto& picture : m_document.item()->images())
            (void)picture->imageFilePath(); // takes its file, written by now
        if (m_document.windowIsLoaded()) {
            // The page asks for its pictures' copies first, so that the thumbnails the list asks
            // for next come from the same decodes.
            if (m_document.existingPreview())
                m_document.existingPreview()->pictureFilesReady();
            m_document.settingsPaneController()->updatePicturesList();
        }
        m_document.tellPicturesReady();
        return;
    }
    // Without its pictures' files the listing must not be saved over the document that holds
    // them: it closes unchanged, as a document that cannot be read does not open. Its window goes
    // first: "could not be opened" is never said over a window that shows the document as open.
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    // Named as a document that cannot be read at all is.
    const QString name =
        m_document.fileName().isEmpty() ? m_document.displayName() : QFileInfo(m_document.fileName()).fileName();
    alert.messageText = dw::localized("The document “%1” could not be opened.").arg(name);
    alert.informativeText = error;
    m_document.setItemWasChanged(false);
    m_document.closeDocument();
    dw::queueAlert(alert);
}
