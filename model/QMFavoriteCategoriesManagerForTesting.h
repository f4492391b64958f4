#pragma once
// What tests steer of the shared QMFavoriteCategoriesManager; the program and the tools never
// include this header.

namespace QMFavoriteCategoriesManagerForTesting {

// Makes the shared instance compute its folder again (tests that change the XDG folders).
void resetSharedInstance();

} // namespace QMFavoriteCategoriesManagerForTesting
