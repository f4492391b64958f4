#pragma once
// Text from outside (a file name, a category or specific's name from eBay's data, a design's
// keyword) shown where Qt guesses rich text by the look of the text: a tooltip, or a label left
// at Qt::AutoText. A text that looks like markup would be drawn as markup, and a picture it names
// read from the disk. A menu item's text marks its shortcut letter with "&": a file named
// "Lamp & shade" would show as "Lamp  shade". These make Qt show such a text as the text it is.
//
//     row->setToolTip(dw::plainToolTip(picture->imageFilePath()));
//     menu->addAction(dw::plainMenuText(QFileInfo(path).fileName()));

#include <QString>

namespace dw {

// The text itself when Qt reads it as plain text; else the same text escaped in a paragraph that
// keeps its spaces and lines, so that the tip reads exactly as the text.
QString plainToolTip(const QString& text);
// The text with every "&" doubled, so that a menu shows it whole and marks no letter.
QString plainMenuText(const QString& text);

} // namespace dw
