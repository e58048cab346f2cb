// corvane-cli's entry point on Windows: the arguments in UTF-16 from the wide command line
// (wmain), so that any name reaches the tool intact, turned into UTF-8 for the rest of it.

#include <string>
#include <vector>

#include "cli/console.h"
#include "runtime/win32/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  corvane::cli::console::Initialise();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(corvane::win32::Narrow(argv[i]));
  return corvane::cli::Run(args);
}
