// Fingerprints and text conversions: every result feeds the key material.
#include "engine/fingerprint.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(Md5, Rfc1321TestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : cases) {
    EXPECT_EQ(Md5HexAscii(input), digest) << input;
    EXPECT_EQ(Md5Hex(TextOf(input)), TextOf(digest)) << input;
  }
}

TEST(Md5, PiecesGiveTheSameDigestAsWhole) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  // The cuts sit around MD5's 64-byte block. 55 bytes still leave room in one block for the
  // padding byte and the 8-byte length, while 56 do not. 63, 64 and 65 straddle a block edge, and
  // 0 and 999 are the two ends.
  for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 999u}) {
    Md5 md5;
    md5.Update(std::string_view(data).substr(0, cut));
    // prefix is a copy made midway. Its Final must equal the digest of the first cut bytes alone,
    // so the copy keeps the buffered state, and the later Update to md5 does not reach it.
    const Md5 prefix = md5;
    md5.Update(std::string_view(data).substr(cut));
    EXPECT_EQ(md5.Final(), Md5::Of(data)) << cut;
    EXPECT_EQ(prefix.Final(), Md5::Of(std::string_view(data).substr(0, cut))) << cut;
  }
}

TEST(Utf8, UnitsAreHashedAsUtf8) {
  // é is the two bytes C3 A9, never the single byte E9.
  EXPECT_EQ(ToUtf8(u"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(Md5Hex(u"\u00e9"), TextOf(Md5HexAscii("\xC3\xA9")));
  // Units from negative numbers fall in FF80..FFFF: three bytes.
  EXPECT_EQ(ToUtf8(UnitText(-128)), "\xEF\xBE\x80");
  EXPECT_EQ(ToUtf8(UnitText(-1)), "\xEF\xBF\xBF");
  // U+07FF is the last two-byte character and U+0800 the first three-byte one.
  EXPECT_EQ(ToUtf8(u"\u07ff\u0800"), "\xDF\xBF\xE0\xA0\x80");
  // A surrogate pair is one four-byte character; a lone half becomes U+FFFD.
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(Text(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(Text({char16_t(0xDC00), u'a'})),
            "\xEF\xBF\xBD"
            "a");
}

TEST(Utf8, DecodingRejectsInvalidBytes) {
  Text out;
  EXPECT_TRUE(FromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80", out));
  EXPECT_EQ(out, u"café \U0001F600");
  // These cover truncated sequences, overlong forms, an encoded surrogate, a code point past
  // U+10FFFF, a byte never valid in UTF-8 and a stray continuation byte.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xFF", "a\x80", "\xE2\x82"}) {
    EXPECT_FALSE(FromUtf8(bad, out)) << bad;
  }
}

TEST(Conversions, ParseNumber) {
  // Leading blanks are skipped, then one sign, then $ for hex or % for binary. Parsing stops at
  // the first other character, so 12.9 gives 12. A bare prefix, two signs or a space after the
  // sign give 0. Values wrap to 64 bits, so 2^63 comes back as INT64_MIN.
  const std::pair<const char16_t*, int64_t> cases[] = {
      {u"  -$ff", -255},
      {u"%101", 5},
      {u"$", 0},
      {u"+-5", 0},
      {u"- 5", 0},
      {u"$FFFFFFFFFFFFFFFF", -1},
      {u"9223372036854775808", INT64_MIN},
      {u"12.9", 12},
      {u"\t42abc", 42},
      {u"", 0},
      {u"$1ffffffffffffffff", -1},  // only the last 16 digits count
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(ParseNumber(text), value) << ToUtf8(text);
  }
}

TEST(Conversions, NumbersToText) {
  EXPECT_EQ(DecimalText(-5), u"-5");
  EXPECT_EQ(DecimalText(0), u"0");
  EXPECT_EQ(DecimalText(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(BitDigits(0), u"0");
  EXPECT_EQ(BitDigits(5), u"101");
  // A negative value shows as its 64 two's-complement bits, with no sign.
  EXPECT_EQ(BitDigits(-1), Text(64, u'1'));
}

TEST(Conversions, Pieces) {
  EXPECT_EQ(PadLeft(u"101", 8, u"0"), u"00000101");
  // PadLeft also cuts a longer text to its first width units. A width of zero or less, or an empty
  // pad, gives "".
  EXPECT_EQ(PadLeft(u"123456", 4, u"0"), u"1234");
  EXPECT_EQ(PadLeft(u"1", -3, u"0"), u"");
  EXPECT_EQ(PadLeft(u"1", 3, u""), u"");
  EXPECT_EQ(Substring(u"abcdef", 0, 2), u"ab");
  // The start counts from 1, since 5 picks "ef" out of "abcdef", and 0 acts like 1. The count is
  // clipped at the end.
  EXPECT_EQ(Substring(u"abcdef", 5, 10), u"ef");
  EXPECT_EQ(Substring(u"abc", 4, 1), u"");
  EXPECT_EQ(Substring(u"abc", 2, -1), u"");
  EXPECT_EQ(LeftPart(u"abc", 5), u"abc");
  EXPECT_EQ(RightPart(u"abc", 2), u"bc");
  EXPECT_EQ(RightPart(u"abc", -1), u"");
  EXPECT_EQ(Length(UnitText(0)), 0);
  EXPECT_EQ(ToUtf8(UnitText(0)), "");
  // Whatever follows a zero unit is not counted: Length gives 2, and ToUtf8 and Md5Hex see only
  // "ab".
  const Text joined = Join(Join(u"ab", UnitText(0)), u"cd");
  EXPECT_EQ(Length(joined), 2);
  EXPECT_EQ(ToUtf8(joined), "ab");
  EXPECT_EQ(Md5Hex(joined), Md5Hex(u"ab"));
  // The number is taken modulo 65536: 65601 is 65536 + 65, which gives 'A'.
  EXPECT_EQ(UnitText(65601), u"A");
  EXPECT_EQ(UnitText(-1), Text(1, char16_t(0xFFFF)));
  EXPECT_EQ(FirstUnit(u""), 0);
  EXPECT_EQ(FolderPart(u"C:\\dir\\file.txt"), u"C:\\dir\\");
  EXPECT_EQ(FileNamePart(u"C:\\dir\\file.txt"), u"file.txt");
  EXPECT_EQ(FolderPart(u"file.txt"), u"");
  // Surrounding double quotes are dropped before the split, and the folder part keeps its trailing
  // separator.
  EXPECT_EQ(FolderPart(u"\"/home/a b/x.txt\""), u"/home/a b/");
  EXPECT_EQ(FileNamePart(u"\"/home/a b/x.txt\""), u"x.txt");
}

}  // namespace
}  // namespace corvane
