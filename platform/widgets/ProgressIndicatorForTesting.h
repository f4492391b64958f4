#pragma once
// What tests observe of a progress indicator; the program and the tools never include this header.

namespace dw {

class ProgressIndicator;

class ProgressIndicatorForTesting
{
public:
    // Between startAnimation() and stopAnimation() (an indeterminate indicator moves then).
    static bool isAnimating(const ProgressIndicator& indicator);
};

} // namespace dw
