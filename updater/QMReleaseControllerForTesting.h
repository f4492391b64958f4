#pragma once
// What tests steer of the update feed's reader; the program and the tools never include this
// header.

#include <QString>

class QMReleaseController;

class QMReleaseControllerForTesting
{
public:
    // Compares the feed's releases with `version` in place of the running program's.
    static void setRunningVersion(QMReleaseController& controller, const QString& version);
};
