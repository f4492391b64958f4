/*
 * Shows a tool window holding a folder tree under a root, the Pictures folder at first, and a
 * thumbnail grid of the chosen folder's pictures. Choosing a folder fills the grid with
 * placeholders at once; thumbnails are read on a shared background pool and applied on the main
 * thread only while the generation still matches. A file system watcher on the listed folders
 * triggers a coalesced refresh, which rebuilds the tree and rereads the grid only when its files
 * changed. The selection keeps the order in which pictures were picked, and double-click or the
 * context menu hands them to m_addImages as file URLs.
 */
#include "shell/QMBMediaBrowserPanel.h"
#include "shell/QMBMediaBrowserPanelForTesting.h"

#include "DWKit/gui/NSImage+DWExtensions.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/widgets/PlainText.h"
#include "platform/widgets/ReadableColors.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Side in points of each grid icon; thumbnails are drawn at this size times the screen's pixel
// ratio.
constexpr int kThumbnailSize = 112;
// Folders below the Pictures folder are listed this deep; deeper ones are reached by choosing
// their parent's pictures only, which keeps a huge tree from freezing the panel.
constexpr int kMaxFolderDepth = 4;
// Role holding the absolute path, both in the tree's column 0 and on each picture item.
constexpr int kPathRole = Qt::UserRole + 1;

// One wildcard per format Qt can read, so format png gives *.png; the list is rebuilt on every
// folder read.
QStringList pictureNameFilters()
{
    QStringList filters;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.") + QString::fromLatin1(format);
    return filters;
}

// One picture read at thumbnail size on a worker thread, with as many pixels per point as the
// screen shows (sharp at 200 %), upright and in the colours the window and the listing show it in
// (a printer's CMYK through its profile), decoded within the bound of the program's other copies of
// a picture (a phone's progressive picture never holds all its coefficients); a file that cannot
// be read gives a null image and keeps its placeholder.
QImage readThumbnail(const QString& path, qreal pixelRatio)
{
    // The side never drops below the point size: at 200 % it is 224 and the ratio set below is 2;
    // at 75 % it stays 112 with ratio 1.
    const int side = qMax(kThumbnailSize, qRound(kThumbnailSize * pixelRatio));
    QImage image = dw::reducedImageWithContentsOfFile(path, QSizeF(side, side));
    if (image.isNull())
        return image;
    // Every thumbnail is a square of one size, the picture centred in it: the grid then keeps its
    // layout when a thumbnail replaces the placeholder.
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - image.width()) / 2, (side - image.height()) / 2, image);
    painter.end();
    square.setDevicePixelRatio(side / qreal(kThumbnailSize));
    return square;
}

// One pool shared by every panel, made on first use.
QThreadPool& thumbnailPool()
{
    static QThreadPool* pool = dw::newBackgroundPool(2);
    return *pool;
}

} // namespace

