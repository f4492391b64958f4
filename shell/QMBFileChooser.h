#pragma once
// The file choosers of the document commands (open, save as, add pictures), behind a seam that
// tests script: they install their own chooser functions and nothing blocks on a real dialog.
// Without one installed, Qt's file dialogs run modally on the window. Main thread.
//
//     QMBFileChooser::setSaveChooser([&](auto&&...) { return path; });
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

// The chosen files, or none when the user cancelled.
using OpenChooser = std::function<QStringList(QWidget* window, const QString& title, const QString& nameFilter,
                                              bool allowsMultipleSelection)>;
// The chosen path, or a null string when the user cancelled.
using SaveChooser = std::function<QString(QWidget* window, const QString& title, const QString& suggestedPath,
                                          const QString& nameFilter)>;

QStringList chooseFilesToOpen(QWidget* window, const QString& title, const QString& nameFilter,
                              bool allowsMultipleSelection, Place place = Place::Documents);
// `suggestedName` is a file name; the chooser offers it in the documents' folder. A path keeps
// its folder (a document saved before is offered where it is).
QString chooseFileToSave(QWidget* window, const QString& title, const QString& suggestedName,
                         const QString& nameFilter);

// The folder a chooser for the place opens in now.
QString startFolder(Place place);

// An empty function goes back to Qt's dialogs.
void setOpenChooser(OpenChooser chooser);
void setSaveChooser(SaveChooser chooser);

} // namespace QMBFileChooser
