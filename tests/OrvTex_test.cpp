// Textures: the call sequence of a new, a known and a scaled texture, the
// resident list and its eviction, the per-frame skip and the frame resets
// (window and bitmap frames), alpha from a value, a bitmap and a colour key,
// pixels of textured primitive objects, free notification, registration and
// form descriptions.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvTex.h"
#include "platform/core/Exception.h"
#include "platform/core/FormStream.h"
#include "platform/gfx/Bitmap.h"
#include "support/FormRoundTrip.h"
#include "support/GLRecorder.h"
#include "support/GeometryScene.h"

using geomtest::Pixels;
using geomtest::RGBA;
using geomtest::THandObj;
using orvtest::GLRecorder;
using Texts = std::vector<std::string>;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A bitmap of W x H filled with Color.
fw::gfx::Bitmap Filled(int W, int H, uint32_t Color, fw::gfx::PixelFormat F = fw::gfx::pf24bit) {
    fw::gfx::Bitmap b(W, H, F);
    b.Fill(Color);
    return b;
}

// 2 x 2: top row red, green; bottom row blue, white.
fw::gfx::Bitmap Quarters() {
    fw::gfx::Bitmap b(2, 2);
    b.SetPixel(0, 0, kRed);
    b.SetPixel(1, 0, kGreen);
    b.SetPixel(0, 1, kBlue);
    b.SetPixel(1, 1, kWhite);
    return b;
}

// A square of side 2 * h at the origin facing +Z, texture coordinates 0..1
// over it, as one GL_QUADS array.
void TexturedSquare(TOrvPrimitiveObj& o, double h = 0.5) {
    TOrvPrimitivePoints& p = *o.Points();
    const int32_t b = p.Count();
    p.Add({-h, -h, 0}, {0, 0, 1}, {0, 0, 0});
    p.Add({h, -h, 0}, {0, 0, 1}, {1, 0, 0});
    p.Add({h, h, 0}, {0, 0, 1}, {1, 1, 0});
    p.Add({-h, h, 0}, {0, 0, 1}, {0, 1, 0});
    const int32_t a = o.AddPrimitiveArray(GL_QUADS);
    for (int32_t k = 0; k < 4; ++k) o.AddIndex(b + k, a);
}

uint32_t ColorOf(const RGBA& c) { return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16); }

class TextureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Active()) << "no OpenGL context for a headless view";
        RedrawTextures();
    }
    void TearDown() override { SetMaxTexture(4); }

    TOrvTexture* Tex(const fw::gfx::Bitmap& B) {
        auto* t = new TOrvTexture(scene.Owner());
        t->SetBitmap(&B);
        return t;
    }
    // A white, textured primitive object drawing TexturedSquare with T.
    THandObj* Quad(TOrvTexture* T, double h = 0.5) {
        auto* o = new THandObj(scene.Owner());
        TexturedSquare(*o, h);
        o->SetInitialized(true);
        o->Color()->SetColor(kWhite);
        o->SetTexture(T);
        o->SetTextured(true);
        return o;
    }
    // The GL calls of one window frame drawing Draw.
    Texts Record(const std::function<void(TOrvView*)>& Draw) {
        scene.RecordFrame(Draw);
        return GLRecorder::Texts();
    }
    size_t Uploads(const std::function<void(TOrvView*)>& Draw) {
        scene.RecordFrame(Draw);
        return GLRecorder::Count("glTexImage2D");
    }
    size_t Binds(const std::function<void(TOrvView*)>& Draw) {
        scene.RecordFrame(Draw);
        return GLRecorder::Count("glBindTexture");
    }

    geomtest::Scene scene;
};

std::string Name(uint32_t N) { return std::to_string(N); }

// =============================================================================
// Call sequences
// =============================================================================

TEST_F(TextureTest, NewTextureIsNamedBoundUploadedAndSetUp) {
    TOrvTexture* t = Tex(Filled(2, 4, kRed));
    EXPECT_EQ(t->TexName(), 0u);
    EXPECT_TRUE(t->NeedsUpload());
    EXPECT_TRUE(t->NeedsSetup());
    const Texts calls = Record([&](TOrvView* v) { t->Render(v); });
    ASSERT_NE(t->TexName(), 0u);
    const std::string n = Name(t->TexName());
    const Texts setup = {
        "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
        "glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {0, 0, 0, 1})",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
        "glMatrixMode(GL_TEXTURE)",
        "glLoadIdentity()",
        "glMatrixMode(GL_MODELVIEW)",
        "glPopMatrix()",
    };
    Texts expected = {
        "glPushMatrix()",
        "glGenTextures(1, ptr)",
        "glEnable(GL_TEXTURE_2D)",
        "glBindTexture(GL_TEXTURE_2D, " + n + ")",
        "glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT)",
        "glPixelStorei(GL_UNPACK_ALIGNMENT, 4)",
        "glPixelStorei(GL_UNPACK_ROW_LENGTH, 0)",
        "glPixelStorei(GL_UNPACK_SKIP_ROWS, 0)",
        "glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0)",
        "glTexImage2D(GL_TEXTURE_2D, 0, 4, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)",
        "glPopClientAttrib()",
    };
    expected.insert(expected.end(), setup.begin(), setup.end());
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(t->NeedsUpload());
    EXPECT_FALSE(t->NeedsSetup());
    EXPECT_EQ(TextureList(), (std::vector<TOrvTexture*>{t}));

    // Next frame: bound again (first check of the frame), the name is still a
    // texture, so nothing is uploaded.
    Texts again = {"glPushMatrix()", "glEnable(GL_TEXTURE_2D)", "glBindTexture(GL_TEXTURE_2D, " + n + ")",
                   "glIsTexture(" + n + ")"};
    again.insert(again.end(), setup.begin(), setup.end());
    EXPECT_EQ(Record([&](TOrvView* v) { t->Render(v); }), again);
}

