// Reading BMP images from memory. A bitmap that reads is written again and
// read back: the second reading must give the same pixels.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fw::gfx::Bitmap b;
    try {
        b.LoadFromMemory(data, size, "fuzz");
    } catch (const fw::Exception&) {
        if (!b.Empty()) fuzz::Finding("a failed load changed the bitmap");
        return 0;
    }
    if (b.Empty()) fuzz::Finding("a bitmap read without pixels");
    const std::string bytes = b.SaveToMemory();
    fw::gfx::Bitmap again;
    again.LoadFromMemory(bytes.data(), bytes.size(), "fuzz again");
    if (again.Width() != b.Width() || again.Height() != b.Height() ||
        again.GetPixelFormat() != b.GetPixelFormat())
        fuzz::Finding("a written bitmap reads back with another size or format");
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != again.Pixel(x, y) || b.Alpha(x, y) != again.Alpha(x, y))
                fuzz::Finding("a written bitmap reads back with other pixels");
    return 0;
}
