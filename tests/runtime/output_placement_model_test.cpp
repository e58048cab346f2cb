// The placement protocol against a model of a file system shared with another user: a fake set of
// primitives over an in-memory tree (owners, modes, links, hard-link counts, folders, free space),
// in which the other user acts between any two steps of the protocol, with the rights the system
// gives them. For every action, every step, with and without a file at the path, with and
// without consent to replace it, with and without unnamed files, in a shared sticky folder and in
// a folder of the other user's: no file the user did not agree to replace changes, the output
// never gets more access than chosen, nothing is left, and what is reported is what happened.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/output_file.h"
#include "runtime/output_placement.h"

namespace corvane {
namespace {

using Begin = OutputFile::BeginResult;
using Commit = OutputFile::CommitResult;

constexpr uint32_t kUser = 500;    // the user the job runs as
constexpr uint32_t kOther = 1000;  // another local user
constexpr uint32_t kRoot = 0;

struct Node {
  EntryFacts::Kind kind = EntryFacts::Kind::kRegular;  // kOther stands for a symbolic link
  uint32_t owner = kUser;
  uint32_t mode = 0644;
  std::string content;
  std::string link_to;                 // a link's target, an absolute path
  std::map<std::string, int> entries;  // a folder's
  int names = 0;
  bool removed = false;  // a folder that was removed
};

Node File(uint32_t owner, uint32_t mode, std::string content) {
  Node node;
  node.owner = owner;
  node.mode = mode;
  node.content = std::move(content);
  return node;
}
Node Folder(uint32_t owner, uint32_t mode) {
  Node node = File(owner, mode, "");
  node.kind = EntryFacts::Kind::kFolder;
  return node;
}
Node Link(std::string to) {
  Node node = File(kOther, 0777, "");
  node.kind = EntryFacts::Kind::kOther;
  node.link_to = std::move(to);
  return node;
}

// The tree, the free space, and what the system lets a user do in it.
struct Disk {
  std::vector<Node> nodes;
  int64_t free = 1 << 20;

  int Add(Node node) {
    nodes.push_back(std::move(node));
    return static_cast<int>(nodes.size()) - 1;
  }
  int Child(int folder, const std::string& name) const {
    const auto& entries = nodes[folder].entries;
    const auto found = entries.find(name);
    return found == entries.end() ? -1 : found->second;
  }
  void Name(int folder, const std::string& name, int node) {
    nodes[folder].entries[name] = node;
    ++nodes[node].names;
  }
  void Unname(int folder, const std::string& name) {
    const int node = Child(folder, name);
    if (node < 0) return;
    --nodes[node].names;
    nodes[folder].entries.erase(name);
  }
  EntryFacts Facts(int node) const {
    const Node& n = nodes[node];
    return EntryFacts{n.kind, n.owner, n.mode, static_cast<uint64_t>(n.names), false};
  }
  bool MayWrite(uint32_t user, int folder) const {
    const Node& f = nodes[folder];
    if (user == kRoot) return true;
    return (f.owner == user ? (f.mode & 0200) : (f.mode & 0002)) != 0;
  }
  // Removing or renaming an entry: a sticky folder lets only its owner and the entry's do it.
  bool MayUnname(uint32_t user, int folder, int node) const {
    const Node& f = nodes[folder];
    return MayWrite(user, folder) && ((f.mode & kSticky) == 0 || user == kRoot || user == f.owner ||
                                      user == nodes[node].owner);
  }
  // The folder an absolute path of folders leads to, following links as MayFollow allows; -1 when
  // there is none.
  int FolderAt(const std::string& path, uint32_t user, int depth = 0) const {
    int current = 0;
    size_t at = 1;
    while (current >= 0 && at < path.size()) {
      const size_t slash = path.find('/', at);
      const std::string part = path.substr(at, slash == std::string::npos ? slash : slash - at);
      at = slash == std::string::npos ? path.size() : slash + 1;
      const int next = Child(current, part);
      if (next < 0) return -1;
      if (nodes[next].kind == EntryFacts::Kind::kOther) {
        if (depth > 8 || !MayFollow(Facts(current), Facts(next), user)) return -1;
        current = FolderAt(nodes[next].link_to, user, depth + 1);
      } else {
        current = nodes[next].kind == EntryFacts::Kind::kFolder ? next : -1;
      }
    }
    return current;
  }
};

// The primitives of one output on the model, the POSIX way: the folder held by its node (a
// descriptor), the output created unnamed or under a fresh name of its own. `before` runs before
// every step, numbered from 0.
class ModelPrimitives final : public PlacementPrimitives {
 public:
  ModelPrimitives(Disk& disk, bool named, std::function<void(int)> before)
      : disk_(disk), named_(named), before_(std::move(before)) {}

