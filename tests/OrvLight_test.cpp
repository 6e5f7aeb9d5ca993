// Lights: the calls a light issues, the kind and cut-off rules, what reaches
// OpenGL (positions in eye space, the last light of an ID winning), lit
// pixels, assignment, registration and form descriptions.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "platform/core/FormStream.h"
#include "support/FormRoundTrip.h"
#include "support/GLRecorder.h"
#include "support/StateScene.h"

using orvtest::GLRecorder;
using Texts = std::vector<std::string>;

namespace {

class LightTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Active()) << "no OpenGL context for a headless view";
        light = new TOrvLight(scene.Owner());
        light->OnChange = [this](fw::Persistent*) { ++changes; };
    }
    // The light's calls in one frame.
    Texts RenderLight(TOrvLight* l) {
        scene.RecordFrame([l](TOrvView* v) { l->Render(v); });
        return GLRecorder::Texts({"glEnable", "glDisable", "glLightfv", "glLightf"});
    }

    statetest::StateScene scene;
    TOrvLight* light = nullptr;
    int changes = 0;
};

// -----------------------------------------------------------------------------
// Calls
// -----------------------------------------------------------------------------

TEST_F(LightTest, NewLightIsAWhitePointLight0) {
    EXPECT_EQ(light->ID(), idLight0);
    EXPECT_EQ(light->Kind(), lkPoint);
    EXPECT_EQ(light->CutOff(), 180.0f);
    EXPECT_EQ(light->GetLightID(), uint32_t(GL_LIGHT0));
    EXPECT_EQ(RenderLight(light), (Texts{
                                      "glEnable(GL_LIGHT0)",
                                      "glLightfv(GL_LIGHT0, GL_AMBIENT, {0, 0, 0, 1})",
                                      "glLightfv(GL_LIGHT0, GL_DIFFUSE, {1, 1, 1, 1})",
                                      "glLightfv(GL_LIGHT0, GL_SPECULAR, {1, 1, 1, 1})",
                                      "glLightfv(GL_LIGHT0, GL_POSITION, {0, 0, 0, 1})",
                                      "glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180)",
                                  }));
}

TEST_F(LightTest, IDChoosesTheOpenGLLightForOnAndOff) {
    light->SetID(idLight3);
    EXPECT_EQ(changes, 0); // stored directly
    EXPECT_EQ(light->GetLightID(), uint32_t(GL_LIGHT3));
    const Texts on = RenderLight(light);
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front(), "glEnable(GL_LIGHT3)");
    for (const std::string& t : on) {
        if (t.rfind("glLight", 0) == 0) {
            EXPECT_NE(t.find("(GL_LIGHT3, "), std::string::npos) << t;
        }
    }

    light->SetEnabled(false);
    EXPECT_EQ(RenderLight(light), Texts{"glDisable(GL_LIGHT3)"});

    // An ordinal outside the eight lights is not taken.
    light->SetID(static_cast<TLightID>(8));
    EXPECT_EQ(light->ID(), idLight3);
}

TEST_F(LightTest, DirectionalLightSendsItsDirectionAsPosition) {
    light->SetKind(lkDirection);
    light->Direction()->SetValues(0, 0, -1);
    EXPECT_EQ(RenderLight(light), (Texts{
                                      "glEnable(GL_LIGHT0)",
                                      "glLightfv(GL_LIGHT0, GL_AMBIENT, {0, 0, 0, 1})",
                                      "glLightfv(GL_LIGHT0, GL_DIFFUSE, {1, 1, 1, 1})",
                                      "glLightfv(GL_LIGHT0, GL_SPECULAR, {1, 1, 1, 1})",
                                      "glLightfv(GL_LIGHT0, GL_POSITION, {0, 0, -1, 0})",
                                      "glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180)",
                                  }));
}

TEST_F(LightTest, SpotSendsCutOffAndDirection) {
    light->SetKind(lkSpot);
    light->SetCutOff(30);
    light->Direction()->SetValues(0, -1, 0);
    const Texts calls = RenderLight(light);
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[4], "glLightfv(GL_LIGHT0, GL_POSITION, {0, 0, 0, 1})");
    EXPECT_EQ(calls[5], "glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 30)");
    EXPECT_EQ(calls[6], "glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, {0, -1, 0})");
}

// The position goes through the model-view matrix in effect, which holds the
// camera and the light's own transformation.
TEST_F(LightTest, PositionIsPlacedByTheTransformation) {
    light->Transformation()->Translation()->SetValues(0.5f, 0, 1);
    float eye[4] = {};
    scene.OnScene = [&](TOrvView* v) {
        light->Render(v);
        glGetLightfv(GL_LIGHT0, GL_POSITION, eye);
    };
    scene.Frame();
    // Camera at z = 2: the light at (0.5, 0, 1) is one unit in front of the eye.
    EXPECT_FLOAT_EQ(eye[0], 0.5f);
    EXPECT_FLOAT_EQ(eye[1], 0.0f);
    EXPECT_FLOAT_EQ(eye[2], -1.0f);
    EXPECT_FLOAT_EQ(eye[3], 1.0f);
}

