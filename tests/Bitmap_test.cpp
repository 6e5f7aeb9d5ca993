// Bitmaps: memory layout, pixels and rows, change events, BMP and PNG files.
#include <gtest/gtest.h>

#include <stb_image.h>   // reads the PNG back (the implementation is in the library)

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "support/TempDir.h"

using fw::gfx::Bitmap;
using fw::gfx::clInvalid;
using fw::gfx::pf24bit;
using fw::gfx::pf32bit;
using fw::gfx::PixelFormat;
using fw::gfx::RGB;

namespace {

// A test picture: every pixel different, with an alpha pattern in 32-bit bitmaps.
Bitmap Pattern(int w, int h, PixelFormat pf) {
    Bitmap b(w, h, pf);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + x * b.BytesPerPixel();
            p[0] = uint8_t(x * 7 + y);        // blue
            p[1] = uint8_t(y * 13 + 5);       // green
            p[2] = uint8_t(x * 3 + y * 11);   // red
            if (pf == pf32bit) p[3] = uint8_t(40 + x + y);
        }
    }
    return b;
}

void ExpectSamePixels(const Bitmap& a, const Bitmap& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.GetPixelFormat(), b.GetPixelFormat());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << "at " << x << ", " << y;
            ASSERT_EQ(a.Alpha(x, y), b.Alpha(x, y)) << "at " << x << ", " << y;
        }
}

// --- little-endian writers for hand-made BMP files
void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A BMP file with a 40-byte info header; `pixels` are the raw rows as stored.
std::string MakeBmp(int32_t w, int32_t h, int bpp, const std::vector<uint32_t>& palette,
                    const std::string& pixels, uint32_t compression = 0) {
    std::string s = "BM";
    const uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
    Put32(s, offset + uint32_t(pixels.size()));
    Put32(s, 0);
    Put32(s, offset);
    Put32(s, 40);
    Put32(s, uint32_t(w));
    Put32(s, uint32_t(h));
    Put16(s, 1);
    Put16(s, uint32_t(bpp));
    Put32(s, compression);
    Put32(s, uint32_t(pixels.size()));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, uint32_t(palette.size()));
    Put32(s, 0);
    for (uint32_t c : palette) Put32(s, c);   // 0x00RRGGBB as stored: B, G, R, 0
    return s + pixels;
}

// ---------------------------------------------------------------------------
// Layout, pixels and rows

struct RowCase {
    int width;
    PixelFormat format;
    size_t rowBytes;
};
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.width << (c.format == pf32bit ? " x 32 bits" : " x 24 bits");
}

class RowBytesTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowBytesTest, RowsArePaddedToFourBytesAndStoredBottomUp) {
    const RowCase& c = GetParam();
    Bitmap b(c.width, 3, c.format);
    EXPECT_EQ(b.RowBytes(), c.rowBytes);
    EXPECT_EQ(b.ScanLine(2), b.Bits());                     // bottom row first in memory
    EXPECT_EQ(b.ScanLine(0), b.Bits() + 2 * c.rowBytes);    // top row last
}

INSTANTIATE_TEST_SUITE_P(Widths, RowBytesTest,
                         ::testing::Values(RowCase{1, pf24bit, 4}, RowCase{2, pf24bit, 8}, RowCase{3, pf24bit, 12},
                                           RowCase{4, pf24bit, 12}, RowCase{5, pf24bit, 16},
                                           RowCase{1, pf32bit, 4}, RowCase{3, pf32bit, 12}));

