#pragma once
// Hands addresses to the desktop (the seller's web browser or mail program).
//
// Only http, https and mailto addresses ever leave the program this way: a page, a feed or a
// server cannot make the desktop open a local file or run a handler of another scheme. Anything
// else is refused with a console line. Tests install an opener of their own to see what would be
// opened (DesktopServicesForTesting.h). Main thread.
//
// Every address goes to the desktop's opener (xdg-open) as a child process, and what it ends with
// is reported: xdg-open starts whether or not a program will take the address, and ends with a
// failure status and "no method available" when none did, so its start says nothing. The wait
// never blocks the event loop. A link the seller clicks goes through openURLOrSayWhyNot(): when
// nothing opens, an alert on the window names the page and what the desktop answered.
//
//     dw::openURLOrSayWhyNot(QUrl(QStringLiteral("https://www.ebay.com/")), window);
//     dw::openURLOnDesktop(page, window, [](const dw::DesktopOpenResult& result) {
//         if (!result.opened) tellTheSeller(result.failure);
//     });

#include <QString>
#include <QUrl>
#include <functional>

class QObject;
class QWidget;

namespace dw {

// What became of an address handed to the desktop. `failure` says why no program took it, in the
// opener's own words where it gave any ("xdg-open: no method available for opening …").
struct DesktopOpenResult
{
    bool opened = false;
    QString failure;
};
using DesktopOpenHandler = std::function<void(const DesktopOpenResult&)>;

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

// What the seller reads when no program took a page: the alert's title and its text, whose %1 is
// the address or file. Empty texts give the plain "Page Not Available".
struct NotOpenedNotice
{
    QString title;
    QString text;
};
// Opens the page and, when no program took it, tells the seller in an alert on `window` (queued;
// without a window when the window went before the desktop answered) what could not be opened and
// what the desktop answered. `done`, when given, hears the result after that, while `window` lives.
void openURLOrSayWhyNot(const QUrl& url, QWidget* window, const NotOpenedNotice& notice = {},
                        DesktopOpenHandler done = {});
// The same for a file of the program's own (see openLocalFileOnDesktop).
void openLocalFileOrSayWhyNot(const QString& path, QWidget* window, const NotOpenedNotice& notice,
                              DesktopOpenHandler done = {});
// The alert itself, for a page that could not even be handed on (a help page not installed).
void tellNotOpened(const NotOpenedNotice& notice, const QString& what, const QString& failure, QWidget* window);

} // namespace dw
