#include "jobs/content_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace corvane {
namespace {

using Bytes = std::span<const uint8_t>;

// ---------------------------------------------------------------------------------------------
// Reading the sample.

bool HasAt(Bytes b, size_t offset, std::string_view magic) {
  if (offset > b.size() || b.size() - offset < magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), b.begin() + static_cast<ptrdiff_t>(offset),
                    [](char m, uint8_t x) { return static_cast<uint8_t>(m) == x; });
}

bool StartsWith(Bytes b, std::string_view magic) {
  return HasAt(b, 0, magic);
}

uint32_t U16Le(Bytes b, size_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8);
}
uint32_t U32Le(Bytes b, size_t at) {
  return U16Le(b, at) | (U16Le(b, at + 2) << 16);
}
uint32_t U32Be(Bytes b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------------------------
// Signatures. Each matcher gets the sample and the file's whole size.

struct Sample {
  Bytes bytes;
  int64_t file_size;
};

bool Pdf(const Sample& s) {
  // "%PDF-" may follow some junk; readers look for it in the first kilobyte.
  const Bytes head = s.bytes.first(std::min<size_t>(s.bytes.size(), 1024));
  constexpr std::string_view kMagic = "%PDF-";
  return std::search(head.begin(), head.end(), kMagic.begin(), kMagic.end(),
                     [](uint8_t x, char m) { return x == static_cast<uint8_t>(m); }) != head.end();
}
bool PostScript(const Sample& s) {
  return StartsWith(s.bytes, "%!PS") || StartsWith(s.bytes, "\xC5\xD0\xD3\xC6");
}
// The signature, then the first chunk's type (IHDR for PNG, MHDR for MNG, JHDR for JNG).
bool Png(const Sample& s) {
  return (StartsWith(s.bytes, "\x89PNG\r\n\x1A\n") && HasAt(s.bytes, 12, "IHDR")) ||
         (StartsWith(s.bytes, "\x8AMNG\r\n\x1A\n") && HasAt(s.bytes, 12, "MHDR")) ||
         (StartsWith(s.bytes, "\x8BJNG\r\n\x1A\n") && HasAt(s.bytes, 12, "JHDR"));
}
bool Jpeg(const Sample& s) {
  return StartsWith(s.bytes, "\xFF\xD8\xFF");
}
bool Gif(const Sample& s) {
  return StartsWith(s.bytes, "GIF87a") || StartsWith(s.bytes, "GIF89a");
}
bool Bmp(const Sample& s) {
  // "BM", then the file size (checked when the header agrees), two reserved words, the offset of
  // the pixels and the size of the info header, one of the few that exist.
  if (!StartsWith(s.bytes, "BM") || s.bytes.size() < 18) return false;
  const uint32_t info = U32Le(s.bytes, 14);
  constexpr std::array<uint32_t, 7> kInfoSizes = {12, 40, 52, 56, 64, 108, 124};
  return std::find(kInfoSizes.begin(), kInfoSizes.end(), info) != kInfoSizes.end();
}
bool IconOrCursor(const Sample& s) {
  return s.bytes.size() >= 6 &&
         (StartsWith(s.bytes, "\0\0\1\0"sv) || StartsWith(s.bytes, "\0\0\2\0"sv)) &&
         U16Le(s.bytes, 4) > 0;
}
bool Tiff(const Sample& s) {
  return StartsWith(s.bytes, "II*\0"sv) || StartsWith(s.bytes, "MM\0*"sv) ||
         StartsWith(s.bytes, "II+\0"sv) || StartsWith(s.bytes, "MM\0+"sv);
}
bool CameraRaw(const Sample& s) {
  return Tiff(s) || StartsWith(s.bytes, "IIRO") || StartsWith(s.bytes, "IIRS") ||
         StartsWith(s.bytes, "MMOR") || StartsWith(s.bytes, "IIU\0"sv) ||
         StartsWith(s.bytes, "FUJIFILM");
}
// RIFF containers of one form: WAVE, AVI, WEBP...
bool Riff(const Sample& s, std::string_view form) {
  return (StartsWith(s.bytes, "RIFF") || StartsWith(s.bytes, "RIFX") ||
          StartsWith(s.bytes, "RF64") || StartsWith(s.bytes, "BW64")) &&
         HasAt(s.bytes, 8, form);
}
bool Wave(const Sample& s) {
  return Riff(s, "WAVE");
}
bool Avi(const Sample& s) {
  return Riff(s, "AVI ") || Riff(s, "AVIX");
}
bool WebP(const Sample& s) {
  return Riff(s, "WEBP");
}
bool AniCursor(const Sample& s) {
  return Riff(s, "ACON");
}
bool Photoshop(const Sample& s) {
  return StartsWith(s.bytes, "8BPS");
}
bool Gimp(const Sample& s) {
  return StartsWith(s.bytes, "gimp xcf");
}
bool Jpeg2000(const Sample& s) {
  return StartsWith(s.bytes, "\0\0\0\x0CjP  \r\n\x87\n"sv) ||
         StartsWith(s.bytes, "\xFF\x4F\xFF\x51");
}
bool JpegXl(const Sample& s) {
  return StartsWith(s.bytes, "\xFF\x0A") || StartsWith(s.bytes, "\0\0\0\x0CJXL \r\n\x87\n"sv);
}
// ISO base media files (MP4, MOV, HEIF, 3GP...): a box type at byte 4.
bool IsoMedia(const Sample& s) {
  for (std::string_view box : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid"}) {
    if (HasAt(s.bytes, 4, box)) return true;
  }
  return false;
}
bool IsoMediaTyped(const Sample& s) {
  return HasAt(s.bytes, 4, "ftyp");
}
bool MacIcon(const Sample& s) {
  return StartsWith(s.bytes, "icns");
}
bool DirectDrawSurface(const Sample& s) {
  return StartsWith(s.bytes, "DDS ");
}
bool OpenExr(const Sample& s) {
  return StartsWith(s.bytes, "\x76\x2F\x31\x01");
}
bool RadianceOrAnalyze(const Sample& s) {
  return StartsWith(s.bytes, "#?RADIANCE") || StartsWith(s.bytes, "#?RGBE") ||
         StartsWith(s.bytes, "\x5C\x01\0\0"sv) || StartsWith(s.bytes, "\0\0\x01\x5C"sv);
}
bool Netpbm(const Sample& s) {
  return s.bytes.size() >= 3 && s.bytes[0] == 'P' && s.bytes[1] >= '1' && s.bytes[1] <= '7' &&
         (s.bytes[2] == '\n' || s.bytes[2] == ' ' || s.bytes[2] == '\r' || s.bytes[2] == '\t');
}
bool Pcx(const Sample& s) {
  return s.bytes.size() >= 4 && s.bytes[0] == 0x0A && s.bytes[1] <= 5 && s.bytes[2] <= 1 &&
         (s.bytes[3] == 1 || s.bytes[3] == 2 || s.bytes[3] == 4 || s.bytes[3] == 8);
}
bool WindowsMetafile(const Sample& s) {
  return StartsWith(s.bytes, "\xD7\xCD\xC6\x9A") || StartsWith(s.bytes, "\x01\0\x09\0\0\x03"sv) ||
         StartsWith(s.bytes, "\x02\0\x09\0\0\x03"sv);
}
bool EnhancedMetafile(const Sample& s) {
  return StartsWith(s.bytes, "\x01\0\0\0"sv) && HasAt(s.bytes, 40, " EMF");
}
bool DjVu(const Sample& s) {
  return StartsWith(s.bytes, "AT&TFORM");
}

// An MPEG audio frame header: sync, a defined version and layer, a usable bit rate and rate.
bool MpegAudioFrame(Bytes b, size_t at) {
  if (b.size() < at + 4) return false;
  const uint8_t b1 = b[at + 1];
  const uint8_t b2 = b[at + 2];
  return b[at] == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 &&
         (b2 >> 4) != 15 && ((b2 >> 2) & 3) != 3;
}
// Leading zero bytes that some encoders leave before the first frame.
size_t SkipZeros(Bytes b) {
  size_t at = 0;
  while (at < b.size() && b[at] == 0) ++at;
  return at;
}
bool Mp3(const Sample& s) {
  const size_t at = SkipZeros(s.bytes);
  return HasAt(s.bytes, at, "ID3") || MpegAudioFrame(s.bytes, at) || Wave(s);
}
bool Aac(const Sample& s) {
  const size_t at = SkipZeros(s.bytes);
  const bool adts =
      s.bytes.size() >= at + 2 && s.bytes[at] == 0xFF && (s.bytes[at + 1] & 0xF6) == 0xF0;
  return adts || HasAt(s.bytes, at, "ID3") || HasAt(s.bytes, at, "ADIF");
}
bool Flac(const Sample& s) {
  return StartsWith(s.bytes, "fLaC") || StartsWith(s.bytes, "ID3");
}
bool Ogg(const Sample& s) {
  return StartsWith(s.bytes, "OggS");
}
bool Matroska(const Sample& s) {
  return StartsWith(s.bytes, "\x1A\x45\xDF\xA3");
}
bool Flash(const Sample& s) {
  return StartsWith(s.bytes, "FLV\x01");
}
bool MpegProgram(const Sample& s) {
  return StartsWith(s.bytes, "\0\0\x01\xBA"sv) || StartsWith(s.bytes, "\0\0\x01\xB3"sv);
}
// MPEG transport streams: a sync byte every 188 bytes (192 with the time codes of .m2ts).
bool MpegTransport(const Sample& s) {
  for (size_t stride : {size_t{188}, size_t{192}}) {
    const size_t first = stride == 188 ? 0 : 4;
    if (s.bytes.size() < first + 2 * stride + 1) continue;
    if (s.bytes[first] == 0x47 && s.bytes[first + stride] == 0x47 &&
        s.bytes[first + 2 * stride] == 0x47) {
      return true;
    }
  }
  return false;
}
bool Midi(const Sample& s) {
  return StartsWith(s.bytes, "MThd") || Riff(s, "RMID");
}
bool Aiff(const Sample& s) {
  return StartsWith(s.bytes, "FORM") && (HasAt(s.bytes, 8, "AIFF") || HasAt(s.bytes, 8, "AIFC"));
}
bool SunAudio(const Sample& s) {
  return StartsWith(s.bytes, ".snd");
}
bool AdvancedSystems(const Sample& s) {
  return StartsWith(s.bytes, "\x30\x26\xB2\x75\x8E\x66\xCF\x11");
}
bool Amr(const Sample& s) {
  return StartsWith(s.bytes, "#!AMR");
}
bool OtherAudio(const Sample& s) {
  return StartsWith(s.bytes, "MAC ") || StartsWith(s.bytes, "wvpk") ||
         StartsWith(s.bytes, "MPCK") || StartsWith(s.bytes, "MP+") || StartsWith(s.bytes, "TTA1") ||
         StartsWith(s.bytes, "DSD ") || StartsWith(s.bytes, "caff") ||
         StartsWith(s.bytes, "Creative Voice File");
}
bool TrackerModule(const Sample& s) {
  return StartsWith(s.bytes, "Extended Module: ") || HasAt(s.bytes, 44, "SCRM") ||
         StartsWith(s.bytes, "IMPM");
}

bool Font(const Sample& s) {
  return StartsWith(s.bytes, "\0\x01\0\0"sv) || StartsWith(s.bytes, "true") ||
         StartsWith(s.bytes, "typ1") || StartsWith(s.bytes, "OTTO") || StartsWith(s.bytes, "ttcf");
}
bool Woff(const Sample& s) {
  return StartsWith(s.bytes, "wOFF");
}
bool Woff2(const Sample& s) {
  return StartsWith(s.bytes, "wOF2");
}
bool EmbeddedOpenType(const Sample& s) {
  return HasAt(s.bytes, 34, "LP");
}
bool Type1Binary(const Sample& s) {
  return StartsWith(s.bytes, "\x80\x01");
}
bool PortableCompiledFont(const Sample& s) {
  return StartsWith(s.bytes,
                    "\x01"
                    "fcp");
}
bool ConsoleFont(const Sample& s) {
  return StartsWith(s.bytes, "\x36\x04") || StartsWith(s.bytes, "\x72\xB5\x4A\x86");
}
bool GrubFont(const Sample& s) {
  return StartsWith(s.bytes, "FILE") && HasAt(s.bytes, 8, "PFF2");
}

bool Zip(const Sample& s) {
  return StartsWith(s.bytes, "PK\x03\x04") || StartsWith(s.bytes, "PK\x05\x06") ||
         StartsWith(s.bytes, "PK\x07\x08") || StartsWith(s.bytes, "PK00PK\x03\x04");
}
bool ChromeExtension(const Sample& s) {
  return StartsWith(s.bytes, "Cr24") || Zip(s);
}
bool JavaModule(const Sample& s) {
  return StartsWith(s.bytes, "JM\x01\0"sv) || Zip(s);
}
bool CompoundDocument(const Sample& s) {
  return StartsWith(s.bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}
bool AccessDatabase(const Sample& s) {
  return HasAt(s.bytes, 4, "Standard Jet DB") || HasAt(s.bytes, 4, "Standard ACE DB");
}
bool RichText(const Sample& s) {
  return StartsWith(s.bytes, "{\\rtf");
}
bool CompiledHelp(const Sample& s) {
  return StartsWith(s.bytes, "ITSF") || StartsWith(s.bytes, "ITOLITLS");
}
bool Mobipocket(const Sample& s) {
  return HasAt(s.bytes, 60, "BOOKMOBI") || HasAt(s.bytes, 60, "TEXtREAd");
}
bool DeviceIndependent(const Sample& s) {
  return StartsWith(s.bytes, "\xF7\x02");
}
bool WordPerfect(const Sample& s) {
  return StartsWith(s.bytes,
                    "\xFF"
                    "WPC");
}

bool Gzip(const Sample& s) {
  return StartsWith(s.bytes, "\x1F\x8B\x08");
}
bool Bzip2(const Sample& s) {
  return s.bytes.size() >= 10 && StartsWith(s.bytes, "BZh") && s.bytes[3] >= '1' &&
         s.bytes[3] <= '9' &&
         (HasAt(s.bytes, 4, "\x31\x41\x59\x26\x53\x59") ||
          HasAt(s.bytes, 4, "\x17\x72\x45\x38\x50\x90"));
}
bool Xz(const Sample& s) {
  return StartsWith(s.bytes,
                    "\xFD"
                    "7zXZ\0"sv);
}
bool Lzma(const Sample& s) {
  // No magic: a properties byte below 225, then a dictionary size and the unpacked size, which is
  // either unknown (all ones) or far below 2^48.
  if (s.bytes.size() < 13 || s.bytes[0] >= 225) return false;
  const bool unknown_size =
      std::all_of(s.bytes.begin() + 5, s.bytes.begin() + 13, [](uint8_t x) { return x == 0xFF; });
  return unknown_size || (s.bytes[11] == 0 && s.bytes[12] == 0);
}
bool Lzip(const Sample& s) {
  return StartsWith(s.bytes, "LZIP");
}
bool Lz4(const Sample& s) {
  return StartsWith(s.bytes, "\x04\x22\x4D\x18") || StartsWith(s.bytes, "\x02\x21\x4C\x18");
}
bool Zstd(const Sample& s) {
  return StartsWith(s.bytes, "\x28\xB5\x2F\xFD") ||
         (s.bytes.size() >= 4 && (s.bytes[0] & 0xF0) == 0x50 && HasAt(s.bytes, 1, "\x2A\x4D\x18"));
}
bool UnixCompress(const Sample& s) {
  return StartsWith(s.bytes, "\x1F\x9D");
}
bool Lzop(const Sample& s) {
  return StartsWith(s.bytes, "\x89LZO\0\r\n\x1A\n"sv);
}
bool SnappyFramed(const Sample& s) {
  return StartsWith(s.bytes, "\xFF\x06\0\0sNaPpY"sv);
}
bool SevenZip(const Sample& s) {
  return StartsWith(s.bytes, "7z\xBC\xAF\x27\x1C");
}
bool Rar(const Sample& s) {
  return StartsWith(s.bytes, "Rar!\x1A\x07");
}
bool Cabinet(const Sample& s) {
  return StartsWith(s.bytes, "MSCF") || StartsWith(s.bytes, "ISc(");
}
bool OtherArchive(const Sample& s) {
  return HasAt(s.bytes, 2, "-lh") || StartsWith(s.bytes, "\x60\xEA") ||
         HasAt(s.bytes, 7, "**ACE**") || StartsWith(s.bytes, "StuffIt") ||
         StartsWith(s.bytes, "SIT!") || StartsWith(s.bytes, "zPQ");
}
// A tar header: "ustar" at 257, or (old archives) a header whose checksum adds up.
bool Tar(const Sample& s) {
  if (HasAt(s.bytes, 257, "ustar")) return true;
  if (s.bytes.size() < 512) return false;
  const Bytes header = s.bytes.first(512);
  int64_t recorded = 0;
  bool digits = false;
  for (size_t i = 148; i < 156; ++i) {
    const uint8_t c = header[i];
    if (c >= '0' && c <= '7') {
      recorded = recorded * 8 + (c - '0');
      digits = true;
    } else if (c != ' ' && c != 0) {
      return false;
    } else if (digits) {
      break;
    }
  }
  if (!digits) return false;
  int64_t sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum == recorded;
}
bool Cpio(const Sample& s) {
  return StartsWith(s.bytes, "07070") || StartsWith(s.bytes, "\xC7\x71") ||
         StartsWith(s.bytes, "\x71\xC7");
}
bool ArArchive(const Sample& s) {
  return StartsWith(s.bytes, "!<arch>\n");
}
bool Rpm(const Sample& s) {
  return StartsWith(s.bytes, "\xED\xAB\xEE\xDB");
}
bool OpticalDiscImage(const Sample& s) {
  for (size_t at : {size_t{32769}, size_t{34817}, size_t{36865}}) {
    if (HasAt(s.bytes, at, "CD001") || HasAt(s.bytes, at, "BEA01")) return true;
  }
  return false;
}
bool VirtualDisk(const Sample& s) {
  return StartsWith(s.bytes, "QFI\xFB") || StartsWith(s.bytes, "KDMV") ||
         HasAt(s.bytes, 64, "\x7F\x10\xDA\xBE") || StartsWith(s.bytes, "vhdxfile") ||
         StartsWith(s.bytes, "conectix");
}
bool Sqlite(const Sample& s) {
  return StartsWith(s.bytes, "SQLite format 3\0"sv);
}

// "MZ", then either a newer header (PE, NE, LE, LX) where the offset at 0x3C points, or the
// relocation table of a plain DOS program right after its 0x1C-byte header.
bool DosExecutable(const Sample& s) {
  if (!StartsWith(s.bytes, "MZ") && !StartsWith(s.bytes, "ZM")) return false;
  if (s.bytes.size() < 0x40) return s.file_size < 0x40;
  const uint32_t next = U32Le(s.bytes, 0x3C);
  if (next >= s.bytes.size()) return next < s.file_size;
  for (std::string_view magic : {"PE\0\0"sv, "NE"sv, "LE"sv, "LX"sv}) {
    if (HasAt(s.bytes, next, magic)) return true;
  }
  return U16Le(s.bytes, 0x18) < 0x40;
}
// The magic, a class (32 or 64 bits), a byte order and version 1.
bool Elf(const Sample& s) {
  return StartsWith(s.bytes,
                    "\x7F"
                    "ELF") &&
         s.bytes.size() >= 7 && (s.bytes[4] == 1 || s.bytes[4] == 2) &&
         (s.bytes[5] == 1 || s.bytes[5] == 2) && s.bytes[6] == 1;
}
bool MachO(const Sample& s) {
  return StartsWith(s.bytes, "\xFE\xED\xFA\xCE") || StartsWith(s.bytes, "\xFE\xED\xFA\xCF") ||
         StartsWith(s.bytes, "\xCE\xFA\xED\xFE") || StartsWith(s.bytes, "\xCF\xFA\xED\xFE") ||
         StartsWith(s.bytes, "\xCA\xFE\xBA\xBE");
}
bool NativeModule(const Sample& s) {
  return Elf(s) || DosExecutable(s) || MachO(s);
}
bool JavaClass(const Sample& s) {
  return StartsWith(s.bytes, "\xCA\xFE\xBA\xBE");
}
bool Dalvik(const Sample& s) {
  return StartsWith(s.bytes, "dex\n");
}
bool WebAssembly(const Sample& s) {
  return StartsWith(s.bytes, "\0asm"sv);
}
bool LlvmBitcode(const Sample& s) {
  return StartsWith(s.bytes, "BC\xC0\xDE") || StartsWith(s.bytes, "\xDE\xC0\x17\x0B");
}
bool PascalUnit(const Sample& s) {
  return StartsWith(s.bytes, "PPU");
}
bool PythonBytecode(const Sample& s) {
  return HasAt(s.bytes, 2, "\r\n");
}
bool LuaBytecode(const Sample& s) {
  return StartsWith(s.bytes, "\x1BLua");
}
bool ErlangBeam(const Sample& s) {
  return StartsWith(s.bytes, "FOR1");
}
bool Shockwave(const Sample& s) {
  return StartsWith(s.bytes, "FWS") || StartsWith(s.bytes, "CWS") || StartsWith(s.bytes, "ZWS");
}
bool GettextCatalog(const Sample& s) {
  return StartsWith(s.bytes, "\xDE\x12\x04\x95") || StartsWith(s.bytes, "\x95\x04\x12\xDE");
}
bool QtTranslation(const Sample& s) {
  return StartsWith(s.bytes, "\x3C\xB8\x64\x18\xCA\xEF\x9C\x95");
}
bool GObjectTypelib(const Sample& s) {
  return StartsWith(s.bytes, "GOBJ\nMETADATA\r\n\x1A");
}
bool DeviceTree(const Sample& s) {
  return StartsWith(s.bytes, "\xD0\x0D\xFE\xED");
}
bool KeePass(const Sample& s) {
  return StartsWith(s.bytes, "\x03\xD9\xA2\x9A");
}
bool JavaKeyStore(const Sample& s) {
  return StartsWith(s.bytes, "\xFE\xED\xFE\xED") || StartsWith(s.bytes, "\xCE\xCE\xCE\xCE");
}
// DER: a SEQUENCE with a long or short length.
bool Der(const Sample& s) {
  return s.bytes.size() >= 2 && s.bytes[0] == 0x30 && s.bytes[1] >= 0x03 && s.bytes[1] <= 0x84;
}
bool PacketCapture(const Sample& s) {
  return StartsWith(s.bytes, "\xD4\xC3\xB2\xA1") || StartsWith(s.bytes, "\xA1\xB2\xC3\xD4") ||
         StartsWith(s.bytes, "\x4D\x3C\xB2\xA1") || StartsWith(s.bytes, "\xA1\xB2\x3C\x4D") ||
         StartsWith(s.bytes, "\x0A\x0D\x0D\x0A");
}
bool WindowsShortcut(const Sample& s) {
  return StartsWith(s.bytes, "\x4C\0\0\0\x01\x14\x02\0"sv);
}
bool Torrent(const Sample& s) {
  // A bencoded dictionary: "d", a decimal length, ":".
  if (s.bytes.size() < 3 || s.bytes[0] != 'd') return false;
  size_t i = 1;
  while (i < s.bytes.size() && i < 8 && s.bytes[i] >= '0' && s.bytes[i] <= '9') ++i;
  return i > 1 && i < s.bytes.size() && s.bytes[i] == ':';
}
bool Blender(const Sample& s) {
  return StartsWith(s.bytes, "BLENDER");
}
bool Hdf5(const Sample& s) {
  for (size_t at : {size_t{0}, size_t{512}, size_t{1024}, size_t{2048}}) {
    if (HasAt(s.bytes, at, "\x89HDF\r\n\x1A\n")) return true;
  }
  return false;
}
bool NetCdf(const Sample& s) {
  return StartsWith(s.bytes, "CDF\x01") || StartsWith(s.bytes, "CDF\x02") || Hdf5(s);
}
bool NumPy(const Sample& s) {
  return StartsWith(s.bytes, "\x93NUMPY");
}
bool Matlab(const Sample& s) {
  return StartsWith(s.bytes, "MATLAB");
}
bool DataFrame(const Sample& s) {
  return StartsWith(s.bytes, "PAR1") || StartsWith(s.bytes, "Obj\x01") ||
         StartsWith(s.bytes, "ARROW1");
}
bool Gguf(const Sample& s) {
  return StartsWith(s.bytes, "GGUF");
}
bool Fits(const Sample& s) {
  return StartsWith(s.bytes, "SIMPLE  =");
}
bool Dicom(const Sample& s) {
  return HasAt(s.bytes, 128, "DICM");
}
bool BinaryPropertyList(const Sample& s) {
  return StartsWith(s.bytes, "bplist0");
}
bool WindowsDiagnostics(const Sample& s) {
  return StartsWith(s.bytes, "MDMP") || StartsWith(s.bytes, "PAGEDU64") ||
         StartsWith(s.bytes, "ElfFile") || StartsWith(s.bytes, "regf");
}

using Matcher = bool (*)(const Sample&);

// One signature and the extensions (lower case, space-separated) whose files must carry it. A
// strong signature is improbable in noise (at least four fixed bytes, or a header checked in
// depth); a file that carries one is accepted under any name.
struct Format {
  Matcher matches;
  bool strong;
  std::string_view extensions;
  bool never_noise = false;  // the body holds no compressed data (see NoiseStretchAfterHead)
};

constexpr Format kFormats[] = {
    {Pdf, true, "pdf ai fdf"},
    {PostScript, true, "ps eps epsf epsi ai"},
    {Png, true, "png apng mng jng"},
    {Jpeg, true, "jpg jpeg jpe jfif pjpeg pjp thm"},
    {Gif, true, "gif"},
    {Bmp, true, "bmp dib", true},
    {IconOrCursor, true, "ico cur"},
    {Tiff, true, "tif tiff"},
    {CameraRaw, true, "dng cr2 nef nrw arw srf sr2 pef srw orf rw2 raf erf 3fr kdc"},
    {WebP, true, "webp"},
    {AniCursor, true, "ani"},
    {Photoshop, true, "psd psb"},
    {Gimp, true, "xcf"},
    {Jpeg2000, true, "jp2 j2k j2c jpf jpx jpm mj2"},
    {JpegXl, false, "jxl"},
    {IsoMediaTyped, true, "heic heif avif"},
    {MacIcon, true, "icns"},
    {DirectDrawSurface, true, "dds"},
    {OpenExr, true, "exr"},
    {RadianceOrAnalyze, true, "hdr pic"},
    {Netpbm, false, "pbm pgm ppm pnm pam"},
    {Pcx, false, "pcx"},
    {WindowsMetafile, true, "wmf"},
    {EnhancedMetafile, true, "emf"},
    {DjVu, true, "djvu djv"},

    {Mp3, false, "mp3 mp2 mpga"},
    {Aac, false, "aac"},
    {Flac, true, "flac"},
    {Ogg, true, "ogg oga ogv ogx opus spx"},
    {Wave, true, "wav wave bwf"},
    {Avi, true, "avi"},
    {IsoMedia, false, "mp4 m4a m4v m4b m4p m4r mov qt 3gp 3g2 f4v f4a f4p f4b mj2"},
    {Matroska, true, "mkv mka mks mk3d webm"},
    {Flash, true, "flv"},
    {MpegProgram, true, "mpg mpeg mpe m1v m2v vob mpv m2p"},
    {MpegTransport, false, "ts m2ts mts tsv tsa"},
    {Midi, true, "mid midi kar rmi"},
    {Aiff, true, "aif aiff aifc"},
    {SunAudio, true, "au snd"},
    {AdvancedSystems, true, "wma wmv asf"},
    {Amr, true, "amr"},
    {OtherAudio, true, "ape wv mpc mp+ tta dsf caf voc"},
    {TrackerModule, true, "xm s3m it"},

    {Font, true, "ttf", true},
    {Font, true, "otf ttc otc tte dfont"},
    {Woff, true, "woff"},
    {Woff2, true, "woff2"},
    {EmbeddedOpenType, false, "eot"},
    {Type1Binary, false, "pfb"},
    {PortableCompiledFont, true, "pcf"},
    {ConsoleFont, false, "psf psfu"},
    {GrubFont, true, "pf2"},

    {Zip, true,
     "zip zipx jar war ear sar rar5 apk aab aar xapk apks apkm docx docm dotx dotm xlsx xlsm "
     "xltx xltm xlam xlsb pptx pptm potx potm ppsx ppsm ppam sldx vsdx vssx vstx odt ods odp "
     "odg odf odc odb odm ott ots otp otg oth sxw sxc sxi sxd sxm stw stc sti std epub kmz xpi "
     "ipa whl egg nupkg snupkg vsix appx appxbundle msix msixbundle cbz 3mf usdz xps oxps kra "
     "ora sketch npz pkpass gadget pk3 pk4 love mxl idml pbix twbx ggb sb3 osz mcpack mcworld "
     "crx jmod"},
    {ChromeExtension, true, "crx"},
    {JavaModule, true, "jmod"},
    {CompoundDocument, true,
     "doc dot xls xlt xla ppt pot pps msi msp mst msg vsd vss vst pub mpp mpt ole cfb"},
    {AccessDatabase, true, "mdb accdb mde accde"},
    {RichText, true, "rtf"},
    {CompiledHelp, true, "chm lit"},
    {Mobipocket, true, "mobi azw azw3 prc"},
    {DeviceIndependent, false, "dvi"},
    {WordPerfect, true, "wpd wp wp5 wp6"},

    {Gzip, true, "gz tgz svgz emz wmz vgz dz taz"},
    {Bzip2, true, "bz2 bz tbz tbz2 tb2"},
    {Xz, true, "xz txz"},
    {Lzma, false, "lzma tlzma"},
    {Lzip, true, "lz tlz"},
    {Lz4, true, "lz4 tlz4"},
    {Zstd, true, "zst zstd tzst"},
    {UnixCompress, false, "z taz"},
    {Lzop, true, "lzo tzo"},
    {SnappyFramed, true, "sz"},
    {SevenZip, true, "7z"},
    {Rar, true, "rar cbr"},
    {Cabinet, true, "cab msu"},
    {OtherArchive, false, "lzh lha arj ace sit sitx zpaq"},
    {Tar, true, "tar gem ova cbt"},
    {Cpio, false, "cpio"},
    {ArArchive, true, "deb udeb ddeb a lib ar"},
    {Rpm, true, "rpm srpm"},
    {OpticalDiscImage, true, "iso"},
    {VirtualDisk, true, "qcow qcow2 vdi vmdk vhdx"},
    {Sqlite, true, "sqlite sqlite3 db3 s3db sl3 sqlitedb"},

    {DosExecutable, true, "exe dll sys efi ocx cpl scr drv mui ax acm com"},
    {Elf, true, "so o ko elf axf prx debug"},
    {MachO, true, "dylib bundle"},
    {NativeModule, false, "node"},
    {JavaClass, true, "class", true},
    {Dalvik, true, "dex odex"},
    {WebAssembly, true, "wasm"},
    {LlvmBitcode, true, "bc"},
    {PascalUnit, false, "ppu"},
    {PythonBytecode, false, "pyc pyo", true},
    {LuaBytecode, true, "luac"},
    {ErlangBeam, true, "beam"},
    {Shockwave, false, "swf"},
    {GettextCatalog, true, "mo gmo", true},
    {QtTranslation, true, "qm", true},
    {GObjectTypelib, true, "typelib"},
    {DeviceTree, true, "dtb dtbo"},
    {KeePass, true, "kdbx kdb"},
    {JavaKeyStore, true, "jks jceks"},
    {Der, false, "der cer crt p12 pfx p7b p7c p7s p7m crl spc"},
    {PacketCapture, true, "pcap pcapng cap"},
    {WindowsShortcut, true, "lnk"},
    {Torrent, false, "torrent"},
    {Blender, true, "blend"},
    {Hdf5, true, "h5 hdf5 he5 hdf"},
    {NetCdf, true, "nc nc4 cdf"},
    {NumPy, true, "npy"},
    {Matlab, true, "mat"},
    {DataFrame, true, "parquet avro arrow feather"},
    {Gguf, true, "gguf"},
    {Fits, true, "fits fit fts"},
    {Dicom, true, "dcm dicom"},
    {BinaryPropertyList, true, "plist strings"},
    {WindowsDiagnostics, true, "dmp mdmp evtx hve"},
};

// Extensions of text files (lower case, space-separated). Files of the types above that are text
// (PostScript, RTF, plist...) need not be listed: text is accepted under any name.
constexpr std::string_view kTextExtensions =
    // prose, markup and data
    "txt text md markdown mdown mkd rst adoc asciidoc org textile wiki log csv tsv psv tab "
    "html htm xhtml shtml mhtml xml xsl xslt xsd dtd rng rnc svg xul xaml resx nuspec csproj "
    "vbproj vcxproj fsproj sln props targets plist strings json jsonl ndjson geojson json5 "
    "webmanifest har yaml yml toml ini cfg conf config cnf properties prefs desktop service "
    "socket timer mount target path slice rules hwdb reg inf url css scss sass less styl "
    "tex ltx sty cls bib bst dtx ins bbl aux idx ind nfo diz me 1st srt vtt ass ssa sub lrc "
    "ics ifb vcf vcard eml mbox mbx msf po pot ts tmx xliff xlf ps eps pfa afm bdf ppd sfd "
    "gv dot mmd puml plantuml graphql gql proto thrift avdl sql ddl dml pgsql psql "
    "csv gpx kml osm rss atom opml xspf m3u m3u8 pls cue nzb sfv md5 sha1 sha256 sha512 "
    "sum asc pem crt cer csr pub manifest mf "
    // source code
    "c h cc cpp cxx c++ hh hpp hxx h++ inl ipp tcc tpp ixx cppm m mm java kt kts scala sc "
    "groovy gradle gvy clj cljs cljc edn cs vb fs fsi fsx js mjs cjs jsx tsx vue svelte "
    "coffee litcoffee elm py pyi pyw pyx pxd pxi rb rake gemspec ru erb haml slim pl pm pod t "
    "php php3 php4 php5 phtml inc sh bash zsh ksh csh tcsh fish ps1 psm1 psd1 bat cmd vbs "
    "wsf awk sed tcl tk lua go rs swift d di zig nim v vh sv svh vhd vhdl ada adb ads pas pp "
    "dpr lpr f f77 f90 f95 f03 f08 for ftn r rmd jl hs lhs ml mli mll mly sml fsx erl hrl "
    "ex exs eex heex lisp lsp cl el scm ss rkt st dart cr asm s nasm a51 cmake am in ac m4 "
    "mk mak make ninja gn gni bzl bazel build workspace nix dhall tf tfvars hcl jinja j2 "
    "mustache hbs handlebars twig liquid ejs pug jade tmpl tpl template vim vimrc nanorc "
    "patch diff rej orig glsl vert frag geom comp hlsl fx cg metal wgsl cu cuh cl opencl "
    "y yy l ll g4 ebnf bnf lex flex bison po sql prisma sol vy move cairo ink qml qrc ui rc "
    "def idl odl man 1 2 3 4 5 6 7 8 9 3pm roff tr nroff mdoc texi texinfo info spec dsc "
    "changes buildinfo control dsc ebuild eclass pkgbuild install la pc pri pro qbs xib "
    "storyboard entitlements gitignore gitattributes gitmodules editorconfig clang-format "
    "clang-tidy eslintrc prettierrc babelrc npmrc yarnrc env envrc example sample dist "
    "cabal hsc ipynb ali vim nsh nsi nlf fpc rsj tmac ph pom msg catalog perl policy prf qdoc "
    "qdocconf rh lang";

// Names without an extension that are text by convention (lower case).
constexpr std::string_view kTextNames =
    "readme copying license licence authors changelog changes news install todo thanks "
    "contributors contributing maintainers copyright notice history credits makefile "
    "gnumakefile kbuild kconfig dockerfile containerfile vagrantfile gemfile rakefile "
    "procfile jenkinsfile brewfile podfile guardfile capfile snakefile justfile sconstruct "
    "sconscript cmakelists .bashrc .bash_profile .bash_logout .profile .zshrc .zprofile "
    ".vimrc .gitignore .gitattributes .gitmodules .gitconfig .editorconfig .clang-format "
    ".inputrc .xinitrc .xsession .xprofile .npmrc .env .htaccess hosts fstab passwd group "
    "shells crontab";

// Extensions whose content may be anything, noise included: encrypted files, random data, raw
// images and dumps, temporary and partial files. Their content is never judged.
constexpr std::string_view kAnyContentExtensions =
    "cv3 bin dat data raw rnd random img dd dump bak old tmp temp part partial crdownload "
    "download swp swo swap enc crypt crypted encrypted aes gpg pgp sig age tc hc vc luks key "
    "keyx keyfile blob chunk br deflate dmg vhd sparseimage wal shm journal cache pack idx lock "
    "db-wal db-shm db-journal";

// Lower-case ASCII copy; other bytes unchanged.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool ListHas(std::string_view list, std::string_view word) {
  if (word.empty()) return false;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(' ', at);
    if (end == std::string_view::npos) end = list.size();
    if (list.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

std::string_view NamePart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------------------------
// Text.

// Bytes that no text in a common encoding holds: the C0 controls other than backspace, tab, line
// feed, vertical tab, form feed, carriage return and escape (used by ISO-2022 and terminal
// colours), and DEL. NUL is counted apart.
bool OddControl(uint32_t c) {
  if (c == 0x7F) return true;
  if (c >= 0x20) return false;
  return c != 0 && c != 0x08 && c != 0x09 && c != 0x0A && c != 0x0B && c != 0x0C && c != 0x0D &&
         c != 0x1B;
}

// Text allows one odd unit in 50 over the sample; in noise one byte in ten is odd.
bool FewOdd(size_t odd, size_t total) {
  return odd * 50 <= total;
}

// Single-byte and UTF-8 text (any ASCII-compatible encoding). Runs of 8 or more NUL bytes are
// padding (logs cut by a crash, fixed-size records) and pass; a stray NUL counts as odd. In
// addition no stretch of 4 KiB may be one twentieth odd, so that text followed by noise fails.
bool ByteText(Bytes b) {
  constexpr size_t kWindow = 4096;
  std::vector<size_t> odd_in_window(b.size() / kWindow + 1, 0);
  size_t odd_total = 0;
  size_t i = 0;
  while (i < b.size()) {
    if (b[i] == 0) {
      size_t run = 1;
      while (i + run < b.size() && b[i + run] == 0) ++run;
      if (run < 8) {
        for (size_t k = i; k < i + run; ++k) ++odd_in_window[k / kWindow];
        odd_total += run;
      }
      i += run;
      continue;
    }
    if (OddControl(b[i])) {
      ++odd_in_window[i / kWindow];
      ++odd_total;
    }
    ++i;
  }
  for (size_t w = 0; w < b.size() / kWindow; ++w) {
    if (odd_in_window[w] * 20 > kWindow) return false;
  }
  return FewOdd(odd_total, b.size());
}

// UTF-16 in either byte order: no odd controls, no lone surrogates, no non-characters.
bool Utf16Text(Bytes b, bool big_endian) {
  const size_t units = b.size() / 2;
  size_t odd = 0;
  bool expect_low = false;
  for (size_t k = 0; k < units; ++k) {
    const uint32_t u = big_endian ? (uint32_t{b[2 * k]} << 8) | b[2 * k + 1] : U16Le(b, 2 * k);
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (expect_low && !low) ++odd;
    if (!expect_low && low) ++odd;
    expect_low = high;
    if (u == 0 || OddControl(u) || u == 0xFFFE || u == 0xFFFF) ++odd;
  }
  return units > 0 && FewOdd(odd, units);
}

bool Utf32Text(Bytes b, bool big_endian) {
  const size_t units = b.size() / 4;
  size_t odd = 0;
  for (size_t k = 0; k < units; ++k) {
    const uint32_t u = big_endian ? U32Be(b, 4 * k) : U32Le(b, 4 * k);
    if (u == 0 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) || OddControl(u)) ++odd;
  }
  return units > 0 && FewOdd(odd, units);
}

// Which byte of UTF-16 without a byte-order mark holds the zeros of Latin text: 0 for big
// endian, 1 for little endian, -1 when the bytes show no such pattern.
int Utf16ZeroSide(Bytes b) {
  const size_t n = std::min<size_t>(b.size(), 4096) & ~size_t{1};
  if (n < 8) return -1;
  size_t zeros[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) zeros[i & 1] += b[i] == 0;
  const size_t half = n / 2;
  for (int side : {0, 1}) {
    if (zeros[side] * 4 >= half && zeros[1 - side] * 8 <= zeros[side]) return side;
  }
  return -1;
}

bool LooksLikeText(Bytes b) {
  if (StartsWith(b, "\xFF\xFE\0\0"sv)) return Utf32Text(b.subspan(4), false);
  if (StartsWith(b, "\0\0\xFE\xFF"sv)) return Utf32Text(b.subspan(4), true);
  if (StartsWith(b, "\xFF\xFE")) return Utf16Text(b.subspan(2), false);
  if (StartsWith(b, "\xFE\xFF")) return Utf16Text(b.subspan(2), true);
  const int zero_side = Utf16ZeroSide(b);
  if (zero_side >= 0) return Utf16Text(b, zero_side == 0);
  return ByteText(b);
}

// ---------------------------------------------------------------------------------------------
// Uniform noise.

// Only bytes 0 to 5 of every 8-byte block are counted. A decryption with an engine setting close
// to the right one leaves the two high bytes of each block near the right ones until the first
// misplaced chaff byte (a few KiB in), so there they still look like the original.
// Byte frequencies of `b`, counting bytes 0 to 5 of every 8-byte block (`b` starts at a block
// boundary), uniform by a chi-square test.
bool UniformFrequencies(Bytes b) {
  constexpr size_t kCountedPerBlock = 6;
  std::array<size_t, 256> counts{};
  size_t counted = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i % 8 < kCountedPerBlock) {
      ++counts[b[i]];
      ++counted;
    }
  }
  const double expected = static_cast<double>(counted) / 256.0;
  double chi_square = 0.0;
  for (size_t c : counts) {
    const double d = static_cast<double>(c) - expected;
    chi_square += d * d / expected;
  }
  return chi_square <= 255.0 + 6.0 * std::sqrt(2.0 * 255.0);
}

