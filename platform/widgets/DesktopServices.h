#pragma once
// Hands addresses to the desktop (the seller's web browser or mail program).
//
// Only http, https and mailto addresses ever leave the program this way: a page, a feed or a
// server cannot make the desktop open a local file or run a handler of another scheme. Anything
// else is refused with a console line. Tests install an opener of their own to see what would be
// opened. Main thread.
//
// Where the seller is told when nothing opens (Help, eBay's message, an item's page), the address
// goes to the desktop's opener (xdg-open) as a child process, and what it ends with is reported:
// xdg-open starts whether or not a program will take the address, and ends with a failure status
// and "no method available" when none did. The wait never blocks the event loop.
//
//     dw::openURLOnDesktop(QUrl(QStringLiteral("https://www.ebay.com/")));
//     dw::openURLOnDesktop(page, window, [](const dw::DesktopOpenResult& result) {
//         if (!result.opened) tellTheSeller(result.failure);
//     });

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace dw {

// What became of an address handed to the desktop. `failure` says why no program took it, in the
// opener's own words where it gave any ("xdg-open: no method available for opening …").
struct DesktopOpenResult
{
    bool opened = false;
    QString failure;
};
using DesktopOpenHandler = std::function<void(const DesktopOpenResult&)>;

// True when the address was handed on (or to the installed opener); nothing says whether a
// program took it.
bool openURLOnDesktop(const QUrl& url);
// Hands the address on and calls `done` on the main thread once the opener has ended (at once for
// a refused address or an installed test opener); nothing is called after `context` is gone.
void openURLOnDesktop(const QUrl& url, QObject* context, DesktopOpenHandler done);
// Whether the address is one the desktop may be given.
bool isDesktopOpenableURL(const QUrl& url);
// Opens a file of the program's own (a help page among its resources, a page it wrote into its
// per-user temporary folder) with the desktop's handler for its type, reporting as above. Only an
// existing regular file, no link, inside one of those two folders is handed on; anything else is
// refused with a console line. The installed test opener sees the file's address.
void openLocalFileOnDesktop(const QString& path, QObject* context, DesktopOpenHandler done);

// Replaces the desktop for tests (an empty function restores it); returns the previous one.
using DesktopURLOpener = std::function<bool(const QUrl&)>;
DesktopURLOpener setDesktopURLOpener(DesktopURLOpener opener);

} // namespace dw
