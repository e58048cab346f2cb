#pragma once
// The pictures stored in the program: the banner and the two button faces as 24-bit BMP file
// images, and the application icon as PNG in three sizes. tools/make_images.py draws them; the
// build turns the files of src/app/images/ into byte arrays.

#include <cstdint>
#include <span>

namespace corvane::images {

std::span<const std::uint8_t> Banner();       // 728 x 53
std::span<const std::uint8_t> CryptFace();    // 352 x 72
std::span<const std::uint8_t> DecryptFace();  // 352 x 72
// 48, 128 and 256 pixels square.
std::span<const std::span<const std::uint8_t>> AppIcons();

}  // namespace corvane::images