TEST_F(LightTest, LaterLightOfTheSameIDWins) {
    auto* second = new TOrvLight(scene.Owner());
    second->ColorDiffuse()->SetColor(0x0000FF);
    float diffuse[4] = {};
    scene.OnScene = [&](TOrvView* v) {
        light->Render(v);
        second->Render(v);
        glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    };
    scene.Frame();
    EXPECT_EQ((std::vector<float>(diffuse, diffuse + 4)), (std::vector<float>{1, 0, 0, 1}));
}

// -----------------------------------------------------------------------------
// Kind and cut-off
// -----------------------------------------------------------------------------

TEST_F(LightTest, KindAndCutOffRules) {
    struct Step {
        const char* what;
        TLightKind kind; // SetKind first
        float cutOff;    // then SetCutOff(cutOff) when setCutOff
        bool setCutOff;
        float expected;
        int notifications;
    };
    const Step steps[] = {
        {"spot takes 90", lkSpot, 0, false, 90, 1},
        {"above 90 gives 90 and notifies", lkSpot, 120, true, 90, 1},
        {"below 0 gives 0", lkSpot, -5, true, 0, 1},
        {"inside the range is kept", lkSpot, 30, true, 30, 1},
        {"point takes 180", lkPoint, 0, false, 180, 1},
        {"point keeps 180 and notifies", lkPoint, 30, true, 180, 1},
        {"directional takes and keeps 180", lkDirection, 45, true, 180, 2},
        {"not a number is ignored", lkDirection, std::numeric_limits<float>::quiet_NaN(), true, 180, 0},
    };
    for (const Step& s : steps) {
        changes = 0;
        light->SetKind(s.kind);
        if (s.setCutOff) light->SetCutOff(s.cutOff);
        EXPECT_EQ(light->Kind(), s.kind) << s.what;
        EXPECT_EQ(light->CutOff(), s.expected) << s.what;
        EXPECT_EQ(changes, s.notifications) << s.what;
    }
    // The same kind again changes nothing; a value outside the enumeration is ignored.
    changes = 0;
    light->SetKind(lkDirection);
    light->SetKind(static_cast<TLightKind>(3));
    EXPECT_EQ(light->Kind(), lkDirection);
    EXPECT_EQ(changes, 0);
}

TEST_F(LightTest, OwnedObjectsNotifyTheLight) {
    light->ColorAmbient()->SetColor(0x101010);
    light->ColorDiffuse()->SetAlpha(0.5f);
    light->Direction()->SetX(1);
    EXPECT_EQ(changes, 3);
    TOrvColor c;
    c.SetColor(0x00FF00);
    light->SetSpecular(&c);
    light->SetSpecular(nullptr);
    EXPECT_EQ(light->ColorSpecular()->Color(), 0x00FF00u);
    EXPECT_EQ(changes, 4);
    // The property's handler stays with the light: changing the source tells nobody.
    c.SetColor(0);
    EXPECT_EQ(changes, 4);
}

TEST_F(LightTest, AssignCopiesLightValues) {
    auto* src = new TOrvLight(scene.Owner());
    src->SetID(idLight5);
    src->SetKind(lkSpot);
    src->SetCutOff(12.5f);
    src->ColorAmbient()->SetColor(0x112233);
    src->ColorDiffuse()->SetColor(0x445566);
    src->ColorSpecular()->SetColor(0x778899);
    src->Direction()->SetValues(0.5f, -0.5f, 0);
    src->SetEnabled(false);

    light->Assign(src);
    EXPECT_EQ(light->ID(), idLight5);
    EXPECT_EQ(light->Kind(), lkSpot);
    EXPECT_EQ(light->CutOff(), 12.5f);
    EXPECT_EQ(light->ColorAmbient()->Color(), 0x112233u);
    EXPECT_EQ(light->ColorDiffuse()->Color(), 0x445566u);
    EXPECT_EQ(light->ColorSpecular()->Color(), 0x778899u);
    EXPECT_EQ(light->Direction()->X(), 0.5f);
    EXPECT_EQ(light->Direction()->Y(), -0.5f);
    EXPECT_EQ(light->Direction()->Z(), 0.0f);
    EXPECT_FALSE(light->Enabled());
    EXPECT_GE(changes, 4); // the four owned objects notify, the render assignment too

    // Another render class: only the render assignment (Enabled, the
    // transformation); no light value.
    auto* mat = new TOrvMaterial(scene.Owner());
    light->Assign(mat);
    EXPECT_EQ(light->ID(), idLight5);
    EXPECT_EQ(light->CutOff(), 12.5f);
    EXPECT_EQ(light->ColorDiffuse()->Color(), 0x445566u);
    EXPECT_TRUE(light->Enabled());
    // Not a component: nothing at all.
    changes = 0;
    TOrvColor colour;
    light->Assign(&colour);
    EXPECT_EQ(changes, 0);
}

// -----------------------------------------------------------------------------
// Pixels
// -----------------------------------------------------------------------------

