#pragma once
// Carrying work to the main thread (the thread of the QCoreApplication).
//
// postToMain() queues the function and returns at once; runOnMainAndWait() runs it on the main
// thread and returns when it has run (directly when the caller is already on the main thread).
// Work meant for a window, controller or other QObject names it as context: the call is dropped
// when that object is destroyed before the main thread gets to it. Calls posted from one thread
// run in the order they were posted, with or without a context.
//
// A worker that waits while the main thread waits for that worker deadlocks, as with the
// platform's own dispatch: keep waits one-directional. An exception thrown by the function in
// runOnMainAndWait() is carried back to the caller.
//
// One main thread runs the Qt event loop; windows, documents and the listing model live there. eBay
// calls run synchronously on worker threads of the operation queues. Workers reach the main thread
// only through dw::postToMain / dw::runOnMainAndWait (platform/core/MainThread.h) and the
// notification relay. The notification centre delivers synchronously on the posting thread. Work
// meant for a window or controller is posted with it as context (dw::postToMain(context, fn)) and
// dropped when the context is gone; calls posted from one thread keep their order, with or without
// a context. The calls wait in a queue of our own under a standard mutex, and the Qt event posted
// for each only says "run the next call" (a slot called by name): Qt's own locks are invisible to
// ThreadSanitizer, and through our queue the hand-over is one it sees, so the threaded tests run
// under it without hiding the main thread's side.

#include <QObject>
#include <QPointer>
#include <functional>

namespace dw {

bool isMainThread();
void postToMain(std::function<void()> fn);
// `context` lives on the main thread; once it is destroyed the call never runs (nor does it when
// the context is already gone). A worker that may post while the main thread destroys the context
// passes a guard taken on the main thread (a QPointer made when the context was), not the raw
// pointer.
//
//     dw::postToMain(this, [this, reply] { showReply(reply); });   // dropped if the window is gone
void postToMain(QPointer<const QObject> context, std::function<void()> fn);
void runOnMainAndWait(const std::function<void()>& fn);

// Throws dw::InternalInconsistency("Must be on main thread") off the main thread.
void assertMainThread();

} // namespace dw
