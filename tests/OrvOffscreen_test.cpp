// The off-screen render call: the same pixels as a view's frame, an alpha
// channel that is 0 where nothing was drawn, antialiased edges, the lights
// and the errors, and the state it leaves.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <set>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvLight.h"
#include "OrvObj.h"
#include "OrvOffscreen.h"
#include "OrvShape.h"
#include "OrvView.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gl/Wgl.h"
#include "support/SceneFixture.h"

namespace {

// A lit red sphere on the left and a green box up on the right, in a form
// the scene fixture owns (its view and camera serve as the reference).
struct Scene {
    explicit Scene(orvtest::SceneFixture& f, bool Cached = false) {
        fw::Component* owner = f.Owner();
        root = new TOrvNode(owner);
        auto* attributes = new TOrvAttributes(owner);
        attributes->SetLighting(true);
        light = new TOrvLight(owner);
        light->SetKind(lkDirection);
        sphere = new TOrvSphere(owner);
        sphere->SetRadius(0.45);
        sphere->Color()->SetColor(0x0000FF);
        sphere->Transformation()->Translation()->SetAsMathVector({-0.4, -0.1, 0});
        box = new TOrvBox(owner);
        box->Color()->SetColor(0x00FF00);
        box->Transformation()->Translation()->SetAsMathVector({0.55, 0.35, -0.3});
        box->Transformation()->Scale()->SetAsMathVector({0.4, 0.4, 0.4});
        root->Add(attributes);
        root->Add(sphere);
        root->Add(box);
        root->SetCached(Cached);
    }
    TOrvNode* root;
    TOrvLight* light;
    TOrvSphere* sphere;
    TOrvBox* box;
};

TOrvRenderOptions Size(int W, int H) {
    TOrvRenderOptions o;
    o.Width = W;
    o.Height = H;
    return o;
}

// Colour value (red low) of a bitmap pixel. (A box spans 0..1 from its
// origin, so a scaled one lies up and to the right of the middle.)
uint32_t At(const fw::gfx::Bitmap& b, int x, int y) { return b.Pixel(x, y) & 0xFFFFFF; }

class OrvOffscreenTest : public ::testing::Test {
protected:
    void TearDown() override { OrvReleaseOffscreen(); }
};

TEST_F(OrvOffscreenTest, ImageEqualsTheViewsFrameOfTheSameScene) {
    orvtest::SceneFixture f(96, 72);
    ASSERT_TRUE(f.Active());
    Scene s(f, /*Cached=*/true);
    f.View()->SetBackgroundColor(0x402010);
    const auto frame = [&](TOrvView* v) {
        s.light->Render(v);
        s.root->Render(v);
    };
    ASSERT_TRUE(f.Render(frame));

    TOrvRenderOptions o = Size(96, 72);
    o.BackgroundColor = 0x402010;
    fw::gfx::Bitmap image;
    // Twice: the second replays the list the first compiled (or the view's).
    for (int round = 0; round < 2; ++round) {
        OrvRenderToBitmap(s.root, f.Camera(), {s.light}, o, image);
        ASSERT_EQ(image.Width(), 96);
        ASSERT_EQ(image.Height(), 72);
        EXPECT_EQ(image.GetPixelFormat(), fw::gfx::pf24bit);
        int differing = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x)
                if (At(image, x, y) != f.Pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << "round " << round;
    }
    // The scene is really there: the background, the sphere and the box.
    EXPECT_EQ(At(image, 0, 0), 0x402010u);
    const uint32_t left = At(image, 30, 40), right = At(image, 72, 22);
    EXPECT_NE(left, 0x402010u);
    EXPECT_NE(right, 0x402010u);
    EXPECT_NE(left, right);

    // A frame of the view after the call still shows the scene (its list
    // space and state are intact).
    ASSERT_TRUE(f.Render(frame));
    EXPECT_EQ(f.Pixel(30, 40), left);
}

TEST_F(OrvOffscreenTest, TransparentBackgroundHasAlphaZeroAndObjectsAreOpaque) {
    orvtest::SceneFixture f(80, 60);
    Scene s(f);
    TOrvRenderOptions o = Size(80, 60);
    o.Transparent = true;
    o.BackgroundColor = 0x00FFFF;
    fw::gfx::Bitmap image;
    OrvRenderToBitmap(s.root, f.Camera(), {s.light}, o, image);
    ASSERT_EQ(image.GetPixelFormat(), fw::gfx::pf32bit);
    EXPECT_EQ(image.Alpha(0, 0), 0);
    EXPECT_EQ(image.Alpha(79, 59), 0);
    EXPECT_EQ(At(image, 0, 0), 0x00FFFFu);   // transparent pixels carry the background colour
    EXPECT_EQ(image.Alpha(25, 33), 255);
    // Opaque pixels have the colours of the opaque image.
    fw::gfx::Bitmap opaque;
    o.Transparent = false;
    OrvRenderToBitmap(s.root, f.Camera(), {s.light}, o, opaque);
    int opaquePixels = 0, mismatches = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            if (image.Alpha(x, y) != 255) continue;
            ++opaquePixels;
            if (At(image, x, y) != At(opaque, x, y)) ++mismatches;
        }
    EXPECT_GT(opaquePixels, 400);
    EXPECT_EQ(mismatches, 0);
}

