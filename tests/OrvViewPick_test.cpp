// Picking and window/world mapping on headless views.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "OrvCam.h"
#include "OrvObj.h"
#include "OrvView.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "support/GLRecorder.h"
#include "support/SceneFixture.h"

namespace {

// A visible object drawing one axis-aligned quad at depth Z; it notes the
// picking id it was handed in each pass.
class TQuad : public TOrvObject {
public:
    TQuad(fw::Component* owner, double x0, double y0, double x1, double y1, double z)
        : TOrvObject(owner), x0_(x0), y0_(y0), x1_(x1), y1_(y1), z_(z) {}
    std::vector<int32_t> ids; // LastID of the view at each draw in a picking pass

protected:
    void DoRender(TOrvCustomView* View) override {
        TOrvObject::DoRender(View);
        auto* v = dynamic_cast<TOrvView*>(View);
        if (v && v->DrawMode() != dmWindow && v->DrawMode() != dmBitmap) ids.push_back(v->LastID);
        glBegin(GL_QUADS);
        glVertex3d(x0_, y0_, z_);
        glVertex3d(x1_, y0_, z_);
        glVertex3d(x1_, y1_, z_);
        glVertex3d(x0_, y1_, z_);
        glEnd();
    }

private:
    double x0_, y0_, x1_, y1_, z_;
};

// A 100 x 100 view whose perspective camera (45 degrees, near 1, far 10)
// sits at z = 3 looking down -z; a far quad covers [-1, 1]^2 at z = -1 and a
// near one the left half at z = 0.
class Picking : public testing::Test {
protected:
    Picking() : scene(100, 100) {}
    void SetUp() override {
        ASSERT_TRUE(scene.Active());
        auto* cam = dynamic_cast<TOrvPerspectiveCamera*>(scene.Camera());
        ASSERT_NE(cam, nullptr);
        cam->SetViewAngle(45);
        cam->SetViewNear(1);
        cam->SetViewFar(10);
        cam->Transformation()->Translation()->SetZ(-3);
        root = new TOrvNode(scene.Form());
        far = new TQuad(scene.Form(), -1, -1, 1, 1, -1);
        near = new TQuad(scene.Form(), -1, -1, 0, 1, 0);
        root->Add(far);
        root->Add(near);
        scene.View()->OnRender = [this](TOrvView* v) {
            ++frames;
            if (throwInRender && v->DrawMode() == dmSelection) throw std::runtime_error("render failed");
            root->Render(v);
            if (inRender) inRender(v);
        };
    }
    orvtest::SceneFixture scene;
    TOrvNode* root = nullptr;
    TQuad* far = nullptr;
    TQuad* near = nullptr;
    int frames = 0;
    bool throwInRender = false;
    std::function<void(TOrvView*)> inRender;
};

TEST_F(Picking, GetObjReturnsTheNearestHitAndNothingOverEmptySpace) {
    struct Case { int x, y; TQuad* expected; int framesDrawn; };
    const Case cases[] = {
        {25, 50, near, 2}, // both quads there: the nearer wins
        {75, 50, far, 2},  // only the far quad
    };
    for (const Case& c : cases) {
        frames = 0;
        fw::Persistent* obj = nullptr;
        EXPECT_EQ(scene.View()->GetObj(c.x, c.y, obj), -1);
        EXPECT_EQ(obj, c.expected);
        EXPECT_EQ(frames, c.framesDrawn);
        EXPECT_EQ(scene.View()->DrawMode(), dmWindow);
    }
    frames = 0;
    fw::Persistent* obj = scene.Form();
    EXPECT_EQ(scene.View()->GetObj(2, 2, obj), -2);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(frames, 1); // no identification pass
}

TEST_F(Picking, SelectionListsEveryHitWithDepthsAndNames) {
    TOrvSelectionList list;
    scene.View()->GetSelection(25, 50, &list);
    ASSERT_EQ(list.Count(), 2);
    // In render order: the far quad (id 1), then the near one (id 2).
    EXPECT_TRUE(list.Items(0)->IsSelected(1));
    EXPECT_TRUE(list.Items(1)->IsSelected(2));
    EXPECT_GT(list.Items(0)->ZMin, list.Items(1)->ZMin);
    EXPECT_EQ(list.GetTopMost(), list.Items(1));
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_FALSE(list.IsSelected(3));
}

TEST_F(Picking, IdsRestartInEveryPassAndTheApplicationsHookComesBack) {
    int appCalls = 0;
    scene.View()->OnNextID = [&](fw::Persistent*, int32_t) { ++appCalls; };
    fw::Persistent* obj = nullptr;
    scene.View()->GetObj(25, 50, obj);
    EXPECT_EQ(appCalls, 0); // GetObj's own hook ran during both passes
    EXPECT_EQ(far->ids, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(near->ids, (std::vector<int32_t>{2, 2}));
    ASSERT_TRUE(scene.View()->OnNextID);
    scene.View()->GetNextID(nullptr, -1);
    EXPECT_EQ(appCalls, 1);
}

TEST_F(Picking, ARaisingRenderHandlerLeavesTheViewUsable) {
    throwInRender = true;
    fw::Persistent* obj = nullptr;
    scene.View()->OnNextID = [](fw::Persistent*, int32_t) {};
    EXPECT_THROW(scene.View()->GetObj(25, 50, obj), std::runtime_error);
    EXPECT_EQ(scene.View()->DrawMode(), dmWindow);
    EXPECT_TRUE(scene.View()->OnNextID);
    // Out of selection mode: an ordinary frame draws pixels again.
    throwInRender = false;
    near->Color()->SetColor(0x0000FF);
    ASSERT_TRUE(scene.Render([this](TOrvView* v) { root->Render(v); }));
    EXPECT_EQ(scene.Pixel(25, 50), 0x0000FFu);
}

TEST_F(Picking, GetPointFindsTheScenePointUnderTheMouse) {
    TOrvMathVector v{9, 9, 9};
    ASSERT_TRUE(scene.View()->GetPoint(25, 50, v));
    EXPECT_NEAR(v.Z, 0.0, 1e-3);              // on the near quad's plane
    EXPECT_NEAR(v.X, -0.62, 0.05);            // within the pick region around the pixel
    ASSERT_TRUE(scene.View()->GetPoint(75, 50, v));
    EXPECT_NEAR(v.Z, -1.0, 1e-3);
    EXPECT_FALSE(scene.View()->GetPoint(2, 2, v)); // background
    EXPECT_EQ(scene.View()->DrawMode(), dmWindow);

    // From OnRender: the buffers and matrices of the frame as they are.
    bool found = false;
    TOrvMathVector inFrame{};
    inRender = [&](TOrvView* view) { found = view->GetPoint(25, 50, inFrame); };
    ASSERT_TRUE(scene.Render([this](TOrvView* view) { root->Render(view); inRender(view); }));
    EXPECT_TRUE(found);
    EXPECT_NEAR(inFrame.Z, 0.0, 1e-3);
}

TEST(PickingUnshown, AHeadlessViewThatWasNeverShownPicksAndRendersOnDemand) {
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    // The view of a form that was never shown, and a view with no parent at
    // all: neither has a window until a pass needs one.
    for (const bool parented : {true, false}) {
        SCOPED_TRACE(parented ? "on a form never shown" : "without a parent");
        fw::Form* form = fw::MakeForm<fw::Form>(&fw::App());
        form->SetBounds(0, 0, 100, 100);
        auto* view = new TOrvView(form);
        if (parented) view->SetParent(form);
        view->SetBounds(0, 0, 100, 100);
        auto* cam = new TOrvPerspectiveCamera(form);
        cam->SetViewAngle(45);
        cam->SetViewNear(1);
        cam->SetViewFar(10);
        cam->Transformation()->Translation()->SetZ(-3);
        view->SetCamera(cam);
        auto* quad = new TQuad(form, -1, -1, 0, 1, 0); // the left half
        quad->Color()->SetColor(0x00FF00);
        view->OnRender = [quad](TOrvView* v) { quad->Render(v); };
        EXPECT_FALSE(view->Active());

        fw::Persistent* obj = nullptr;
        EXPECT_EQ(view->GetObj(25, 50, obj), -1);
        EXPECT_EQ(obj, quad);
        EXPECT_TRUE(view->Active()) << "the pass gave the view its context";
        EXPECT_EQ(view->GetObj(75, 50, obj), -2);
        TOrvMathVector p{9, 9, 9};
        ASSERT_TRUE(view->GetPoint(25, 50, p));
        EXPECT_NEAR(p.Z, 0.0, 1e-3);
        EXPECT_FALSE(view->GetPoint(75, 50, p));
        fw::gfx::Bitmap bmp(100, 100);
        ASSERT_TRUE(view->GetImage(&bmp));
        EXPECT_EQ(bmp.Pixel(25, 50), 0x00FF00u);
        EXPECT_EQ(bmp.Pixel(75, 50), 0x000000u);
        form->Free();
    }
    // GetSelection alone, on a fresh view: the hit is there at the first call.
    fw::Form* form = fw::MakeForm<fw::Form>(&fw::App());
    auto* view = new TOrvView(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 64, 64);
    auto* quad = new TQuad(form, -0.5, -0.5, 0.5, 0.5, 0);
    view->OnRender = [quad](TOrvView* v) { quad->Render(v); };
    TOrvSelectionList list;
    view->GetSelection(32, 32, &list);
    EXPECT_EQ(list.Count(), 1);
    form->Free();
}

TEST(PickingMapping, WindowAndSceneCoordinatesConvertBothWays) {
    orvtest::SceneFixture scene(400, 250);
    ASSERT_TRUE(scene.Active());
    auto* cam = dynamic_cast<TOrvPerspectiveCamera*>(scene.Camera());
    cam->SetViewAngle(45);
    cam->SetViewNear(1);
    cam->SetViewFar(10);
    cam->Transformation()->Translation()->SetZ(-3);
    TOrvMathVector centre{}, nearEnd{}, farEnd{};
    ASSERT_TRUE(scene.Render([&](TOrvView* v) {
        centre = v->WinFrom3D({0, 0, 2}); // on the near plane, straight ahead
        nearEnd = v->WinTo3D(300, 60, 0);
        farEnd = v->WinTo3D(300, 60, 1);
    }));
    EXPECT_NEAR(centre.X, 200, 1e-6);
    EXPECT_NEAR(centre.Y, 125, 1e-6);
    EXPECT_NEAR(centre.Z, 0, 1e-6);
    EXPECT_NEAR(nearEnd.Z, 3 - 1, 1e-6);  // eye at z = 3: the near plane is z = 2
    EXPECT_NEAR(farEnd.Z, 3 - 10, 1e-5);
    // Both ends lie on one ray from the eye.
    TOrvMathVector a{nearEnd.X, nearEnd.Y, nearEnd.Z - 3}, b{farEnd.X, farEnd.Y, farEnd.Z - 3};
    EXPECT_NEAR(a.X / a.Z, b.X / b.Z, 1e-6);
    EXPECT_NEAR(a.Y / a.Z, b.Y / b.Z, 1e-6);
    EXPECT_GT(a.X, 0); // right of centre
    EXPECT_GT(a.Y, 0); // above centre (window y grows downwards)
}

TEST(PickingWithoutCamera, EveryDrawnObjectIsHit) {
    orvtest::SceneFixture scene(64, 64, orvtest::SceneFixture::NoCamera);
    ASSERT_TRUE(scene.Active());
    auto* root = new TOrvNode(scene.Form());
    root->Add(new TQuad(scene.Form(), -0.9, -0.9, -0.5, -0.5, 0));
    root->Add(new TQuad(scene.Form(), 0.5, 0.5, 0.9, 0.9, 0));
    scene.View()->OnRender = [root](TOrvView* v) { root->Render(v); };
    TOrvSelectionList list;
    scene.View()->GetSelection(32, 32, &list); // over neither quad
    EXPECT_EQ(list.Count(), 2);
}

TEST(HitRecords, ParsedAsGivenIncludingEdgeCases) {
    // Two records: one with two names, one with none; then the list of a
    // buffer overflow (-1) stays empty.
    const uint32_t buffer[] = {2, 0, 4294967295u, 7, 9, 0, 123, 456};
    TOrvSelectionList list;
    list.SetHitRecords(buffer, 2, std::size(buffer));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Count(), 2);
    EXPECT_EQ(list.Items(0)->Names(0), 7u);
    EXPECT_EQ(list.Items(0)->Names(1), 9u);
    EXPECT_FLOAT_EQ(list.Items(0)->ZMin, 0.0f);
    EXPECT_FLOAT_EQ(list.Items(0)->ZMax, 1.0f);
    EXPECT_EQ(list.Items(1)->Count(), 0);
    EXPECT_FLOAT_EQ(list.Items(1)->ZMin, 1.0f);
    list.SetHitRecords(buffer, -1, std::size(buffer));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetTopMost(), nullptr);