// Qt::Tool makes the panel a floating tool window over its parent.
QMBMediaBrowserPanel::QMBMediaBrowserPanel(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("mediaBrowser"));
    setWindowTitle(dw::localized("Media"));

    m_folders = new QTreeWidget;
    m_folders->setObjectName(QStringLiteral("mediaBrowserFolders"));
    m_folders->setHeaderHidden(true);
    m_folders->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A null current item, as when the tree is cleared, leaves the grid alone.
    connect(m_folders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            showFolder(item->data(0, kPathRole).toString());
    });

    m_pictures = new QListWidget;
    m_pictures->setObjectName(QStringLiteral("mediaBrowserPictures"));
    m_pictures->setViewMode(QListView::IconMode);
    m_pictures->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    // Each cell is 136 by 148 points: the 112-point icon plus room for the wrapped name.
    m_pictures->setGridSize(QSize(kThumbnailSize + 24, kThumbnailSize + 36));
    m_pictures->setResizeMode(QListView::Adjust);
    m_pictures->setMovement(QListView::Static);
    m_pictures->setWordWrap(true);
    m_pictures->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pictures->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keeps m_selectionOrder in the order pictures were selected by dropping what left the
    // selection and appending what joined it; selecting A, then C, then B gives A, C, B, and
    // deselecting C then leaves A, B.
    connect(m_pictures, &QListWidget::itemSelectionChanged, this, [this] {
        QStringList selected;
        for (const QListWidgetItem* item : m_pictures->selectedItems())
            selected << item->data(kPathRole).toString();
        m_selectionOrder.erase(std::remove_if(m_selectionOrder.begin(), m_selectionOrder.end(),
                                              [&](const QString& path) { return !selected.contains(path); }),
                               m_selectionOrder.end());
        for (const QString& path : selected) {
            if (!m_selectionOrder.contains(path))
                m_selectionOrder << path;
        }
    });
    connect(m_pictures, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The double-clicked picture belongs to the selection; add the selection as it stands.
        const QString path = item->data(kPathRole).toString();
        QStringList paths = selectedPaths();
        if (!paths.contains(path))
            paths = {path};
        addAndBackupImagesWithPaths(paths);
    });
    connect(m_pictures, &QWidget::customContextMenuRequested, this, &QMBMediaBrowserPanel::contextMenuRequested);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_folders);
    splitter->addWidget(m_pictures);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({180, 540});
    auto* hint = new QLabel(dw::localized("Double-click pictures to add them to the front listing."));
    hint->setObjectName(QStringLiteral("mediaBrowserHint"));
    dw::useSecondaryTextColor(hint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(splitter, 1);
    layout->addWidget(hint);
    resize(720, 460);

    // The watcher covers the root and the listed folders (see watchFolders), and any change
    // reaches refresh through scheduleRefresh.
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &QMBMediaBrowserPanel::scheduleRefresh);
    setRootFolder(picturesFolder());
}

QMBMediaBrowserPanel::~QMBMediaBrowserPanel() = default;

// Qt's Pictures location, or ~/Pictures when Qt names none; existence is not checked here, and
// watchFolders copes with a root that is missing.
QString QMBMediaBrowserPanel::picturesFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        return pictures;
    return QDir::homePath() + QStringLiteral("/Pictures");
}

void QMBMediaBrowserPanel::setRootFolder(const QString& path)
{
    // Stored as an absolute path, since the tree items and the comparisons in refresh use absolute
    // paths.
    m_rootFolder = QDir(path).absolutePath();
    fillFolders();
}

void QMBMediaBrowserPanel::refresh()
{
    m_refreshScheduled = false;
    const QString current = m_currentFolder;
    // A chosen folder that has gone falls back to the root.
    const QString keep = QFileInfo(current).isDir() ? current : m_rootFolder;
    {
        // Choosing the folder again in the new tree is no visit: the pictures follow below.
        const QSignalBlocker quiet(m_folders);
        fillFolderTree();
        const QList<QTreeWidgetItem*> items =
            m_folders->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
        for (QTreeWidgetItem* item : items) {
            if (item->data(0, kPathRole).toString() == keep) {
                m_folders->setCurrentItem(item);
                break;
            }
        }
    }
    // The pictures are read again only when the folder's files changed, so that the selection and
    // the thumbnails made stay.
    if (keep != current || picturePathsIn(keep) != picturePaths()) {
        // Cleared so that showFolder does not skip a path that is unchanged and still has pictures
        // listed.
        m_currentFolder.clear();
        showFolder(keep);
    }
    watchFolders();
    // Emitted after every refresh, whether or not the grid was reread.
    Q_EMIT refreshed();
}

void QMBMediaBrowserPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing rereads the tree and the grid's files.
    scheduleRefresh();
}

void QMBMediaBrowserPanel::scheduleRefresh()
{
    // Several changes at once (a folder of pictures copied in) read the folders once.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // A zero timer runs refresh once control returns to the event loop, after the burst of watcher
    // signals queued so far.
    QTimer::singleShot(0, this, &QMBMediaBrowserPanel::refresh);
}

