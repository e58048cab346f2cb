// The numbered, buffered files of every platform: the file table, the buffer and the widths. The
// system calls under them are the platform's SystemFile (system_file.h).

#include "runtime/numbered_files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "runtime/device_flusher.h"
#include "runtime/system_file.h"

namespace corvane {
namespace {

// Largest count handed to one system read or write; longer transfers loop.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

int64_t LoadLittle64(const uint8_t* bytes) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  }
  return static_cast<int64_t>(value);
}

void StoreLittle64(int64_t value, uint8_t* bytes) {
  auto bits = static_cast<uint64_t>(value);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &bits, sizeof bits);
  } else {
    for (int i = 0; i < 8; ++i, bits >>= 8) bytes[i] = static_cast<uint8_t>(bits);
  }
}

}  // namespace

// One open file. While reading, the buffer holds read-ahead: `filled` bytes from the last refill,
// of which the last `count` are not handed out yet, and the system's position is `count` bytes
// ahead of the logical one. While writing, it holds kBufferSize - `count` pending bytes and the
// system's position is that much behind. A buffer of pending bytes is written out as soon as the
// next write would fill it exactly or overflow it, so fewer than kBufferSize bytes are ever
// pending.
struct NumberedFiles::Record {
  Record(SystemFile opened, bool is_read_only) : file(std::move(opened)), read_only(is_read_only) {}