    // Equal ZMin: the earlier record is the top-most.
    const uint32_t ties[] = {1, 100, 200, 1, 1, 100, 150, 2};
    list.SetHitRecords(ties, 2, std::size(ties));
    EXPECT_EQ(list.GetTopMost(), list.Items(0));

    // A record claiming more names than the buffer holds is cut, not overrun.
    const uint32_t broken[] = {1000, 5, 6, 42};
    list.SetHitRecords(broken, 3, std::size(broken));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Count(), 1);
}

TEST(PickingMapping, WithoutACurrentContextGivesTheZeroVectorAndMakesNoGLCall) {
    orvtest::SceneFixture scene(400, 250);
    ASSERT_TRUE(scene.Active());
    ASSERT_EQ(fw::gl::wglGetCurrentContext(), nullptr); // outside a frame
    TOrvMathVector to{1, 1, 1}, from{1, 1, 1};
    {
        orvtest::ScopedGLRecording rec;
        to = scene.View()->WinTo3D(300, 60, 0.5);
        from = scene.View()->WinFrom3D({0, 0, 2});
        EXPECT_EQ(rec.Calls().size(), 0u);
    }
    for (const TOrvMathVector& v : {to, from}) {
        EXPECT_EQ(v.X, 0.0);
        EXPECT_EQ(v.Y, 0.0);
        EXPECT_EQ(v.Z, 0.0);
    }
}

} // namespace
