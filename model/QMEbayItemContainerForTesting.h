#pragma once
// What tests steer of a document's save in their own process; the program and the tools never
// include this header.

#include <functional>

namespace QMEbayItemContainerForTesting {

// Called on the saving thread once a format "2" save has opened every picture, before anything is
// written (a test changes or removes a picture there). Null: none.
void setPicturesOpenedHook(std::function<void()> hook);

} // namespace QMEbayItemContainerForTesting