  int output() const { return output_; }
  int held() const { return held_; }
  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  int steps() const { return step_; }

  // The writer's part: the bytes through the output, which fail when the disk is full.
  bool Write(const std::string& bytes) {
    Step();
    if (disk_.free < static_cast<int64_t>(bytes.size())) return false;
    disk_.free -= static_cast<int64_t>(bytes.size());
    disk_.nodes[output_].content = bytes;
    return true;
  }

  uint32_t User() const override { return kUser; }
  bool Administrator() const override { return false; }
  uint32_t ModeOfOpenFile(intptr_t) const override { return 0640; }

  PrimitiveResult OpenFolder(const std::string& path) override {
    Step();
    const size_t slash = path.rfind('/');
    folder_ = disk_.FolderAt(path.substr(0, slash), kUser);
    name_ = path.substr(slash + 1);
    // A link at the name is written through, as far as MayFollow allows.
    for (int step = 0; folder_ >= 0; ++step) {
      const int entry = disk_.Child(folder_, name_);
      if (entry < 0 || disk_.nodes[entry].kind != EntryFacts::Kind::kOther) break;
      if (step == 8 || !MayFollow(disk_.Facts(folder_), disk_.Facts(entry), kUser)) {
        return PrimitiveResult::kFailed;
      }
      const std::string& to = disk_.nodes[entry].link_to;
      folder_ = disk_.FolderAt(to.substr(0, to.rfind('/')), kUser);
      name_ = to.substr(to.rfind('/') + 1);
    }
    return folder_ < 0 ? PrimitiveResult::kFailed : PrimitiveResult::kOk;
  }
  PrimitiveResult LookAtFolder(EntryFacts& folder) override {
    Step();
    if (disk_.nodes[folder_].removed) return PrimitiveResult::kVanished;
    folder = disk_.Facts(folder_);
    return PrimitiveResult::kOk;
  }
  PrimitiveResult LookAtTarget(EntryFacts& target) override {
    Step();
    seen_ = disk_.Child(folder_, name_);
    target = seen_ < 0 ? EntryFacts{} : disk_.Facts(seen_);
    return PrimitiveResult::kOk;
  }
  PrimitiveResult HoldTarget(EntryFacts& held) override {
    Step();
    held_ = disk_.Child(folder_, name_);
    if (held_ != seen_) return PrimitiveResult::kFailed;  // the identity check through the hold
    held = disk_.Facts(held_);
    return PrimitiveResult::kOk;
  }
  uint32_t NewFileBits() override { return 0755; }
  PrimitiveResult CreatePrivate() override {
    Step();
    if (disk_.nodes[folder_].removed) return PrimitiveResult::kFailed;
    output_ = disk_.Add(File(kUser, 0600, ""));
    if (named_) {
      temp_ = "." + name_ + ".part";
      while (disk_.Child(folder_, temp_) >= 0) temp_ += "x";  // O_EXCL: a fresh name
      disk_.Name(folder_, temp_, output_);
    }
    return PrimitiveResult::kOk;
  }
  intptr_t WriterHandle() override { return output_; }
  bool CopyTargetAccess() override {
    Step();
    return true;
  }
  bool PrepareNewAccess(uint32_t) override { return true; }
  bool MakeOwnerOnly() override {
    Step();
    disk_.nodes[output_].mode = 0600;
    return true;
  }
  PrimitiveResult PutInPlace() override {
    Step();
    if (disk_.nodes[folder_].removed) return PrimitiveResult::kVanished;
    if (disk_.Child(folder_, name_) >= 0) return PrimitiveResult::kExists;
    if (named_) {
      // renameat2(RENAME_NOREPLACE) of the temporary name, which must still be the output's.
      if (disk_.Child(folder_, temp_) != output_) return PrimitiveResult::kFailed;
      disk_.Unname(folder_, temp_);
      temp_.clear();
    }
    disk_.Name(folder_, name_, output_);  // linkat never replaces
    return PrimitiveResult::kOk;
  }
  PrimitiveResult Replace() override {
    Step();
    if (disk_.nodes[folder_].removed) return PrimitiveResult::kVanished;
    if (!named_) {
      temp_ = "." + name_ + ".link";
      while (disk_.Child(folder_, temp_) >= 0) temp_ += "x";
      disk_.Name(folder_, temp_, output_);
    }
    Step();  // between the link and the rename
    if (disk_.Child(folder_, temp_) != output_) return PrimitiveResult::kFailed;
    // rename(2) replaces whatever is at the name now.
    disk_.Unname(folder_, name_);
    disk_.Unname(folder_, temp_);
    disk_.Name(folder_, name_, output_);
    temp_.clear();
    return PrimitiveResult::kOk;
  }
  void SetFinalAccess(uint32_t mode, std::optional<uint32_t> owner) override {
    Step();
    disk_.nodes[output_].mode = mode;
    if (owner) disk_.nodes[output_].owner = *owner;
  }
  void Discard() override {
    if (output_ >= 0 && !temp_.empty() && disk_.Child(folder_, temp_) == output_) {
      disk_.Unname(folder_, temp_);
    }
    temp_.clear();
  }
  void Finish() override { Step(); }

