#pragma once
// The three standard streams of a program. A POSIX program started with one of descriptors 0, 1
// or 2 closed (by a cron job, or a script that runs it with "2>&-") would otherwise get that number
// for the first file it opens, and its own messages written to "standard error" would land in that
// file.

namespace corvane {

// POSIX: opens /dev/null, for reading only, on each of descriptors 0, 1 and 2 that is closed:
// reading it gives the end of input, and writing to it fails as writing to the closed descriptor
// would have (the output form that writes to standard output refuses it). Windows: nothing to do,
// as a file opened there never takes a standard handle's place. Called first thing by both
// programs, before anything else is opened. False when a stream could not be made: the program
// must not go on then.
bool OpenStandardDescriptors();

}  // namespace corvane
