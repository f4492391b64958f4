#pragma once
// What tests steer of the store's guesses of the buyer's data; the program and the tools never
// include this header.

#include "DWPayment/DWPaymentExport.h"

namespace DWPUserDataOracleForTesting {

// Forgets that the guesses were registered, so that the next DWPUserDataOracle::registerGuesses()
// registers them again (after a test replaced the standard user defaults).
DWPAYMENT_EXPORT void resetRegistration();

} // namespace DWPUserDataOracleForTesting
