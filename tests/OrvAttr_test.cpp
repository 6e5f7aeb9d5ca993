// Render attributes and fog: the whole state sequence and each switch, the
// stipple rotation, refused sizes, the last-rendered record and what clears
// it, assignment, pixels (fog, blending, wire frames), registration and form
// descriptions.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvMat.h"
#include "scene/detail/FrameHooks.h"
#include "platform/core/FormStream.h"
#include "platform/core/Text.h"
#include "support/FormRoundTrip.h"
#include "support/GLRecorder.h"
#include "support/StateScene.h"

using orvtest::GLRecorder;
using Texts = std::vector<std::string>;

namespace {

class StateTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Active()) << "no OpenGL context for a headless view";
        attrs = New();
    }
    void TearDown() override { SetLastRenderedAttributes(nullptr); }

    TOrvAttributes* New() {
        auto* a = new TOrvAttributes(scene.Owner());
        a->OnChange = [this](fw::Persistent*) { ++changes; };
        return a;
    }
    // Everything Draw issues in one frame.
    Texts Record(const std::function<void(TOrvView*)>& Draw) {
        scene.RecordFrame(Draw);
        return GLRecorder::Texts();
    }
    // What rendering A issues (a component rendered once in a frame), without
    // the matrix push and pop of the render protocol.
    Texts StateOf(TOrvAttributes* A) {
        scene.RecordFrame([A](TOrvView* v) { A->Render(v); });
        return GLRecorder::TextsExcept({"glPushMatrix", "glPopMatrix"});
    }
    statetest::TQuad* Quad(TOrvAttributes* A, float Half = 0.5f) {
        auto* q = new statetest::TQuad(scene.Owner(), Half);
        q->SetAttributes(A);
        return q;
    }

    statetest::StateScene scene;
    TOrvAttributes* attrs = nullptr;
    int changes = 0;
};

const Texts kDefaultState = {
    "glDisable(GL_POINT_SMOOTH)",
    "glDisable(GL_LINE_SMOOTH)",
    "glDisable(GL_POLYGON_SMOOTH)",
    "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0.2, 0.2, 0.2, 1})",
    "glDisable(GL_CULL_FACE)",
    "glDisable(GL_DITHER)",
    "glDisable(GL_LIGHTING)",
    "glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0)",
    "glPolygonMode(GL_FRONT_AND_BACK, GL_FILL)",
    "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_DONT_CARE)",
    "glShadeModel(GL_SMOOTH)",
    "glDisable(GL_BLEND)",
    "glDisable(GL_LINE_STIPPLE)",
    "glLineWidth(0)",
    "glPointSize(1)",
};

// True when Part occurs in Whole as a contiguous run.
bool ContainsRun(const Texts& Whole, const Texts& Part) {
    return std::search(Whole.begin(), Whole.end(), Part.begin(), Part.end()) != Whole.end();
}

std::string Join(const Texts& t) {
    std::string s;
    for (const std::string& x : t) s += x + "\n";
    return s;
}

// -----------------------------------------------------------------------------
// Attributes: calls
// -----------------------------------------------------------------------------

TEST_F(StateTest, NewAttributesIssueTheWholeStateInOrder) {
    EXPECT_EQ(attrs->StippleFactor, 1);
    EXPECT_EQ(attrs->StippleShift, 0);
    EXPECT_EQ(attrs->LineWidth(), 0.0f);
    EXPECT_EQ(attrs->PointSize(), 1.0f);
    EXPECT_EQ(StateOf(attrs), kDefaultState);
    EXPECT_TRUE(IsLastRenderedAttributes(attrs));
}

