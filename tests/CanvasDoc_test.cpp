// docs/canvas.md's snippet, compiled as the page shows it (docs/examples takes
// it from the page) and run on a headless view over a red scene: the label
// must show in its colour in a box the scene shows through.
#include <gtest/gtest.h>

#include "OrvCanvasView.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "OrvView.h"
#include "platform/gfx/Bitmap.h"
#include "support/SceneFixture.h"

namespace {

// The snippet with the names it expects: the view and the root node it shows.
void Snippet(TOrvView* view, TOrvNode* scene) {
#include "canvas_snippet.inc"
}

int Red(uint32_t c) { return int(c & 0xFF); }
int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
int Blue(uint32_t c) { return int(c >> 16 & 0xFF); }

TEST(CanvasDoc, TheSnippetDrawsItsLabelInAHalfTransparentBoxOverTheScene) {
    orvtest::SceneFixture fixture(200, 60);
    ASSERT_TRUE(fixture.Active());
    fixture.Camera()->Transformation()->Translation()->SetZ(-3);
    // The scene: a red wall filling the view.
    auto* scene = new TOrvNode(fixture.Owner());
    auto* wall = new TOrvBox(fixture.Owner());
    wall->SetWidth(20);
    wall->SetHeight(20);
    wall->Transformation()->Translation()->SetValues(0, -10, -1);
    wall->Color()->SetColor(0x0000FF);
    scene->Add(wall);

    Snippet(fixture.View(), scene);
    fw::gfx::Bitmap image(200, 60);
    ASSERT_TRUE(fixture.View()->GetImage(&image));

    // Outside the box the scene, inside it half scene and half brush, the
    // frame on the box's edge greener still.
    EXPECT_EQ(image.Pixel(100, 50), 0x0000FFu);
    const uint32_t inside = image.Pixel(175, 20);
    EXPECT_NEAR(Red(inside), 128, 3);
    EXPECT_NEAR(Green(inside), 128, 3);
    EXPECT_EQ(Blue(inside), 0);
    const uint32_t frame = image.Pixel(188, 25);   // the frame's right column
    EXPECT_GT(Green(frame), Red(frame) + 60);
    // The label: yellow glyphs between the box's left edge and its middle,
    // above the base line.
    int yellow = 0;
    for (int y = 11; y < 32; ++y)
        for (int x = 18; x < 140; ++x) {
            const uint32_t c = image.Pixel(x, y);
            if (Red(c) > 230 && Green(c) > 230 && Blue(c) < 40) ++yellow;
        }
    EXPECT_GT(yellow, 60) << "no label";
    for (int x = 140; x < 188; ++x) EXPECT_EQ(image.Pixel(x, 20), inside) << x;
}

TEST(CanvasDoc, LeftAsTheyAreTextIsWhiteOnTheBlackBackground) {
    // The defaults the page states: a new view clears to black and its
    // canvas draws text in white.
    orvtest::SceneFixture fixture(120, 30);
    ASSERT_TRUE(fixture.Active());
    fixture.View()->OnRender = [](TOrvView* v) { v->Canvas()->TextOut(5, 20, "Label"); };
    fw::gfx::Bitmap image(120, 30);
    ASSERT_TRUE(fixture.View()->GetImage(&image));
    int white = 0, other = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t c = image.Pixel(x, y);
            if (c == 0xFFFFFFu) ++white;
            else if (Red(c) != Green(c) || Green(c) != Blue(c)) ++other;
        }
    EXPECT_GT(white, 20);
    EXPECT_EQ(other, 0) << "grey levels only: white glyphs on black";
    EXPECT_EQ(image.Pixel(100, 5), 0u);
}

} // namespace
