#pragma once
// What tests steer of dw::writeFileAtomically in their own process; the program and the tools
// never include this header.
//
//     const dw::ScopedWriteFailure fullDisk; // every save fails as on a full disk

namespace dw {

// While it lives, every atomic write in this process fails (as a full disk would).
class ScopedWriteFailure
{
public:
    ScopedWriteFailure();
    ~ScopedWriteFailure();
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};

} // namespace dw
