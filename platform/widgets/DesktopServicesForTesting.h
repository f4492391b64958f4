#pragma once
// What tests steer of the desktop's opener in their own process; the program and the tools never
// include this header.
//
//     const auto previous = dw::setDesktopURLOpener([&](const QUrl& url) { opened << url; return true; });
//     ...
//     dw::setDesktopURLOpener(previous);

#include <QUrl>
#include <functional>

namespace dw {

// Stands in for the desktop: every address and file handed to it goes to the opener instead, whose
// answer is the result at once (an empty function restores the desktop); returns the previous one.
using DesktopURLOpener = std::function<bool(const QUrl&)>;
DesktopURLOpener setDesktopURLOpener(DesktopURLOpener opener);

} // namespace dw
