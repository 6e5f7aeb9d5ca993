// Materials: the five calls, the last-rendered record across objects and
// frames, the setters, assignment, pixels, registration and form
// descriptions.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "scene/detail/FrameHooks.h"
#include "platform/core/FormStream.h"
#include "platform/gfx/Bitmap.h"
#include "support/FormRoundTrip.h"
#include "support/GLRecorder.h"
#include "support/StateScene.h"

using orvtest::GLRecorder;
using Texts = std::vector<std::string>;

namespace {

class MaterialTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Active()) << "no OpenGL context for a headless view";
        mat = new TOrvMaterial(scene.Owner());
        mat->OnChange = [this](fw::Persistent*) { ++changes; };
    }
    void TearDown() override { SetLastRenderedMaterial(nullptr); }

    // Material calls recorded in one frame of Draw.
    Texts MaterialCalls(const std::function<void(TOrvView*)>& Draw) {
        scene.RecordFrame(Draw);
        return GLRecorder::Texts({"glMaterialfv", "glMateriali"});
    }
    statetest::TQuad* Quad(TOrvMaterial* m) {
        auto* q = new statetest::TQuad(scene.Owner());
        q->SetMaterial(m);
        return q;
    }

    statetest::StateScene scene;
    TOrvMaterial* mat = nullptr;
    int changes = 0;
};

const Texts kDefaultMaterial = {
    "glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
    "glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
    "glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, {0, 0, 0, 1})",
    "glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, {0, 0, 0, 1})",
    "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)",
};

// -----------------------------------------------------------------------------
// Calls
// -----------------------------------------------------------------------------

TEST_F(MaterialTest, NewMaterialIssuesOpenGLsInitialMaterial) {
    EXPECT_EQ(mat->Face(), mfFrontBack);
    EXPECT_EQ(mat->Shininess(), 0);
    EXPECT_EQ(MaterialCalls([&](TOrvView* v) { mat->Render(v); }), kDefaultMaterial);
    EXPECT_TRUE(IsLastRenderedMaterial(mat));
}

