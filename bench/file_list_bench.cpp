// The Qt window's file list on large folders: the file layer's listing alone, and the list showing
// a folder from scratch (listing, names decoded, rows sorted by the view's proxy), by number of
// files. Runs on Qt's offscreen platform; the folders are made under TMPDIR and removed afterwards.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/qt/folder_views.h"
#include "app/window_rules.h"
#include "runtime/folder_files.h"

namespace corvane {
namespace {

std::map<int, std::string>& Folders() {
  static std::map<int, std::string> folders;
  return folders;
}

// A folder of `count` small files, one in ten named with a Latin-1 byte, made once per count.
const std::string& FolderOf(int count) {
  std::map<int, std::string>& folders = Folders();
  auto known = folders.find(count);
  if (known != folders.end()) return known->second;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("corvane-list-bench-" + std::to_string(std::random_device()()) + "-" +
       std::to_string(count));
  std::filesystem::create_directory(folder);
  for (int k = 0; k < count; ++k) {
    const std::string name =
        (k % 10 == 0 ? "caf\xE9-" : "file-") + std::to_string(k) + (k % 3 == 0 ? ".txt" : ".cv3");
    std::ofstream(folder / name) << k;
  }
  return folders.emplace(count, folder.string() + "/").first->second;
}

void RemoveFolders() {
  for (const auto& [count, folder] : Folders()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

void BM_ListFolderFiles(benchmark::State& state) {
  const std::string& folder = FolderOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ListFolderFiles(folder));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFolderFiles)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_FileListShowsFolder(benchmark::State& state) {
  const std::string& folder = FolderOf(static_cast<int>(state.range(0)));
  FileList list(nullptr, ReadListLocation(""));
  list.resize(490, 280);
  for (auto _ : state) {
    list.SetLocation(ReadListLocation(folder + "*.*"));
    state.PauseTiming();
    list.SetLocation(ReadListLocation(""));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileListShowsFolder)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  corvane::RemoveFolders();
  return 0;
}