// Along the sphere's outline: without antialiasing every pixel is either
// background or sphere; with samples, blends in between.
TEST_F(OrvOffscreenTest, AntialiasedEdgesHaveIntermediateValues) {
    orvtest::SceneFixture f(64, 64);
    auto* sphere = new TOrvSphere(f.Owner());
    sphere->SetRadius(0.6);
    sphere->SetSlices(64);
    sphere->SetStacks(32);
    sphere->Color()->SetColor(0xFFFFFF);
    const auto levels = [&](int Samples, bool Transparent) {
        TOrvRenderOptions o = Size(64, 64);
        o.Samples = Samples;
        o.Transparent = Transparent;
        fw::gfx::Bitmap image;
        OrvRenderToBitmap(sphere, f.Camera(), {}, o, image);
        std::set<int> values;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) values.insert(Transparent ? image.Alpha(x, y) : int(At(image, x, y) & 0xFF));
        return values;
    };
    EXPECT_EQ(levels(0, false), (std::set<int>{0, 255}));
    EXPECT_EQ(levels(0, true), (std::set<int>{0, 255}));
    for (int samples : {2, 4, 8}) {
        const std::set<int> grey = levels(samples, false), alpha = levels(samples, true);
        EXPECT_GE(grey.size(), 3u) << samples << " samples";
        EXPECT_TRUE(grey.count(0) && grey.count(255)) << samples << " samples";
        EXPECT_GE(alpha.size(), 3u) << samples << " samples (alpha)";
    }
    // 8 samples give finer steps than 4 on this driver's 4-sample buffers.
    EXPECT_GT(levels(8, false).size(), levels(4, false).size());
}

TEST_F(OrvOffscreenTest, LightsAreRenderedBeforeTheRoot) {
    orvtest::SceneFixture f(64, 48);
    Scene s(f);
    fw::gfx::Bitmap lit, unlit;
    OrvRenderToBitmap(s.root, f.Camera(), {s.light, nullptr}, Size(64, 48), lit);
    OrvRenderToBitmap(s.root, f.Camera(), {}, Size(64, 48), unlit);
    // Lighting on without any light: only the ambient part.
    EXPECT_GT(At(lit, 20, 26) & 0xFF, (At(unlit, 20, 26) & 0xFF) + 0x30);
}

