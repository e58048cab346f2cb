// corvane-cli's entry point on POSIX: the arguments are UTF-8 already.

#include <csignal>
#include <string>
#include <vector>

#include "cli/console.h"
#include "runtime/process_protection.h"
#include "runtime/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be given to the first file
  // opened (a job's output), and the messages on standard error would be written into it.
  if (!corvane::OpenStandardDescriptors()) return 1;
  // A closed pipe (standard error or output read by a program that went away) is a failed write
  // like any other, which the job reports and cleans up after, not a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  corvane::IgnoreFileSizeSignal();
  corvane::cli::console::Initialise();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::cli::Run(args);
}