  // Reads up to n bytes (n >= 1); returns the count delivered, short only at the end of the file
  // or after a failed read.
  int64_t Read(uint8_t* dest, int64_t n) {
    if (reading && count >= n) {
      std::memcpy(dest, buffer.data() + (filled - count), static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
      return n;
    }
    return ReadSlowly(dest, n);
  }

  // Writes n bytes (n >= 1) through the buffer; returns n, or 0 for a read-only file. A failed
  // write-out is remembered in write_failed, not reported here.
  int64_t Write(const uint8_t* src, int64_t n) {
    if (!reading && n < count) {
      std::memcpy(buffer.data() + (kBufferSize - count), src, static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
      return n;
    }
    return WriteSlowly(src, n);
  }

  // Writes the pending bytes, if any; the buffer is empty afterwards (the state does not change).
  void WriteOut() {
    if (reading) return;
    const int32_t pending = kBufferSize - count;
    count = kBufferSize;
    if (pending > 0) WriteFully(buffer.data(), pending);
  }

  // Writes out, then forgets any read-ahead: the next read refills from the system's position.
  void StartReading() {
    WriteOut();
    reading = true;
    count = 0;
    filled = 0;
  }

  // Ends the flusher, if any; a failed flush marks the file failed.
  void StopFlusher() {
    if (flusher == nullptr) return;
    if (!flusher->Stop()) write_failed = true;
    flusher.reset();
  }

  SystemFile file;
  bool read_only;
  bool reading = true;
  bool write_failed = false;
  bool read_failed = false;
  int32_t count = 0;
  int32_t filled = 0;
  std::array<uint8_t, kBufferSize> buffer;
  std::unique_ptr<DeviceFlusher> flusher;  // made once the output has passed one step
  bool without_flusher = false;            // its thread could not be started: the sync does all

 private:
  int64_t ReadSlowly(uint8_t* dest, int64_t n) {
    if (!reading) StartReading();
    const int64_t done = count;
    std::memcpy(dest, buffer.data() + (filled - count), static_cast<size_t>(count));
    count = 0;
    const int64_t rest = n - done;
    if (rest >= kBufferSize) {
      filled = 0;
      return done + ReadFully(dest + done, rest);
    }
    filled = static_cast<int32_t>(ReadFully(buffer.data(), kBufferSize));
    const auto take = static_cast<int32_t>(std::min<int64_t>(rest, filled));
    std::memcpy(dest + done, buffer.data(), static_cast<size_t>(take));
    count = filled - take;
    return done + take;
  }

  int64_t WriteSlowly(const uint8_t* src, int64_t n) {
    if (read_only) return 0;
    if (reading) {
      // The system's position runs ahead by the unread read-ahead: back to the logical position.
      if (count > 0 && !file.MoveBack(count)) write_failed = true;
      reading = false;
      count = kBufferSize;
      filled = 0;
    }
    if (n < count) return Write(src, n);
    WriteOut();
    if (n >= kBufferSize) {
      WriteFully(src, n);
    } else {
      std::memcpy(buffer.data(), src, static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
    }
    return n;
  }

  // Reads until n bytes, the end of the file or an error; returns the count read. A file that
  // ends before the size it reports (a /sys or /proc file: 4096 bytes, a few of them there) has
  // failed a read: the bytes it promised and did not give would count as zeros.
  int64_t ReadFully(uint8_t* dest, int64_t n) {
    int64_t done = 0;
    while (done < n) {
      const int64_t got = file.Read(dest + done, std::min(n - done, kMaxTransfer));
      if (got < 0) read_failed = true;
      if (got == 0 && read_only && file.Position() < file.Length()) read_failed = true;
      if (got <= 0) break;
      done += got;
    }
    return done;
  }

  // Writes all n bytes, looping over short writes; remembers a failure in write_failed.
  void WriteFully(const uint8_t* src, int64_t n) {
    int64_t done = 0;
    while (done < n) {
      const int64_t put = file.Write(src + done, std::min(n - done, kMaxTransfer));
      if (put <= 0) {
        write_failed = true;
        return;
      }
      done += put;
    }
  }
};

NumberedFiles::NumberedFiles() : table_(kInitialTableSize) {}

NumberedFiles::~NumberedFiles() {
  for (std::size_t number = 0; number < table_.size(); ++number) {
    CloseNumber(static_cast<int>(number));
  }
}

NumberedFiles::Record* NumberedFiles::Find(int number) const {
  if (number < 0 || static_cast<std::size_t>(number) >= table_.size()) return nullptr;
  return table_[static_cast<std::size_t>(number)].get();
}

void NumberedFiles::Bind(int number, std::unique_ptr<Record> record) {
  const auto index = static_cast<std::size_t>(number);
  if (index >= table_.size()) table_.resize(index + kInitialTableSize);
  table_[index] = std::move(record);
}

bool NumberedFiles::OpenForReading(int number, const std::string& path) {
  if (number < 0) return false;
  CloseNumber(number);
  SystemFile file;
  last_failure_ = SystemFile::OpenForReading(path, file);
  if (last_failure_ != OpenFailure::kNone) return false;
  Bind(number, std::make_unique<Record>(std::move(file), /*is_read_only=*/true));
  return true;
}

bool NumberedFiles::CreateForWriting(int number, const std::string& path) {
  if (number < 0) return false;
  CloseNumber(number);
  SystemFile file;
  last_failure_ = SystemFile::CreateForWriting(path, file);
  if (last_failure_ != OpenFailure::kNone) return false;
  Bind(number, std::make_unique<Record>(std::move(file), /*is_read_only=*/false));
  return true;
}

bool NumberedFiles::ShareForReading(int number, const NumberedFiles& from) {
  const Record* original = &from == this ? nullptr : from.Find(number);
  if (original == nullptr) return false;
  CloseNumber(number);
  SystemFile copy;
  if (!original->file.ShareForReading(copy)) return false;
  Bind(number, std::make_unique<Record>(std::move(copy), /*is_read_only=*/true));
  return true;
}

void NumberedFiles::AdoptForWriting(int number, intptr_t handle) {
  if (number < 0) return;
  CloseNumber(number);
  Bind(number, std::make_unique<Record>(SystemFile::Adopt(handle), /*is_read_only=*/false));
}

bool NumberedFiles::AdoptStream(int number, intptr_t handle) {
  if (number < 0) {
    SystemFile::Discard(handle);
    return false;
  }
  SystemFile stream;
  if (!SystemFile::AdoptStream(handle, stream)) return false;
  CloseNumber(number);
  auto record = std::make_unique<Record>(std::move(stream), /*is_read_only=*/false);
  record->reading = false;  // never read: nothing to seek back over
  record->count = kBufferSize;
  Bind(number, std::move(record));
  return true;
}

bool NumberedFiles::CloseNumber(int number) {
  Record* record = Find(number);
  if (record == nullptr) return true;
  record->WriteOut();
  record->StopFlusher();
  const bool written = !record->write_failed;
  const bool closed = record->file.Close();
  table_[static_cast<std::size_t>(number)].reset();
  return written && closed;
}

bool NumberedFiles::IsOpenNumber(int number) const {
  return Find(number) != nullptr;
}

int8_t NumberedFiles::ReadInt8(int number) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  uint8_t byte = 0;
  record->Read(&byte, 1);
  return static_cast<int8_t>(byte);
}

int64_t NumberedFiles::ReadInt64(int number) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  std::array<uint8_t, 8> bytes{};
  record->Read(bytes.data(), 8);
  return LoadLittle64(bytes.data());
}

int64_t NumberedFiles::ReadBlock(int number, void* memory, int64_t length) {
  Record* record = Find(number);
  if (record == nullptr || length <= 0) return 0;
  return record->Read(static_cast<uint8_t*>(memory), length);
}

int NumberedFiles::WriteInt8(int number, int64_t value) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  const auto byte = static_cast<uint8_t>(value);
  return static_cast<int>(record->Write(&byte, 1));
}

