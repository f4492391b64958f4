#pragma once
// How the C library's allocator treats the large blocks a picture passes through (a file read
// whole, a decoded or reduced bitmap, a reply), set once at the start of a process that handles
// pictures: the program and the tools that read documents or upload.
//
// glibc hands every block above 128 KiB out as a mapping of its own and gives it back to the
// kernel when it is freed, so each picture's buffers are fresh pages again and the kernel's
// first touch of them (a page fault per 4 KiB) cost more than decoding the picture at a
// reduced scale. Raised thresholds keep such blocks in the allocator's heaps, where the next
// picture reuses them: the largest mapping threshold glibc takes (32 MiB, beyond any buffer of a
// reduced decode) and a trim threshold that keeps a few pictures' worth of freed memory.
//
//     int main(int argc, char** argv)
//     {
//         dw::tuneAllocatorForPictures();
//         QApplication app(argc, argv);
//
// Call it first in main(), before other threads start. A glibc.malloc tunable in GLIBC_TUNABLES,
// the user's own setting of the allocator, leaves the allocator as the C library sets it (a
// benchmark times both sides so, with a tunable at glibc's own value). Without glibc it does
// nothing.

namespace dw {

// Whether the thresholds were set.
bool tuneAllocatorForPictures();

} // namespace dw
