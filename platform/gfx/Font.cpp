// Glyph bitmaps through fontconfig (finding the file) and FreeType (rendering).
#include "platform/gfx/Font.h"

#include <fontconfig/fontconfig.h>  // FcFontMatch()
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H             // FT_GlyphSlot_Embolden()

#include <algorithm>
#include <cmath>
#include <map>

namespace fw::gfx {

namespace {

// The FreeType library, kept alive by every face that uses it.
struct Library {
    FT_Library ft = nullptr;
    Library() {
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    }
    ~Library() {
        if (ft) FT_Done_FreeType(ft);
    }
};

std::shared_ptr<Library> SharedLibrary() {
    static std::shared_ptr<Library> lib = std::make_shared<Library>();
    return lib;
}

struct Match {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
};

bool FindFont(const std::string& family, int pixelHeight, bool bold, bool italic, Match& out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelHeight);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &out.weight) != FcResultMatch) out.weight = FC_WEIGHT_REGULAR;
    }
    FcPatternDestroy(match);
    return ok;
}

} // namespace

struct GlyphFont::Face {
    std::shared_ptr<Library> library;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

GlyphFont::~GlyphFont() = default;

std::shared_ptr<GlyphFont> GlyphFont::Open(const std::string& familyIn, int pixelHeight, bool bold, bool italic) {
    const std::string family = familyIn.empty() ? kDefaultFamily : familyIn;
    if (pixelHeight <= 0) pixelHeight = kDefaultPixelHeight;
    if (pixelHeight > 1024) pixelHeight = 1024;

    // Fonts stay open for the process; the key is what was asked for
    static std::map<std::string, std::shared_ptr<GlyphFont>> cache;
    const std::string key = family + '\n' + std::to_string(pixelHeight) + (bold ? "b" : "r") + (italic ? "i" : "");
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;

    std::shared_ptr<GlyphFont> font;
    Match match;
    auto lib = SharedLibrary();
    if (lib->ft && FindFont(family, pixelHeight, bold, italic, match)) {
        auto face = std::make_unique<Face>();
        face->library = lib;
        if (FT_New_Face(lib->ft, match.file.c_str(), match.index, &face->face) != 0) face->face = nullptr;
        if (face->face && FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(pixelHeight)) == 0) {
            font.reset(new GlyphFont());
            font->face_ = std::move(face);
            font->file_ = match.file;
            font->pixelHeight_ = pixelHeight;
            font->emboldenSynthetic_ = bold && match.weight < FC_WEIGHT_BOLD;
            // The face's own style says whether it slants (fontconfig's
            // answer takes the slant asked for when the font names none).
            if (italic && !(font->face_->face->style_flags & FT_STYLE_FLAG_ITALIC)) {
                // No italic face: the outlines slanted (x += y tan 12 degrees).
                FT_Matrix shear{0x10000, FT_Fixed(0.2126 * 0x10000), 0, 0x10000};
                FT_Set_Transform(font->face_->face, &shear, nullptr);
                font->slantSynthetic_ = true;
            }
        }
    }
    cache[key] = font;   // failures are remembered too
    return font;
}

bool GlyphFont::Render(uint32_t codePoint, GlyphBitmap& out) {
    FT_Face face = face_->face;
    if (FT_Load_Char(face, codePoint, FT_LOAD_TARGET_MONO) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (emboldenSynthetic_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;

    const FT_Bitmap& bm = slot->bitmap;
    out.width = int(bm.width);
    out.height = int(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = int((slot->advance.x + 32) >> 6);
    const size_t rowBytes = (size_t(out.width) + 7) / 8;
    out.bits.assign(rowBytes * size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        // FreeType rows run top-down (the pitch's sign tells the memory order)
        const uint8_t* src = bm.pitch >= 0 ? bm.buffer + size_t(y) * size_t(bm.pitch)
                                           : bm.buffer + size_t(out.height - 1 - y) * size_t(-bm.pitch);
        uint8_t* dst = out.bits.data() + size_t(out.height - 1 - y) * rowBytes;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (size_t i = 0; i < rowBytes; ++i) dst[i] = src[i];
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int x = 0; x < out.width; ++x)
                if (src[x] >= 128) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
        } else {
            return false;
        }
    }
    return true;
}

void GlyphFont::UnderlineRows(int& top, int& thickness) const {
    const FT_Face face = face_->face;
    const double scale = face->units_per_EM > 0 ? double(face->size->metrics.y_ppem) / face->units_per_EM : 0;
    const double centre = face->underline_position * scale;
    thickness = std::max(1, int(std::lround(face->underline_thickness * scale)));
    if (face->underline_thickness == 0 && face->underline_position == 0) {
        // No underline in the font: one row below the base line.
        top = -1;
        return;
    }
    top = std::min(-1, int(std::lround(centre + thickness / 2.0)));
}

void AddUnderline(GlyphBitmap& glyph, int top, int thickness) {
    if (glyph.advance <= 0 || thickness <= 0) return;
    // The new box in pen coordinates: x to the right, y rows upwards, each
    // row y covering [y, y + 1) above the base line.
    const int x0 = std::min(glyph.left, 0), x1 = std::max(glyph.left + glyph.width, glyph.advance);
    const int oldBottom = glyph.top - glyph.height;
    const int y0 = glyph.height > 0 ? std::min(oldBottom, top - thickness) : top - thickness;
    const int y1 = glyph.height > 0 ? std::max(glyph.top, top) : top;
    GlyphBitmap out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.left = x0;
    out.top = y1;
    out.advance = glyph.advance;
    const size_t rowBytes = (size_t(out.width) + 7) / 8, oldRowBytes = (size_t(glyph.width) + 7) / 8;
    out.bits.assign(rowBytes * size_t(out.height), 0);
    auto set = [&](int x, int y) { // pen coordinates
        const int c = x - x0, r = y - y0; // rows bottom-up
        out.bits[size_t(r) * rowBytes + size_t(c) / 8] |= uint8_t(0x80 >> (c % 8));
    };
    for (int r = 0; r < glyph.height; ++r)
        for (int c = 0; c < glyph.width; ++c)
            if (glyph.bits[size_t(r) * oldRowBytes + size_t(c) / 8] & (0x80 >> (c % 8)))
                set(glyph.left + c, oldBottom + r);
    for (int y = top - thickness; y < top; ++y)
        for (int x = 0; x < glyph.advance; ++x) set(x, y);
    glyph = std::move(out);
}

uint32_t CharToUnicode(uint8_t c) {
    // Windows-1252 differs from Latin-1 only in 0x80..0x9F
    static constexpr uint16_t k80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
}

} // namespace fw::gfx