TEST_F(StateTest, EachSwitchIssuesItsCalls) {
    struct Case {
        const char* what;
        std::function<void(TOrvAttributes*)> set;
        Texts calls; // a contiguous run of the state
        size_t extra; // calls more than the default state has
    };
    TOrvColor blue;
    blue.SetColor(0xFF0000);
    blue.SetAlpha(0.5f);
    const Case cases[] = {
        {"antialiasing", [](TOrvAttributes* a) { a->SetAntialiasing(true); },
         {"glEnable(GL_POINT_SMOOTH)", "glHint(GL_POINT_SMOOTH_HINT, GL_NICEST)", "glEnable(GL_LINE_SMOOTH)",
          "glHint(GL_LINE_SMOOTH_HINT, GL_NICEST)", "glEnable(GL_POLYGON_SMOOTH)",
          "glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST)", "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0.2, 0.2, 0.2, 1})"}, 3},
        {"ambient", [&](TOrvAttributes* a) { a->SetAmbient(&blue); },
         {"glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0, 0, 1, 0.5})"}, 0},
        {"cull front", [](TOrvAttributes* a) { a->SetCullFace(cfFront); },
         {"glEnable(GL_CULL_FACE)", "glCullFace(GL_FRONT)", "glDisable(GL_DITHER)"}, 1},
        {"cull back", [](TOrvAttributes* a) { a->SetCullFace(cfBack); },
         {"glEnable(GL_CULL_FACE)", "glCullFace(GL_BACK)"}, 1},
        {"dithering and lighting", [](TOrvAttributes* a) { a->SetDithering(true), a->SetLighting(true); },
         {"glEnable(GL_DITHER)", "glEnable(GL_LIGHTING)", "glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0)"}, 0},
        {"two-sided", [](TOrvAttributes* a) { a->SetLightTwoSide(true); },
         {"glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1)"}, 0},
        {"points", [](TOrvAttributes* a) { a->SetPolygonMode(pmPoint); },
         {"glPolygonMode(GL_FRONT_AND_BACK, GL_POINT)"}, 0},
        {"lines", [](TOrvAttributes* a) { a->SetPolygonMode(pmLine); },
         {"glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)"}, 0},
        {"fastest", [](TOrvAttributes* a) { a->SetPerspectiveCorrection(quFastest); },
         {"glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST)"}, 0},
        {"nicest", [](TOrvAttributes* a) { a->SetPerspectiveCorrection(quNicest); },
         {"glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)"}, 0},
        {"flat", [](TOrvAttributes* a) { a->SetShadeModel(smFlat); }, {"glShadeModel(GL_FLAT)"}, 0},
        {"alpha", [](TOrvAttributes* a) { a->SetTransparency(tmAlpha); },
         {"glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)", "glDisable(GL_LINE_STIPPLE)"}, 1},
        {"add alpha", [](TOrvAttributes* a) { a->SetTransparency(tmAddAlpha); },
         {"glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE)"}, 1},
        {"add colour", [](TOrvAttributes* a) { a->SetTransparency(tmAddColor); },
         {"glEnable(GL_BLEND)", "glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR)"}, 1},
        {"subtract colour", [](TOrvAttributes* a) { a->SetTransparency(tmSubColor); },
         {"glEnable(GL_BLEND)", "glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR)"}, 1},
        {"dash", [](TOrvAttributes* a) { a->SetLineStipple(lsDash); },
         {"glLineStipple(1, 0xF0F0)", "glEnable(GL_LINE_STIPPLE)", "glLineWidth(0)"}, 1},
        {"sizes", [](TOrvAttributes* a) { a->SetLineWidth(2), a->SetPointSize(3); },
         {"glLineWidth(2)", "glPointSize(3)"}, 0},
    };
    for (const Case& c : cases) {
        TOrvAttributes* a = New();
        c.set(a);
        const Texts state = StateOf(a);
        EXPECT_TRUE(ContainsRun(state, c.calls)) << c.what << ":\n" << Join(state);
        EXPECT_EQ(state.size(), kDefaultState.size() + c.extra) << c.what;
    }
}

TEST_F(StateTest, SwitchingBackToNoTransparencyDisablesBlending) {
    attrs->SetTransparency(tmAddAlpha);
    EXPECT_TRUE(ContainsRun(StateOf(attrs), {"glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE)"}));
    attrs->SetTransparency(tmNone);
    const Texts state = StateOf(attrs);
    EXPECT_TRUE(ContainsRun(state, {"glDisable(GL_BLEND)"}));
    EXPECT_EQ(std::count_if(state.begin(), state.end(),
                            [](const std::string& t) { return t.rfind("glBlendFunc", 0) == 0; }),
              0);
}