TEST_F(TextureTest, UploadedPixelsAreBottomUpRGBAWithTheAlpha) {
    fw::gfx::Bitmap b(2, 2, fw::gfx::pf32bit); // its own alpha is not used
    b.SetPixel(0, 0, 0x332211);
    b.SetPixel(1, 0, 0x665544);
    b.SetPixel(0, 1, 0x998877);
    b.SetPixel(1, 1, 0xCCBBAA);
    TOrvTexture* t = Tex(b);
    t->SetAlpha(0.5f);
    EXPECT_EQ(t->PixelBuffer(), (std::vector<uint8_t>{0x77, 0x88, 0x99, 128, 0xAA, 0xBB, 0xCC, 128, //
                                                     0x11, 0x22, 0x33, 128, 0x44, 0x55, 0x66, 128}));
    // What OpenGL holds is that buffer.
    std::vector<uint8_t> got(16, 0);
    scene.OnScene = [&](TOrvView* v) {
        t->Render(v);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    };
    scene.Frame();
    scene.OnScene = nullptr;
    EXPECT_EQ(got, t->PixelBuffer());
}

TEST_F(TextureTest, SettingsReachTheirCalls) {
    TOrvTexture* t = Tex(Filled(4, 4, kRed));
    scene.Frame();
    struct Case {
        TOrvTexMode mode;
        const char* gl;
    };
    for (const Case c : {Case{tmDecal, "GL_DECAL"}, Case{tmBlend, "GL_BLEND"}, Case{tmReplace, "GL_REPLACE"},
                         Case{tmModulate, "GL_MODULATE"}}) {
        t->SetMode(c.mode);
        scene.RecordFrame([&](TOrvView* v) { t->Render(v); });
        EXPECT_EQ(GLRecorder::Texts({"glTexEnvi"}),
                  Texts{std::string("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, ") + c.gl + ")"});
    }
    t->SetMode(static_cast<TOrvTexMode>(7));
    EXPECT_EQ(t->Mode(), tmModulate);

    TOrvColor white;
    white.SetColor(kWhite);
    t->SetBlendColor(&white);
    t->Transformation()->Translation()->SetValues(0.5f, 0, 0);
    scene.RecordFrame([&](TOrvView* v) { t->Render(v); });
    EXPECT_EQ(GLRecorder::Texts({"glTexEnvfv"}), Texts{"glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {1, 1, 1, 1})"});
    // The transformation acts on the texture matrix.
    EXPECT_EQ(GLRecorder::Texts({"glMatrixMode", "glLoadIdentity", "glTranslatef"}),
              (Texts{"glTranslatef(0.5, 0, 0)", "glMatrixMode(GL_TEXTURE)", "glLoadIdentity()", "glTranslatef(0.5, 0, 0)",
                     "glMatrixMode(GL_MODELVIEW)"}));
}

// Setting the blend colour needs setup only; the alpha changes the image.
TEST_F(TextureTest, BlendColorSetsUpAndAlphaUploads) {
    TOrvTexture* t = Tex(Filled(4, 4, kRed));
    auto twice = [&](TOrvView* v) {
        t->Render(v);
        t->Render(v);
    };
    scene.OnScene = twice;
    scene.Frame();
    scene.OnScene = nullptr;
    EXPECT_EQ(Uploads(twice), 0u);
    EXPECT_EQ(GLRecorder::Count("glBindTexture"), 1u) << "the second rendering is skipped";

    TOrvColor white;
    white.SetColor(kWhite);
    t->SetBlendColor(&white);
    EXPECT_TRUE(t->NeedsSetup());
    EXPECT_FALSE(t->NeedsUpload());
    EXPECT_EQ(Uploads(twice), 0u);

    t->SetAlpha(0.25f);
    EXPECT_TRUE(t->NeedsUpload());
    EXPECT_EQ(Uploads(twice), 1u);
}

TEST_F(TextureTest, DisabledTextureSwitchesTexturingOff) {
    TOrvTexture* t = Tex(Filled(4, 4, kRed));
    t->SetEnabled(false);
    EXPECT_EQ(Record([&](TOrvView* v) { t->Render(v); }), Texts{"glDisable(GL_TEXTURE_2D)"});
    EXPECT_EQ(t->TexName(), 0u);
}

