// Image files of the common formats (PNG, JPEG, TGA, BMP, GIF's first frame,
// PSD, HDR, PNM) read into bitmaps through the stb decoder that Bitmap.cpp
// builds. For the images models refer to; Bitmap::LoadFromFile stays the
// reader of BMP files only.
#pragma once
#include <cstddef>
#include <string>

#include "Bitmap.h"

namespace fw::gfx {

// The largest image DecodeImage accepts, in pixels (8192 x 8192).
inline constexpr long long kMaxImagePixels = 1LL << 26;

// Decodes an image file held in memory: pf32bit when the image has an alpha
// channel, pf24bit otherwise; rows top to bottom as ScanLine counts them.
// Raises Exception "Image: \"<sourceName>\": <reason>" for an empty buffer,
// a format the decoder does not know, a damaged image (the decoder's reason)
// or one of more than kMaxImagePixels pixels.
Bitmap DecodeImage(const void* data, size_t size, const std::string& sourceName);
// Reads and decodes an image file; raises as DecodeImage, and naming the
// file when it cannot be read.
Bitmap LoadImageFile(const std::string& fileName);
// The bitmap as the bytes of a PNG file (RGB for pf24bit, RGBA for pf32bit):
// Bitmap::SavePNGToMemory. Raises Exception for an empty bitmap.
std::string EncodePng(const Bitmap& bitmap);

} // namespace fw::gfx
