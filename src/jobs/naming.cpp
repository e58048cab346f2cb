#include "jobs/naming.h"

#include "runtime/paths.h"

namespace corvane {
namespace {

// `name` inside `dir`, whether or not the folder was written with its trailing separator.
std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && !paths::IsSeparator(path.back())) path += paths::Separator();
  path += name;
  return path;
}

// Splits `source_path` into its folder and file name. The folder part keeps no trailing
// separator; a file directly under the root has the folder "".
void SplitSource(std::string_view source_path, OutputNames& names) {
  names.source_path = std::string(source_path);
  const size_t start = paths::NameStart(source_path);
  names.source_name = std::string(source_path.substr(start));
  const bool after_separator = start > 0 && paths::IsSeparator(source_path[start - 1]);
  names.source_dir = std::string(source_path.substr(0, after_separator ? start - 1 : start));
}

// The default output path: in the destination folder when one is set, otherwise beside the source
// (for a source path without any folder, a path as relative as the source's own).
std::string DefaultOutputPath(const OutputNames& names, std::string_view dest_dir) {
  if (!dest_dir.empty()) return JoinPath(dest_dir, names.out_name);
  return names.source_path.substr(0, paths::NameStart(names.source_path)) + names.out_name;
}

std::optional<OutputNames> ApplyRename(OutputNames names, std::string_view dest_dir,
                                       std::optional<std::string_view> typed_name) {
  if (typed_name) {
    std::optional<std::string> renamed = RenamedOutputPath(names, dest_dir, *typed_name);
    if (!renamed) return std::nullopt;
    names.out_path = std::move(*renamed);
  }
  return names;
}

}  // namespace

std::optional<OutputNames> EncryptionNames(std::string_view source_path, std::string_view dest_dir,
                                           std::optional<std::string_view> typed_name) {
  OutputNames names;
  SplitSource(source_path, names);
  // A path that ends with a separator names a folder, not a file.
  if (names.source_name.empty()) return std::nullopt;
  names.out_name = names.source_name + std::string(kEncryptedExtension);
  names.out_path = DefaultOutputPath(names, dest_dir);
  return ApplyRename(std::move(names), dest_dir, typed_name);
}

std::optional<OutputNames> DecryptionNames(std::string_view source_path, std::string_view dest_dir,
                                           std::optional<std::string_view> typed_name) {
  OutputNames names;
  SplitSource(source_path, names);
  if (names.source_name.empty()) return std::nullopt;
  // The extension starts at the last dot of the file name, unless that dot begins the name: a
  // name such as ".cv3" or ".profile" has nothing before its dot to restore.
  const size_t dot = names.source_name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    names.out_name = names.source_name.substr(0, dot);
  } else {
    names.out_name = names.source_name + std::string(kNoExtensionSuffix);
  }
  names.out_path = DefaultOutputPath(names, dest_dir);
  return ApplyRename(std::move(names), dest_dir, typed_name);
}

std::optional<std::string> RenamedOutputPath(const OutputNames& names, std::string_view dest_dir,
                                             std::string_view typed_name) {
  if (typed_name.empty() || paths::IsSeparator(typed_name.back())) return std::nullopt;
  std::string path;
  if (!dest_dir.empty()) {
    path = JoinPath(dest_dir, typed_name);
  } else {
    // Without a folder in the source path there is no folder to put the typed name in; joining
    // it to the empty folder would put it at the root.
    const size_t folder_length = paths::NameStart(names.source_path);
    if (folder_length == 0) return std::nullopt;
    path = names.source_path.substr(0, folder_length) + std::string(typed_name);
  }
  if (!paths::IsAbsolute(path)) return std::nullopt;
  return path;
}

}  // namespace corvane
