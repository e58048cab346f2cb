#pragma once
// Keeps what a program holds in memory (a password, key material) out of core dumps and out of
// reach of other processes of the same user, as password managers do. Each platform implements it
// in its own folder.

namespace corvane {

// Called first thing at start-up by both programs. Best effort: a platform or kernel that offers
// none of it leaves the program as it was.
void ProtectProcessMemory();

}  // namespace corvane
