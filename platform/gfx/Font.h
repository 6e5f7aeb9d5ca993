// Glyph bitmaps of system fonts, found through fontconfig and rendered with
// FreeType as 1-bit images (what glBitmap draws).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw::gfx {

// One rendered glyph. The bitmap's top-left corner lies `left` pixels right
// of the pen position and `top` pixels above the base line.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;             // pen advance in whole pixels
    // 1 bit per pixel, most significant bit first, rows bottom-up, each row
    // (width + 7) / 8 bytes: the layout glBitmap unpacks with alignment 1.
    std::vector<uint8_t> bits;
};

class GlyphFont {
public:
    static constexpr const char* kDefaultFamily = "DejaVu Sans";
    static constexpr int kDefaultPixelHeight = 16;

    // The font that fontconfig matches for the family (empty: the default
    // family), at an em height of `pixelHeight` pixels (<= 0: the default).
    // Bold and italic take the family's bold and italic (or oblique) faces
    // where fontconfig has them, and are synthesised otherwise (emboldened
    // outlines; outlines slanted by 12 degrees). Fonts are kept open and
    // shared; null when no font can be opened.
    static std::shared_ptr<GlyphFont> Open(const std::string& family, int pixelHeight, bool bold,
                                           bool italic = false);

    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    // Renders the glyph of a Unicode code point (the font's missing-glyph
    // shape when it has none). False when FreeType fails.
    bool Render(uint32_t codePoint, GlyphBitmap& out);

    const std::string& FileName() const { return file_; }
    int PixelHeight() const { return pixelHeight_; }
    // Whether the slant is synthesised (the family has no italic face).
    bool SlantSynthetic() const { return slantSynthetic_; }
    // The font's underline in whole pixels: the row just above its top edge,
    // counted upwards from the base line (negative: below it), and its
    // thickness (at least 1).
    void UnderlineRows(int& top, int& thickness) const;

private:
    struct Face;
    GlyphFont() = default;
    std::unique_ptr<Face> face_;
    std::string file_;
    int pixelHeight_ = 0;
    bool emboldenSynthetic_ = false;
    bool slantSynthetic_ = false;
};

// Adds an underline to a glyph: rows [Top - Thickness, Top) above the base
// line lit from the pen position to the pen advance (the bitmap grows to hold
// them).
void AddUnderline(GlyphBitmap& glyph, int top, int thickness);

// The Unicode code point of a single-byte character (Windows-1252; bytes
// that code page leaves undefined map to themselves).
uint32_t CharToUnicode(uint8_t c);

} // namespace fw::gfx