TEST_F(TextureTest, EmptyBitmapLeavesOpenGLAlone) {
    auto* t = new TOrvTexture(scene.Owner());
    EXPECT_EQ(Record([&](TOrvView* v) { t->Render(v); }), (Texts{"glPushMatrix()", "glPopMatrix()"}));
    EXPECT_TRUE(TextureList().empty());
    EXPECT_TRUE(t->PixelBuffer().empty());
}

// =============================================================================
// Scaling
// =============================================================================

TEST_F(TextureTest, SizesThatAreNotPowersOfTwoAreScaledOnFirstRendering) {
    struct Case {
        int w, h, w2, h2;
    };
    const Case cases[] = {{64, 32, 64, 32}, {100, 50, 128, 64}, {3, 5, 4, 4}, {6, 90, 8, 64}, {1, 3, 1, 4}};
    for (const Case& c : cases) {
        TOrvTexture* t = Tex(Filled(c.w, c.h, kBlue, fw::gfx::pf32bit));
        EXPECT_EQ(t->GetValid(), c.w == c.w2 && c.h == c.h2);
        scene.RecordFrame([&](TOrvView* v) { t->Render(v); });
        const std::string size = std::to_string(c.w2) + ", " + std::to_string(c.h2);
        EXPECT_EQ(GLRecorder::Texts({"glTexImage2D"}),
                  Texts{"glTexImage2D(GL_TEXTURE_2D, 0, 4, " + size + ", 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"})
            << c.w << " x " << c.h;
        EXPECT_EQ(t->Bitmap()->Width(), c.w2);
        EXPECT_EQ(t->Bitmap()->Height(), c.h2);
        EXPECT_TRUE(t->GetValid());
        // The scaled bitmap is 24-bit and keeps its colour.
        EXPECT_EQ(t->Bitmap()->GetPixelFormat(), c.w == c.w2 && c.h == c.h2 ? fw::gfx::pf32bit : fw::gfx::pf24bit);
        EXPECT_EQ(t->Bitmap()->Pixel(c.w2 - 1, c.h2 - 1), kBlue);
        ASSERT_EQ(t->PixelBuffer().size(), size_t(c.w2) * c.h2 * 4);
        EXPECT_EQ(t->PixelBuffer()[0], 0);
        EXPECT_EQ(t->PixelBuffer()[2], 255);
        t->Free();
    }
}

// Rows are scaled as they lie in memory, bottom row first, each padded to
// four bytes: a 3 x 3 bitmap with a red top row and a green bottom row gives
// a 4 x 4 one with the colours where they were.
TEST_F(TextureTest, ScalingKeepsTheImageUpright) {
    fw::gfx::Bitmap b(3, 3);
    b.Fill(kBlue);
    for (int x = 0; x < 3; ++x) {
        b.SetPixel(x, 0, kRed);
        b.SetPixel(x, 2, kGreen);
    }
    TOrvTexture* t = Tex(b);
    scene.OnScene = [&](TOrvView* v) { t->Render(v); };
    scene.Frame();
    scene.OnScene = nullptr;
    ASSERT_EQ(t->Bitmap()->Width(), 4);
    ASSERT_EQ(t->Bitmap()->Height(), 4);
    // GLU averages neighbouring rows: each colour dominates its own side.
    for (int x = 0; x < 4; ++x) {
        const uint32_t top = t->Bitmap()->Pixel(x, 0), bottom = t->Bitmap()->Pixel(x, 3);
        EXPECT_GT(top & 0xFF, 200u) << x;
        EXPECT_LT((top >> 8) & 0xFF, 40u) << x;
        EXPECT_GT((bottom >> 8) & 0xFF, 200u) << x;
        EXPECT_LT(bottom & 0xFF, 40u) << x;
    }
}

// Scaling reads and writes with four-byte rows whatever pixel-store modes are
// current; the upload does the same.
TEST_F(TextureTest, ScalingAndUploadIgnoreTheCurrentPixelStoreModes) {
    fw::gfx::Bitmap b(5, 3);
    b.Fill(kGreen);
    TOrvTexture* t = Tex(b);
    std::vector<uint8_t> got(8 * 4 * 4, 0);
    GLint alignment = 0;
    scene.OnScene = [&](TOrvView* v) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 64);
        glPixelStorei(GL_PACK_ROW_LENGTH, 64);
        t->Render(v);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &alignment);
        for (GLenum p : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) glPixelStorei(p, 4);
        for (GLenum p : {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH}) glPixelStorei(p, 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    };
    scene.Frame();
    scene.OnScene = nullptr;
    EXPECT_EQ(alignment, 64) << "the caller's modes are restored";
    ASSERT_EQ(t->Bitmap()->Width(), 4);
    ASSERT_EQ(t->Bitmap()->Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(t->Bitmap()->Pixel(x, y), kGreen) << x << ", " << y;
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(got[i * 4 + 1], 255) << i;
        EXPECT_EQ(got[i * 4], 0) << i;
    }
}

