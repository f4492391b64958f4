#pragma once
// What tests steer of the picture uploads to eBay's picture service; the program and the tools
// never include this header.

namespace QMAddEPSImageOperationForTesting {

// Another deadline for the sends of one picture, for the operations made from now on (0:
// QMAddEPSImageOperation::kPictureDeadlineSeconds); tests shorten it.
void setPictureDeadlineSeconds(int seconds);

} // namespace QMAddEPSImageOperationForTesting
