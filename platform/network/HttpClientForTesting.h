#pragma once
// What tests steer of dw::HttpClient in their own process; the program and the tools never include
// this header.
//
//     const dw::ScopedHttpTimeScale quick(20); // a remote's 30-second bound ends in 0.6 s

namespace dw {

// While one lives, each second of every time bound (connecting, inactivity, the rate window, the
// total) and of every networkDuration() lasts `milliseconds`, so that a test of a remote's real
// bounds ends in moments. The texts still name the bounds in seconds. Not nested; set it before
// the exchanges it governs.
class ScopedHttpTimeScale
{
public:
    explicit ScopedHttpTimeScale(int milliseconds);
    ~ScopedHttpTimeScale();
    ScopedHttpTimeScale(const ScopedHttpTimeScale&) = delete;
    ScopedHttpTimeScale& operator=(const ScopedHttpTimeScale&) = delete;
};

} // namespace dw