TEST_F(OrvOffscreenTest, BadArgumentsRaiseAndLeaveTheImageAlone) {
    orvtest::SceneFixture f(16, 16);
    auto* box = new TOrvBox(f.Owner());
    struct Case {
        const char* name;
        bool root, camera;
        TOrvRenderOptions options;
        std::string message;
    };
    const auto opts = [](int W, int H, int S) {
        TOrvRenderOptions o;
        o.Width = W;
        o.Height = H;
        o.Samples = S;
        return o;
    };
    const Case cases[] = {
        {"no root", false, true, opts(8, 8, 0), "OrvRenderToBitmap: expected a root to render, found null"},
        {"no camera", true, false, opts(8, 8, 0), "OrvRenderToBitmap: expected a camera, found null"},
        {"zero width", true, true, opts(0, 8, 0),
         "OrvRenderToBitmap: expected a size of 1..16384 x 1..16384 pixels, found 0 x 8"},
        {"too high", true, true, opts(8, 16385, 0),
         "OrvRenderToBitmap: expected a size of 1..16384 x 1..16384 pixels, found 8 x 16385"},
        {"3 samples", true, true, opts(8, 8, 3), "OrvRenderToBitmap: expected 0, 2, 4 or 8 samples, found 3"},
        {"negative samples", true, true, opts(8, 8, -1), "OrvRenderToBitmap: expected 0, 2, 4 or 8 samples, found -1"},
    };
    for (const Case& c : cases) {
        fw::gfx::Bitmap image(3, 2);
        image.Fill(0x123456);
        try {
            OrvRenderToBitmap(c.root ? box : nullptr, c.camera ? f.Camera() : nullptr, {}, c.options, image);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const fw::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        EXPECT_EQ(image.Width(), 3) << c.name;
        EXPECT_EQ(At(image, 1, 1), 0x123456u) << c.name;
    }
    // Too large for the driver once the 8 samples double the buffer.
    fw::gfx::Bitmap image(3, 2);
    try {
        OrvRenderToBitmap(box, f.Camera(), {}, opts(16384, 16384, 8), image);
        ADD_FAILURE() << "no exception for 16384 x 16384 at 8 samples";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("OrvRenderToBitmap: expected an image the driver can render, found "
                                              "16384 x 16384 pixels at 8 samples",
                                              0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(image.Width(), 3);
}

// The context that was current stays current; the scene's state does not
// leak into it; an exception of the scene undoes the frame.
TEST_F(OrvOffscreenTest, RestoresTheCurrentContextAndUndoesTheFrameOnAnException) {
    orvtest::SceneFixture f(32, 32);
    auto* box = new TOrvBox(f.Owner());
    box->Color()->SetColor(0xFFFFFF);
    box->Transformation()->Scale()->SetAsMathVector({0.4, 0.4, 0.4});
    fw::gl::OffscreenContext mine(8, 8);
    ASSERT_TRUE(mine.Valid());
    const fw::gl::HGLRC before = fw::gl::wglGetCurrentContext();
    glDisable(GL_LIGHTING);
    fw::gfx::Bitmap image;
    OrvRenderToBitmap(box, f.Camera(), {}, Size(16, 16), image);
    EXPECT_NE(At(image, 7, 4), 0u);
    EXPECT_EQ(fw::gl::wglGetCurrentContext(), before);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    box->OnBeforeRender = [](TOrvCustomView*) { throw fw::Exception("scene failed"); };
    EXPECT_THROW(OrvRenderToBitmap(box, f.Camera(), {}, Size(16, 16), image), fw::Exception);
    EXPECT_EQ(fw::gl::wglGetCurrentContext(), before);
    box->OnBeforeRender = nullptr;
    // The next call renders normally (its attribute stack was popped).
    OrvRenderToBitmap(box, f.Camera(), {}, Size(16, 16), image);
    EXPECT_NE(At(image, 7, 4), 0u);

    // Called again from inside its own frame: refused.
    box->OnBeforeRender = [&](TOrvCustomView*) {
        fw::gfx::Bitmap inner;
        OrvRenderToBitmap(box, f.Camera(), {}, Size(4, 4), inner);
    };
    try {
        OrvRenderToBitmap(box, f.Camera(), {}, Size(16, 16), image);
        ADD_FAILURE() << "no exception";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "OrvRenderToBitmap: called again from inside a frame it is rendering");
    }
    box->OnBeforeRender = nullptr;
}

// A cached component bound to the module's view: its list is deleted when
// the component goes, and when the off-screen context is released.
TEST_F(OrvOffscreenTest, CachedComponentsBoundToTheModuleKeepWorking) {
    orvtest::SceneFixture f(32, 32);
    auto* sphere = new TOrvSphere(nullptr);
    sphere->SetCached(true);
    fw::gfx::Bitmap first, second;
    OrvRenderToBitmap(sphere, f.Camera(), {}, Size(32, 32), first);
    ASSERT_NE(sphere->View(), nullptr);          // bound to the module's view
    EXPECT_NE(sphere->View(), f.View());
    OrvRenderToBitmap(sphere, f.Camera(), {}, Size(32, 32), second);   // replayed
    EXPECT_EQ(first.DIBits32(), second.DIBits32());
    OrvReleaseOffscreen();
    EXPECT_EQ(sphere->View(), nullptr);
    OrvRenderToBitmap(sphere, f.Camera(), {}, Size(32, 32), second);   // a new context
    EXPECT_EQ(first.DIBits32(), second.DIBits32());
    sphere->Free();
}

} // namespace

namespace {

// No view, no form: the context lives on the surfaceless display alone.
TEST_F(OrvOffscreenTest, RendersWithoutAnyView) {
    ASSERT_TRUE(ViewList().empty());
    auto* camera = new TOrvPerspectiveCamera(nullptr);
    auto* sphere = new TOrvSphere(nullptr);
    sphere->Color()->SetColor(0x00FF00);
    fw::gfx::Bitmap image;
    TOrvRenderOptions o = Size(20, 10);
    o.BackgroundColor = 0x0000FF;
    OrvRenderToBitmap(sphere, camera, {}, o, image);
    EXPECT_EQ(At(image, 10, 5), 0x00FF00u);
    EXPECT_EQ(At(image, 0, 0), 0x0000FFu);
    sphere->Free();
    camera->Free();
}

} // namespace