TEST_F(StateTest, StipplePatternRotatesLeftWithinSixteenBits) {
    struct Case {
        TOrvLineStipple stipple;
        int32_t factor;
        int32_t shift;
        const char* call;
    };
    const Case cases[] = {
        {lsDash, 1, 0, "glLineStipple(1, 0xF0F0)"},      {lsDash, 1, 4, "glLineStipple(1, 0x0F0F)"},
        {lsDash, 1, 20, "glLineStipple(1, 0x0F0F)"},     {lsDash, 1, 16, "glLineStipple(1, 0xF0F0)"},
        {lsDashDot, 2, 1, "glLineStipple(2, 0xE4E4)"},   {lsDashDotDot, 1, 3, "glLineStipple(1, 0x5757)"},
        {lsDot, 1, 1, "glLineStipple(1, 0xAAAA)"},       {lsClear, 1, 5, "glLineStipple(1, 0x0000)"},
        // A negative shift rotates right.
        {lsDashDot, 1, -1, "glLineStipple(1, 0x3939)"},
        {lsDash, 1, std::numeric_limits<int32_t>::min(), "glLineStipple(1, 0xF0F0)"},
    };
    for (const Case& c : cases) {
        TOrvAttributes* a = New();
        a->SetLineStipple(c.stipple);
        a->StippleFactor = c.factor;
        a->StippleShift = c.shift;
        const Texts state = StateOf(a);
        EXPECT_TRUE(ContainsRun(state, {c.call, "glEnable(GL_LINE_STIPPLE)"}))
            << c.call << " shift " << c.shift << ":\n" << Join(state);
    }
}

TEST_F(StateTest, SizesAtOrBelowZeroAreRefused) {
    struct Case {
        float value;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {-1, false}, {std::numeric_limits<float>::quiet_NaN(), false},
                          {0.5f, true}, {4, true}};
    for (const Case& c : cases) {
        for (int which = 0; which < 2; ++which) {
            TOrvAttributes* a = New();
            changes = 0;
            const float before = which ? a->PointSize() : a->LineWidth();
            if (which) a->SetPointSize(c.value);
            else a->SetLineWidth(c.value);
            const float after = which ? a->PointSize() : a->LineWidth();
            EXPECT_EQ(after, c.accepted ? c.value : before) << (which ? "point " : "line ") << c.value;
            EXPECT_EQ(changes, c.accepted ? 1 : 0) << (which ? "point " : "line ") << c.value;
        }
    }
}

TEST_F(StateTest, SettersNotifyOnlyOnChangeAndIgnoreUnknownValues) {
    attrs->SetLighting(false);
    attrs->SetCullFace(cfNone);
    attrs->SetPointSize(1);
    EXPECT_EQ(changes, 0);
    attrs->SetLighting(true);
    attrs->SetCullFace(cfBack);
    attrs->SetShadeModel(smFlat);
    EXPECT_EQ(changes, 3);
    attrs->SetCullFace(static_cast<TOrvCullFace>(3));
    attrs->SetTransparency(static_cast<TOrvTransparencyMode>(-1));
    attrs->SetLineStipple(static_cast<TOrvLineStipple>(6));
    attrs->SetPolygonMode(static_cast<TOrvPolygonMode>(9));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(attrs->CullFace(), cfBack);
    EXPECT_EQ(attrs->Transparency(), tmNone);
    EXPECT_EQ(attrs->LineStipple(), lsSolid);
    EXPECT_EQ(attrs->PolygonMode(), pmFill);
}

// -----------------------------------------------------------------------------
// Attributes: last rendered record
// -----------------------------------------------------------------------------

TEST_F(StateTest, SameAttributesTwiceInAFrameIssueOnce) {
    auto* a = Quad(attrs);
    auto* b = Quad(attrs);
    Record([&](TOrvView* v) {
        a->Render(v);
        b->Render(v);
        attrs->Render(v);
    });
    EXPECT_EQ(GLRecorder::Count("glShadeModel"), 1u);
}

