#pragma once
// What tests steer of a progress card's animations, to look at where it comes to rest without
// waiting for it; the program and the tools never include this header.

#include "ProgressAnimationView/QMProgressItemLayer.h"

class QMProgressItemLayerForTesting
{
public:
    // Ends every running animation of the card at its model value.
    static void finishAnimations(QMProgressItemLayer& layer);
};