TEST(TextureSizes, PowersOfTwoAreValid) {
    for (int64_t n : {int64_t(1), int64_t(2), int64_t(4), int64_t(1024), int64_t(1) << 31})
        EXPECT_TRUE(TOrvTexture::IsValidSize(n)) << n;
    for (int64_t n : {int64_t(0), int64_t(-2), int64_t(3), int64_t(6), int64_t(100), int64_t(1) << 32})
        EXPECT_FALSE(TOrvTexture::IsValidSize(n)) << n;
}

// =============================================================================
// Resident textures
// =============================================================================

TEST_F(TextureTest, FifthTextureEvictsTheLeastRecentlyRendered) {
    EXPECT_EQ(MaxTexture(), 4);
    std::vector<TOrvTexture*> t;
    for (uint32_t c : {kRed, kGreen, kBlue, kWhite, 0x808080u}) t.push_back(Tex(Filled(2, 2, c)));
    scene.OnScene = [&](TOrvView* v) {
        for (int i = 0; i < 4; ++i) t[i]->Render(v);
    };
    scene.Frame();
    const uint32_t first = t[0]->TexName();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(TextureList(), (std::vector<TOrvTexture*>{t[0], t[1], t[2], t[3]}));

    // t[1] again: now the most recent.
    scene.RecordFrame([&](TOrvView* v) { t[1]->Render(v); });
    EXPECT_EQ(TextureList(), (std::vector<TOrvTexture*>{t[0], t[2], t[3], t[1]}));

    // The fifth evicts t[0], deleting its name.
    scene.RecordFrame([&](TOrvView* v) { t[4]->Render(v); });
    EXPECT_EQ(GLRecorder::Texts({"glDeleteTextures"}), Texts{"glDeleteTextures(1, {" + Name(first) + "})"});
    EXPECT_EQ(TextureList(), (std::vector<TOrvTexture*>{t[2], t[3], t[1], t[4]}));
    EXPECT_EQ(t[0]->TexName(), 0u);
    EXPECT_TRUE(t[0]->NeedsUpload());

    // Rendered again, t[0] gets a name and uploads; t[2] goes.
    const uint32_t third = t[2]->TexName();
    EXPECT_EQ(Uploads([&](TOrvView* v) { t[0]->Render(v); }), 1u);
    EXPECT_NE(t[0]->TexName(), 0u);
    EXPECT_EQ(GLRecorder::Texts({"glDeleteTextures"}), Texts{"glDeleteTextures(1, {" + Name(third) + "})"});
    EXPECT_EQ(TextureList(), (std::vector<TOrvTexture*>{t[3], t[1], t[4], t[0]}));

    // And it still shows its own image.
    std::vector<uint8_t> got(16, 0);
    scene.OnScene = [&](TOrvView* v) {
        t[0]->Render(v);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    };
    scene.Frame();
    scene.OnScene = nullptr;
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[1], 0);
}

TEST_F(TextureTest, MaxTextureLowersByEvictingFromTheFront) {
    std::vector<TOrvTexture*> t;
    for (uint32_t c : {kRed, kGreen, kBlue, kWhite}) t.push_back(Tex(Filled(2, 2, c)));
    scene.OnScene = [&](TOrvView* v) {
        for (TOrvTexture* x : t) x->Render(v);
    };
    scene.Frame();
    scene.OnScene = nullptr;
    ASSERT_EQ(TextureList().size(), 4u);

    SetMaxTexture(0);
    SetMaxTexture(-3);
    EXPECT_EQ(MaxTexture(), 4);
    EXPECT_EQ(TextureList().size(), 4u);

    // Outside a frame: the names are deleted in the view's context.
    GLRecorder::Clear();
    GLRecorder::Start();
    SetMaxTexture(2);
    GLRecorder::Stop();
    EXPECT_EQ(GLRecorder::Count("glDeleteTextures"), 2u);
    EXPECT_EQ(MaxTexture(), 2);
    EXPECT_EQ(TextureList(), (std::vector<TOrvTexture*>{t[2], t[3]}));
    EXPECT_EQ(t[0]->TexName(), 0u);
    EXPECT_EQ(t[1]->TexName(), 0u);

    SetMaxTexture(6);
    EXPECT_EQ(MaxTexture(), 6);
    EXPECT_EQ(TextureList().size(), 2u);
}

TEST_F(TextureTest, FreedTextureGivesUpItsNameInTheViewsContext) {
    TOrvTexture* t = Tex(Filled(2, 2, kRed));
    scene.OnScene = [&](TOrvView* v) { t->Render(v); };
    scene.Frame();
    const GLuint name = t->TexName();
    ASSERT_NE(name, 0u);
    GLRecorder::Clear();
    GLRecorder::Start();
    t->Free(); // no context is current here
    GLRecorder::Stop();
    EXPECT_EQ(GLRecorder::Texts({"glDeleteTextures"}), Texts{"glDeleteTextures(1, {" + Name(name) + "})"});
    EXPECT_TRUE(TextureList().empty());
    GLboolean still = GL_TRUE;
    scene.OnScene = [&](TOrvView*) { still = glIsTexture(name); };
    scene.Frame();
    scene.OnScene = nullptr;
    EXPECT_EQ(still, GL_FALSE);
}