int NumberedFiles::WriteInt64(int number, int64_t value) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  std::array<uint8_t, 8> bytes;
  StoreLittle64(value, bytes.data());
  return static_cast<int>(record->Write(bytes.data(), 8));
}

int64_t NumberedFiles::WriteBlock(int number, const void* memory, int64_t length) {
  Record* record = Find(number);
  if (record == nullptr || length <= 0) return 0;
  return record->Write(static_cast<const uint8_t*>(memory), length);
}

void NumberedFiles::SeekTo(int number, int64_t position) {
  Record* record = Find(number);
  if (record == nullptr) return;
  record->StartReading();
  record->file.SeekTo(position);
}

int64_t NumberedFiles::PositionOf(int number) const {
  const Record* record = Find(number);
  if (record == nullptr) return -1;
  const int64_t system_position = record->file.Position();
  if (system_position < 0) return -1;
  return record->reading ? system_position - record->count
                         : system_position + (kBufferSize - record->count);
}

int64_t NumberedFiles::LengthOf(int number) {
  Record* record = Find(number);
  if (record == nullptr) return -1;
  record->WriteOut();
  return record->file.Length();
}

bool NumberedFiles::SyncNumber(int number) {
  Record* record = Find(number);
  if (record == nullptr) return false;
  record->WriteOut();
  record->StopFlusher();
  // After a failed sync the system may drop the unwritten pages: the file stays failed for good.
  if (!record->file.Sync()) record->write_failed = true;
  return !record->write_failed;
}

bool NumberedFiles::HasFailed(int number) const {
  const Record* record = Find(number);
  return record != nullptr && (record->write_failed || record->read_failed);
}

void NumberedFiles::NoteReadFailure(int number) {
  if (Record* record = Find(number)) record->read_failed = true;
}

intptr_t NumberedFiles::Handle(int number) const {
  const Record* record = Find(number);
  return record != nullptr ? record->file.Handle() : -1;
}

bool NumberedFiles::Unchanged(int number) const {
  const Record* record = Find(number);
  return record != nullptr && record->file.Unchanged(/*same_length=*/record->read_only);
}

bool NumberedFiles::IsOpenAt(int number, const std::string& path) const {
  const Record* record = Find(number);
  return record != nullptr && record->file.IsAt(path);
}

bool NumberedFiles::SameFile(int a, int b) const {
  const Record* first = Find(a);
  const Record* second = Find(b);
  return first != nullptr && second != nullptr && first->file.SameFileAs(second->file);
}

int64_t NumberedFiles::StartWriteBack(int number, int64_t from) const {
  Record* record = Find(number);
  if (record == nullptr) return from;
  const int64_t end = record->file.StartWriteBack(from, PositionOf(number));
  if (end <= from) return from;
  if (record->flusher == nullptr && !record->without_flusher && end >= DeviceFlusher::kStep) {
    if (std::function<bool()> flush = record->file.DataFlusher()) {
      // A thread is only a head start on the final sync: without one (too little memory for its
      // stack, too many threads) the job goes on, and the sync flushes everything at the end.
      try {
        record->flusher = std::make_unique<DeviceFlusher>(std::move(flush));
      } catch (const std::system_error&) {
        record->without_flusher = true;
      }
    }
  }
  if (record->flusher != nullptr) record->flusher->Written(end);
  return end;
}

PositionedReader NumberedFiles::ReaderOf(int number) const {
  const Record* record = Find(number);
  if (record == nullptr) return {};
  const intptr_t copy = record->file.Duplicate();
  if (copy == PositionedReader::kNoHandle) return {};
  return PositionedReader(copy);
}

}  // namespace corvane