// True only when the sample is, beyond reasonable doubt, uniform noise from its first byte on.
// The sample must hold at least 1 KiB; the byte frequencies must pass a chi-square test of
// uniformity (the bound lies six standard deviations above the mean of 255; real data lies far
// above); and the first bytes must hold as many distinct values as noise does (a header of any
// format, even before compressed data, repeats bytes and zeros).
bool CertainlyNoise(Bytes b) {
  constexpr size_t kMinimum = 1024;
  constexpr size_t kCountedPerBlock = 6;
  if (b.size() < kMinimum || !UniformFrequencies(b)) return false;
  // The first 64 bytes (48 counted): noise holds about 44 distinct values among them (standard
  // deviation about 2), seldom a 0x00 or 0xFF byte (one in 128), and seldom a readable magic
  // word at the start.
  std::array<bool, 256> seen{};
  size_t distinct = 0;
  size_t filler = 0;
  size_t readable = 0;
  for (size_t i = 0; i < 64; ++i) {
    if (i % 8 >= kCountedPerBlock) continue;
    if (!seen[b[i]]) {
      seen[b[i]] = true;
      ++distinct;
    }
    filler += b[i] == 0x00 || b[i] == 0xFF;
    if (i < 16) readable += b[i] >= 0x20 && b[i] < 0x7F;
  }
  return distinct >= 35 && filler < 4 && readable < 10;
}