TEST(BitmapTest, PixelsAreColourValuesAndRowsHoldBgr) {
    Bitmap b(4, 2);
    EXPECT_EQ(b.GetPixelFormat(), pf24bit);
    EXPECT_FALSE(b.Empty());
    EXPECT_EQ(b.Pixel(3, 1), RGB(0, 0, 0));   // new pixels are black
    b.SetPixel(1, 0, RGB(10, 20, 30));
    EXPECT_EQ(b.Pixel(1, 0), 0x001E140Au);
    const uint8_t* row = b.ScanLine(0);
    EXPECT_EQ(row[3], 30);   // blue
    EXPECT_EQ(row[4], 20);   // green
    EXPECT_EQ(row[5], 10);   // red

    Bitmap c(2, 2, pf32bit);
    c.SetPixel(0, 1, RGB(1, 2, 3));
    EXPECT_EQ(c.ScanLine(1)[3], 255);   // opaque
    EXPECT_EQ(c.Alpha(0, 1), 255);
    EXPECT_EQ(c.Alpha(1, 1), 0);

    // Outside the image
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 2}}) {
        EXPECT_EQ(b.Pixel(x, y), clInvalid);
        b.SetPixel(x, y, 0xFFFFFF);   // ignored
    }
    EXPECT_THROW(b.ScanLine(2), fw::Exception);
    try {
        b.ScanLine(-1);
        FAIL() << "no exception";
    } catch (const fw::Exception& e) {
        EXPECT_STREQ(e.what(), "Bitmap.ScanLine: expected a row in 0..1, found -1");
    }
    EXPECT_TRUE(Bitmap().Empty());
    EXPECT_EQ(Bitmap().Bits(), nullptr);
    EXPECT_THROW(Bitmap().ScanLine(0), fw::Exception);
}

TEST(BitmapTest, SetSizeKeepsTheTopLeftPart) {
    Bitmap b = Pattern(5, 4, pf24bit);
    const Bitmap before = b;
    b.SetSize(3, 6);
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), before.Pixel(x, y));
    EXPECT_EQ(b.Pixel(2, 5), RGB(0, 0, 0));
    b.SetSize(-3, 2);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_THROW(b.SetSize(1 << 15, 1 << 14), fw::Exception);
    EXPECT_EQ(b.Height(), 2);   // unchanged after the refusal
}

TEST(BitmapTest, PixelFormatConversionKeepsColours) {
    const Bitmap source = Pattern(5, 3, pf24bit);
    Bitmap b = source;
    b.SetPixelFormat(pf32bit);
    EXPECT_EQ(b.GetPixelFormat(), pf32bit);
    EXPECT_EQ(b.RowBytes(), 20u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(b.Pixel(x, y), source.Pixel(x, y));
            EXPECT_EQ(b.Alpha(x, y), 255);
        }
    b.SetPixelFormat(pf24bit);
    ExpectSamePixels(b, source);
    b.SetPixelFormat(static_cast<PixelFormat>(7));   // no format: ignored
    EXPECT_EQ(b.GetPixelFormat(), pf24bit);
    ExpectSamePixels(b, source);
}

TEST(BitmapTest, DIBits32AreBottomUpBgra) {
    for (PixelFormat pf : {pf24bit, pf32bit}) {
        const Bitmap b = Pattern(3, 2, pf);
        const std::vector<uint8_t> bits = b.DIBits32();
        ASSERT_EQ(bits.size(), 3u * 2u * 4u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = &bits[size_t((1 - y) * 3 + x) * 4];   // first row is the bottom one
                const uint8_t* q = b.ScanLine(y) + x * b.BytesPerPixel();
                EXPECT_EQ(p[0], q[0]);
                EXPECT_EQ(p[1], q[1]);
                EXPECT_EQ(p[2], q[2]);
                EXPECT_EQ(p[3], pf == pf32bit ? q[3] : 0);
            }
    }
}

// ---------------------------------------------------------------------------
// Change events

TEST(BitmapTest, ChangesRaiseOnChange) {
    Bitmap b(2, 2);
    int changes = 0;
    Bitmap* sender = nullptr;
    b.OnChange = [&](Bitmap& s) { ++changes, sender = &s; };

    b.SetSize(3, 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sender, &b);
    b.SetSize(3, 3);         // no change
    b.SetPixel(5, 5, 0);     // outside
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(changes, 1);
    b.SetPixel(0, 0, 0xFF);
    b.SetPixelFormat(pf32bit);
    b.Fill(0x123456);
    EXPECT_EQ(changes, 4);
    b.ScanLine(0)[0] = 1;    // direct writes raise nothing until Changed()
    EXPECT_EQ(changes, 4);
    b.Changed();
    EXPECT_EQ(changes, 5);

    // Batched
    b.BeginUpdate();
    b.BeginUpdate();
    for (int i = 0; i < 3; ++i) b.SetPixel(i, 0, 0);
    b.EndUpdate();
    EXPECT_EQ(changes, 5);
    b.EndUpdate();
    EXPECT_EQ(changes, 6);
    b.BeginUpdate();
    b.EndUpdate();           // nothing happened in between
    b.EndUpdate();           // unbalanced: ignored
    EXPECT_EQ(changes, 6);

    // Assignment copies the picture, never the handler
    const Bitmap source = Pattern(4, 2, pf24bit);
    b.Assign(source);
    EXPECT_EQ(changes, 7);
    ExpectSamePixels(b, source);
    b.Assign(b);
    EXPECT_EQ(changes, 7);
    b = Pattern(1, 1, pf32bit);
    EXPECT_EQ(changes, 8);
    EXPECT_TRUE(b.OnChange);
    Bitmap copy(b);
    EXPECT_FALSE(copy.OnChange);
    ExpectSamePixels(copy, b);
}

