// corvane-cli's entry point on POSIX: the arguments are UTF-8 already.

#include <string>
#include <vector>

#include "cli/console.h"

int main(int argc, char** argv) {
  corvane::cli::console::Initialise();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::cli::Run(args);
}