// A repeat issues no GL call at all, not even the protocol's matrix push and
// pop; with OnTransform to call the protocol runs as usual.
TEST_F(StateTest, RepeatWithNothingToDoIssuesNoCall) {
    const auto twice = [&](TOrvView* v) {
        attrs->Render(v);
        GLRecorder::Clear();
        attrs->Render(v);
    };
    scene.RecordFrame(twice);
    EXPECT_EQ(GLRecorder::Texts(), Texts{});

    int transforms = 0;
    attrs->OnTransform = [&](fw::Persistent*) { ++transforms; };
    scene.RecordFrame(twice);
    EXPECT_EQ(GLRecorder::Texts(), (Texts{"glPushMatrix()", "glPopMatrix()"}));
    EXPECT_EQ(transforms, 2);
}

TEST_F(StateTest, AlternatingAttributesIssueEveryTimeAndEachFrame) {
    TOrvAttributes* other = New();
    other->SetShadeModel(smFlat);
    auto* a = Quad(attrs);
    auto* b = Quad(other);
    const auto draw = [&](TOrvView* v) {
        for (int i = 0; i < 2; ++i) {
            a->Render(v);
            b->Render(v);
        }
    };
    const Texts shading = {"glShadeModel(GL_SMOOTH)", "glShadeModel(GL_FLAT)", "glShadeModel(GL_SMOOTH)",
                           "glShadeModel(GL_FLAT)"};
    scene.RecordFrame(draw);
    EXPECT_EQ(GLRecorder::Texts({"glShadeModel"}), shading);
    scene.RecordFrame(draw);
    EXPECT_EQ(GLRecorder::Texts({"glShadeModel"}), shading);
}

TEST_F(StateTest, ChangeBetweenTwoRenderingsIsIssued) {
    const Texts calls = Record([&](TOrvView* v) {
        attrs->Render(v);
        attrs->SetLighting(true);
        attrs->Render(v);
    });
    EXPECT_EQ(GLRecorder::Count("glShadeModel"), 2u);
    EXPECT_TRUE(ContainsRun(calls, {"glDisable(GL_DITHER)", "glEnable(GL_LIGHTING)"})) << Join(calls);
}

// The ambient colour has no change handler: a change through the colour
// object is not reported (and not re-issued within the frame); SetAmbient is.
TEST_F(StateTest, AmbientColorObjectChangesAreSilent) {
    Record([&](TOrvView* v) {
        attrs->Render(v);
        attrs->ColorAmbient()->SetColor(0xFFFFFF);
        attrs->Render(v);
    });
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(GLRecorder::Count("glLightModelfv"), 1u);

    TOrvColor grey;
    grey.SetColor(0x808080);
    Record([&](TOrvView* v) {
        attrs->Render(v);
        attrs->SetAmbient(&grey);
        attrs->SetAmbient(&grey); // always notifies, also without a change
        attrs->Render(v);
    });
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(GLRecorder::Texts({"glLightModelfv"}),
              (Texts{"glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {1, 1, 1, 1})",
                     "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0.5019608, 0.5019608, 0.5019608, 1})"}));
}

TEST_F(StateTest, RecordIsClearedByChangeDestructionAndFrames) {
    TOrvAttributes* other = New();
    SetLastRenderedAttributes(attrs);
    other->SetLighting(true); // another component's change leaves the record
    EXPECT_TRUE(IsLastRenderedAttributes(attrs));
    other->Free();
    EXPECT_TRUE(IsLastRenderedAttributes(attrs));
    attrs->SetDithering(true);
    EXPECT_FALSE(IsLastRenderedAttributes(attrs));

    SetLastRenderedAttributes(attrs);
    RunWindowFrameHooks();
    EXPECT_FALSE(IsLastRenderedAttributes(attrs));
    SetLastRenderedAttributes(attrs);
    RunBitmapFrameHooks();
    EXPECT_FALSE(IsLastRenderedAttributes(attrs));

    const void* freedAt = attrs;
    SetLastRenderedAttributes(attrs);
    attrs->Free();
    attrs = nullptr;
    EXPECT_FALSE(IsLastRenderedAttributes(static_cast<const TOrvAttributes*>(freedAt)));
    EXPECT_FALSE(IsLastRenderedAttributes(nullptr));
}