TEST_F(MaterialTest, FaceAndValuesReachTheCalls) {
    struct Case {
        TMaterialFace face;
        const char* name;
    };
    const Case cases[] = {{mfFront, "GL_FRONT"}, {mfBack, "GL_BACK"}, {mfFrontBack, "GL_FRONT_AND_BACK"}};
    mat->ColorEmission()->SetColor(0x000080);
    mat->ColorSpecular()->SetAlpha(0.5f);
    mat->SetShininess(64);
    for (const Case& c : cases) {
        mat->SetFace(c.face);
        const std::string f = c.name;
        EXPECT_EQ(MaterialCalls([&](TOrvView* v) { mat->Render(v); }),
                  (Texts{"glMaterialfv(" + f + ", GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                         "glMaterialfv(" + f + ", GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                         "glMaterialfv(" + f + ", GL_SPECULAR, {0, 0, 0, 0.5})",
                         "glMaterialfv(" + f + ", GL_EMISSION, {0.5019608, 0, 0, 1})",
                         "glMateriali(" + f + ", GL_SHININESS, 64)"}));
    }
}

TEST_F(MaterialTest, DisabledMaterialIssuesNothingAndKeepsTheRecord) {
    auto* other = new TOrvMaterial(scene.Owner());
    other->SetEnabled(false);
    EXPECT_EQ(MaterialCalls([&](TOrvView* v) {
                  mat->Render(v);
                  other->Render(v);
                  mat->Render(v);
              }),
              kDefaultMaterial);
    EXPECT_TRUE(IsLastRenderedMaterial(mat));
}

// -----------------------------------------------------------------------------
// Last rendered material
// -----------------------------------------------------------------------------

TEST_F(MaterialTest, ObjectsSharingAMaterialIssueItOnce) {
    auto* a = Quad(mat);
    auto* b = Quad(mat);
    EXPECT_EQ(MaterialCalls([&](TOrvView* v) {
                  a->Render(v);
                  b->Render(v);
                  a->Render(v);
              }),
              kDefaultMaterial);
}

TEST_F(MaterialTest, AlternatingMaterialsIssueEveryTime) {
    auto* other = new TOrvMaterial(scene.Owner());
    other->SetShininess(10);
    auto* a = Quad(mat);
    auto* b = Quad(other);
    scene.RecordFrame([&](TOrvView* v) {
        for (int i = 0; i < 3; ++i) {
            a->Render(v);
            b->Render(v);
        }
    });
    EXPECT_EQ(GLRecorder::Texts({"glMateriali"}),
              (Texts{"glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)", "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 10)",
                     "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)", "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 10)",
                     "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)", "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 10)"}));
}

TEST_F(MaterialTest, EveryFrameIssuesAgain) {
    auto* a = Quad(mat);
    const auto draw = [&](TOrvView* v) { a->Render(v); };
    EXPECT_EQ(MaterialCalls(draw), kDefaultMaterial);
    EXPECT_EQ(MaterialCalls(draw), kDefaultMaterial);
    // A frame into a bitmap starts afresh too.
    scene.OnScene = [&](TOrvView* v) {
        GLRecorder::Start();
        a->Render(v);
        GLRecorder::Stop();
    };
    GLRecorder::Clear();
    fw::gfx::Bitmap bmp(16, 16);
    ASSERT_TRUE(scene.View()->GetImage(&bmp));
    EXPECT_EQ(GLRecorder::Texts({"glMaterialfv", "glMateriali"}), kDefaultMaterial);
}

// A repeat issues no GL call at all, not even the protocol's matrix push and
// pop; with an event to raise the protocol runs as usual.
TEST_F(MaterialTest, RepeatWithNothingToDoIssuesNoCall) {
    scene.RecordFrame([&](TOrvView* v) {
        mat->Render(v);
        GLRecorder::Clear();
        mat->Render(v);
    });
    EXPECT_EQ(GLRecorder::Texts(), Texts{});

    int before = 0, after = 0;
    mat->OnBeforeRender = [&](TOrvCustomView*) { ++before; };
    mat->OnAfterRender = [&](TOrvCustomView*) { ++after; };
    scene.RecordFrame([&](TOrvView* v) {
        mat->Render(v);
        GLRecorder::Clear();
        mat->Render(v);
    });
    EXPECT_EQ(GLRecorder::Texts(), (Texts{"glPushMatrix()", "glPopMatrix()"}));
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
}

// The record is not cleared by a change: the change shows from the next frame.
TEST_F(MaterialTest, ChangeWithinAFrameShowsInTheNextFrame) {
    auto* a = Quad(mat);
    EXPECT_EQ(MaterialCalls([&](TOrvView* v) {
                  a->Render(v);
                  mat->SetShininess(5);
                  a->Render(v);
              }),
              kDefaultMaterial);
    EXPECT_EQ(MaterialCalls([&](TOrvView* v) { a->Render(v); }).back(),
              "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 5)");
}

// Within one frame: a material rendered, freed, and a new one made (in a
// plain build usually at the same address) and rendered.
TEST_F(MaterialTest, FreeingTheLastRenderedMaterialClearsTheRecord) {
    const void* freedAt = nullptr;
    const void* freshAt = nullptr;
    scene.RecordFrame([&](TOrvView* v) {
        auto* doomed = new TOrvMaterial(scene.Owner());
        doomed->Render(v);
        freedAt = doomed;
        doomed->Free();
        EXPECT_FALSE(IsLastRenderedMaterial(static_cast<const TOrvMaterial*>(freedAt)));
        auto* fresh = new TOrvMaterial(scene.Owner());
        freshAt = fresh;
        fresh->Render(v);
    });
    EXPECT_EQ(GLRecorder::Count("glMateriali"), 2u) << (freedAt == freshAt ? "same address" : "other address");

    // Freeing a material that is not the recorded one leaves the record.
    auto* other = new TOrvMaterial(scene.Owner());
    SetLastRenderedMaterial(mat);
    other->Free();
    EXPECT_TRUE(IsLastRenderedMaterial(mat));
}

TEST_F(MaterialTest, FrameHooksClearTheRecord) {
    SetLastRenderedMaterial(mat);
    RunWindowFrameHooks();
    EXPECT_FALSE(IsLastRenderedMaterial(mat));
    SetLastRenderedMaterial(mat);
    RunBitmapFrameHooks();
    EXPECT_FALSE(IsLastRenderedMaterial(mat));
    EXPECT_FALSE(IsLastRenderedMaterial(nullptr));
}

// -----------------------------------------------------------------------------
// Setters and assignment
// -----------------------------------------------------------------------------

TEST_F(MaterialTest, ShininessRange) {
    struct Case {
        int32_t value;
        int32_t expected;
        int notifications;
    };
    const Case cases[] = {{129, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {128, 128, 1}, {128, 128, 0}, {1, 1, 1}};
    for (const Case& c : cases) {
        changes = 0;
        mat->SetShininess(c.value);
        EXPECT_EQ(mat->Shininess(), c.expected) << c.value;
        EXPECT_EQ(changes, c.notifications) << c.value;
    }
}

TEST_F(MaterialTest, PartColorsByIndex) {
    TOrvColor c;
    c.SetColor(0x0000FF);
    c.SetAlpha(0.25f);
    for (int32_t i = 1; i <= 4; ++i) {
        changes = 0;
        mat->SetPartColor(i, &c);
        EXPECT_EQ(mat->GetPartColor(i)->Color(), 0x0000FFu) << i;
        EXPECT_EQ(mat->GetPartColor(i)->Alpha(), 0.25f) << i;
        EXPECT_EQ(changes, 1) << i;
    }
    EXPECT_EQ(mat->GetPartColor(1), mat->ColorAmbient());
    EXPECT_EQ(mat->GetPartColor(2), mat->ColorDiffuse());
    EXPECT_EQ(mat->GetPartColor(3), mat->ColorSpecular());
    EXPECT_EQ(mat->GetPartColor(4), mat->ColorEmission());
    changes = 0;
    mat->SetPartColor(0, &c);
    mat->SetPartColor(5, &c);
    mat->SetPartColor(1, nullptr);
    EXPECT_EQ(mat->GetPartColor(0), nullptr);
    EXPECT_EQ(mat->GetPartColor(5), nullptr);
    EXPECT_EQ(changes, 0);
}

TEST_F(MaterialTest, FaceSetter) {
    mat->SetFace(mfFrontBack);
    EXPECT_EQ(changes, 0);
    mat->SetFace(mfBack);
    EXPECT_EQ(changes, 1);
    mat->SetFace(static_cast<TMaterialFace>(3));
    EXPECT_EQ(mat->Face(), mfBack);
    EXPECT_EQ(changes, 1);
}

TEST_F(MaterialTest, AssignCopiesFaceShininessAndColors) {
    auto* src = new TOrvMaterial(scene.Owner());
    src->SetFace(mfFront);
    src->SetShininess(77);
    src->ColorAmbient()->SetColor(0x010203);
    src->ColorDiffuse()->SetColor(0x040506);
    src->ColorSpecular()->SetColor(0x070809);
    src->ColorEmission()->SetColor(0x0A0B0C);
    mat->Assign(src);
    EXPECT_EQ(mat->Face(), mfFront);
    EXPECT_EQ(mat->Shininess(), 77);
    EXPECT_EQ(mat->ColorAmbient()->Color(), 0x010203u);
    EXPECT_EQ(mat->ColorDiffuse()->Color(), 0x040506u);
    EXPECT_EQ(mat->ColorSpecular()->Color(), 0x070809u);
    EXPECT_EQ(mat->ColorEmission()->Color(), 0x0A0B0Cu);
    EXPECT_GE(changes, 4);

    // Another render class: no material value. Not a component: nothing.
    auto* light = new TOrvLight(scene.Owner());
    mat->Assign(light);
    EXPECT_EQ(mat->Shininess(), 77);
    EXPECT_EQ(mat->ColorDiffuse()->Color(), 0x040506u);
    changes = 0;
    TOrvColor colour;
    mat->Assign(&colour);
    EXPECT_EQ(changes, 0);
}

// -----------------------------------------------------------------------------
// Pixels
// -----------------------------------------------------------------------------

TEST_F(MaterialTest, RedDiffuseMaterialLightsRed) {
    auto* attrs = new TOrvAttributes(scene.Owner());
    attrs->SetLighting(true);
    auto* light = new TOrvLight(scene.Owner());
    light->Transformation()->Translation()->SetZ(1);
    auto* quad = Quad(mat);
    quad->SetAttributes(attrs);
    scene.OnScene = [&](TOrvView* v) {
        light->Render(v);
        quad->Render(v);
    };
    const statetest::RGBA grey = scene.Snapshot().At(32, 32);
    mat->ColorDiffuse()->SetColor(0x0000FF);
    const statetest::RGBA red = scene.Snapshot().At(32, 32);

    EXPECT_GT(grey.g, 150);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 30);
    EXPECT_LT(red.b, 30);
}

// A cached object compiled right after another object with the same material
// must still hold the material in its list, and replaying a list must not
// leave the record claiming a material the list did not set.
TEST_F(MaterialTest, DisplayListsHoldTheirMaterialWhateverWasRenderedBefore) {
    auto* attrs = new TOrvAttributes(scene.Owner());
    attrs->SetLighting(true);
    auto* light = new TOrvLight(scene.Owner());
    light->Transformation()->Translation()->SetZ(1);
    mat->ColorDiffuse()->SetColor(0x0000FF); // red
    auto* green = new TOrvMaterial(scene.Owner());
    green->ColorDiffuse()->SetColor(0x00FF00);
    auto lit = [&](statetest::TQuad* q, TOrvMaterial* m, float x) {
        q->SetMaterial(m);
        q->SetAttributes(attrs);
        q->Transformation()->Translation()->SetX(x);
        return q;
    };
    auto* first = lit(new statetest::TQuad(scene.Owner(), 0.2f), mat, 0.5f);
    auto* cached = lit(new statetest::TQuad(scene.Owner(), 0.2f), mat, -0.5f);
    auto* other = lit(new statetest::TQuad(scene.Owner(), 0.2f), green, 0.0f);
    auto* otherRight = lit(new statetest::TQuad(scene.Owner(), 0.2f), green, 0.5f);
    cached->SetCached(true);

    // Frame 1 compiles the cached quad right after `first` issued the same material.
    scene.OnScene = [&](TOrvView* v) {
        light->Render(v);
        first->Render(v);
        cached->Render(v);
    };
    scene.Frame();
    // Frame 2 replays it between two green objects.
    scene.OnScene = [&](TOrvView* v) {
        light->Render(v);
        other->Render(v);
        cached->Render(v);
        otherRight->Render(v);
    };
    const statetest::Pixels frame = scene.Snapshot();
    const statetest::RGBA left = frame.At(16, 32), right = frame.At(48, 32);
    EXPECT_GT(left.r, 150) << "the list lost its material";
    EXPECT_LT(left.g, 60);
    // The object after the replay is green: the record did not skip its
    // material although the list had set red.
    EXPECT_GT(right.g, 150) << "the record outlived the list's state";
    EXPECT_LT(right.r, 60);
}

// -----------------------------------------------------------------------------
// Registration and form descriptions
// -----------------------------------------------------------------------------

TEST(MaterialRegistry, RegisteredForScenesAndStreams) {
    EXPECT_EQ(GetRenderClass("TOrvMaterial"), &TOrvMaterial::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvMaterial"), &TOrvMaterial::StaticClass());
    EXPECT_STREQ(TMaterialFaceStr[mfFrontBack], "mfFrontBack");
    std::vector<std::string> names;
    for (const fw::PropInfo& p : TOrvMaterial::StaticClass().Properties()) names.push_back(p.name);
    const std::vector<std::string> own = {"Face",      "ColorAmbient", "ColorDiffuse",   "ColorSpecular",
                                          "ColorEmission", "Shininess", "View",         "Cached",
                                          "OnBeforeRender", "OnAfterRender"};
    ASSERT_GE(names.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - own.size(), names.end()), own);
    EXPECT_EQ(TOrvMaterial::StaticClass().FindProperty("Transformation"), nullptr);
}

class MaterialStream : public orvtest::FormRoundTripTest {};

TEST_F(MaterialStream, AllFourColorsFaceAndShininessRoundTrip) {
    auto* mat = new TOrvMaterial(root);
    mat->SetName("OrvMaterial3");
    mat->SetFace(mfBack);
    mat->SetShininess(0);
    mat->ColorAmbient()->SetColor(0x000000);
    mat->ColorDiffuse()->SetColor(0xFFFFFF);
    mat->ColorSpecular()->SetColor(0x102030);
    mat->ColorSpecular()->SetAlpha(0);
    mat->ColorEmission()->SetColor(0x000080);
    TOrvMaterial* back = RoundTrip<TOrvMaterial>("OrvMaterial3");
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->Face(), mfBack);
    EXPECT_EQ(back->Shininess(), 0);
    EXPECT_EQ(back->ColorAmbient()->Color(), 0u);
    EXPECT_EQ(back->ColorDiffuse()->Color(), 0xFFFFFFu);
    EXPECT_EQ(back->ColorSpecular()->Color(), 0x102030u);
    EXPECT_EQ(back->ColorSpecular()->Alpha(), 0.0f);
    EXPECT_EQ(back->ColorEmission()->Color(), 0x000080u);
    // Face and Shininess have no declared default: always written.
    EXPECT_NE(text.find("Shininess = 0"), std::string::npos) << text;
    EXPECT_EQ(Rewritten(), text);
}

} // namespace
