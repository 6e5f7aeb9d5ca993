// Glyph fonts: italic from the family's own face or slanted outlines, and
// the underline drawn into a glyph's bitmap.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/Font.h"

namespace {

using fw::gfx::GlyphBitmap;
using fw::gfx::GlyphFont;

bool Lit(const GlyphBitmap& G, int Column, int RowFromBottom) {
    const size_t rowBytes = (size_t(G.width) + 7) / 8;
    return (G.bits[size_t(RowFromBottom) * rowBytes + size_t(Column) / 8] & (0x80 >> (Column % 8))) != 0;
}

// The leftmost lit column of a row (counted from the bottom), in pen
// coordinates; a large number for an empty row.
int LeftEdge(const GlyphBitmap& G, int RowFromBottom) {
    for (int c = 0; c < G.width; ++c)
        if (Lit(G, c, RowFromBottom)) return G.left + c;
    return 1 << 20;
}

// How far the top of a stroke lies right of its foot.
int Slant(const GlyphBitmap& G) { return LeftEdge(G, G.height - 2) - LeftEdge(G, 1); }

TEST(GlyphFont, ItalicTakesTheFamilysFaceOrSlantsTheOutlines) {
    struct Case {
        const char* family;
        bool synthetic; // the family has no italic face
    };
    for (const Case& c : {Case{"DejaVu Sans", false}, Case{"DejaVu Math TeX Gyre", true}}) {
        auto upright = GlyphFont::Open(c.family, 32, false, false);
        auto italic = GlyphFont::Open(c.family, 32, false, true);
        // fonts-dejavu-core and fonts-dejavu-extra (the README's packages) hold both families.
        ASSERT_TRUE(upright && italic) << c.family << " is not installed";
        EXPECT_EQ(italic->SlantSynthetic(), c.synthetic) << c.family << ": " << italic->FileName();
        EXPECT_FALSE(upright->SlantSynthetic());
        if (!c.synthetic) {
            EXPECT_NE(italic->FileName(), upright->FileName()) << c.family;
        }
        GlyphBitmap u, i;
        ASSERT_TRUE(upright->Render('l', u));
        ASSERT_TRUE(italic->Render('l', i));
        // The stroke's top moves right of its foot by a few pixels more.
        EXPECT_GE(Slant(i) - Slant(u), 3) << c.family;
        EXPECT_EQ(i.advance, u.advance) << c.family << ": the slant keeps the advance";
    }
}

TEST(GlyphFont, UnderlineRunsUnderTheAdvanceAndKeepsTheGlyph) {
    auto font = GlyphFont::Open("DejaVu Sans", 24, false, false);
    ASSERT_TRUE(font) << "DejaVu Sans is not installed";
    int top = 0, thickness = 0;
    font->UnderlineRows(top, thickness);
    EXPECT_LT(top, 0); // below the base line
    EXPECT_GE(thickness, 1);
    GlyphBitmap g, u;
    ASSERT_TRUE(font->Render('i', g));
    u = g;
    fw::gfx::AddUnderline(u, top, thickness);
    EXPECT_EQ(u.advance, g.advance);
    EXPECT_LE(u.left, 0);
    EXPECT_GE(u.left + u.width, g.advance);
    EXPECT_EQ(u.top, std::max(g.top, top));
    // The glyph's own pixels stay where they were (pen coordinates)...
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c)
            EXPECT_EQ(Lit(g, c, r), Lit(u, g.left + c - u.left, (g.top - g.height + r) - (u.top - u.height)));
    // ...and the rows of the line are lit from the pen to the advance.
    for (int y = top - thickness; y < top; ++y)
        for (int x = 0; x < g.advance; ++x) EXPECT_TRUE(Lit(u, x - u.left, y - (u.top - u.height))) << x << "," << y;
    // A glyph without an advance gets no line.
    GlyphBitmap none;
    fw::gfx::AddUnderline(none, top, thickness);
    EXPECT_TRUE(none.bits.empty());
}

} // namespace
