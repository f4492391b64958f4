#pragma once
// What tests steer and observe of the running program's hand-overs; the program and the tools
// never include this header.

#include <QString>
#include <QStringList>

class QMBSingleInstance;

class QMBSingleInstanceForTesting
{
public:
    // The socket the instance listens on, or hands over through.
    static QString socketPath(const QMBSingleInstance& instance);
    // True when a running instance took the arguments (made portable).
    static bool sendToRunningInstance(QMBSingleInstance& instance, const QStringList& arguments, int timeoutMs = 5000);
    // The connections being read now.
    static int handOversInProgress(const QMBSingleInstance& instance);
    // Shortens (or lengthens) the deadline of the connections made from now on.
    static void setHandOverDeadline(QMBSingleInstance& instance, int milliseconds);
};
