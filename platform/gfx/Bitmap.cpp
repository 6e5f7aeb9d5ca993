// Bitmap pixels and BMP / PNG files. The stb implementations live here.
#include "platform/gfx/Bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>   // fopen(), fread(), fwrite()
#include <cstring>  // memcpy(), strerror()
#include <memory>

#include "platform/core/Exception.h"
#include "platform/core/SafeFile.h" // WriteFileAtomically()

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>        // stbi_load_from_memory()
#include <stb_image_write.h>  // stbi_write_bmp_to_func(), stbi_write_png_to_func()
#pragma GCC diagnostic pop

namespace fw::gfx {

namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 28;

size_t RowBytesFor(int width, PixelFormat format) {
    size_t bytes = size_t(width) * (format == pf32bit ? 4 : 3);
    return (bytes + 3) & ~size_t(3);
}

// The call and the file an error names: Bitmap.LoadFromFile: "a.bmp".
std::string Where(const char* method, const std::string& fileName) {
    return std::string("Bitmap.") + method + ": \"" + fileName + "\"";
}

[[noreturn]] void LoadError(const std::string& where, const std::string& reason) {
    throw Exception(where + ": " + reason);
}

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// What the BMP headers say, after the checks that keep the decoder on sound
// input: the pixel data lies within the file, the sizes are sane and every
// palette index names an entry of the palette.
struct BmpLayout {
    int bitsPerPixel = 0;
    uint32_t pixelOffset = 0;   // where the pixel data starts
    size_t decoderEnd = 0;      // where the decoder wants it when there is no palette to read (0: no matter)
};

BmpLayout CheckBmp(const uint8_t* data, size_t size, const std::string& name) {
    // `name` is the call and file that LoadError reports
    // File header
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        LoadError(name, "expected a bitmap file (the signature \"BM\"), found " +
                            (size < 2 ? std::to_string(size) + " bytes" : std::string("another signature")));
    if (size < 18)
        LoadError(name, "expected at least the 18 bytes of the headers, found a file of " + std::to_string(size) +
                            " bytes");
    const uint32_t offBits = Le32(data + 10);
    const uint32_t headerSize = Le32(data + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        LoadError(name, "expected a bitmap header of 12, 40, 56, 108 or 124 bytes, found one of " +
                            std::to_string(headerSize) + " bytes");
    if (size < 14 + size_t(headerSize))
        LoadError(name, "expected at least the " + std::to_string(14 + headerSize) +
                            " bytes of the headers, found a file of " + std::to_string(size) + " bytes");

    // Info header
    const uint8_t* h = data + 14;
    int64_t width, height;
    uint32_t bpp, compression = 0;
    if (headerSize == 12) {
        width = int16_t(Le16(h + 4));
        height = int16_t(Le16(h + 6));
        bpp = Le16(h + 10);
    } else {
        width = int32_t(Le32(h + 4));
        height = int32_t(Le32(h + 8));
        bpp = Le16(h + 14);
        compression = Le32(h + 16);
    }
    const int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0)
        LoadError(name, "expected a width and a height of at least 1, found " + std::to_string(width) + " x " +
                            std::to_string(height));
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        LoadError(name, "expected 1, 4, 8, 16, 24 or 32 bits per pixel, found " + std::to_string(bpp));
    if (compression == 1 || compression == 2)
        LoadError(name, "expected uncompressed or bit-field pixels, found run-length compressed ones");
    if (compression != 0 && compression != 3)
        LoadError(name, "expected compression 0 (none) or 3 (bit fields), found " + std::to_string(compression));
    if (width * rows > kMaxPixels)
        LoadError(name, "expected at most 2^28 pixels, found " + std::to_string(width) + " x " +
                            std::to_string(rows));

    // Pixel data within the file
    size_t headersEnd = 14 + size_t(headerSize);
    if (headerSize == 40 && compression == 3) headersEnd += 12;   // the three bit masks
    if (offBits < headersEnd || offBits > size)
        LoadError(name, "expected a pixel data offset in " + std::to_string(headersEnd) + ".." +
                            std::to_string(size) + ", found " + std::to_string(offBits));
    const uint64_t rowBytes = ((uint64_t(width) * bpp + 31) / 32) * 4;
    const uint64_t needed = rowBytes * uint64_t(rows);
    if (size - offBits < needed)
        LoadError(name, "expected " + std::to_string(needed) + " bytes of pixel data from offset " +
                            std::to_string(offBits) + ", found " + std::to_string(size - offBits));

    // Palette indices (counted as the decoder counts the palette)
    if (bpp <= 8) {
        const int64_t paletteBytes = headerSize == 12 ? int64_t(offBits) - 38 : int64_t(offBits) - 14 - headerSize;
        const int64_t entries = std::max<int64_t>(0, paletteBytes / (headerSize == 12 ? 3 : 4));
        if (entries == 0 || entries > 256)
            LoadError(name, "expected a palette of 1 to 256 entries, found " + std::to_string(entries));
        const uint32_t mask = (1u << bpp) - 1;
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t* row = data + offBits + size_t(r) * rowBytes;
            for (int64_t x = 0; x < width; ++x) {
                const uint64_t bit = uint64_t(x) * bpp;
                const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & mask;
                if (index >= entries)
                    LoadError(name, "expected colours of a palette of " + std::to_string(entries) +
                                        " entries, found colour " + std::to_string(index) + " at pixel (" +
                                        std::to_string(x) + ", " + std::to_string(r) + ")");
            }
        }
    }
    // Depths of 16 bits and more use no palette, yet a file may carry one
    // (or any gap) before the pixels; the decoder takes their data only right
    // after the headers (and the bit masks it reads after a 40-byte header).
    size_t decoderEnd = 0;
    if (bpp >= 16 && headerSize != 56)
        decoderEnd = 14 + size_t(headerSize) + (headerSize == 40 && compression == 3 ? 12 : 0);
    return BmpLayout{int(bpp), offBits, decoderEnd};
}

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

