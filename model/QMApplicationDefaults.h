#pragma once
// Registers the program's default settings: "defaults.plist", then "localized_defaults.plist" from
// the resources folder, with the bytes of "DefaultFooter.rtf" added under "footerData" when that
// file exists. Values written by the user always win over these. Call once at start, on the main
// thread, before the first preference is read.
//
//     QString error;
//     if (!registerApplicationDefaults(dw::UserDefaults::standard(), &error)) ...
//
// Start-up of a tool is most of its run, so it does little there. The registered defaults are
// compiled in (tools/generate-compiled-defaults, model/QMApplicationDefaults_p.h: each property
// list's bytes and a function that builds its values); a resource file that holds exactly those
// bytes is not parsed, any other is, so the XML stays the only source. qv-listing links with
// --gc-sections (the model core is compiled with a section per function), so model code it never
// calls brings no references for the dynamic loader to resolve, and it names the system's libraries
// and Qt Core before ours, so the loader's many lookups of their symbols no longer look through our
// libraries first.

#include <QString>

namespace dw {
class UserDefaults;
}

// False with the reason ("couldn't find defaults.plist") when a resource is missing or unreadable;
// whatever could be read is registered all the same.
[[nodiscard]] bool registerApplicationDefaults(dw::UserDefaults& defaults, QString* error = nullptr);

// What every program that reads listings registers at start, as the application does: the
// defaults above and the money transformer under its name, so that a tool shows a listing as the
// application does (a stored starting bid "12,5" reads "12.50"). Same failures as above.
[[nodiscard]] bool registerApplicationDefaultsAndTransformers(dw::UserDefaults& defaults, QString* error = nullptr);
