/*
 * Picks files for the document commands, either with Qt's file dialogs or with functions installed
 * in their place, and remembers a folder for each kind of file in the user defaults. Each chooser
 * opens in startFolder: the remembered folder while it still exists, else the desktop's folder for
 * that kind, else home. Only a completed choice updates the remembered folder.
 */
#include "shell/QMBFileChooser.h"

#include "shell/QMBFileChooserForTesting.h"

#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace QMBFileChooser {

namespace {
OpenChooser& openChooser()
{
    static OpenChooser chooser;
    return chooser;
}

SaveChooser& saveChooser()
{
    static SaveChooser chooser;
    return chooser;
}

// Documents and pictures keep separate keys, so adding pictures never moves where Open starts.
QString lastFolderKey(Place place)
{
    return place == Place::Pictures ? QStringLiteral("QMLastPicturesFolder") : QStringLiteral("QMLastDocumentsFolder");
}

// The desktop's folder for the kind of file (the XDG user folders); the home folder when the
// desktop names none or it does not exist.
QString desktopFolder(Place place)
{
    const QString folder = QStandardPaths::writableLocation(
        place == Place::Pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// Where the seller was: the folder of the first file chosen.
void rememberFolderOf(const QString& path, Place place)
{
    if (path.isEmpty())
        return;
    dw::UserDefaults::standard().setObject(QFileInfo(path).absolutePath(), lastFolderKey(place));
}
} // namespace

QString startFolder(Place place)
{
    QString last = dw::UserDefaults::standard().stringForKey(lastFolderKey(place));
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return desktopFolder(place);
}

QStringList chooseFilesToOpen(QWidget* window, const QString& title, const QString& nameFilter,
                              bool allowsMultipleSelection, Place place)
{
    QStringList paths;
    // An installed chooser is not given the start folder, but the paths it returns still update
    // the remembered folder.
    if (openChooser()) {
        paths = openChooser()(window, title, nameFilter, allowsMultipleSelection);
    } else if (allowsMultipleSelection) {
        paths = QFileDialog::getOpenFileNames(window, title, startFolder(place), nameFilter);
    } else if (const QString path = QFileDialog::getOpenFileName(window, title, startFolder(place), nameFilter);
               !path.isEmpty()) {
        paths = {path};
    }
    if (!paths.isEmpty())
        rememberFolderOf(paths.first(), place);
    return paths;
}

QString chooseFileToSave(QWidget* window, const QString& title, const QString& suggestedName, const QString& nameFilter)
{
    // A bare name such as "Lamp" becomes <start folder>/Lamp; an absolute path is offered as it
    // is.
    const QString suggestedPath = QFileInfo(suggestedName).isAbsolute()
                                      ? suggestedName
                                      : QDir(startFolder(Place::Documents)).filePath(suggestedName);
    QString path;
    if (saveChooser())
        path = saveChooser()(window, title, suggestedPath, nameFilter);
    else
        path = QFileDialog::getSaveFileName(window, title, suggestedPath, nameFilter);
    // Cancelling leaves the remembered folder as it was.
    if (path.isEmpty())
        return QString();
    rememberFolderOf(path, Place::Documents);
    return path;
}

void setOpenChooser(OpenChooser chooser)
{
    openChooser() = std::move(chooser);
}

void setSaveChooser(SaveChooser chooser)
{
    saveChooser() = std::move(chooser);
}

} // namespace QMBFileChooser
