// A device-independent bitmap of 24 or 32 bits per pixel.
//
// Memory layout as a Windows DIB: rows bottom-up (the first row in memory is
// the bottom row of the image), each row padded to a multiple of four bytes,
// pixels in byte order blue, green, red (and alpha for 32 bits). Row 0 of the
// image, as ScanLine and Pixel count it, is the top row.
//
// OnChange is raised after every change made through the bitmap's own
// operations (size, pixel format, SetPixel, Fill, Assign, loading). Writes
// through ScanLine or Bits raise nothing; call Changed() when done.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Color.h"

namespace fw::gfx {

enum PixelFormat : uint8_t { pf24bit, pf32bit };

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, PixelFormat format = pf24bit);
    // Copies size, format and pixels; the change event is not copied.
    Bitmap(const Bitmap& other);
    // Same as Assign: the target keeps its own change event.
    Bitmap& operator=(const Bitmap& other);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    PixelFormat GetPixelFormat() const { return format_; }
    int BytesPerPixel() const { return format_ == pf32bit ? 4 : 3; }
    // Bytes of one row in memory, a multiple of four.
    size_t RowBytes() const { return rowBytes_; }

    // Resizes, keeping the overlapping top-left part of the image; new pixels
    // are black (alpha 0). Negative sizes count as 0. Raises Exception when
    // the image would not fit in memory (more than 2^28 pixels).
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    // Converts the pixels: 24 -> 32 bits gives opaque alpha (255), 32 -> 24
    // drops the alpha. A value outside the enumeration is ignored.
    void SetPixelFormat(PixelFormat format);

    // Colour value of a pixel (red in the low byte); clInvalid outside the image.
    ColorValue Pixel(int x, int y) const;
    // Sets a pixel (alpha 255 in 32-bit bitmaps); ignored outside the image.
    void SetPixel(int x, int y, ColorValue color);
    // Sets every pixel (alpha 255 in 32-bit bitmaps).
    void Fill(ColorValue color);
    // Alpha byte of a pixel of a 32-bit bitmap (255 for 24-bit bitmaps, 0 outside).
    uint8_t Alpha(int x, int y) const;

    // The bytes of image row `row` (0 = top): BGR or BGRA, Width() pixels.
    // Raises Exception for a row outside 0..Height()-1.
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;
    // All pixel memory, from the bottom row upward (Height() * RowBytes()
    // bytes); null when empty.
    uint8_t* Bits() { return data_.empty() ? nullptr : data_.data(); }
    const uint8_t* Bits() const { return data_.empty() ? nullptr : data_.data(); }

    // The pixels as a bottom-up 32-bit image, as GetDIBits gives it for a
    // 32-bit BI_RGB request: Width()*Height() pixels, bottom row first, bytes
    // blue, green, red, alpha (alpha 0 for 24-bit bitmaps).
    // CopyDIBits32 writes them to `dest`, which holds Width()*Height()*4 bytes.
    void CopyDIBits32(uint8_t* dest) const;
    std::vector<uint8_t> DIBits32() const;

    // Copies size, format and pixels of `source`, then raises OnChange.
    // Assigning a bitmap to itself does nothing.
    void Assign(const Bitmap& source);

    // Raises OnChange (once at the end of the outermost update when inside
    // BeginUpdate/EndUpdate).
    void Changed();
    // Batches changes: OnChange is raised once by the matching EndUpdate,
    // when anything changed in between.
    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();

    // Reads a BMP file (1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed or
    // with bit fields; files of 16 bits and more may carry a palette, which is
    // not used). 32-bit files give pf32bit, all others pf24bit. Run-length
    // compressed files are refused with a message that says so.
    // Raises Exception naming the file and the reason when the file cannot
    // be read or is not a valid bitmap; the bitmap is then left as it was.
    void LoadFromFile(const std::string& fileName);
    // The same from a BMP image in memory; `sourceName` names it in errors.
    void LoadFromMemory(const void* data, size_t size, const std::string& sourceName);
    // Writes a BMP file: 24 bits per pixel for pf24bit, 32 for pf32bit.
    // Raises Exception naming the file and the reason on failure, also for
    // an empty bitmap.
    void SaveToFile(const std::string& fileName) const;
    // The BMP file's bytes, as SaveToFile writes them.
    std::string SaveToMemory() const;
    // Writes a PNG file (RGB for pf24bit, RGBA for pf32bit). Errors as SaveToFile.
    void SaveToPNG(const std::string& fileName) const;
    // The PNG file's bytes, as SaveToPNG writes them.
    std::string SavePNGToMemory() const;

    // Image decoders and encoders speak top-down RGB(A) rows without padding:
    // a bitmap (pf32bit for comps 4, else pf24bit) made from Width x Height
    // such pixels of `comps` bytes, and this bitmap's pixels as such rows.
    static Bitmap FromRgbRows(const uint8_t* rgb, int width, int height, int comps);
    std::vector<uint8_t> ToRgbRows() const;

    // Raised after the bitmap changed; gets the bitmap.
    std::function<void(Bitmap&)> OnChange;

private:
    size_t Offset(int x, int y) const {
        return size_t(height_ - 1 - y) * rowBytes_ + size_t(x) * size_t(BytesPerPixel());
    }
    void CopyImage(const Bitmap& source);
    void TakeImage(Bitmap& source);   // leaves `source` without pixels

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = pf24bit;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> data_;
    int updateDepth_ = 0;
    bool pendingChange_ = false;
};

} // namespace fw::gfx
