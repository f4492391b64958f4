#pragma once
// What tests steer and observe of the running program's hand-overs; the program and the tools
// never include this header.

class QMBSingleInstance;

class QMBSingleInstanceForTesting
{
public:
    // The connections being read now.
    static int handOversInProgress(const QMBSingleInstance& instance);
    // Shortens (or lengthens) the deadline of the connections made from now on.
    static void setHandOverDeadline(QMBSingleInstance& instance, int milliseconds);
};
