#pragma once
// What tests steer of the maker's picture server; the program and the tools never include this
// header (the program's adapters take the preferences' enciphered server table).

#include "Operations/QMDunmerrowImageAdapter.h"

#include <optional>

namespace QMDunmerrowImageAdapterForTesting {

// The server's account, host name and information addresses for every adapter from now on;
// nullopt goes back to the preferences' table.
void setServerConfiguration(const std::optional<QMDunmerrowServerConfiguration>& configuration);

} // namespace QMDunmerrowImageAdapterForTesting