// =============================================================================
// Skipping within a frame, and the frame resets
// =============================================================================

TEST_F(TextureTest, RepeatedTextureIsBoundOncePerFrame) {
    TOrvTexture* a = Tex(Filled(2, 2, kRed));
    TOrvTexture* b = Tex(Filled(2, 2, kGreen));
    auto aa = [&](TOrvView* v) {
        a->Render(v);
        a->Render(v);
    };
    scene.OnScene = aa;
    scene.Frame();
    scene.OnScene = nullptr;
    EXPECT_EQ(Binds(aa), 1u);
    EXPECT_TRUE(TexCheckedInFrame());
    EXPECT_EQ(Binds(aa), 1u) << "the first rendering of every frame binds";
    EXPECT_EQ(Binds([&](TOrvView* v) {
                  a->Render(v);
                  b->Render(v);
                  a->Render(v);
              }),
              3u);
    // A cached texture is never skipped (its DoRender goes into a list).
    a->SetCached(true);
    EXPECT_EQ(Binds([&](TOrvView* v) {
                  a->DoRender(v);
                  a->DoRender(v);
              }),
              2u);
    a->SetCached(false);
    RedrawTextures();
    EXPECT_FALSE(TexCheckedInFrame());
}

// A list binds its own texture: replaying it must not leave the record
// naming the texture bound before the replay.
TEST_F(TextureTest, TextureAfterACachedReplayIsBoundAgain) {
    TOrvTexture* red = Tex(Filled(2, 2, kRed));
    TOrvTexture* green = Tex(Filled(2, 2, kGreen));
    THandObj* cached = Quad(red, 0.25);
    cached->Transformation()->Translation()->SetX(-0.4f);
    cached->SetCached(true);
    THandObj* before = Quad(green, 0.05);
    before->Transformation()->Translation()->SetY(0.6f);
    THandObj* after = Quad(green, 0.25);
    after->Transformation()->Translation()->SetX(0.4f);
    scene.OnScene = [&](TOrvView* v) {
        before->Render(v);
        cached->Render(v); // compiled in the first frame, replayed in the second
        after->Render(v);
    };
    scene.Frame();
    const Pixels px = scene.Snapshot();
    EXPECT_EQ(ColorOf(px.At(17, 32)), kRed);
    EXPECT_EQ(ColorOf(px.At(47, 32)), kGreen) << "drawn with the list's texture";
}

TEST_F(TextureTest, BitmapFrameSetsUpAndUploadsAgain) {
    TOrvTexture* t = Tex(Quarters());
    THandObj* q = Quad(t, 1.5); // fills the view
    scene.OnScene = [&](TOrvView* v) { q->Render(v); };
    scene.Frame();
    ASSERT_FALSE(t->NeedsSetup());
    ASSERT_FALSE(t->NeedsUpload());

    fw::gfx::Bitmap image(64, 64);
    GLRecorder::Clear();
    GLRecorder::Start();
    ASSERT_TRUE(scene.View()->GetImage(&image));
    GLRecorder::Stop();
    scene.OnScene = nullptr;
    EXPECT_EQ(GLRecorder::Count("glBindTexture"), 1u);
    EXPECT_EQ(GLRecorder::Count("glTexImage2D"), 1u);
    // The bitmap shows the texture: its top left red, bottom right white.
    EXPECT_EQ(image.Pixel(16, 16), kRed);
    EXPECT_EQ(image.Pixel(48, 16), kGreen);
    EXPECT_EQ(image.Pixel(16, 48), kBlue);
    EXPECT_EQ(image.Pixel(48, 48), kWhite);
}

TEST_F(TextureTest, InvalidateTexturesMarksEveryResidentTexture) {
    TOrvTexture* a = Tex(Filled(2, 2, kRed));
    TOrvTexture* b = Tex(Filled(2, 2, kGreen));
    TOrvTexture* idle = Tex(Filled(2, 2, kBlue));
    scene.OnScene = [&](TOrvView* v) {
        a->Render(v);
        b->Render(v);
    };
    scene.Frame();
    scene.OnScene = nullptr;
    idle->Invalidate();
    // Only the resident ones are touched.
    InvalidateTextures();
    EXPECT_TRUE(a->NeedsSetup() && a->NeedsUpload());
    EXPECT_TRUE(b->NeedsSetup() && b->NeedsUpload());
    EXPECT_EQ(TextureList().size(), 2u);
}

// =============================================================================
// Alpha
// =============================================================================

