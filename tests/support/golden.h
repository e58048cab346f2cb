#pragma once
// The golden fixtures: encrypted files made by an independent implementation, with their sources,
// passwords, key files and engine settings, listed in MANIFEST.txt.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {

struct GoldenCase {
  std::string name;  // "case1"
  std::string cv3, pw, source;
  int engine = 0;
  std::string red, green, blue;  // "" when absent
  int64_t job_seed = 0;
  int64_t size = 0, quads = 0, tail = 0, chaff = 0, h = 0;
};

inline std::string GoldenDir() {
  return CORVANE_GOLDEN_DIR;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every case of the manifest. A test program cannot go on without them: when the manifest is
// missing or lists nothing, the program stops here and says where it looked.
inline std::vector<GoldenCase> LoadGoldenCases() {
  std::vector<GoldenCase> cases;
  std::ifstream in(GoldenDir() + "/MANIFEST.txt");
  if (!in) {
    std::fprintf(stderr, "golden fixtures not found: cannot open %s/MANIFEST.txt\n",
                 GoldenDir().c_str());
    std::exit(EXIT_FAILURE);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const auto eq = word.find('=');
      if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    auto path = [&](const std::string& key) {
      const std::string v = fields[key];
      return (v.empty() || v == "-") ? std::string() : GoldenDir() + "/" + v;
    };
    GoldenCase c;
    c.cv3 = path("cv3");
    c.name = fields["cv3"].substr(0, fields["cv3"].find('.'));
    c.pw = path("pw");
    c.source = path("source");
    c.red = path("red");
    c.green = path("green");
    c.blue = path("blue");
    c.engine = std::stoi(fields["engine"]);
    c.job_seed = std::stoll(fields["job_seed"]);
    c.size = std::stoll(fields["size"]);
    c.quads = std::stoll(fields["quads"]);
    c.tail = std::stoll(fields["tail"]);
    c.chaff = std::stoll(fields["chaff"]);
    c.h = std::stoll(fields["h"]);
    cases.push_back(c);
  }
  if (cases.size() < 7) {
    std::fprintf(stderr,
                 "golden fixtures incomplete: %s/MANIFEST.txt lists %zu cases, 7 expected\n",
                 GoldenDir().c_str(), cases.size());
    std::exit(EXIT_FAILURE);
  }
  return cases;
}

}  // namespace corvane::testing