// -----------------------------------------------------------------------------
// Attributes: assignment
// -----------------------------------------------------------------------------

TEST_F(StateTest, AssignCopiesTheListedSwitchesOnly) {
    TOrvAttributes* src = New();
    src->SetAntialiasing(true);
    src->SetCullFace(cfFront);
    src->SetLighting(true);
    src->SetLightTwoSide(true);
    src->SetPolygonMode(pmLine);
    src->SetShadeModel(smFlat);
    src->SetTransparency(tmAddColor);
    src->SetLineStipple(lsDot);
    src->ColorAmbient()->SetColor(0x123456);
    src->SetDithering(true);
    src->SetPerspectiveCorrection(quNicest);
    src->SetPointSize(5);
    src->SetLineWidth(6);
    src->StippleFactor = 4;
    src->StippleShift = 3;
    src->SetEnabled(false);

    SetLastRenderedAttributes(attrs);
    changes = 0;
    attrs->Assign(src);
    EXPECT_TRUE(attrs->Antialiasing());
    EXPECT_EQ(attrs->CullFace(), cfFront);
    EXPECT_TRUE(attrs->Lighting());
    EXPECT_TRUE(attrs->LightTwoSide());
    EXPECT_EQ(attrs->PolygonMode(), pmLine);
    EXPECT_EQ(attrs->ShadeModel(), smFlat);
    EXPECT_EQ(attrs->Transparency(), tmAddColor);
    EXPECT_EQ(attrs->LineStipple(), lsDot);
    EXPECT_EQ(attrs->ColorAmbient()->Color(), 0x123456u);
    EXPECT_FALSE(attrs->Enabled());
    // Not copied.
    EXPECT_FALSE(attrs->Dithering());
    EXPECT_EQ(attrs->PerspectiveCorrection(), quDontCare);
    EXPECT_EQ(attrs->PointSize(), 1.0f);
    EXPECT_EQ(attrs->LineWidth(), 0.0f);
    EXPECT_EQ(attrs->StippleFactor, 1);
    EXPECT_EQ(attrs->StippleShift, 0);
    // The render assignment reports the change, which clears the record.
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(IsLastRenderedAttributes(attrs));
}

// -----------------------------------------------------------------------------
// Fog
// -----------------------------------------------------------------------------

class FogTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        if (HasFatalFailure()) return;
        fog = new TOrvFog(scene.Owner());
        fog->OnChange = [this](fw::Persistent*) { ++fogChanges; };
    }
    Texts FogCalls() {
        scene.RecordFrame([this](TOrvView* v) { fog->Render(v); });
        return GLRecorder::TextsExcept({"glPushMatrix", "glPopMatrix"});
    }
    TOrvFog* fog = nullptr;
    int fogChanges = 0;
};

TEST_F(FogTest, EnabledFogSendsAllSixParametersEachTime) {
    EXPECT_EQ(fog->Mode(), fmExp);
    EXPECT_EQ(fog->Density(), 0.2f);
    EXPECT_EQ(fog->StartDepth(), 0.0f);
    EXPECT_EQ(fog->EndDepth(), 1.0f);
    EXPECT_EQ(fog->Quality(), quDontCare);
    const Texts defaults = {
        "glEnable(GL_FOG)",
        "glFogi(GL_FOG_MODE, GL_EXP)",
        "glFogf(GL_FOG_DENSITY, 0.2)",
        "glFogf(GL_FOG_START, 0)",
        "glFogf(GL_FOG_END, 1)",
        "glFogfv(GL_FOG_COLOR, {0, 0, 0, 1})",
        "glHint(GL_FOG_HINT, GL_DONT_CARE)",
    };
    EXPECT_EQ(FogCalls(), defaults);
    EXPECT_EQ(FogCalls(), defaults); // no skipping for fog

    fog->SetMode(fmLinear);
    fog->SetDensity(-1); // passed on unchecked
    fog->SetStartDepth(3);
    fog->SetEndDepth(0.5f); // before the start: passed on too
    fog->SetQuality(quNicest);
    EXPECT_EQ(fogChanges, 5);
    EXPECT_EQ(FogCalls(), (Texts{
                              "glEnable(GL_FOG)",
                              "glFogi(GL_FOG_MODE, GL_LINEAR)",
                              "glFogf(GL_FOG_DENSITY, -1)",
                              "glFogf(GL_FOG_START, 3)",
                              "glFogf(GL_FOG_END, 0.5)",
                              "glFogfv(GL_FOG_COLOR, {0, 0, 0, 1})",
                              "glHint(GL_FOG_HINT, GL_NICEST)",
                          }));
    fog->SetMode(fmExp2);
    fog->SetQuality(quFastest);
    const Texts calls = FogCalls();
    EXPECT_TRUE(ContainsRun(calls, {"glFogi(GL_FOG_MODE, GL_EXP2)"}));
    EXPECT_TRUE(ContainsRun(calls, {"glHint(GL_FOG_HINT, GL_FASTEST)"}));
}