// ---------------------------------------------------------------------------
// BMP files

struct RoundTripCase {
    int w, h;
    PixelFormat format;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.w << " x " << c.h << (c.format == pf32bit ? ", 32 bits" : ", 24 bits");
}

class BmpRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BmpRoundTripTest, SavedBitmapLoadsBackTheSame) {
    const RoundTripCase& c = GetParam();
    orvtest::TempDir dir;
    const Bitmap source = Pattern(c.w, c.h, c.format);
    source.SaveToFile(dir.File("a.bmp"));
    const std::string bytes = orvtest::ReadFile(dir.File("a.bmp"));
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bytes[28]), c.format == pf32bit ? 32 : 24);   // bits per pixel

    Bitmap loaded(1, 1);
    int changes = 0;
    loaded.OnChange = [&](Bitmap&) { ++changes; };
    loaded.LoadFromFile(dir.File("a.bmp"));
    EXPECT_EQ(changes, 1);
    ExpectSamePixels(loaded, source);

    Bitmap fromMemory;
    fromMemory.LoadFromMemory(bytes.data(), bytes.size(), "a.bmp");
    ExpectSamePixels(fromMemory, source);
    EXPECT_EQ(source.SaveToMemory(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Images, BmpRoundTripTest,
                         ::testing::Values(RoundTripCase{5, 3, pf24bit}, RoundTripCase{1, 1, pf24bit},
                                           RoundTripCase{64, 32, pf24bit}, RoundTripCase{5, 3, pf32bit},
                                           RoundTripCase{64, 32, pf32bit}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) +
                                    (info.param.format == pf32bit ? "_32" : "_24");
                         });

TEST(BmpFileTest, ForeignLayoutsLoad) {
    // 8 bits with a palette, 3 x 2, bottom-up: bottom row 0 1 2, top row 2 1 0
    {
        const std::string rows = std::string("\0\1\2\0", 4) + std::string("\2\1\0\0", 4);
        const std::string file = MakeBmp(3, 2, 8, {0xFF0000, 0x00FF00, 0x0000FF}, rows);
        Bitmap b;
        b.LoadFromMemory(file.data(), file.size(), "paletted");
        EXPECT_EQ(b.GetPixelFormat(), pf24bit);
        EXPECT_EQ(b.Pixel(0, 0), RGB(0, 0, 255));
        EXPECT_EQ(b.Pixel(2, 0), RGB(255, 0, 0));
        EXPECT_EQ(b.Pixel(0, 1), RGB(255, 0, 0));
        EXPECT_EQ(b.Pixel(1, 1), RGB(0, 255, 0));
    }
    // 24 bits top-down (negative height), 1 x 2: first stored row is the top
    {
        const std::string rows = std::string("\x01\x02\x03\0", 4) + std::string("\x04\x05\x06\0", 4);
        const std::string file = MakeBmp(1, -2, 24, {}, rows);
        Bitmap b;
        b.LoadFromMemory(file.data(), file.size(), "top-down");
        EXPECT_EQ(b.Pixel(0, 0), RGB(3, 2, 1));
        EXPECT_EQ(b.Pixel(0, 1), RGB(6, 5, 4));
    }
    // A palette in files of 24 bits and of 16 bits in 5-6-5 form (bit fields,
    // whose three masks come first): the palette is not used
    {
        const std::string rows24 = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);
        const std::string rows565 = std::string("\x00\xF8\xE0\x07\x1F\x00\0\0", 8);
        const struct {
            const char* name;
            std::string file;
            std::vector<uint32_t> expected;
        } cases[] = {
            {"24 bits", MakeBmp(2, 1, 24, {0x112233, 0x445566}, rows24), {RGB(3, 2, 1), RGB(6, 5, 4)}},
            {"5-6-5", MakeBmp(3, 1, 16, {0xF800, 0x07E0, 0x001F}, rows565, 3),
             {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}},
            {"5-6-5 with a palette", MakeBmp(3, 1, 16, {0xF800, 0x07E0, 0x001F, 0x112233, 0x445566}, rows565, 3),
             {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}},
        };
        for (const auto& c : cases) {
            Bitmap b;
            ASSERT_NO_THROW(b.LoadFromMemory(c.file.data(), c.file.size(), c.name)) << c.name;
            ASSERT_EQ(b.Width(), int(c.expected.size())) << c.name;
            for (size_t x = 0; x < c.expected.size(); ++x) EXPECT_EQ(b.Pixel(int(x), 0), c.expected[x]) << c.name << " " << x;
        }
    }
    // 1 bit, 10 x 1: alternate colours
    {
        const std::string rows = std::string("\xAA\x80\0\0", 4);
        const std::string file = MakeBmp(10, 1, 1, {0x000000, 0xFFFFFF}, rows);
        Bitmap b;
        b.LoadFromMemory(file.data(), file.size(), "mono");
        EXPECT_EQ(b.Pixel(0, 0), RGB(255, 255, 255));
        EXPECT_EQ(b.Pixel(1, 0), RGB(0, 0, 0));
        EXPECT_EQ(b.Pixel(8, 0), RGB(255, 255, 255));
        EXPECT_EQ(b.Pixel(9, 0), RGB(0, 0, 0));
    }
}

