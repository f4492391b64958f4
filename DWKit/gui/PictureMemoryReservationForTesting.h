#pragma once
// What tests observe of dw::PictureMemoryReservation in their own process; the program and the
// tools never include this header.

#include <QtGlobal>

namespace dw::PictureMemoryReservationForTesting {

// The bytes the reservations of the process hold now.
qint64 heldBytes();
// How many reservations wait for the budget now.
int waiting();

} // namespace dw::PictureMemoryReservationForTesting