void QMBMediaBrowserPanel::watchFolders()
{
    // All watched paths are dropped and the current set is added again, so folders removed from
    // the tree stop being watched.
    if (const QStringList watched = m_watcher->directories(); !watched.isEmpty())
        m_watcher->removePaths(watched);
    QStringList folders;
    QString root = m_rootFolder;
    // Until the root exists, the nearest folder above it that does is watched for its making.
    while (!QFileInfo(root).isDir() && QFileInfo(root).absolutePath() != root)
        root = QFileInfo(root).absolutePath();
    if (QFileInfo(root).isDir())
        folders << root;
    const QList<QTreeWidgetItem*> items =
        m_folders->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (const QTreeWidgetItem* item : items) {
        const QString folder = item->data(0, kPathRole).toString();
        // Each folder is added once; the tree also holds the root item, so without this check the
        // root would be listed twice.
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            folders << folder;
    }
    if (!folders.isEmpty())
        m_watcher->addPaths(folders);
}

void QMBMediaBrowserPanel::fillFolders()
{
    fillFolderTree();
    // Choosing the root item already runs showFolder through currentItemChanged, so the explicit
    // call below returns early unless the root has no pictures.
    m_folders->setCurrentItem(m_folders->topLevelItem(0));
    showFolder(m_rootFolder);
    watchFolders();
}

void QMBMediaBrowserPanel::fillFolderTree()
{
    m_folders->clear();
    // The root item is labelled with the folder's own name and carries its full path as a tooltip.
    auto* root = new QTreeWidgetItem(m_folders, {QFileInfo(m_rootFolder).fileName()});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    root->setData(0, kPathRole, m_rootFolder);
    root->setToolTip(0, dw::plainToolTip(m_rootFolder));
    addSubfolders(root, m_rootFolder, 1);
    root->setExpanded(true);
}

void QMBMediaBrowserPanel::addSubfolders(QTreeWidgetItem* parent, const QString& path, int depth)
{
    // The root's children are at depth 1, so with a limit of 4 the tree shows four levels below
    // the root.
    if (depth > kMaxFolderDepth)
        return;
    // Links are not followed: a link back up the tree would list the tree for ever.
    const QFileInfoList folders =
        QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : folders) {
        auto* item = new QTreeWidgetItem(parent, {folder.fileName()});
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        item->setData(0, kPathRole, folder.absoluteFilePath());
        addSubfolders(item, folder.absoluteFilePath(), depth + 1);
    }
}

void QMBMediaBrowserPanel::showFolder(const QString& path)
{
    // An empty listing is reread every time, so a folder that gains its first picture shows it.
    if (path == m_currentFolder && m_pictures->count() > 0)
        return;
    // Bumping the generation orphans every thumbnail still being read for the previous listing.
    ++m_generation;
    m_currentFolder = path;
    m_thumbnailCount = 0;
    m_selectionOrder.clear();
    m_pictures->clear();

    const QStringList paths = picturePathsIn(path);
    QPixmap placeholder(kThumbnailSize, kThumbnailSize);
    // Placeholders use the palette's midlight colour: one flat square per picture until its
    // thumbnail arrives.
    placeholder.fill(palette().color(QPalette::Midlight));
    for (const QString& file : paths) {
        auto* item = new QListWidgetItem(QIcon(placeholder), QFileInfo(file).fileName(), m_pictures);
        item->setData(kPathRole, file);
        item->setToolTip(dw::plainToolTip(file));
    }
    makeThumbnails(paths);
}

QStringList QMBMediaBrowserPanel::picturePathsIn(const QString& folder)
{
    // Only readable files with a known image suffix are listed.
    QStringList names = QDir(folder).entryList(pictureNameFilters(), QDir::Files | QDir::Readable);
    QCollator collator;
    // The order is numeric and case-insensitive, so IMG_2 sorts before img_10.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(folder).absoluteFilePath(name);
    return paths;
}