struct BrokenCase {
    const char* name;
    std::string bytes;
    const char* reason;   // part of the message after the file's name
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

std::vector<BrokenCase> BrokenFiles() {
    const std::string good = Pattern(5, 3, pf24bit).SaveToMemory();
    std::string badHeader = good;
    badHeader[14] = 20;   // info header size
    std::string zeroWidth = MakeBmp(0, 3, 24, {}, std::string(12, '\0'));
    std::string oddDepth = MakeBmp(2, 2, 7, {}, std::string(8, '\0'));
    std::string rle = MakeBmp(2, 2, 8, {0, 0}, std::string(8, '\0'), 1);
    std::string jpeg = MakeBmp(2, 2, 24, {}, std::string(16, '\0'), 4);
    std::string badIndex = MakeBmp(2, 1, 8, {0x112233, 0x445566}, std::string("\0\5\0\0", 4));
    std::string noPalette = MakeBmp(2, 1, 8, {}, std::string("\0\0\0\0", 4));
    std::string huge = MakeBmp(100000, 100000, 24, {}, std::string(64, '\0'));
    std::string farOffset = good;
    farOffset[10] = char(0xF0), farOffset[11] = char(0xFF);
    return {
        {"Empty", "", "expected a bitmap file (the signature \"BM\"), found 0 bytes"},
        {"Gif", "GIF89a\x01\x00\x01\x00", "expected a bitmap file (the signature \"BM\"), found another signature"},
        {"SignatureOnly", "BM", "expected at least the 18 bytes of the headers, found a file of 2 bytes"},
        {"HeaderCut", good.substr(0, 30), "expected at least the 54 bytes of the headers, found a file of 30 bytes"},
        {"PixelsHalf", good.substr(0, 54 + 24), "expected 48 bytes of pixel data from offset 54, found 24"},
        {"LastByteMissing", good.substr(0, good.size() - 1), "expected 48 bytes of pixel data from offset 54, found 47"},
        {"HeaderSize", badHeader, "expected a bitmap header of 12, 40, 56, 108 or 124 bytes, found one of 20 bytes"},
        {"ZeroWidth", zeroWidth, "expected a width and a height of at least 1, found 0 x 3"},
        {"Depth7", oddDepth, "expected 1, 4, 8, 16, 24 or 32 bits per pixel, found 7"},
        {"Rle", rle, "expected uncompressed or bit-field pixels, found run-length compressed ones"},
        {"Jpeg", jpeg, "expected compression 0 (none) or 3 (bit fields), found 4"},
        {"PaletteIndex", badIndex, "expected colours of a palette of 2 entries, found colour 5 at pixel (1, 0)"},
        {"NoPalette", noPalette, "expected a palette of 1 to 256 entries, found 0"},
        {"Huge", huge, "expected at most 2^28 pixels, found 100000 x 100000"},
        {"OffsetBeyondFile", farOffset, "expected a pixel data offset in 54..102, found 65520"},
    };
}

class BrokenBmpTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenBmpTest, ErrorNamesTheFileAndLeavesTheBitmap) {
    const BrokenCase& c = GetParam();
    orvtest::TempDir dir;
    const std::string path = dir.File(std::string(c.name) + ".bmp");
    orvtest::WriteFile(path, c.bytes);

