#pragma once
// What tests observe of the alerts in their own process; the program and the tools never include
// this header.

namespace dw {

// Whether an alert shown through dw::alertPresenter() (modal or as a sheet) is open now.
bool isAlertOpen();

} // namespace dw