void QMBMediaBrowserPanel::makeThumbnails(const QStringList& paths)
{
    // These values are captured by copy, so a result that arrives after the panel is deleted or
    // the folder has changed is dropped by the checks below.
    const quint64 generation = m_generation;
    const QPointer<QMBMediaBrowserPanel> panel(this);
    const QPointer<const QObject> context(this);
    const qreal pixelRatio = devicePixelRatioF();
    for (int row = 0; row < paths.size(); ++row) {
        dw::startInBackgroundPool(thumbnailPool(), [panel, context, generation, row, pixelRatio, path = paths.at(row)] {
            QImage thumbnail = readThumbnail(path, pixelRatio);
            dw::postToMain(context, [panel, generation, row, path, thumbnail = std::move(thumbnail)] {
                // The list is the one the thumbnail was asked for as long as the folder is.
                if (!panel || panel->m_generation != generation)
                    return;
                QListWidgetItem* item = panel->m_pictures->item(row);
                // The row must still hold the same path; a file that could not be read keeps its
                // placeholder.
                if (item && !thumbnail.isNull() && item->data(kPathRole).toString() == path)
                    item->setIcon(QIcon(QPixmap::fromImage(thumbnail)));
                // Failed reads are counted and signalled too, so m_thumbnailCount reaches the
                // number of pictures once every file has been tried.
                ++panel->m_thumbnailCount;
                Q_EMIT panel->thumbnailReady(path);
            });
        });
    }
}

QStringList QMBMediaBrowserPanel::picturePaths() const
{
    QStringList paths;
    for (int row = 0; row < m_pictures->count(); ++row)
        paths << m_pictures->item(row)->data(kPathRole).toString();
    return paths;
}

QStringList QMBMediaBrowserPanel::selectedPaths() const
{
    // Returned in selection order, not grid order.
    return m_selectionOrder;
}

QMenu* QMBMediaBrowserPanel::contextMenuForSelection(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const auto count = selectedPaths().size();
    // With nothing selected the menu comes back empty, and contextMenuRequested shows nothing.
    if (count == 0)
        return menu;
    const QString title = count == 1 ? dw::localized("Add Selected Image") : dw::localized("Add Selected Images");
    QAction* add = menu->addAction(title);
    add->setObjectName(QStringLiteral("addSelectedImageFromBrowser"));
    connect(add, &QAction::triggered, this, &QMBMediaBrowserPanel::addSelectedImageFromBrowser);
    return menu;
}

void QMBMediaBrowserPanel::contextMenuRequested(const QPoint& position)
{
    QMenu* menu = contextMenuForSelection(this);
    if (!menu->isEmpty())
        menu->exec(m_pictures->viewport()->mapToGlobal(position));
    // The menu is deleted later whether it was shown or not; exec blocks until it closes.
    menu->deleteLater();
}

void QMBMediaBrowserPanel::addSelectedImageFromBrowser()
{
    addAndBackupImagesWithPaths(selectedPaths());
}

void QMBMediaBrowserPanel::addAndBackupImagesWithPaths(const QStringList& paths)
{
    QStringList urls;
    for (const QString& path : paths) {
        // Empty paths are skipped; the rest become fully encoded file URLs, so spaces and
        // non-ASCII names are carried as %-escapes.
        if (!path.isEmpty())
            urls << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    // Nothing happens unless an m_addImages callback is installed and there is at least one URL.
    if (urls.isEmpty() || !m_addImages)
        return;
    m_addImages(urls);
}

void QMBMediaBrowserPanel::toggle()
{
    // A visible panel hides; a hidden one is shown in front and given focus.
    if (isVisible()) {
        hide();
        return;
    }
    show();
    raise();
    activateWindow();
}

void QMBMediaBrowserPanelForTesting::selectPaths(QMBMediaBrowserPanel& browser, const QStringList& paths)
{
    // The previous selection is cleared first; then each item is selected on its own, in the order
    // of `paths`.
    browser.m_pictures->clearSelection();
    for (const QString& path : paths) {
        for (int row = 0; row < browser.m_pictures->count(); ++row) {
            QListWidgetItem* item = browser.m_pictures->item(row);
            if (item->data(kPathRole).toString() == path)
                item->setSelected(true);
        }
    }
}
