// File names in messages: control characters shown escaped, a file named "-" shown with its
// folder, everything else as it is; the completion line of both panes names the file that way.
#include "jobs/printable_name.h"

#include <gtest/gtest.h>

#include "jobs/progress_report.h"
#include "runtime/paths.h"

namespace corvane {
namespace {

TEST(PrintableName, EscapesControlCharactersOnly) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      // A file named "-" in the current folder, never to be read as the standard output.
      {"-", std::string(".") + paths::Separator() + "-"},
      {"/tmp/-", "/tmp/-"},
      {"/home/é/日本/ファイル.txt", "/home/é/日本/ファイル.txt"},
      {"C:\\Users\\me\\a b.txt", "C:\\Users\\me\\a b.txt"},
      {"evil\x1b]0;pwned\x07\x1b[2K\rinnocent.txt", "evil\\e]0;pwned\\x07\\e[2K\\rinnocent.txt"},
      {"new\nline\ttab", "new\\nline\\ttab"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\u009b31m"},                 // CSI as a C1 control
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 is printable
      {"not utf-8 \xff\xfe", "not utf-8 \xff\xfe"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
}

TEST(PrintableName, CompletionLineOfBothPanes) {
  const CompletionNotices lines = CompletionNotice(JobKind::kEncryption, 0, "/tmp/x\x1b[2J\ry.cv3");
  EXPECT_EQ(lines.created_file.french, "Fichier créé : /tmp/x\\e[2J\\ry.cv3");
  EXPECT_EQ(lines.created_file.english, "Created file : /tmp/x\\e[2J\\ry.cv3");
}

}  // namespace
}  // namespace corvane
