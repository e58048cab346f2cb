// The check of restored files: names against contents, both verdicts. Real content must always
// pass (a false warning is the worse fault); noise, which is what a wrong key or engine setting
// gives, must fail wherever the name says what to expect.
#include "jobs/content_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::string_literals;

// Keeps only the low byte of each 32-bit draw of a Mersenne Twister seeded with `seed`. The same
// size and seed therefore always give the same bytes, so a failing case reruns exactly, and
// Noise(4096, 11) is the same file in every test that asks for it.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(engine() & 0xFF);
  return bytes;
}

// `head` followed by noise up to `size` bytes.
std::string WithNoise(const std::string& head, size_t size = 4096, unsigned seed = 7) {
  // When `head` is already as long as `size` or longer, the noise count is 0 instead of an
  // unsigned difference that would wrap, and `head` comes back unchanged. With a 6-byte head and
  // the default 4096, 4090 noise bytes follow it.
  return head + Noise(size > head.size() ? size - head.size() : 0, seed);
}

// Gives the whole string both as the sample and as the file length, so in these tests every byte
// of the file is inside what is judged.
ContentVerdict Check(const std::string& name, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return CheckContent(name, {data, bytes.size()}, static_cast<int64_t>(bytes.size()));
}

constexpr ContentVerdict kPlausible = ContentVerdict::kPlausible;
constexpr ContentVerdict kImplausible = ContentVerdict::kImplausible;

// Appends whole copies of `text` until `size` is reached, then cuts the last copy short, so the
// result has exactly `size` bytes: Repeat("ab", 5) gives "ababa". `text` must not be empty when
// `size` is above zero, because the loop only ends by growing.
std::string Repeat(const std::string& text, size_t size) {
  std::string out;
  while (out.size() < size) out += text;
  out.resize(size);
  return out;
}

// Works like Repeat, but `size` counts UTF-16 code units, not bytes; Utf16 then doubles it in
// bytes.
std::u16string Repeat16(const std::u16string& text, size_t size) {
  std::u16string out;
  while (out.size() < size) out += text;
  out.resize(size);
  return out;
}

