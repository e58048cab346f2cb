#pragma once
// A POSIX header of the runtime, beside the shared code that must not include it.
