// Fuzz target: the header check and the decryption job on an arbitrary byte string.
//
// The first byte of the input picks one of the fixed configurations (password, engine setting and
// key files) of the golden cases; the rest is the encrypted file. Seeded with each golden .cv3
// behind its case's byte, every seed passes its header check, so mutations reach the body, the
// chaff, the tail and the key streams, not only the refusal. The job must neither crash nor
// misbehave: a refused or short file gives no output, and an output, when one is kept, has exactly
// the length that the header gave.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "jobs/decryption_job.h"
#include "jobs/naming.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// One configuration with its key files held open under their numbers, as the front ends keep them.
struct Configuration {
  Text password;
  int engine = 0;
  NumberedFiles files;
};

class DecryptRig {
 public:
  DecryptRig() {
    for (const testing::GoldenCase& c : testing::LoadGoldenCases()) {
      auto config = std::make_unique<Configuration>();
      if (!FromUtf8(testing::ReadFileBytes(c.pw), config->password)) Abort("bad password file");
      config->engine = c.engine;
      const std::string* keys[] = {&c.red, &c.green, &c.blue};
      for (int k = 0; k < 3; ++k) {
        if (!keys[k]->empty() && !config->files.OpenForReading(kRedKeyNumber + k, *keys[k])) {
          Abort("cannot open a key file");
        }
      }
      configurations_.push_back(std::move(config));
    }
    if (configurations_.empty()) Abort("no golden case found in " + testing::GoldenDir());
    if (dir_.path().empty()) Abort("cannot make a scratch folder");
  }

  void Run(const uint8_t* data, size_t size) {
    if (size == 0) return;
    Configuration& config = *configurations_[data[0] % configurations_.size()];
    const std::string source = dir_ / "input.cv3";
    const std::string out = dir_ / "input";
    testing::WriteFileBytes(source, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    RandomGenerator generator;
    RandomTable table;
    testing::FakeJobHost host;
    host.password = config.password;
    host.engine_level = config.engine;
    JobContext context{config.files, generator, table, host};
    DecryptionJob job;
    JobStatus status = job.Prepare(context, source);
    if (status == JobStatus::kCompleted) status = job.Run(context, testing::Replacing(out), 0, 0);

    const bool kept = OutputExists(out);
    if (status == JobStatus::kCompleted) {
      if (!kept) Abort("completed without an output");
      const int64_t expected = 8 * job.quad_count() + job.tail_count();
      if (PathSize(out) != expected) Abort("output length differs from the header's");
    } else if (kept) {
      Abort("a failed job left an output");
    }
    if (config.files.IsOpenNumber(kDecryptSourceNumber) ||
        config.files.IsOpenNumber(kDecryptOutputNumber)) {
      Abort("the job left a file number open");
    }
    ::unlink(out.c_str());
    ::unlink(source.c_str());
    if (dir_.Entries().size() != 0) Abort("a file was left behind");
  }

 private:
  [[noreturn]] static void Abort(const std::string& why) {
    std::fprintf(stderr, "decrypt target: %s\n", why.c_str());
    std::abort();
  }

  std::vector<std::unique_ptr<Configuration>> configurations_;
  testing::TempDir dir_;
};

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static corvane::DecryptRig rig;
  rig.Run(data, size);
  return 0;
}