TEST_F(FogTest, DisabledFogSwitchesFogOff) {
    fog->SetEnabled(false);
    EXPECT_EQ(FogCalls(), Texts{"glDisable(GL_FOG)"});
    EXPECT_EQ(FogCalls(), Texts{"glDisable(GL_FOG)"});
}

TEST_F(FogTest, ColorObjectChangesAreSilentSetColorIsNot) {
    fog->Color()->SetColor(0x00FF00);
    EXPECT_EQ(fogChanges, 0);
    TOrvColor red;
    red.SetColor(0x0000FF);
    fog->SetColor(&red);
    fog->SetColor(&red);
    EXPECT_EQ(fogChanges, 2);
    EXPECT_EQ(fog->Color()->Color(), 0x0000FFu);
    fog->SetColor(nullptr);
    EXPECT_EQ(fogChanges, 2);
    fog->SetMode(static_cast<TOrvFogMode>(3));
    EXPECT_EQ(fog->Mode(), fmExp);
}

TEST_F(FogTest, AssignOnlyFromAFog) {
    auto* src = new TOrvFog(scene.Owner());
    src->SetMode(fmLinear);
    src->SetDensity(0.7f);
    src->SetStartDepth(1);
    src->SetEndDepth(3);
    src->Color()->SetColor(0x808080);
    src->SetQuality(quNicest);
    src->SetEnabled(false);
    fog->Assign(src);
    EXPECT_EQ(fog->Mode(), fmLinear);
    EXPECT_EQ(fog->Density(), 0.7f);
    EXPECT_EQ(fog->StartDepth(), 1.0f);
    EXPECT_EQ(fog->EndDepth(), 3.0f);
    EXPECT_EQ(fog->Color()->Color(), 0x808080u);
    EXPECT_EQ(fog->Quality(), quDontCare); // not copied
    EXPECT_FALSE(fog->Enabled());
    EXPECT_GE(fogChanges, 1);

    fogChanges = 0;
    fog->Assign(attrs);
    EXPECT_EQ(fogChanges, 0);
    EXPECT_FALSE(fog->Enabled());
}

// -----------------------------------------------------------------------------
// Pixels
// -----------------------------------------------------------------------------

// Linear fog from depth 1 to 3 towards blue: a white quad at eye distance 1.2
// keeps most of its white, one at 2.8 is mostly blue.
TEST_F(FogTest, LinearFogBlendsFarMoreThanNear) {
    fog->SetMode(fmLinear);
    fog->SetStartDepth(1);
    fog->SetEndDepth(3);
    TOrvColor blue;
    blue.SetColor(0xFF0000);
    fog->SetColor(&blue);
    auto* quad = Quad(attrs, 0.2f);
    scene.OnScene = [&](TOrvView* v) {
        fog->Render(v);
        quad->Render(v);
    };
    quad->Transformation()->Translation()->SetZ(0.8f);
    const statetest::RGBA nearPx = scene.Snapshot().At(32, 32);
    quad->Transformation()->Translation()->SetZ(-0.8f);
    const statetest::RGBA farPx = scene.Snapshot().At(32, 32);

    // Fog factor (end - z) / (end - start): 0.9 near, 0.1 far.
    EXPECT_NEAR(nearPx.r, 0.9 * 255, 8);
    EXPECT_NEAR(farPx.r, 0.1 * 255, 8);
    EXPECT_GT(farPx.b, 245);
    EXPECT_GT(nearPx.b, 245);

    fog->SetEnabled(false);
    const statetest::RGBA noFog = scene.Snapshot().At(32, 32);
    EXPECT_GT(noFog.r, 250);
}

