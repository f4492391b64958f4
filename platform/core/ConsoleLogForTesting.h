#pragma once
// What tests steer of the console log's level in their own process; the program and the tools never
// include this header.

// Forgets the level read so far, so that the next log call reads it again (from the user defaults
// or the environment the test set since).
void QMResetCachedLogLevel();
