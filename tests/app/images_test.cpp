// The pictures stored in the program: 24-bit BMP files of the sizes the window places them at,
// and PNG icons.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "app/embedded_images.h"

namespace corvane {
namespace {

// Checks the stored pictures: ReadHeader copies the BMP header fields out of their fixed byte
// offsets, and each bitmap's width, height, 24-bit depth, lack of compression and total length
// must match the place it is drawn at; each icon need only be longer than the PNG signature and
// start with it.
struct BmpHeader {
  int32_t width;
  int32_t height;
  uint16_t bits;
  uint32_t compression;
  uint32_t file_size;
  uint32_t pixel_offset;
};

// Copies with memcpy, so no alignment is needed; the span must hold the 54 header bytes, which the
// test checks before calling.
BmpHeader ReadHeader(std::span<const uint8_t> bmp) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bmp.data() + at, 4);
    return v;
  };
  BmpHeader h{};
  h.file_size = u32(2);
  h.pixel_offset = u32(10);
  h.width = static_cast<int32_t>(u32(18));
  h.height = static_cast<int32_t>(u32(22));
  std::memcpy(&h.bits, bmp.data() + 28, 2);
  h.compression = u32(30);
  return h;
}

TEST(ImagesTest, BitmapsAre24BitOfTheirPlaces) {
  struct Case {
    std::span<const uint8_t> bmp;
    int width;
    int height;
  };
  for (const Case& k : {Case{images::Banner(), 728, 53}, Case{images::CryptFace(), 352, 72},
                        Case{images::DecryptFace(), 352, 72}}) {
    ASSERT_GT(k.bmp.size(), 54u);
    EXPECT_EQ(k.bmp[0], 'B');
    EXPECT_EQ(k.bmp[1], 'M');
    const BmpHeader h = ReadHeader(k.bmp);
    EXPECT_EQ(h.width, k.width);
    EXPECT_EQ(h.height, k.height);
    EXPECT_EQ(h.bits, 24);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.file_size, k.bmp.size());
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, stored as (15 + 3) /
    // 4 * 4 = 16; widths 728 and 352 give 2184 and 1056, already multiples of 4.
    const size_t row = (static_cast<size_t>(k.width) * 3 + 3) / 4 * 4;
    EXPECT_EQ(h.pixel_offset + row * static_cast<size_t>(k.height), k.bmp.size());
  }
}

TEST(ImagesTest, IconsArePngs) {
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_EQ(images::AppIcons().size(), 3u);
  for (std::span<const uint8_t> icon : images::AppIcons()) {
    ASSERT_GT(icon.size(), sizeof(signature));
    EXPECT_EQ(std::memcmp(icon.data(), signature, sizeof(signature)), 0);
  }
}

}  // namespace
}  // namespace corvane