    const Bitmap before = Pattern(4, 3, pf32bit);
    Bitmap b = before;
    int changes = 0;
    b.OnChange = [&](Bitmap&) { ++changes; };
    try {
        b.LoadFromFile(path);
        FAIL() << "loaded";
    } catch (const fw::Exception& e) {
        const std::string message = e.what();
        const std::string prefix = "Bitmap.LoadFromFile: \"" + path + "\": ";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_EQ(changes, 0);
    ExpectSamePixels(b, before);

    // The same bytes from memory
    try {
        b.LoadFromMemory(c.bytes.data(), c.bytes.size(), c.name);
        FAIL() << "loaded";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Bitmap.LoadFromMemory: \"" + std::string(c.name) + "\": ", 0), 0u)
            << e.what();
    }
    ExpectSamePixels(b, before);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenBmpTest, ::testing::ValuesIn(BrokenFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpFileTest, UnreadableFiles) {
    orvtest::TempDir dir;
    Bitmap b(2, 2);
    const std::string missing = dir.File("missing.bmp");
    try {
        b.LoadFromFile(missing);
        FAIL() << "loaded";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Bitmap.LoadFromFile: \"" + missing + "\": cannot open the file: No such file or directory");
    }
    try {
        b.LoadFromFile(dir.Path());
        FAIL() << "loaded";
    } catch (const fw::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("cannot read the file: Is a directory"), std::string::npos) << e.what();
    }
    // An endless file is refused at its first bytes
    EXPECT_THROW(b.LoadFromFile("/dev/zero"), fw::Exception);
    EXPECT_EQ(b.Width(), 2);
}

TEST(BmpFileTest, SaveFailuresNameTheFile) {
    orvtest::TempDir dir;
    const std::string path = dir.File("no/such/folder/a.bmp");
    try {
        Bitmap(2, 2).SaveToFile(path);
        FAIL() << "saved";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Bitmap.SaveToFile: \"" + path + "\": cannot create the file: No such file or directory");
    }
    try {
        Bitmap().SaveToFile(dir.File("empty.bmp"));
        FAIL() << "saved";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Bitmap.SaveToFile: \"" + dir.File("empty.bmp") + "\": expected a bitmap with pixels, found 0 x 0");
    }
    EXPECT_THROW(Bitmap().SaveToPNG(dir.File("empty.png")), fw::Exception);
    try {
        (void)Bitmap().SavePNGToMemory();
        ADD_FAILURE() << "an empty bitmap has no PNG bytes";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Bitmap.SavePNGToMemory: expected a bitmap with pixels, found 0 x 0");
    }
    EXPECT_THROW(Bitmap(1, 1).SaveToPNG(path), fw::Exception);
}

TEST(PngFileTest, ScreenshotHoldsThePixels) {
    orvtest::TempDir dir;
    for (PixelFormat pf : {pf24bit, pf32bit}) {
        const Bitmap source = Pattern(7, 5, pf);
        const std::string path = dir.File("shot.png");
        source.SaveToPNG(path);
        EXPECT_EQ(orvtest::ReadFile(path).substr(0, 8), "\x89PNG\r\n\x1A\n");
        // The file holds the bytes the bitmap offers in memory.
        EXPECT_EQ(orvtest::ReadFile(path), source.SavePNGToMemory());
        int w = 0, h = 0, comps = 0;
        unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &comps, 0);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 5);
        EXPECT_EQ(comps, pf == pf32bit ? 4 : 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = rgb + (y * w + x) * comps;
                EXPECT_EQ(RGB(p[0], p[1], p[2]), source.Pixel(x, y));
                if (comps == 4) {
                    EXPECT_EQ(p[3], source.Alpha(x, y));
                }
            }
        stbi_image_free(rgb);
    }
}

} // namespace
