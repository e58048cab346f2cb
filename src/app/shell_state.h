#pragma once
// What the window shell keeps between events: the chosen source, the seed pool of the encryption
// job, the state of the existing-file panel, the destination of the next job, the numbered files
// (the three key files stay open here between jobs) and the program-wide generator.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/random_generator.h"
#include "jobs/decryption_job.h"
#include "jobs/progress_report.h"
#include "jobs/random_table.h"
#include "runtime/numbered_files.h"

namespace corvane {

// Key files shorter than this are refused.
inline constexpr int64_t kMinKeySize = 1024;

enum class RenameChoice : int64_t { kNone = 0, kCrush = 1, kRename = 2 };

struct ShellState {
  // The first command-line argument split at its last "/": folder part (with the "/") and the rest.
  std::string start_dir;
  std::string start_file;
  // The path last picked in the folder tree, in the file list or by paste.
  std::string selected_path;

  RandomGenerator generator;
  RandomTable random_table;

  int64_t min_key_size = kMinKeySize;
  // True while the existing-file panel is shown.
  bool rename_mode = false;
  RenameChoice rename_choice = RenameChoice::kNone;
  // The job last prepared (encryption or decryption), read by the existing-file panel.
  std::optional<JobKind> job_kind;
  // Destination folder of the next job; "" for the source's own folder.
  std::string dest_dir;

  // What the last preparation settled, for the panel's crush: the output path (always a file's,
  // whatever its name) and its default name, offered again on the panel, the estimate and, for a
  // decryption, the open encrypted file with its checked header and the time it began.
  std::string out_path;
  std::string out_name;
  int64_t estimated_seconds = 0;
  int64_t job_start_ms = 0;
  DecryptionJob decryption;

  // File numbers 0 and 1 belong to the jobs, 2, 3 and 4 to the red, green and blue keys.
  NumberedFiles files;
};

}  // namespace corvane