void WriteWholeFile(const char* method, const std::string& fileName, const std::string& bytes) {
    const std::string call = std::string("Bitmap.") + method;
    WriteFileAtomically(fileName, bytes, call.c_str());
}

} // namespace

Bitmap::Bitmap(int width, int height, PixelFormat format) : format_(format) {
    SetSize(width, height);
}

Bitmap::Bitmap(const Bitmap& other) { CopyImage(other); }

Bitmap& Bitmap::operator=(const Bitmap& other) {
    Assign(other);
    return *this;
}

void Bitmap::CopyImage(const Bitmap& source) {
    width_ = source.width_;
    height_ = source.height_;
    format_ = source.format_;
    rowBytes_ = source.rowBytes_;
    data_ = source.data_;
}

void Bitmap::TakeImage(Bitmap& source) {
    width_ = source.width_;
    height_ = source.height_;
    format_ = source.format_;
    rowBytes_ = source.rowBytes_;
    data_.swap(source.data_);
}

void Bitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    if (int64_t(width) * int64_t(height) > kMaxPixels)
        throw Exception("Bitmap.SetSize: expected at most 2^28 pixels, found " + std::to_string(width) +
                        " x " + std::to_string(height));
    const size_t rowBytes = RowBytesFor(width, format_);
    std::vector<uint8_t> data(rowBytes * size_t(height), 0);
    // Keep the top-left overlap: image row y lies at memory row height-1-y.
    const int keepRows = std::min(height, height_);
    const size_t keepBytes = size_t(std::min(width, width_)) * size_t(BytesPerPixel());
    for (int y = 0; keepBytes > 0 && y < keepRows; ++y)
        std::memcpy(data.data() + size_t(height - 1 - y) * rowBytes, data_.data() + Offset(0, y), keepBytes);
    width_ = width;
    height_ = height;
    rowBytes_ = rowBytes;
    data_ = std::move(data);
    Changed();
}

void Bitmap::SetPixelFormat(PixelFormat format) {
    if (format == format_ || (format != pf24bit && format != pf32bit)) return;
    const size_t rowBytes = RowBytesFor(width_, format);
    std::vector<uint8_t> data(rowBytes * size_t(height_), 0);
    const int fromBpp = BytesPerPixel(), toBpp = format == pf32bit ? 4 : 3;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = data_.data() + size_t(y) * rowBytes_;
        uint8_t* dst = data.data() + size_t(y) * rowBytes;
        for (int x = 0; x < width_; ++x, src += fromBpp, dst += toBpp) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            if (toBpp == 4) dst[3] = 255;
        }
    }
    format_ = format;
    rowBytes_ = rowBytes;
    data_ = std::move(data);
    Changed();
}

