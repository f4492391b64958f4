#pragma once
// What tests steer and observe of a progress card's animations, to look at where it comes to rest
// without waiting for it, or to wait for it; the program and the tools never include this header.

#include "ProgressAnimationView/QMProgressItemLayer.h"

class QMProgressItemLayerForTesting
{
public:
    // Ends every running animation of the card at its model value.
    static void finishAnimations(QMProgressItemLayer& layer);
    // Whether any of the card's animations runs.
    static bool isAnimating(const QMProgressItemLayer& layer);
};