TEST_F(TextureTest, AlphaIsOneByteForEveryPixel) {
    TOrvTexture* t = Tex(Filled(4, 2, kRed));
    auto alphas = [&] {
        std::vector<int> r;
        for (size_t i = 3; i < t->PixelBuffer().size(); i += 4) r.push_back(t->PixelBuffer()[i]);
        return r;
    };
    EXPECT_EQ(t->Alpha(), 1.0f);
    EXPECT_EQ(alphas(), std::vector<int>(8, 255));
    t->SetAlpha(0.5f);
    EXPECT_EQ(alphas(), std::vector<int>(8, 128));
    for (float bad : {1.2f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
        t->SetAlpha(bad);
        EXPECT_EQ(t->Alpha(), 0.5f) << bad;
    }
    EXPECT_EQ(alphas(), std::vector<int>(8, 128));
    t->SetAlpha(0);
    EXPECT_EQ(alphas(), std::vector<int>(8, 0));
    // A new bitmap takes the alpha too.
    const fw::gfx::Bitmap g = Filled(2, 2, kGreen);
    t->SetAlpha(0.2f);
    t->SetBitmap(&g);
    EXPECT_EQ(alphas(), std::vector<int>(4, 51));
}

TEST_F(TextureTest, MaskAlphaKeysOneColour) {
    fw::gfx::Bitmap b(2, 2);
    b.Fill(0x000000);
    b.SetPixel(1, 0, kRed);
    TOrvTexture* t = Tex(b);
    EXPECT_TRUE(t->SetMaskAlpha(1, 0x000000, 0));
    // Bottom-up: the red pixel is the fourth.
    EXPECT_EQ((std::vector<int>{t->PixelBuffer()[3], t->PixelBuffer()[7], t->PixelBuffer()[11], t->PixelBuffer()[15]}),
              (std::vector<int>{0, 0, 0, 255}));
    EXPECT_TRUE(t->NeedsUpload());
    // Out of range and NaN are clamped.
    EXPECT_TRUE(t->SetMaskAlpha(7, kRed, std::nan("")));
    EXPECT_EQ((std::vector<int>{t->PixelBuffer()[3], t->PixelBuffer()[15]}), (std::vector<int>{255, 0}));

    auto* none = new TOrvTexture(scene.Owner());
    EXPECT_FALSE(none->SetMaskAlpha(1, 0, 0));
    const fw::gfx::Bitmap odd = Filled(3, 3, kRed); // no pixels until scaled
    none->SetBitmap(&odd);
    EXPECT_FALSE(none->SetMaskAlpha(1, 0, 0));
}

TEST_F(TextureTest, AlphaBitmapIsSampledByNearestNeighbour) {
    TOrvTexture* t = Tex(Filled(4, 4, kRed));
    // 2 x 2 grey levels: top row 30, 90; bottom row 150, 210.
    fw::gfx::Bitmap a(2, 2);
    a.SetPixel(0, 0, 0x1E1E1E);
    a.SetPixel(1, 0, 0x5A5A5A);
    a.SetPixel(0, 1, 0x969696);
    a.SetPixel(1, 1, 0xD2D2D2);
    t->SetAlphaBitmap(&a);
    auto alphaAt = [&](int col, int rowFromBottom) { return int(t->PixelBuffer()[(rowFromBottom * 4 + col) * 4 + 3]); };
    EXPECT_EQ(alphaAt(0, 0), 150);
    EXPECT_EQ(alphaAt(3, 0), 210);
    EXPECT_EQ(alphaAt(1, 1), 150);
    EXPECT_EQ(alphaAt(2, 2), 90);
    EXPECT_EQ(alphaAt(0, 3), 30);
    // (10 + 20 + 61) div 3.
    fw::gfx::Bitmap mixed = Filled(1, 1, 0x3D140A);
    t->SetAlphaBitmap(&mixed);
    EXPECT_EQ(alphaAt(2, 1), 30);
    // Nothing to sample: the alpha stays.
    const fw::gfx::Bitmap empty;
    t->SetAlphaBitmap(&empty);
    t->SetAlphaBitmap(nullptr);
    EXPECT_EQ(alphaAt(2, 1), 30);
    EXPECT_EQ(t->PixelBuffer()[0], 255); // colours untouched
}

// =============================================================================
// Pixels
// =============================================================================

class TexturePixels : public TextureTest {
protected:
    Pixels Shot(THandObj* Q, bool Blend = false) {
        scene.OnScene = [&](TOrvView* v) {
            if (Blend) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            Q->Render(v);
        };
        Pixels px = scene.Snapshot();
        scene.OnScene = nullptr;
        return px;
    }
    // Colours at the centres of the quad's quarters: bottom left, bottom
    // right, top left, top right (the quad of half side 0.5 spans about
    // pixels 13..51).
    std::vector<uint32_t> Quarters(const Pixels& px) {
        return {ColorOf(px.At(22, 22)), ColorOf(px.At(42, 22)), ColorOf(px.At(22, 42)), ColorOf(px.At(42, 42))};
    }
};

TEST_F(TexturePixels, QuadShowsTheBitmapUpright) {
    TOrvTexture* t = Tex(::Quarters());
    THandObj* q = Quad(t);
    EXPECT_EQ(Quarters(Shot(q)), (std::vector<uint32_t>{kBlue, kWhite, kRed, kGreen}));
    EXPECT_EQ(ColorOf(Shot(q).At(2, 2)), 0u) << "only the quad is drawn";

    // The texture's transformation shifts the image by half its width.
    t->Transformation()->Translation()->SetValues(0.5f, 0, 0);
    EXPECT_EQ(Quarters(Shot(q)), (std::vector<uint32_t>{kWhite, kBlue, kGreen, kRed}));
    t->Transformation()->Translation()->SetValues(0, 0, 0);

    // Modulated by the object's colour; replaced regardless of it.
    q->Color()->SetColor(kRed);
    EXPECT_EQ(Quarters(Shot(q)), (std::vector<uint32_t>{0, kRed, kRed, 0}));
    t->SetMode(tmReplace);
    EXPECT_EQ(Quarters(Shot(q)), (std::vector<uint32_t>{kBlue, kWhite, kRed, kGreen}));
}

TEST_F(TexturePixels, AlphaBlendsTheTextureWithTheBackground) {
    scene.View()->SetBackgroundColor(kBlue);
    TOrvTexture* t = Tex(Filled(2, 2, kRed));
    THandObj* q = Quad(t);
    t->SetAlpha(0.5f);
    const RGBA half = Shot(q, true).At(32, 32);
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.b, 127, 2);

    // Colour key: black fully transparent, the rest opaque.
    fw::gfx::Bitmap b(2, 1);
    b.SetPixel(0, 0, 0x000000);
    b.SetPixel(1, 0, kGreen);
    t->SetBitmap(&b);
    ASSERT_TRUE(t->SetMaskAlpha(1, 0x000000, 0));
    const Pixels px = Shot(q, true);
    EXPECT_EQ(ColorOf(px.At(22, 32)), kBlue);
    EXPECT_EQ(ColorOf(px.At(42, 32)), kGreen);
    scene.View()->SetBackgroundColor(0);
}

