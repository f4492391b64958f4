#pragma once
// What tests observe of a modal session; the program and the tools never include this header.

namespace dw {

class ModalSession;

class ModalSessionForTesting
{
public:
    // From begin() until the session is ended.
    static bool isRunning(const ModalSession& session);
};

} // namespace dw
