#pragma once
// Does a restored file look like what its name says? A decryption with other key files or another
// engine setting than the encryption's completes normally and writes noise of the right length;
// this check looks at the first bytes of the restored file and its name and tells when the
// content cannot belong to the name, so that the user hears of it at once.
//
// The check never speaks in doubt: a correct decryption of a real file must give no warning.
//   - Names of types that carry a signature (PDF, PNG, ZIP and its family, ELF, ...) need the
//     signature; names of text types need content that reads as text in a common encoding. A file
//     that carries the signature of another known type, or reads as text, is accepted under any
//     name (misnamed files are common; noise carries neither).
//   - Names whose content may be anything, noise included (.cv3, .bin, .tmp, ...), and names
//     without an extension are never judged: a wrong decryption of noise-like content cannot be
//     told from a right one.
//   - Other extensions are judged by a statistical test: only content that is uniform noise from
//     its first byte on, with no known signature, is refused.
// Files under 8 bytes are never judged: their bytes are stored in clear and decrypt right with
// any key.
//
// The signatures are a small table of our own (no library), in standard C++ only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "jobs/messages.h"

namespace corvane {

// Bytes of the restored file that the check reads at most.
inline constexpr size_t kContentSampleBytes = 64 * 1024;

enum class ContentVerdict {
  kPlausible,    // the content fits the name, or nothing can be said
  kImplausible,  // the content cannot belong to the name
};

// How well the content fits, strongest last: what ranks the candidates when several decryptions
// of one file are compared (corvane-cli check --find-engine).
enum class ContentFit {
  kNone,            // the content cannot belong to the name: the check's warning
  kUnjudged,        // the name says nothing of the content (or the file is under 8 bytes)
  kNotNoise,        // an extension without a known signature, and the content is not noise
  kText,            // a signature type's name, but the content reads as text
  kOtherSignature,  // the signature of another known type
  kOwnSignature,    // the signature of the name's type, or text under a text type's name
};

// The check's detailed answer; its arguments are CheckContent's.
ContentFit JudgeContent(std::string_view file_name, std::span<const uint8_t> head,
                        int64_t file_size);
// The same, from the content alone, for a name that says nothing: any known signature, then text,
// then content that is not uniform noise; kNone for noise.
ContentFit JudgeContentAlone(std::span<const uint8_t> head, int64_t file_size);
// The number of whole 4 KiB stretches of `head` whose bytes are uniform noise (the frequency test
// of the check): a wrong engine setting turns the sample into noise from some point on, a right
// one leaves only the stretches that the file itself compresses.
size_t NoiseStretches(std::span<const uint8_t> head);

// `file_name` is the restored file's name (a path is allowed: only the part after the last "/"
// or "\" counts); `head` its first bytes (up to kContentSampleBytes, all of them for a shorter
// file); `file_size` its whole length in bytes.
ContentVerdict CheckContent(std::string_view file_name, std::span<const uint8_t> head,
                            int64_t file_size);

// The last extension of the name part of `path` as it is written ("PDF" for "report.PDF"), or
// the empty text when the name has none (no dot, a dot only in first place, or a final dot).
std::string LastExtension(std::string_view path);

// The warning posted after a completed decryption whose output fails the check, for a restored
// name with the last extension `extension` ("" for a name without one).
struct ContentWarning {
  std::string french;
  std::string english;
};
ContentWarning ContentWarningFor(std::string_view extension);

}  // namespace corvane
