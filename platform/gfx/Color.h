// Platform colour values: 32 bits, red in the low byte, then green, then blue.
// The high byte is zero for plain RGB values.
#pragma once
#include <cstdint>

namespace fw::gfx {

using ColorValue = uint32_t;

// Value of the colour with the given channels (each 0..255).
constexpr ColorValue RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return ColorValue(red) | (ColorValue(green) << 8) | (ColorValue(blue) << 16);
}
constexpr uint8_t GetRValue(ColorValue c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(ColorValue c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(ColorValue c) { return uint8_t((c >> 16) & 0xFF); }

// What Pixel() answers for a point outside the bitmap.
constexpr ColorValue clInvalid = 0xFFFFFFFFu;

} // namespace fw::gfx