// Writes each code unit as two bytes, high byte first when big-endian: u'A' gives 00 41 big-endian
// and 41 00 little-endian. No byte order mark is added; the cases that need one put it in front
// themselves.
std::string Utf16(const std::u16string& text, bool big_endian) {
  std::string out;
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// A tar header of the old format (no "ustar"), with its checksum.
std::string OldTarHeader() {
  // Fills the name, mode and size fields at their tar offsets and leaves offset 257 zero. This
  // header therefore has no "ustar" mark, unlike the files.tar case.
  std::string header(512, '\0');
  header.replace(0, 9, "notes.txt");
  header.replace(100, 7, "0000644");
  header.replace(124, 11, "00000000012");
  // Tar sums the header with the checksum field counted as eight spaces, so the field is blanked
  // before the sum is taken.
  std::fill(header.begin() + 148, header.begin() + 156, ' ');
  unsigned sum = 0;
  for (char c : header) sum += static_cast<uint8_t>(c);
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  // Six octal digits and a NUL go into 148..154, and the space left at 155 by the blanking stays.
  // A sum of 4000 gives "007640".
  header.replace(148, 7, std::string(field, 6) + '\0');
  return header;
}

TEST(ContentCheck, SignatureTypesNeedTheirSignature) {
  struct Case {
    const char* name;
    std::string head;
  };
  // The "CD001" mark starts at offset 32769. The size rule at 494 makes this file 32874 bytes, so
  // the mark stays inside the bytes that Check passes.
  std::string iso(32769, '\0');
  iso += "CD001";
  const Case cases[] = {
      {"report.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"},
      {"scan.pdf", "\r\n\r\n%PDF-1.4\n"},  // junk before the header
      {"logo.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s},
      {"anim.mng", "\x8AMNG\r\n\x1A\n\0\0\0\x1CMHDR"s},
      {"photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s},
      {"anim.gif", "GIF89a"},
      {"icon.bmp", "BM\x36\x10\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s},
      {"favicon.ico", "\0\0\1\0\1\0\x10\x10"s},
      {"page.tiff", "II*\0\x08\0\0\0"s},
      {"pic.webp", "RIFF\x24\x10\0\0WEBPVP8 "s},
      {"book.epub", "PK\x03\x04\x14\0\0\0"s},
      {"letter.DOCX", "PK\x03\x04\x14\0\x06\0"s},
      {"app.jar", "PK\x03\x04\n\0\0\0"s},
      {"old.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"},
      {"backup.tar.gz", "\x1F\x8B\x08\0\0\0\0\0"s},
      {"src.tar.bz2", "BZh91AY&SY"},
      {"src.tar.xz",
       "\xFD"
       "7zXZ\0"s},
      {"data.zst", "\x28\xB5\x2F\xFD"},
      {"pack.7z", "7z\xBC\xAF\x27\x1C"},
      {"old.rar", "Rar!\x1A\x07\x01\0"s},
      {"files.tar", std::string(257, 'x') + "ustar\0"s},
      {"old.tar", OldTarHeader()},
      {"disc.iso", iso},
      {"font.ttf", "\0\x01\0\0\0\x10"s},
      {"font.otf", "OTTO"},
      {"font.woff2", "wOF2"},
      {"song.mp3", "ID3\x04\0\0"s},
      {"frames.mp3", "\xFF\xFB\x90\x64"},
      {"clip.mp4",
       "\0\0\0\x20"
       "ftypisom"s},
      {"voice.ogg", "OggS\0\x02"s},
      {"track.flac", "fLaC"},
      {"sound.wav", "RIFF\x24\x10\0\0WAVEfmt "s},
      {"db.sqlite", "SQLite format 3\0"s},
      {"setup.exe",
       [] {
         // Stores the little-endian number 0x80 at offset 0x3C and pads up to 0x80, where "PE" and
         // two zeros follow. The number in the header then points at that mark.
         std::string pe = "MZ\x90\0\x03\0"s + std::string(0x3C - 6, '\0') + "\x80\0\0\0"s;
         return pe + std::string(0x80 - pe.size(), '\0') + "PE\0\0"s;
       }()},
      {"dos.exe", "MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0\xB8\0\0\0\0\0\0\0\x1C\0"s +
                      std::string(0x3C - 26, '\0') + "\0\x02\0\0"s},
      {"libz.so.1.2.13",
       "\x7F"
       "ELF\x02\x01\x01"},
      {"plugin.so",
       "\x7F"
       "ELF\x02\x01\x01"},
      {"fr.mo", "\xDE\x12\x04\x95\0\0\0\0"s},
      {"de.mo", "\x95\x04\x12\xDE\0\0\0\0"s},
      {"pkg.deb", "!<arch>\ndebian-binary"},
      {"Main.class", "\xCA\xFE\xBA\xBE\0\0\0\x34"s},
      {"mod.wasm", "\0asm\x01\0\0\0"s},
  };
  // Each signature is tried twice: its head in front of noise must pass, and the same name over
  // plain noise must fail. A pass therefore cannot come from the name alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The size is at least 4096 bytes and at least 100 bytes past the head. For example, the
    // 32774-byte iso head gets a 32874-byte file.
    EXPECT_EQ(Check(c.name, WithNoise(c.head, std::max<size_t>(4096, c.head.size() + 100))),
              kPlausible);
    EXPECT_EQ(Check(c.name, Noise(4096, 11)), kImplausible);
  }
}

TEST(ContentCheck, TextTypesNeedTextInAnyCommonEncoding) {
  const std::string french = "Le cœur a ses raisons que la raison ne connaît point.\r\n";
  std::string latin1 = "Caf\xE9 cr\xE8me, na\xEFve fa\xE7on \x93quotes\x94 \x80 10\n";
  struct Case {
    const char* label;
    std::string text;
  };
  const Case texts[] = {
      {"UTF-8", Repeat(french, 6000)},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + Repeat(french, 6000)},
      {"Latin-1 and Windows-1252", Repeat(latin1, 6000)},
      {"UTF-16 LE with BOM", "\xFF\xFE" + Utf16(Repeat16(u"Grüße aus Köln\r\n", 3000), false)},
      {"UTF-16 BE without BOM", Utf16(Repeat16(u"plain text, no mark\n", 3000), true)},
      {"UTF-32 LE with BOM", std::string("\xFF\xFE\0\0", 4) +
                                 [] {
                                   std::string out;
                                   for (char c : Repeat("abc def\n", 1000))
                                     out += std::string{c, '\0', '\0', '\0'};
                                   return out;
                                 }()},
      {"terminal colours and overstrike", Repeat("\x1B[1mBold\x1B[0m N\bNA\bAM\bME\bE\f\n", 5000)},
      {"log with a block of NUL padding",
       Repeat("Dec 13 03:00:01 host cron[42]: job started\n", 3000) + std::string(2048, '\0') +
           Repeat("Dec 13 03:05:00 host kernel: booting\n", 1000)},
      {"a few stray controls", Repeat(french, 3000) + "\x01\x02" + Repeat(french, 3000)},
      {"short", "hello, world"},
  };
  // Every text sample is tried under each name, including upper-case extensions and names without
  // an extension. Noise of 4096 and of 300 bytes must fail under each name.
  for (const char* name : {"notes.txt", "data.csv", "README.md", "page.html", "main.cpp",
                           "config.yaml", "build.gradle", "Makefile", "README", "SCRIPT.PY"}) {
    for (const Case& t : texts) {
      SCOPED_TRACE(std::string(name) + ": " + t.label);
      EXPECT_EQ(Check(name, t.text), kPlausible);
    }
    // This trace sits after the inner loop, so it labels only the two noise checks that follow
    // with the name.
    SCOPED_TRACE(name);
    EXPECT_EQ(Check(name, Noise(4096, 3)), kImplausible);
    EXPECT_EQ(Check(name, Noise(300, 4)), kImplausible);
  }
}

TEST(ContentCheck, TextThatTurnsIntoNoiseFails) {
  // A missing key file over zeros leaves the first blocks right; the rest is noise.
  const std::string text = Repeat("All work and no play makes Jack a dull boy.\n", 4096);
  // Repeat cuts at 4096 bytes, so the file is 4096 bytes of text followed by 12288 of noise. Three
  // quarters of it is noise, and the text at its front must not carry it through.
  EXPECT_EQ(Check("story.txt", text + Noise(12288, 5)), kImplausible);
  // A byte order mark in front of noise: read as UTF-16 in either byte order, noise must still
  // fail.
  EXPECT_EQ(Check("story.txt", "\xFF\xFE" + Noise(8192, 6)), kImplausible);  // a chance mark
  EXPECT_EQ(Check("story.txt", "\xFE\xFF" + Noise(8192, 6)), kImplausible);
}

TEST(ContentCheck, TablesThatTurnIntoNoiseFail) {
  // A gettext catalogue: header, then string tables. A missing key file over zeros leaves its
  // first blocks right, signature included; the rest is noise.
  std::string catalogue("\xDE\x12\x04\x95\0\0\0\0\x10\0\0\0\x1C\0\0\0", 16);
  // Adds entries until the catalogue reaches at least 16384 bytes. The 16-byte header above is
  // built with an explicit length because it holds NULs.
  for (int i = 0; catalogue.size() < 16384; ++i) {
    catalogue += "msgid " + std::to_string(i) + std::string(3, '\0') + "Fichier " +
                 std::to_string(i * 7) + '\0';
  }
  EXPECT_EQ(Check("fr.mo", catalogue), kPlausible);
  // Keeps the first 4096 bytes, signature and header included, then 12288 bytes of noise. A right
  // start does not save a wrong remainder.
  EXPECT_EQ(Check("fr.mo", catalogue.substr(0, 4096) + Noise(12288, 8)), kImplausible);
  // A program whose first block alone came out right: the rest of its header is noise.
  EXPECT_EQ(Check("wrong.dll", "MZ\x90\0\x03\0\0\0"s + Noise(4088, 9)), kImplausible);
  // A compressed type may hold noise after its header.
  EXPECT_EQ(Check("icon.png",
                  "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s + catalogue.substr(16, 4080) + Noise(12288, 8)),
            kPlausible);
}

TEST(ContentCheck, MisnamedFilesPass) {
  // A PNG saved as .jpg, an error page saved as .png, an archive as .txt, a gzip as .json.
  EXPECT_EQ(Check("photo.jpg", WithNoise("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s)), kPlausible);
  // A page of HTML under a .png name is text, and the test requires it to pass.
  EXPECT_EQ(Check("image.png", Repeat("<html><body>Not found</body></html>\n", 2000)), kPlausible);
  EXPECT_EQ(Check("notes.txt", WithNoise("PK\x03\x04\x14\0\0\0"s)), kPlausible);
  EXPECT_EQ(Check("data.json", WithNoise("\x1F\x8B\x08\0"s)), kPlausible);
}

// Each of these names marks data that may look random, or has no usable extension, and each must
// pass 64 KiB of noise.
TEST(ContentCheck, NamesThatMayHoldNoiseAreNotJudged) {
  const std::string noise = Noise(65536, 9);
  for (const char* name :
       {"inner.cv3", "random.bin", "blob.dat", "x.TMP", "volume.key", "secret.gpg", "backup.7z.002",
        "archive.r01", "big.part2", "no_extension", "folder.v2/file", ".hidden", "trailing."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Check(name, noise), kPlausible);
  }
}

// Under an unknown extension, noise of 4096 or 65536 bytes fails, while 1000 bytes passes as too
// short to be sure.
TEST(ContentCheck, UnknownExtensionsRefuseOnlyUniformNoise) {
  EXPECT_EQ(Check("save.xyz", Noise(4096, 1)), kImplausible);
  EXPECT_EQ(Check("save.xyz", Noise(65536, 2)), kImplausible);
  // Too short to be sure.
  EXPECT_EQ(Check("save.xyz", Noise(1000, 3)), kPlausible);
  // A header of an unknown format before compressed data.
  EXPECT_EQ(Check("save.xyz", "SAVE\x01\0\0\0\x10\0\0\0\0\0\0\0name\0\0\0\0"s + Noise(4000, 4)),
            kPlausible);
  // Structured binary, and text.
  std::string table;
  // Every seventh byte is zero and the others cycle through 0..63, so far fewer than 256 byte
  // values appear, unlike in noise.
  for (int i = 0; i < 4096; ++i) table += static_cast<char>(i % 7 == 0 ? 0 : i & 0x3F);
  EXPECT_EQ(Check("table.xyz", table), kPlausible);
  EXPECT_EQ(Check("notes.xyz", Repeat("some words\n", 4096)), kPlausible);
  // A known signature under an unknown name.
  EXPECT_EQ(Check("bundle.xyz", WithNoise("\x1F\x8B\x08\0"s)), kPlausible);
}

TEST(ContentCheck, TinyFilesAreStoredInClearAndNeverJudged) {
  EXPECT_EQ(Check("a.pdf", ""), kPlausible);
  EXPECT_EQ(Check("a.pdf", Noise(7, 1)), kPlausible);
  EXPECT_EQ(Check("a.txt", "\x01\x02\x03\x04\x05\x06\x07"), kPlausible);
  // Seven bytes of control characters pass under .txt, while eight fail, so judging starts at 8
  // bytes.
  EXPECT_EQ(Check("a.txt", "\x01\x02\x03\x04\x05\x06\x07\x08"), kImplausible);
  // An image shorter than its first volume descriptor cannot be one.
  EXPECT_EQ(Check("disc.iso", Noise(20000, 2)), kImplausible);
}

TEST(ContentCheck, NoiseNeverPassesForKnownNames) {
  // Wrong decryptions of files of 4 KiB and more must be noticed: many noise samples, several
  // kinds of name.
  for (const char* name : {"a.pdf", "b.png", "c.txt", "d.zip", "e.so", "f.mo", "g.ttf", "h.py",
                           "i.mp3", "j.tar", "k.json", "l.exe", "m.xyz"}) {
    // 13 names at 200 seeds each give 2600 noise files, with seeds spaced by 131 from 17. ASSERT
    // stops at the first pass rather than reporting every failure.
    for (unsigned seed = 0; seed < 200; ++seed) {
      SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
      ASSERT_EQ(Check(name, Noise(4096, seed * 131 + 17)), kImplausible);
    }
  }
}

// As required here, the extension keeps the case as written and comes from the last dot of the
// final path part, with "/" or "\" as separators. A leading or trailing dot gives none.
TEST(ContentCheck, LastExtensionAsWritten) {
  EXPECT_EQ(LastExtension("report.PDF"), "PDF");
  EXPECT_EQ(LastExtension("/home/me/backup.tar.gz"), "gz");
  EXPECT_EQ(LastExtension("C:\\docs.old\\report.Txt"), "Txt");
  EXPECT_EQ(LastExtension("/home/my.docs/report"), "");
  EXPECT_EQ(LastExtension(".bashrc"), "");
  EXPECT_EQ(LastExtension("name."), "");
}

// The extension appears in the message as given, after a dot. An empty extension switches both
// languages to the wording for no known type.
TEST(ContentCheck, WarningTexts) {
  const ContentWarning with = ContentWarningFor("PDF");
  EXPECT_EQ(with.french,
            "Attention : le fichier restauré ne ressemble pas à un fichier .PDF ! Clés ou réglage "
            "du moteur différents ?");
  EXPECT_EQ(with.english,
            "Warning: the restored file does not look like a .PDF file! Other key files or engine "
            "setting?");
  const ContentWarning without = ContentWarningFor("");
  EXPECT_EQ(without.french,
            "Attention : le fichier restauré ne ressemble à aucun fichier connu ! Clés ou réglage "
            "du moteur différents ?");
  EXPECT_EQ(without.english,
            "Warning: the restored file does not look like any known file! Other key files or "
            "engine setting?");
}

}  // namespace
}  // namespace corvane
