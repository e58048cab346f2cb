#pragma once
// Texts and their fingerprints. A text is a sequence of UTF-16 code units; lengths and positions
// count code units, positions from 1. The key schedule builds texts from the password and from
// computed numbers and hashes them, so every conversion here is part of the encrypted file format.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/md5.h"

namespace corvane {

using Text = std::u16string;
using TextView = std::u16string_view;

// Appends the UTF-8 form of a text. A surrogate pair becomes four bytes; a lone surrogate (half
// of a pair without its other half) is encoded as U+FFFD (EF BF BD), as the platform converter
// does, so that both sides of a job hash the same bytes.
void AppendUtf8(std::string& out, TextView text);
std::string ToUtf8(TextView text);
// Decodes UTF-8; false when the bytes are not valid UTF-8 (overlong forms, surrogates, truncated
// sequences and code points above U+10FFFF are invalid).
bool FromUtf8(std::string_view bytes, Text& out);

// MD5 of the UTF-8 form of the text, as 32 lowercase hexadecimal digits.
Text Md5Hex(TextView text);
// The same digits as an ASCII byte string (the chains of the key schedule are kept this way: they
// hold hexadecimal digits only, so their code units and their bytes are the same values).
std::string Md5HexAscii(std::string_view utf8_bytes);

// A unit 0 ends a text: the length, the pieces and the fingerprint of a text stop there.
inline int64_t Length(TextView text) {
  return static_cast<int64_t>(std::min(text.size(), text.find(u'\0')));
}
inline int64_t FirstUnit(TextView text) {
  return text.empty() ? 0 : text.front();
}
// A one-unit text of the low 16 bits of `code`. When those bits are 0 the unit ends the text: as
// the last piece of a join it adds nothing, and any piece joined after it is lost.
Text UnitText(int64_t code);
Text DecimalText(int64_t number);
// The number the text begins with: spaces and tabs skipped, one sign, then "$" hexadecimal,
// "%" binary or decimal digits; wraps modulo 2^64; no digits give 0.
int64_t ParseNumber(TextView text);
Text BitDigits(int64_t number);
Text PadLeft(TextView text, int64_t length, TextView pad);
Text Substring(TextView text, int64_t start, int64_t length);
Text LeftPart(TextView text, int64_t n);
Text RightPart(TextView text, int64_t n);
// Joins two texts; when the first already holds a unit 0 (its end), nothing more is added.
Text Join(TextView a, TextView b);
// Path pieces, on "/" and "\" alike, a leading double quote ignored.
Text FolderPart(TextView path);
Text FileNamePart(TextView path);

// Helpers for ASCII literals in tests and callers.
Text TextOf(std::string_view ascii);

}  // namespace corvane