// A white lit quad with a point light one unit in front of it, against the
// same quad with the light switched off (only the global ambient light).
TEST_F(LightTest, PointLightBrightensAQuadFacingIt) {
    auto* attrs = new TOrvAttributes(scene.Owner());
    attrs->SetLighting(true);
    auto* quad = new statetest::TQuad(scene.Owner(), 0.5f);
    quad->SetAttributes(attrs);
    light->Transformation()->Translation()->SetZ(1);
    scene.OnScene = [&](TOrvView* v) {
        light->Render(v);
        quad->Render(v);
    };
    const statetest::RGBA lit = scene.Snapshot().At(32, 32);
    light->SetEnabled(false);
    const statetest::RGBA ambient = scene.Snapshot().At(32, 32);

    // Diffuse 0.8 of OpenGL's default material, lit per vertex (the corners
    // see the light at cos = 0.82), plus ambient: about 177.
    EXPECT_GT(lit.r, 160);
    EXPECT_NEAR(lit.r, lit.g, 2);
    EXPECT_NEAR(lit.r, lit.b, 2);
    // Ambient 0.2 of the light model times the material's 0.2.
    EXPECT_LT(ambient.r, 30);
    EXPECT_GT(lit.r, ambient.r + 150);
}

// -----------------------------------------------------------------------------
// Registration and form descriptions
// -----------------------------------------------------------------------------

TEST(LightRegistry, RegisteredForScenesAndStreams) {
    EXPECT_EQ(GetRenderClass("TOrvLight"), &TOrvLight::StaticClass());
    EXPECT_EQ(GetRenderClass("torvlight"), &TOrvLight::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvLight"), &TOrvLight::StaticClass());
    EXPECT_STREQ(TLightIDStr[idLight7], "idLight7");
    EXPECT_STREQ(TLightKindStr[lkDirection], "lkDirection");
}

// Published properties in order, with their declared defaults.
TEST(LightRegistry, PublishedProperties) {
    std::vector<std::string> names;
    for (const fw::PropInfo& p : TOrvLight::StaticClass().Properties()) names.push_back(p.name);
    const std::vector<std::string> own = {"ID",     "ColorAmbient", "ColorDiffuse",   "ColorSpecular",
                                          "Kind",   "CutOff",       "Direction",      "Transformation",
                                          "View",   "Cached",       "OnBeforeRender", "OnAfterRender"};
    ASSERT_GE(names.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - own.size(), names.end()), own);
    const fw::ClassInfo& c = TOrvLight::StaticClass();
    EXPECT_EQ(c.FindProperty("ID")->defaultInt, std::optional<int64_t>(idLight0));
    EXPECT_FALSE(c.FindProperty("Kind")->defaultInt.has_value());
}

class LightStream : public orvtest::FormRoundTripTest {
protected:
    void SetUp() override {
        light = new TOrvLight(root);
        light->SetName("OrvLight1");
    }
    TOrvLight* RoundTrip() { return FormRoundTripTest::RoundTrip<TOrvLight>("OrvLight1"); }
    TOrvLight* light = nullptr;
};

TEST_F(LightStream, SpotWithCutOff30RoundTrips) {
    light->SetID(idLight2);
    light->SetKind(lkSpot);
    light->SetCutOff(30);
    light->ColorDiffuse()->SetColor(0xFFDDDD);
    light->Direction()->SetValues(0, 0, -1);
    TOrvLight* back = RoundTrip();
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->ID(), idLight2);
    EXPECT_EQ(back->Kind(), lkSpot);
    EXPECT_EQ(back->CutOff(), 30.0f) << text;
    EXPECT_EQ(back->ColorAmbient()->Color(), 0u);
    EXPECT_EQ(back->ColorDiffuse()->Color(), 0xFFDDDDu);
    EXPECT_EQ(back->ColorSpecular()->Color(), 0xFFFFFFu);
    EXPECT_EQ(back->Direction()->Z(), -1.0f);
}

// A zero cut-off is written by the define-properties hook, after Kind, so
// that reading the kind does not overwrite it.
TEST_F(LightStream, ZeroCutOffIsStoredOnceAfterKind) {
    light->SetKind(lkSpot);
    light->SetCutOff(0);
    TOrvLight* back = RoundTrip();
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->Kind(), lkSpot);
    EXPECT_EQ(back->CutOff(), 0.0f) << text;
    const size_t kind = text.find("Kind = lkSpot");
    const size_t cut = text.find("CutOff = 0");
    ASSERT_NE(kind, std::string::npos) << text;
    ASSERT_NE(cut, std::string::npos) << text;
    EXPECT_LT(kind, cut);
    EXPECT_EQ(text.find("CutOff", cut + 1), std::string::npos) << text;
}

TEST_F(LightStream, DefaultsStoreKindButNotID) {
    RoundTrip();
    EXPECT_NE(text.find("Kind = lkPoint"), std::string::npos) << text;
    EXPECT_NE(text.find("CutOff = 180"), std::string::npos) << text;
    EXPECT_EQ(text.find("ID ="), std::string::npos) << text;
}

} // namespace