ColorValue Bitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clInvalid;
    const uint8_t* p = data_.data() + Offset(x, y);
    return RGB(p[2], p[1], p[0]);
}

uint8_t Bitmap::Alpha(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return format_ == pf32bit ? data_[Offset(x, y) + 3] : 255;
}

void Bitmap::SetPixel(int x, int y, ColorValue color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = data_.data() + Offset(x, y);
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
    if (format_ == pf32bit) p[3] = 255;
    Changed();
}

void Bitmap::Fill(ColorValue color) {
    const int bpp = BytesPerPixel();
    for (int y = 0; y < height_; ++y) {
        uint8_t* p = data_.data() + size_t(y) * rowBytes_;
        for (int x = 0; x < width_; ++x, p += bpp) {
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
            if (bpp == 4) p[3] = 255;
        }
    }
    Changed();
}

uint8_t* Bitmap::ScanLine(int row) {
    return const_cast<uint8_t*>(static_cast<const Bitmap*>(this)->ScanLine(row));
}

const uint8_t* Bitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_)
        throw Exception("Bitmap.ScanLine: expected a row in 0.." + std::to_string(height_ - 1) + ", found " +
                        std::to_string(row));
    return data_.data() + Offset(0, row);
}

void Bitmap::CopyDIBits32(uint8_t* dest) const {
    const int bpp = BytesPerPixel();
    for (int y = 0; y < height_; ++y) {   // memory rows are already bottom-up
        const uint8_t* src = data_.data() + size_t(y) * rowBytes_;
        for (int x = 0; x < width_; ++x, src += bpp, dest += 4) {
            dest[0] = src[0];
            dest[1] = src[1];
            dest[2] = src[2];
            dest[3] = bpp == 4 ? src[3] : 0;
        }
    }
}

std::vector<uint8_t> Bitmap::DIBits32() const {
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * 4);
    CopyDIBits32(out.data());
    return out;
}

void Bitmap::Assign(const Bitmap& source) {
    if (&source == this) return;
    CopyImage(source);
    Changed();
}

void Bitmap::Changed() {
    if (updateDepth_ > 0) {
        pendingChange_ = true;
        return;
    }
    if (OnChange) OnChange(*this);
}

void Bitmap::EndUpdate() {
    if (updateDepth_ == 0) return;
    if (--updateDepth_ == 0 && pendingChange_) {
        pendingChange_ = false;
        Changed();
    }
}

namespace {

// Largest file that can hold an image within the pixel limit.
constexpr size_t kMaxFileBytes = size_t(kMaxPixels) * 4 + 4096;

// Decodes a BMP image into a new bitmap; raises with `where` on any fault.
Bitmap DecodeBmp(const uint8_t* bytes, size_t size, const std::string& where) {
    const BmpLayout layout = CheckBmp(bytes, size, where);
    std::string packed;
    if (layout.decoderEnd != 0 && layout.pixelOffset > layout.decoderEnd) {
        // Headers and pixels only, the pixel offset pointing right after the headers
        packed.assign(reinterpret_cast<const char*>(bytes), layout.decoderEnd);
        packed.append(reinterpret_cast<const char*>(bytes) + layout.pixelOffset, size - layout.pixelOffset);
        const uint32_t off = uint32_t(layout.decoderEnd);
        for (int i = 0; i < 4; ++i) packed[10 + i] = char((off >> (8 * i)) & 0xFF);
        bytes = reinterpret_cast<const uint8_t*>(packed.data());
        size = packed.size();
    }

    // Decode to top-down RGB(A)
    const int comps = layout.bitsPerPixel == 32 ? 4 : 3;
    int w = 0, h = 0, fileComps = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes, int(size), &w, &h, &fileComps, comps), &stbi_image_free);
    if (!pixels) LoadError(where, std::string("expected a bitmap the decoder accepts, found one it refuses (") +
                                      stbi_failure_reason() + ")");

    return Bitmap::FromRgbRows(pixels.get(), w, h, comps);
}

} // namespace