// A grey quad behind, a smaller half-transparent grey quad in front with
// additive blending: where they overlap the picture is brighter.
TEST_F(StateTest, AddAlphaBrightensWhatLiesBehind) {
    auto* back = Quad(nullptr, 1.0f);
    back->Color()->SetColor(0x666666);
    back->Transformation()->Translation()->SetZ(-0.5f);
    TOrvAttributes* blend = New();
    blend->SetTransparency(tmAddAlpha);
    auto* front = Quad(blend, 0.25f);
    front->Color()->SetColor(0x666666);
    front->Color()->SetAlpha(0.5f);
    back->SetAttributes(attrs);
    scene.OnScene = [&](TOrvView* v) {
        back->Render(v);
        front->Render(v);
    };
    const statetest::Pixels px = scene.Snapshot();
    const statetest::RGBA behind = px.At(4, 32);
    const statetest::RGBA overlap = px.At(32, 32);
    EXPECT_NEAR(behind.r, 0x66, 2);
    // 0.4 + 0.5 * 0.4
    EXPECT_NEAR(overlap.r, 0x66 * 3 / 2, 3);
    EXPECT_GT(overlap.g, behind.g + 40);

    // Opaque drawing over the same spot without blending replaces instead.
    blend->SetTransparency(tmNone);
    EXPECT_NEAR(scene.Snapshot().At(32, 32).r, 0x66, 2);
}

TEST_F(StateTest, LinePolygonModeDrawsOnlyEdges) {
    auto* quad = Quad(attrs, 0.5f);
    scene.OnScene = [&](TOrvView* v) { quad->Render(v); };
    const statetest::Pixels filled = scene.Snapshot();
    attrs->SetPolygonMode(pmLine);
    const statetest::Pixels lines = scene.Snapshot();

    EXPECT_GT(filled.At(32, 32).r, 250);
    EXPECT_EQ(lines.At(32, 32).r, 0);
    // The outline: a thin frame of lit pixels around an unlit inside.
    const int area = filled.CountLit();
    const int edges = lines.CountLit();
    EXPECT_GT(edges, 40);
    EXPECT_LT(edges, area / 3);
    int litOnMiddleRow = 0;
    for (int x = 0; x < lines.width; ++x)
        if (lines.At(x, 32).r > 128) ++litOnMiddleRow;
    EXPECT_GE(litOnMiddleRow, 2);
    EXPECT_LE(litOnMiddleRow, 4);
}

// -----------------------------------------------------------------------------
// Registration and form descriptions
// -----------------------------------------------------------------------------

TEST(AttrRegistry, AttributesThenFogInBothRegistries) {
    EXPECT_EQ(GetRenderClass("TOrvAttributes"), &TOrvAttributes::StaticClass());
    EXPECT_EQ(GetRenderClass("TOrvFog"), &TOrvFog::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvAttributes"), &TOrvAttributes::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvFog"), &TOrvFog::StaticClass());
    fw::StringList list;
    GetRenderClassList(list);
    const int a = list.IndexOf("TOrvAttributes");
    const int f = list.IndexOf("TOrvFog");
    ASSERT_GE(a, 0);
    EXPECT_EQ(f, a + 1);
}

