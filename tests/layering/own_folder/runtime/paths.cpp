// Shared runtime code that reaches a POSIX header through its own folder.
#include "posix/descriptor.h"
