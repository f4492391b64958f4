#pragma once
// What tests steer of the preferences store's enciphered resources in their own process; the
// program and the tools never include this header.

#include <QString>

namespace QMPreferencesManagerForTesting {

// Where the enciphered resources are read from, in place of ":/enciphered/"; setting it forgets
// every cached table and text.
void setEncipheredResourceFolder(const QString& folder);

} // namespace QMPreferencesManagerForTesting
