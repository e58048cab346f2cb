// Windows: a file the program opens gets a handle of its own, never a standard handle's place, so
// a closed standard stream cannot send messages into an output.

#include "runtime/standard_descriptors.h"

namespace corvane {

bool OpenStandardDescriptors() {
  return true;
}

}  // namespace corvane
