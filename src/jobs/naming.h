#pragma once
// Output names of the two jobs, as plain functions on byte-string paths with the platform's
// separators (runtime/paths.h: "/" on POSIX, where a backslash is an ordinary file-name character;
// "\" and "/" on Windows):
//  - encryption appends ".cv3" to the whole source name: report.pdf gives report.pdf.cv3;
//  - decryption removes the last extension of the file name: report.pdf.cv3 gives report.pdf. Only
//    a dot in the file name itself counts, and not a leading one: a name without an extension
//    (report, .cv3, .profile) is restored as that name followed by ".temp";
//  - the output goes into the destination folder when one is set, otherwise next to the source;
//  - a name typed on the existing-file panel replaces the default name as typed (".cv3" is not
//    added) in the same folder.
// A function returns no value where the result would name no file that can be created; the caller
// then tells the user that the file cannot be created.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/numbered_files.h"  // OutputExists and SameFile, which the callers of these use

namespace corvane {

inline constexpr std::string_view kEncryptedExtension = ".cv3";
inline constexpr std::string_view kNoExtensionSuffix = ".temp";

struct OutputNames {
  std::string source_path;  // the source as given
  std::string source_name;  // the source's file name (after its last "/")
  std::string source_dir;   // the source's folder without its trailing "/" ("" at the root)
  std::string out_name;     // the default output file name, offered again on the panel
  std::string out_path;     // the full output path (the typed name's path after a rename)

  friend bool operator==(const OutputNames&, const OutputNames&) = default;
};

// Names the encrypted output of `source_path`. `dest_dir` is the destination folder ("" for the
// source's own folder); `typed_name` is the name typed on the existing-file panel when the user
// chose to rename, otherwise none. No value when the source path names no file (it is empty or
// ends with "/") or when the renamed path is refused (see RenamedOutputPath).
std::optional<OutputNames> EncryptionNames(std::string_view source_path, std::string_view dest_dir,
                                           std::optional<std::string_view> typed_name);

// Names the decrypted output of `source_path`, with the same arguments and refusals.
std::optional<OutputNames> DecryptionNames(std::string_view source_path, std::string_view dest_dir,
                                           std::optional<std::string_view> typed_name);

// The output path for a name typed on the existing-file panel: in `dest_dir` when it is set,
// otherwise in the source's folder. No value when the result would not be an absolute path to a
// file: an empty name or one ending with "/", a relative destination, or (without a destination) a
// source path without any folder.
std::optional<std::string> RenamedOutputPath(const OutputNames& names, std::string_view dest_dir,
                                             std::string_view typed_name);

}  // namespace corvane