TEST_F(TexturePixels, UntexturedArrayOfATexturedObjectIsPlain) {
    TOrvTexture* t = Tex(::Quarters());
    THandObj* q = Quad(t);
    q->GetPrimitive(0)->SetTextured(false);
    q->Color()->SetColor(kGreen);
    EXPECT_EQ(Quarters(Shot(q)), (std::vector<uint32_t>(4, kGreen)));
}

// =============================================================================
// Free notification
// =============================================================================

TEST_F(TextureTest, FreedTextureIsClearedFromObjectsAndArrays) {
    TOrvTexture* own = Tex(::Quarters());
    TOrvTexture* other = Tex(Filled(2, 2, kGreen));
    THandObj* q = Quad(own);
    // A merged object's array keeps its own texture.
    THandObj* donor = Quad(other);
    q->AddPrimitiveObj(donor);
    ASSERT_EQ(q->GetPrimitiveCount(), 2);
    ASSERT_EQ(q->GetPrimitive(1)->Texture(), other);
    donor->Free();
    EXPECT_EQ(q->GetPrimitive(1)->Texture(), other) << "still alive";

    scene.OnScene = [&](TOrvView* v) { q->Render(v); };
    scene.Frame();
    ASSERT_EQ(TextureList().size(), 2u);
    // The merged array's texture goes from that array only.
    other->Free();
    EXPECT_EQ(q->GetPrimitive(1)->Texture(), nullptr);
    EXPECT_EQ(q->GetPrimitive(0)->Texture(), own);
    EXPECT_EQ(q->Texture(), own);
    // The object's own texture: SetTexture(null), every array.
    own->Free();
    EXPECT_EQ(q->Texture(), nullptr);
    EXPECT_EQ(q->GetPrimitive(0)->Texture(), nullptr);
    EXPECT_TRUE(TextureList().empty());
    scene.Frame(); // draws without the textures
    scene.OnScene = nullptr;
    EXPECT_TRUE(q->Textured());
}

TEST_F(TextureTest, CopiedObjectIsToldOfItsTexturesToo) {
    TOrvTexture* t = Tex(::Quarters());
    THandObj* q = Quad(t);
    auto* copy = new THandObj(scene.Owner());
    copy->Assign(q);
    ASSERT_EQ(copy->Texture(), t);
    ASSERT_EQ(copy->GetPrimitive(0)->Texture(), t);
    t->Free();
    EXPECT_EQ(copy->Texture(), nullptr);
    EXPECT_EQ(copy->GetPrimitive(0)->Texture(), nullptr);
}

// =============================================================================
// Component behaviour
// =============================================================================

TEST(Texture, NewTextureDefaults) {
    TOrvTexture t(nullptr);
    EXPECT_TRUE(t.Bitmap()->Empty());
    EXPECT_FALSE(t.GetValid());
    EXPECT_EQ(t.Alpha(), 1.0f);
    EXPECT_EQ(t.Mode(), tmModulate);
    EXPECT_EQ(t.BlendColor()->Color(), 0u);
    EXPECT_EQ(t.BlendColor()->Alpha(), 1.0f);
    EXPECT_FALSE(t.Cached());
    EXPECT_EQ(t.TexName(), 0u);
    EXPECT_TRUE(t.NeedsUpload() && t.NeedsSetup());
    EXPECT_STREQ(TOrvTexModeStr[tmReplace], "tmReplace");
}

