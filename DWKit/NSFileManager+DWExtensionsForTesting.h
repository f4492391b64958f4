#pragma once
// What tests steer of the process's temporary work folder (dw::temporaryDirectoryWithName); the
// program and the tools never include this header.

namespace dw {

// Forgets the folder, so that the next dw::temporaryDirectoryWithName() makes a new one (after a
// test redirected TMPDIR).
void resetTemporaryDirectory();

} // namespace dw
