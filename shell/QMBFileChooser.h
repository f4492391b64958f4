#pragma once
// The file choosers of the document commands (open, save as, add pictures), behind a seam that
// tests script (QMBFileChooserForTesting.h). Qt's file dialogs run modally on the window. Main
// thread.
//
//     const QString path = QMBFileChooser::chooseFileToSave(window, title, name, filter);
//
// Each chooser starts where the seller was last for its kind of file (documents or pictures), a
// folder kept in the user defaults, and the first time (or when that folder has gone) in the
// desktop's documents or Pictures folder, else the home folder: never in the folder the program
// happened to be started from.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace QMBFileChooser {

// The kind of file a chooser is for; each kind remembers its own folder.
enum class Place { Documents, Pictures };

QStringList chooseFilesToOpen(QWidget* window, const QString& title, const QString& nameFilter,
                              bool allowsMultipleSelection, Place place = Place::Documents);
// `suggestedName` is a file name; the chooser offers it in the documents' folder. A path keeps
// its folder (a document saved before is offered where it is).
QString chooseFileToSave(QWidget* window, const QString& title, const QString& suggestedName,
                         const QString& nameFilter);

// The folder a chooser for the place opens in now.
QString startFolder(Place place);

} // namespace QMBFileChooser
