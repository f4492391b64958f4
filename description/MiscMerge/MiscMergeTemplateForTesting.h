#pragma once
// What tests and fuzzers steer of the template engine's includes in their own process; the program
// and the tools never include this header.

#include <QStringList>

namespace MiscMergeTemplateForTesting {

// The folders from which include may read from now on, in place of the default ones
// (MiscMergeTemplate::defaultIncludeFolders()); none: include reads nothing.
void setIncludeFolders(const QStringList& folders);

} // namespace MiscMergeTemplateForTesting