// Types whose files hold no stretch of noise in their first 64 KiB (tables, strings, code,
// pixels: nothing compressed). When a missing key file has zeros where its stream starts, the
// first blocks of a wrong decryption are right and the signature is there; the noise comes a
// few KiB later.
bool NoiseStretchAfterHead(Bytes b) {
  constexpr size_t kWindow = 4096;
  for (size_t at = kWindow; at + kWindow <= b.size(); at += kWindow) {
    if (UniformFrequencies(b.subspan(at, kWindow))) return true;
  }
  return false;
}

bool AnyStrongSignature(const Sample& s) {
  return std::any_of(std::begin(kFormats), std::end(kFormats),
                     [&](const Format& f) { return f.strong && f.matches(s); });
}

// What a name says about its content.
enum class Expectation { kUnknown, kAnything, kKnown };

struct NameRule {
  Expectation expectation = Expectation::kUnknown;
  std::string key;  // the lower-case extension looked up, or the whole name
};

// "libz.so.1.2.13" and "libc.so.6" are shared libraries whatever their last extension.
bool SharedLibraryName(std::string_view lower_name) {
  const size_t at = lower_name.find(".so.");
  if (at == std::string_view::npos) return false;
  const std::string_view version = lower_name.substr(at + 4);
  return !version.empty() && std::all_of(version.begin(), version.end(),
                                         [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Parts of a split archive ("backup.7z.002", "data.r01", "photos.z03", "big.part2"): every
// part after the first is the middle of a compressed stream, noise without a header.
bool VolumeExtension(std::string_view ext) {
  auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (ext.size() >= 2 && digits(ext)) return true;
  if (ext.size() >= 3 && (ext[0] == 'r' || ext[0] == 'z') && digits(ext.substr(1))) return true;
  return ext.size() > 4 && ext.substr(0, 4) == "part" && digits(ext.substr(4));
}

}  // namespace

std::string LastExtension(std::string_view path) {
  const std::string_view name = NamePart(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(name.substr(dot + 1));
}

ContentFit JudgeContent(std::string_view file_name, std::span<const uint8_t> head,
                        int64_t file_size) {
  constexpr int64_t kClearBytes = 8;  // a shorter file is stored in clear
  if (file_size < kClearBytes || head.size() < static_cast<size_t>(kClearBytes)) {
    return ContentFit::kUnjudged;
  }
  const Sample sample{head.first(std::min(head.size(), kContentSampleBytes)), file_size};
  const std::string name = Lower(NamePart(file_name));
  const std::string extension = Lower(LastExtension(name));

  std::vector<const Format*> own;
  bool text = false;
  if (SharedLibraryName(name)) {
    for (const Format& f : kFormats) {
      if (ListHas(f.extensions, "so")) own.push_back(&f);
    }
  } else if (extension.empty()) {
    text = ListHas(kTextNames, name);
    if (!text) return ContentFit::kUnjudged;  // nothing to expect
  } else {
    if (ListHas(kAnyContentExtensions, extension) || VolumeExtension(extension)) {
      return ContentFit::kUnjudged;
    }
    for (const Format& f : kFormats) {
      if (ListHas(f.extensions, extension)) own.push_back(&f);
    }
    text = ListHas(kTextExtensions, extension);
  }

  if (own.empty() && !text) {
    // An extension we do not know: only noise without any signature is refused.
    if (AnyStrongSignature(sample)) return ContentFit::kOtherSignature;
    return CertainlyNoise(sample.bytes) ? ContentFit::kNone : ContentFit::kNotNoise;
  }
  for (const Format* f : own) {
    if (!f->matches(sample)) continue;
    return f->never_noise && NoiseStretchAfterHead(sample.bytes) ? ContentFit::kNone
                                                                 : ContentFit::kOwnSignature;
  }
  if (text && LooksLikeText(sample.bytes)) return ContentFit::kOwnSignature;
  if (AnyStrongSignature(sample)) return ContentFit::kOtherSignature;
  if (LooksLikeText(sample.bytes)) return ContentFit::kText;
  return ContentFit::kNone;
}

ContentFit JudgeContentAlone(std::span<const uint8_t> head, int64_t file_size) {
  constexpr int64_t kClearBytes = 8;
  if (file_size < kClearBytes || head.size() < static_cast<size_t>(kClearBytes)) {
    return ContentFit::kUnjudged;
  }
  const Sample sample{head.first(std::min(head.size(), kContentSampleBytes)), file_size};
  if (AnyStrongSignature(sample)) return ContentFit::kOtherSignature;
  if (LooksLikeText(sample.bytes)) return ContentFit::kText;
  return CertainlyNoise(sample.bytes) ? ContentFit::kNone : ContentFit::kNotNoise;
}

size_t NoiseStretches(std::span<const uint8_t> head) {
  constexpr size_t kWindow = 4096;
  size_t stretches = 0;
  for (size_t at = 0; at + kWindow <= head.size(); at += kWindow) {
    stretches += UniformFrequencies(head.subspan(at, kWindow)) ? 1 : 0;
  }
  return stretches;
}

ContentVerdict CheckContent(std::string_view file_name, std::span<const uint8_t> head,
                            int64_t file_size) {
  return JudgeContent(file_name, head, file_size) == ContentFit::kNone
             ? ContentVerdict::kImplausible
             : ContentVerdict::kPlausible;
}

ContentWarning ContentWarningFor(std::string_view extension) {
  if (extension.empty()) {
    return {std::string(messages::kNotLikeAnyFile.french),
            std::string(messages::kNotLikeAnyFile.english)};
  }
  return {std::string(messages::kNotLikeExtensionHead.french) + std::string(extension) +
              std::string(messages::kNotLikeExtensionTail.french),
          std::string(messages::kNotLikeExtensionHead.english) + std::string(extension) +
              std::string(messages::kNotLikeExtensionTail.english)};
}

}  // namespace corvane