TEST(Texture, ChangesNeverReachTheHolder) {
    TOrvTexture t(nullptr);
    int changes = 0;
    t.OnChange = [&](fw::Persistent*) { ++changes; };
    const fw::gfx::Bitmap b = Filled(2, 2, kRed);
    t.SetBitmap(&b);
    t.SetAlpha(0.3f);
    t.SetMode(tmDecal);
    t.SetEnabled(false);
    t.Transformation()->Scale()->SetValues(2, 2, 2);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(t.NeedsUpload());
}

TEST(Texture, AssignCopiesTheBitmapOnly) {
    TOrvTexture a(nullptr), b(nullptr);
    const fw::gfx::Bitmap bmp = Filled(4, 2, kGreen);
    a.SetBitmap(&bmp);
    a.SetAlpha(0.5f);
    a.SetMode(tmBlend);
    a.BlendColor()->SetColor(kWhite);
    a.SetEnabled(false);
    b.Assign(&a);
    EXPECT_EQ(b.Bitmap()->Width(), 4);
    EXPECT_EQ(b.Bitmap()->Pixel(3, 1), kGreen);
    ASSERT_EQ(b.PixelBuffer().size(), 32u);
    EXPECT_EQ(b.PixelBuffer()[3], 255) << "b's own alpha";
    EXPECT_EQ(b.Alpha(), 1.0f);
    EXPECT_EQ(b.Mode(), tmModulate);
    EXPECT_EQ(b.BlendColor()->Color(), 0u);
    EXPECT_FALSE(b.Enabled()) << "the render assignment follows";
    // A null bitmap empties it.
    b.SetBitmap(nullptr);
    EXPECT_TRUE(b.Bitmap()->Empty());
    EXPECT_TRUE(b.PixelBuffer().empty());
}

TEST(Texture, UnreadableBitmapFileRaises) {
    TOrvTexture t(nullptr);
    EXPECT_THROW(t.Bitmap()->LoadFromFile("/nonexistent/texture.bmp"), fw::Exception);
    EXPECT_TRUE(t.Bitmap()->Empty());
}

// =============================================================================
// Registration and form descriptions
// =============================================================================

TEST(TextureRegistry, RegisteredForScenesAndStreams) {
    EXPECT_EQ(GetRenderClass("TOrvTexture"), &TOrvTexture::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvTexture"), &TOrvTexture::StaticClass());
    std::vector<std::string> names;
    for (const fw::PropInfo& p : TOrvTexture::StaticClass().Properties()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Enabled", "Node", "Alpha", "Mode", "BlendColor", "View",
                                               "Transformation", "OnBeforeRender", "OnAfterRender"}));
    EXPECT_FALSE(TOrvTexture::StaticClass().FindProperty("Mode")->defaultInt.has_value());
    EXPECT_FALSE(TOrvTexture::StaticClass().FindProperty("Alpha")->defaultFloat.has_value());
}

class TextureStream : public orvtest::FormRoundTripTest {
protected:
    void SetUp() override {
        tex = new TOrvTexture(root);
        tex->SetName("OrvTexture1");
    }
    TOrvTexture* RoundTrip() { return FormRoundTripTest::RoundTrip<TOrvTexture>("OrvTexture1"); }
    TOrvTexture* tex = nullptr;
};

TEST_F(TextureStream, ValuesAndBitmapRoundTrip) {
    const fw::gfx::Bitmap b = Quarters();
    tex->SetBitmap(&b);
    tex->SetAlpha(0.25f);
    tex->SetMode(tmDecal);
    tex->BlendColor()->SetColor(0x102030);
    TOrvTexture* back = RoundTrip();
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->Alpha(), 0.25f);
    EXPECT_EQ(back->Mode(), tmDecal);
    EXPECT_EQ(back->BlendColor()->Color(), 0x102030u);
    ASSERT_EQ(back->Bitmap()->Width(), 2) << text;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(back->Bitmap()->Pixel(x, y), b.Pixel(x, y));
    EXPECT_EQ(back->PixelBuffer(), tex->PixelBuffer());
}

TEST_F(TextureStream, DefaultsStoreAlphaAndModeButNoBitmap) {
    RoundTrip();
    EXPECT_NE(text.find("Alpha = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Mode = tmModulate"), std::string::npos) << text;
    EXPECT_EQ(text.find("Bitmap"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cached"), std::string::npos) << text;
}

TEST_F(TextureStream, ZeroAlphaIsStoredOnce) {
    tex->SetAlpha(0);
    TOrvTexture* back = RoundTrip();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Alpha(), 0.0f);
    const size_t at = text.find("Alpha = 0");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("Alpha =", at + 1), std::string::npos) << text;
}

TEST_F(TextureStream, MalformedBitmapRaises) {
    text = fw::WriteComponentText(*root);
    const size_t mode = text.find("Mode = tmModulate");
    ASSERT_NE(mode, std::string::npos) << text;
    text.insert(mode, "Bitmap = \"not a bitmap\"\n");
    again = new fw::Component(nullptr);
    EXPECT_THROW(fw::ReadComponentText(text, *again), fw::Exception) << text;
}

} // namespace
