#pragma once
// The program's bundle: its information dictionary (name, versions), the stand-in of the
// platform's main bundle.
//
// The main bundle's entries are compiled in: the version is the build's own (the project version
// and build number of the CMake project), so a program started from any folder, before or after
// its application object exists, knows who it is. The localized dictionary holds the display name.
// Any thread.
//
//     const QString version = dw::Bundle::mainBundle().infoDictionary().value("CFBundleVersion").toString();
//
// The program knows itself without looking anywhere: dw::Bundle::mainBundle() is compiled in
// (identifier, names, the display name "Quillmart Vodar", and the version: CMake's project version
// as "CFBundleShortVersionString" and QV_BUILD_NUMBER of the top CMakeLists.txt as
// "CFBundleVersion", the build number releases are ordered by), so the crash handler, installed
// before the application object exists, and a program started from any folder name the same
// version. Files beside the program are found from /proc/self/exe (dw::paths::programFolder()),
// never from the current folder: the resources are QV_RESOURCES_DIR, else the resources folder
// beside the program (the build tree, and a program folder an update brought), else
// <prefix>/share/quillmartvodar/ of an installation.

#include <QString>
#include <QVariantMap>

namespace dw {

class Bundle
{
public:
    explicit Bundle(QVariantMap infoDictionary, QVariantMap localizedInfoDictionary = {});

    static const Bundle& mainBundle();

    const QVariantMap& infoDictionary() const { return m_info; }
    const QVariantMap& localizedInfoDictionary() const { return m_localizedInfo; }

private:
    QVariantMap m_info;
    QVariantMap m_localizedInfo;
};

} // namespace dw
