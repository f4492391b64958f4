#pragma once
// What tests steer of the document commands' file choosers in their own process: they install
// their own chooser functions and nothing blocks on a real dialog. The program and the tools never
// include this header.
//
//     QMBFileChooser::setSaveChooser([&](auto&&...) { return path; });

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace QMBFileChooser {

// The chosen files, or none when the user cancelled.
using OpenChooser = std::function<QStringList(QWidget* window, const QString& title, const QString& nameFilter,
                                              bool allowsMultipleSelection)>;
// The chosen path, or a null string when the user cancelled.
using SaveChooser = std::function<QString(QWidget* window, const QString& title, const QString& suggestedPath,
                                          const QString& nameFilter)>;

// Stand in for Qt's file dialogs; an empty function goes back to them.
void setOpenChooser(OpenChooser chooser);
void setSaveChooser(SaveChooser chooser);

} // namespace QMBFileChooser
