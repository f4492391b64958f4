#pragma once
// Help for eBay's errors and eBay's full message text.
//
// The help table "EbayErrorHelp.plist" among the resources maps eBay error codes (as text) to
// {"anchor": name}; an anchor names a page "help/<anchor>.html" among the resources, which opens in
// the seller's browser. The table is read once per process; a missing table is a packaging error
// (an assertion, "Could not open EbayErrorHelp.plist").
//
// "More Info" writes eBay's message, its HTML passed through the description sanitizer (pictures
// dropped: nothing in it runs or loads), into "lasteBayErrorMessage.html" in the per-user temporary
// folder (mode 0700), the file itself readable by the user alone, and opens it in the browser.
// Main thread.
//
//     if (const QString anchor = QMErrorHelp::helpAnchor(*error); !anchor.isNull())
//         QMErrorHelp::showHelpForAnchor(anchor, window);
//     QMErrorHelp::showEBayMessage(envelope->eBayMessage(), window);

#include "model/QMError.h"

#include <QString>
#include <QVariantMap>

class QWidget;

namespace QMErrorHelp {

inline constexpr const char* kEBayMessageFileName = "lasteBayErrorMessage.html";

// The table's entry for the record's code; empty when there is none.
QVariantMap helpInfo(const QMError& error);
// The entry's "anchor"; null without one.
QString helpAnchor(const QMError& error);
// The help page of an anchor among the resources; null when the anchor is no plain name or no
// page exists.
QString helpPagePathForAnchor(const QString& anchor);
// Opens the anchor's page, and when that cannot be done (no page, or no program on the desktop
// took it: known once the desktop's opener has ended) tells the seller in an alert on the window,
// naming the page's file and what the desktop said.
void showHelpForAnchor(const QString& anchor, QWidget* window);

// Writes the message file, replacing an earlier one; its path, or null when the per-user folder
// or the file could not be made.
QString writeEBayMessageFile(const QString& eBayMessage);
// Writes the file and opens it. When the file cannot be written, or no program on the desktop
// took it, an alert on the window says so (naming the file), instead of a button that does nothing
// or an earlier message shown as this one.
void showEBayMessage(const QString& eBayMessage, QWidget* window);

} // namespace QMErrorHelp