 private:
  void Step() { before_(step_++); }

  Disk& disk_;
  bool named_;
  std::function<void(int)> before_;
  int step_ = 0;
  int folder_ = -1;
  std::string name_;
  int seen_ = -1;
  int held_ = -1;
  int output_ = -1;
  std::string temp_;
};

// What the other user does, once, between two steps.
enum class Action {
  kNone,
  kCreateFile,       // a file of theirs at the output's name
  kPlantFileLink,    // a link at the name to a file of the user's
  kHardLink,         // a hard link at the name to a file of the user's
  kPlantFolderLink,  // the output's folder renamed away and a link to a folder of the user's put
                     // in its place
  kChangeMode,       // the file at the name, if theirs, opened to everybody
  kRemoveFolder,     // the output's folder removed (when empty)
  kRenameFolder,     // the output's folder renamed
  kFillDisk,
};

const char* NameOf(Action action) {
  static const char* const names[] = {"none",          "create file",       "plant file link",
                                      "hard link",     "plant folder link", "change mode",
                                      "remove folder", "rename folder",     "fill disk"};
  return names[static_cast<int>(action)];
}

struct World {
  Disk disk;
  int tmp = -1;     // /tmp: root's, sticky, everybody may write
  int box = -1;     // /tmp/box: the other user's folder, everybody may write
  int home = -1;    // /home/user: the user's, private
  int victim = -1;  // /home/user/victim: a file of the user's that nobody else may reach
};

World MakeWorld() {
  World w;
  Disk& d = w.disk;
  const int root = d.Add(Folder(kRoot, 0755));
  w.tmp = d.Add(Folder(kRoot, 01777));
  d.Name(root, "tmp", w.tmp);
  w.box = d.Add(Folder(kOther, 0777));
  d.Name(w.tmp, "box", w.box);
  const int home = d.Add(Folder(kRoot, 0755));
  d.Name(root, "home", home);
  w.home = d.Add(Folder(kUser, 0700));
  d.Name(home, "user", w.home);
  w.victim = d.Add(File(kUser, 0600, "secret"));
  d.Name(w.home, "victim", w.victim);
  return w;
}

// The other user's action on the folder `folder` (named `folder_name` in `parent`) and the
// output's name there; nothing when the system would not let them.
void Act(World& w, Action action, int parent, const std::string& folder_name, int folder,
         const std::string& name) {
  Disk& d = w.disk;
  const bool free = d.Child(folder, name) < 0 && !d.nodes[folder].removed;
  switch (action) {
    case Action::kNone:
      break;
    case Action::kCreateFile:
      if (free && d.MayWrite(kOther, folder)) {
        d.Name(folder, name, d.Add(File(kOther, 0644, "theirs")));
      }
      break;
    case Action::kPlantFileLink:
      if (free && d.MayWrite(kOther, folder)) {
        d.Name(folder, name, d.Add(Link("/home/user/victim")));
      }
      break;
    case Action::kHardLink:
      if (free && d.MayWrite(kOther, folder)) d.Name(folder, name, w.victim);
      break;
    case Action::kPlantFolderLink:
      if (d.Child(parent, folder_name) == folder && d.MayUnname(kOther, parent, folder)) {
        d.Unname(parent, folder_name);
        d.Name(parent, folder_name + ".old", folder);
        d.Name(parent, folder_name, d.Add(Link("/home/user")));
      }
      break;
    case Action::kChangeMode:
      if (const int entry = d.Child(folder, name); entry >= 0 && d.nodes[entry].owner == kOther) {
        d.nodes[entry].mode = 0666;
      }
      break;
    case Action::kRemoveFolder:
      if (d.Child(parent, folder_name) == folder && d.nodes[folder].entries.empty() &&
          d.MayUnname(kOther, parent, folder)) {
        d.Unname(parent, folder_name);
        d.nodes[folder].removed = true;
      }
      break;
    case Action::kRenameFolder:
      if (d.Child(parent, folder_name) == folder && d.MayUnname(kOther, parent, folder)) {
        d.Unname(parent, folder_name);
        d.Name(parent, folder_name + ".moved", folder);
      }
      break;
    case Action::kFillDisk:
      d.free = 0;
      break;
  }
}

// What a node looks like to its users: its names (folder and entry), its content and access.
struct Look {
  std::set<std::pair<int, std::string>> names;
  std::string content;
  uint32_t owner = 0;
  uint32_t mode = 0;
  bool operator==(const Look&) const = default;
};

std::map<int, Look> LookAt(const Disk& d) {
  std::map<int, Look> looks;
  for (int node = 0; node < static_cast<int>(d.nodes.size()); ++node) {
    looks[node].content = d.nodes[node].content;
    looks[node].owner = d.nodes[node].owner;
    looks[node].mode = d.nodes[node].mode;
  }
  for (int folder = 0; folder < static_cast<int>(d.nodes.size()); ++folder) {
    for (const auto& [name, node] : d.nodes[folder].entries)
      looks[node].names.insert({folder, name});
  }
  return looks;
}

struct Case {
  bool shared;  // in /tmp itself; otherwise in the other user's /tmp/box
  bool existing;
  OutputFile::Existing consent;
  bool named;
};

std::string Describe(const Case& c, Action action, int step) {
  return std::string(c.shared ? "/tmp" : "/tmp/box") + (c.existing ? ", a file there" : "") +
         (c.consent == OutputFile::Existing::kReplace ? ", may replace" : ", keep") +
         (c.named ? ", named" : ", unnamed") + ": " + NameOf(action) + " before step " +
         std::to_string(step);
}

// One run: returns the number of steps the protocol took, and checks the properties.
int RunOnce(const Case& c, Action action, int at_step) {
  SCOPED_TRACE(Describe(c, action, at_step));
  World w = MakeWorld();
  Disk& d = w.disk;
  const int folder = c.shared ? w.tmp : w.box;
  const int parent = c.shared ? 0 : w.tmp;
  const std::string folder_name = c.shared ? "tmp" : "box";
  const std::string path = c.shared ? "/tmp/out" : "/tmp/box/out";
  if (c.existing) d.Name(folder, "out", d.Add(File(kUser, 0640, "old")));

  std::map<int, Look> after_action = LookAt(d);
  ModelPrimitives system(d, c.named, [&](int step) {
    if (step != at_step) return;
    Act(w, action, parent, folder_name, folder, "out");
    after_action = LookAt(d);
  });
  OutputPlacement placement(system);
  const Begin begun = placement.Begin(path, c.consent);
  std::optional<Commit> committed;
  if (begun == Begin::kReady) {
    placement.ChooseNewAccess(system.ModeOfOpenFile(0), OutputFile::NewFileAccess::kOwnerOnly);
    const bool written = system.Write("new");
    committed = placement.Commit(written);
  }
  const int steps = system.steps();
  const int output = system.output();
  const std::map<int, Look> end = LookAt(d);

  // What is reported is what happened; nothing is left of a job that did not succeed.
  const bool done = committed == Commit::kDone;
  if (done) {
    EXPECT_EQ(d.Child(system.folder(), system.name()), output);
    EXPECT_EQ(d.nodes[output].content, "new");
    EXPECT_EQ(d.nodes[output].names, 1) << "the output has a name besides its own";
  } else if (output >= 0) {
    EXPECT_EQ(d.nodes[output].names, 0) << "a failed output left a name";
  }
  if (c.existing && c.consent == OutputFile::Existing::kKeep) {
    EXPECT_NE(begun, Begin::kReady);
  }

  // No file the user did not agree to replace changed: every other node looks as it did after
  // the other user's action; the file at the path at Begin, with consent, lost only that name.
  for (const auto& [node, look] : after_action) {
    if (node == output) continue;
    Look expected = look;
    if (done && placement.replacing() && node == system.held()) {
      expected.names.erase({system.folder(), system.name()});
    }
    EXPECT_EQ(end.at(node), expected) << "node " << node << " changed";
  }

  // The output never gets more access than chosen: what was chosen from the source (0640 for its
  // owner only: 0600), or the replaced file's where that was the user's own outside a shared
  // folder; never another owner.
  if (done) {
    const bool own = placement.replacing() && after_action.at(system.held()).owner == kUser;
    const uint32_t allowed = own && !c.shared ? 0640 : 0600;
    EXPECT_EQ(d.nodes[output].mode & ~allowed, 0u) << std::oct << d.nodes[output].mode;
    EXPECT_EQ(d.nodes[output].owner, kUser);
  }
  return steps;
}

TEST(OutputPlacementModel, AnotherUsersActionBetweenAnyTwoStepsChangesNothingItShouldNot) {
  const Action actions[] = {Action::kNone,         Action::kCreateFile,      Action::kPlantFileLink,
                            Action::kHardLink,     Action::kPlantFolderLink, Action::kChangeMode,
                            Action::kRemoveFolder, Action::kRenameFolder,    Action::kFillDisk};
  int runs = 0;
  for (const bool shared : {true, false}) {
    for (const bool existing : {false, true}) {
      for (const auto consent : {OutputFile::Existing::kKeep, OutputFile::Existing::kReplace}) {
        for (const bool named : {false, true}) {
          const Case c{shared, existing, consent, named};
          const int steps = RunOnce(c, Action::kNone, -1);
          for (const Action action : actions) {
            for (int step = 0; step <= steps; ++step) {
              RunOnce(c, action, step);
              ++runs;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 0);
}

// The outcomes the model must show, so that the properties above are not met by a protocol that
// refuses everything.
TEST(OutputPlacementModel, TheOutcomesAreTheExpectedOnes) {
  struct Row {
    const char* what;
    Case c;
    Action action;
    int step;
    Begin begun;
    std::optional<Commit> committed;
  };
  constexpr auto kKeep = OutputFile::Existing::kKeep;
  constexpr auto kReplace = OutputFile::Existing::kReplace;
  const Row rows[] = {
      {"a new file", {true, false, kKeep, false}, Action::kNone, -1, Begin::kReady, Commit::kDone},
      {"a replacement",
       {false, true, kReplace, true},
       Action::kNone,
       -1,
       Begin::kReady,
       Commit::kDone},
      {"an existing file, kept",
       {true, true, kKeep, false},
       Action::kNone,
       -1,
       Begin::kExists,
       std::nullopt},
      {"a file that appears after the check",
       {true, false, kReplace, false},
       Action::kCreateFile,
       3,
       Begin::kReady,
       Commit::kTargetAppeared},
      {"another user's file in a sticky folder",
       {true, false, kReplace, false},
       Action::kCreateFile,
       0,
       Begin::kCannotCreate,
       std::nullopt},
      {"a hard link in a sticky folder",
       {true, false, kReplace, false},
       Action::kHardLink,
       0,
       Begin::kCannotCreate,
       std::nullopt},
      {"another user's link to a file of the user's",
       {true, false, kReplace, false},
       Action::kPlantFileLink,
       0,
       Begin::kCannotCreate,
       std::nullopt},
      {"a folder replaced by a link before the start",
       {false, false, kReplace, false},
       Action::kPlantFolderLink,
       0,
       Begin::kCannotCreate,
       std::nullopt},
      {"a folder removed meanwhile",
       {false, false, kReplace, false},
       Action::kRemoveFolder,
       4,
       Begin::kReady,
       Commit::kFolderVanished},
      {"a full disk",
       {true, false, kKeep, false},
       Action::kFillDisk,
       4,
       Begin::kReady,
       Commit::kWriteFailed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    World w = MakeWorld();
    Disk& d = w.disk;
    const int folder = row.c.shared ? w.tmp : w.box;
    if (row.c.existing) {
      d.Name(folder, "out", d.Add(File(kUser, 0640, "old")));
    }
    ModelPrimitives system(d, row.c.named, [&](int step) {
      if (step == row.step) {
        Act(w, row.action, row.c.shared ? 0 : w.tmp, row.c.shared ? "tmp" : "box", folder, "out");
      }
    });
    OutputPlacement placement(system);
    EXPECT_EQ(placement.Begin(row.c.shared ? "/tmp/out" : "/tmp/box/out", row.c.consent),
              row.begun);
    std::optional<Commit> committed;
    if (row.begun == Begin::kReady) committed = placement.Commit(system.Write("new"));
    EXPECT_EQ(committed, row.committed);
  }
}

}  // namespace
}  // namespace corvane
