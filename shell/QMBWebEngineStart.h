#pragma once
// Whether the web engine will start in this process, asked before it is first used.
//
// The web engine refuses to run for the administrator (root) while its sandbox is on: it ends the
// process from inside its own start-up, with the program's other threads still at work (the
// design carousel's picture loader died of that at once, with no word to the seller). The program
// asks here before it opens a window and, where the engine would refuse, tells the seller why and
// what to do, and ends. The sandbox is off where QTWEBENGINE_DISABLE_SANDBOX is set, or where
// "--no-sandbox" stands in QTWEBENGINE_CHROMIUM_FLAGS or among the arguments after
// "--webEngineArgs". Main thread.
//
//     if (QMBWebEngineStart::tellWhenItWillNotStart())
//         return 1;

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class QMBWebEngineStart
{
public:
    // Why the engine would refuse to start for that user, environment and command line; empty
    // when it will start.
    static QString refusal(uid_t user, const QProcessEnvironment& environment, const QStringList& arguments);

    // Where the engine would refuse to start in this process, tells the seller (an alert, and the
    // same text on standard error) and answers true.
    static bool tellWhenItWillNotStart();
};
