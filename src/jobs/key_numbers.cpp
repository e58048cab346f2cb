/*
 * Connects the file table's key files to the engine. A HandleKeyReader reads through its own
 * positioned reader so that another thread does not move the table's read position. NumberedKeys
 * offers only the colours whose numbers were open when it was built.
 */
#include "jobs/key_numbers.h"

#include <cerrno>

#include "runtime/fault_injection.h"
#include "runtime/positioned_reader.h"

namespace corvane {

namespace {

// A second handle on the key file, for the masks made on another thread.
class HandleKeyReader final : public KeyReader {
 public:
  explicit HandleKeyReader(PositionedReader file) : file_(std::move(file)) {}

  int64_t ReadAt(int64_t position, void* memory, int64_t length) override {
    // An injected fault makes the read look like a failed system read: errno is set and -1 is
    // returned.
    if (const int error = fault::Intercept(fault::Call::kRead); error != 0) {
      errno = error;
      return -1;
    }
    return file_.ReadAt(position, memory, length);
  }

 private:
  PositionedReader file_;
};

}  // namespace

std::unique_ptr<KeyReader> NumberedKeySource::OpenReader() const {
  return std::make_unique<HandleKeyReader>(files_.ReaderOf(number_));
}

NumberedKeys::NumberedKeys(NumberedFiles& files)
    : red_(files, kRedKeyNumber), green_(files, kGreenKeyNumber), blue_(files, kBlueKeyNumber) {
  // A colour whose number is free is left out of sources_, so its key is absent.
  if (files.IsOpenNumber(kRedKeyNumber)) sources_.red = &red_;
  if (files.IsOpenNumber(kGreenKeyNumber)) sources_.green = &green_;
  if (files.IsOpenNumber(kBlueKeyNumber)) sources_.blue = &blue_;
}

}  // namespace corvane
