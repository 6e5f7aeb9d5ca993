// Image files through stb_image (its implementation is compiled in Bitmap.cpp).
#include "platform/gfx/ImageFile.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/core/Exception.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>       // stbi_info_from_memory(), stbi_load_from_memory()
#pragma GCC diagnostic pop

namespace fw::gfx {

namespace {

[[noreturn]] void ImageError(const std::string& sourceName, const std::string& reason) {
    throw Exception("Image: \"" + sourceName + "\": " + reason);
}

} // namespace

Bitmap DecodeImage(const void* data, size_t size, const std::string& sourceName) {
    if (!data || size == 0) ImageError(sourceName, "expected image data, found none");
    if (size > size_t(INT_MAX)) ImageError(sourceName, "expected an image file below 2 GB");
    const auto* bytes = static_cast<const stbi_uc*>(data);
    int w = 0, h = 0, comps = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &comps))
        ImageError(sourceName, std::string("expected an image the decoder reads, found one it refuses (") +
                                   stbi_failure_reason() + ")");
    if (w <= 0 || h <= 0 || (long long)w * h > kMaxImagePixels)
        ImageError(sourceName, "expected at most " + std::to_string(kMaxImagePixels) + " pixels, found " +
                                   std::to_string(w) + " x " + std::to_string(h));
    const bool alpha = comps == 2 || comps == 4;
    const int want = alpha ? 4 : 3;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(bytes, int(size), &w, &h, &comps, want),
                                                     &stbi_image_free);
    if (!pixels)
        ImageError(sourceName, std::string("expected an image the decoder reads, found one it refuses (") +
                                   stbi_failure_reason() + ")");

    return Bitmap::FromRgbRows(pixels.get(), w, h, want);
}

Bitmap LoadImageFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) ImageError(fileName, "cannot be opened");
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) ImageError(fileName, "cannot be read");
    return DecodeImage(bytes.data(), bytes.size(), fileName);
}

std::string EncodePng(const Bitmap& bitmap) {
    if (bitmap.Empty()) throw Exception("Image.EncodePng: expected a bitmap with pixels, found an empty one");
    return bitmap.SavePNGToMemory();
}

} // namespace fw::gfx