void Bitmap::LoadFromFile(const std::string& fileName) {
    const std::string where = Where("LoadFromFile", fileName);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!f) LoadError(where, std::string("cannot open the file: ") + std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        bytes.append(buffer, n);
        // Stop early on what is no bitmap (also endless files such as devices)
        if (bytes.size() >= 2 && (bytes[0] != 'B' || bytes[1] != 'M')) break;
        if (bytes.size() > kMaxFileBytes)
            LoadError(where, "expected a file of at most " + std::to_string(kMaxFileBytes) + " bytes, found more");
    }
    if (std::ferror(f.get())) LoadError(where, std::string("cannot read the file: ") + std::strerror(errno));
    Bitmap image = DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), where);
    TakeImage(image);
    Changed();
}

void Bitmap::LoadFromMemory(const void* data, size_t size, const std::string& sourceName) {
    const std::string where = Where("LoadFromMemory", sourceName);
    if (size > kMaxFileBytes)
        LoadError(where, "expected at most " + std::to_string(kMaxFileBytes) + " bytes, found " + std::to_string(size));
    Bitmap image = DecodeBmp(static_cast<const uint8_t*>(data), size, where);
    TakeImage(image);
    Changed();
}

Bitmap Bitmap::FromRgbRows(const uint8_t* rgb, int width, int height, int comps) {
    Bitmap image(width, height, comps == 4 ? pf32bit : pf24bit);
    const uint8_t* src = rgb;
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = image.ScanLine(y);
        for (int x = 0; x < width; ++x, src += comps, dst += comps) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (comps == 4) dst[3] = src[3];
        }
    }
    return image;
}

std::vector<uint8_t> Bitmap::ToRgbRows() const {
    const int comps = BytesPerPixel();
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * size_t(comps));
    uint8_t* dst = out.data();
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = ScanLine(y);
        for (int x = 0; x < width_; ++x, src += comps, dst += comps) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (comps == 4) dst[3] = src[3];
        }
    }
    return out;
}

namespace {

// What the writers raise for a bitmap without pixels; Call names the call
// (and the file).
void RequirePixels(const Bitmap& B, const std::string& Call) {
    if (B.Empty())
        throw Exception(Call + ": expected a bitmap with pixels, found " + std::to_string(B.Width()) + " x " +
                        std::to_string(B.Height()));
}

// The bitmap's rows through Write (one of stb's writers, into Out) as the
// bytes of a file; Method and Format name them in errors.
template <class W>
std::string EncodeRows(const Bitmap& B, const char* Method, const char* Format, W Write) {
    const std::string call = std::string("Bitmap.") + Method;
    RequirePixels(B, call);
    const std::vector<uint8_t> rgb = B.ToRgbRows();
    std::string bytes;
    if (!Write(&bytes, B.Width(), B.Height(), B.BytesPerPixel(), rgb.data()))
        throw Exception(call + ": the " + Format + " encoder failed");
    return bytes;
}

} // namespace

std::string Bitmap::SaveToMemory() const {
    auto write = [](std::string* Out, int W, int H, int Comps, const uint8_t* Rgb) {
        return stbi_write_bmp_to_func(&AppendBytes, Out, W, H, Comps, Rgb) != 0;
    };
    return EncodeRows(*this, "SaveToMemory", "BMP", write);
}

void Bitmap::SaveToFile(const std::string& fileName) const {
    RequirePixels(*this, Where("SaveToFile", fileName));
    WriteWholeFile("SaveToFile", fileName, SaveToMemory());
}

std::string Bitmap::SavePNGToMemory() const {
    auto write = [](std::string* Out, int W, int H, int Comps, const uint8_t* Rgb) {
        return stbi_write_png_to_func(&AppendBytes, Out, W, H, Comps, Rgb, W * Comps) != 0;
    };
    return EncodeRows(*this, "SavePNGToMemory", "PNG", write);
}

void Bitmap::SaveToPNG(const std::string& fileName) const {
    RequirePixels(*this, Where("SaveToPNG", fileName));
    WriteWholeFile("SaveToPNG", fileName, SavePNGToMemory());
}

} // namespace fw::gfx
