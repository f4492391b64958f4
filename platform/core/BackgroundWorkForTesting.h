#pragma once
// What tests steer of dw::runInBackground's work in their own process; the program and the tools
// never include this header. Neither is for the work itself (it would wait for itself).

namespace dw {

// Returns once every piece of work started so far has ended (and any it started in turn); their
// `done` calls are posted by then. On the main thread it keeps serving posted calls meanwhile.
void waitForBackgroundWork();

// What the application's aboutToQuit does: raises the stop flags of the work still running, drops
// its `done` calls and waits for it as waitForBackgroundWork() does. Work started while it waits
// (by a timer or a posted call it serves) is stopped the same way from its start; work started
// after it has returned runs as usual.
void stopBackgroundWork();

} // namespace dw