TEST(AttrRegistry, PublishedProperties) {
    const auto tail = [](const fw::ClassInfo& c, size_t n) {
        std::vector<std::string> names;
        for (const fw::PropInfo& p : c.Properties()) names.push_back(p.name);
        return std::vector<std::string>(names.end() - std::min(n, names.size()), names.end());
    };
    const std::vector<std::string> attrs = {
        "Antialiasing", "ColorAmbient", "CullFace",  "Dithering",    "Lighting",     "LightTwoSide",
        "PolygonMode",  "PerspectiveCorrection",    "ShadeModel",   "Transparency", "LineStipple",
        "PointSize",    "LineWidth",    "View",      "Cached",       "OnBeforeRender", "OnAfterRender"};
    EXPECT_EQ(tail(TOrvAttributes::StaticClass(), attrs.size()), attrs);
    const std::vector<std::string> fog = {"Mode",  "Density", "StartDepth",     "EndDepth",     "Color",
                                          "Quality", "View",  "Cached", "OnBeforeRender", "OnAfterRender"};
    EXPECT_EQ(tail(TOrvFog::StaticClass(), fog.size()), fog);
    EXPECT_EQ(TOrvAttributes::StaticClass().FindProperty("Transformation"), nullptr);
    EXPECT_FALSE(TOrvAttributes::StaticClass().FindProperty("Lighting")->defaultInt.has_value());
    EXPECT_EQ(TOrvAttributes::StaticClass().FindProperty("Dithering")->defaultInt, std::optional<int64_t>(0));
}

class AttrStream : public orvtest::FormRoundTripTest {};

TEST_F(AttrStream, DitheringTrueIsStoredAndReadBack) {
    auto* a = new TOrvAttributes(root);
    a->SetName("OrvAttributes1");
    a->SetDithering(true);
    a->SetLightTwoSide(true);
    a->SetTransparency(tmAddAlpha);
    a->SetLineWidth(1);
    TOrvAttributes* back = RoundTrip<TOrvAttributes>("OrvAttributes1");
    ASSERT_NE(back, nullptr) << text;
    EXPECT_TRUE(back->Dithering()) << text;
    EXPECT_TRUE(back->LightTwoSide());
    EXPECT_FALSE(back->Lighting());
    EXPECT_EQ(back->Transparency(), tmAddAlpha);
    EXPECT_EQ(back->LineWidth(), 1.0f);
    EXPECT_EQ(back->ColorAmbient()->Color(), 0x333333u);
    EXPECT_NE(text.find("Dithering = true"), std::string::npos) << text;
}

TEST_F(AttrStream, DefaultsStoreLightingAndZeroLineWidthOnly) {
    auto* a = new TOrvAttributes(root);
    a->SetName("OrvAttributes2");
    TOrvAttributes* back = RoundTrip<TOrvAttributes>("OrvAttributes2");
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(text.find("Dithering"), std::string::npos) << text;
    EXPECT_EQ(text.find("CullFace"), std::string::npos) << text;
    EXPECT_NE(text.find("Lighting = false"), std::string::npos) << text;
    EXPECT_NE(text.find("LightTwoSide = false"), std::string::npos) << text;
    EXPECT_NE(text.find("PointSize = 1"), std::string::npos) << text;
    // The zero line width, by the define-properties hook, read back through
    // the refusing setter: it stays the initial 0.
    EXPECT_NE(text.find("LineWidth = 0"), std::string::npos) << text;
    EXPECT_EQ(back->LineWidth(), 0.0f);
    EXPECT_EQ(Rewritten(), text);
}

TEST_F(AttrStream, FogRoundTrips) {
    auto* f = new TOrvFog(root);
    f->SetName("OrvFog1");
    f->SetMode(fmLinear);
    f->SetDensity(0);
    f->SetStartDepth(1);
    f->SetEndDepth(3);
    f->Color()->SetColor(0x808080);
    f->SetQuality(quNicest);
    TOrvFog* back = RoundTrip<TOrvFog>("OrvFog1");
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->Mode(), fmLinear);
    EXPECT_EQ(back->Density(), 0.0f) << text;
    EXPECT_EQ(back->StartDepth(), 1.0f);
    EXPECT_EQ(back->EndDepth(), 3.0f);
    EXPECT_EQ(back->Color()->Color(), 0x808080u);
    EXPECT_EQ(back->Quality(), quNicest);
    EXPECT_NE(text.find("Density = 0"), std::string::npos) << text;
}

} // namespace
