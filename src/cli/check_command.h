#pragma once
// corvane-cli check: the password on each file, as a decryption starts; with key files or an
// engine setting the first restored bytes too, made in memory and judged by the restored-file
// check; with --find-engine every engine setting tried on them. Nothing is ever written.

#include <string>

#include "cli/options.h"
#include "cli/terminal_host.h"
#include "jobs/job_context.h"

namespace corvane::cli {

struct CheckRequest {
  CheckDepth depth = CheckDepth::kPassword;
  int engine_level = 0;  // kRestoredStart
  bool french = false;   // the language of the --find-engine lines on standard output
};

// Checks one encrypted file. Messages go through `host` (its line prefix names the file); the
// settings found by --find-engine are written to standard output, one per line, best first.
// kCompleted when the password is right and, as asked, the start looks right or a setting was
// found; kNotLikeItsName when not; else the failure of the password check.
JobStatus CheckFile(JobContext& context, TerminalHost& host, const CheckRequest& request,
                    const std::string& file);

}  // namespace corvane::cli
