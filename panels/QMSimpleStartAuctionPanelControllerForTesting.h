#pragma once
// What tests observe of the Start sheets; the program and the tools never include this header.

#include <QList>

class QMSimpleStartAuctionPanelController;

namespace QMSimpleStartAuctionPanelControllerForTesting {

// The sheets on screen.
QList<QMSimpleStartAuctionPanelController*> visiblePanelControllers();

} // namespace QMSimpleStartAuctionPanelControllerForTesting
