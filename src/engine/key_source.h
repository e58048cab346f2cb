#pragma once
// The bytes of one key file as the block transform reads them. The engine knows no files: the
// jobs hand it their open key files through this interface (jobs/key_files.h), and a test may
// hand it bytes held in memory.

#include <cstdint>
#include <memory>

namespace corvane {

// Reads at given positions, from a thread of its own (the masks made ahead).
class KeyReader {
 public:
  virtual ~KeyReader() = default;
  // Reads up to `length` bytes at `position`: the count read (short only at the end of the
  // bytes), or -1 when the read failed.
  virtual int64_t ReadAt(int64_t position, void* memory, int64_t length) = 0;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual int64_t Length() = 0;
  // Sequential reads, one 8-byte group at a time (little-endian; bytes missing past the end read
  // as 0 in the high-order bytes), from the position last set.
  virtual void SeekTo(int64_t position) = 0;
  virtual int64_t ReadInt64() = 0;
  // A reader of the same bytes that never moves the sequential position and stays valid while
  // the source is read elsewhere.
  virtual std::unique_ptr<KeyReader> OpenReader() const = 0;
  // Records that such a reader's read failed: the source must report it as it reports its own.
  virtual void NoteReadFailure() = 0;
};

// The three key files by colour; a null pointer is an absent key.
struct KeySources {
  KeySource* red = nullptr;
  KeySource* green = nullptr;
  KeySource* blue = nullptr;
};

}  // namespace corvane
