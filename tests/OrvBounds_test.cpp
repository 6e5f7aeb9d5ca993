// Bounding boxes and view-all: the CPU matrix of a transformation against
// OpenGL's, the boxes of every shape at known transformations, nested and
// indirect children, the refresh after changes, and view-all judged by the
// pixels of the rendered box.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvBounds.h"
#include "OrvCam.h"
#include "OrvGeom.h"
#include "OrvLight.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "OrvView.h"
#include "support/SceneFixture.h"

namespace {

void ExpectBox(const TOrvBoundingBox& B, const TOrvMathVector& Min, const TOrvMathVector& Max, const std::string& What,
               double Tol = 1e-5) {
    ASSERT_TRUE(B.Valid) << What;
    EXPECT_NEAR(B.Min.X, Min.X, Tol) << What;
    EXPECT_NEAR(B.Min.Y, Min.Y, Tol) << What;
    EXPECT_NEAR(B.Min.Z, Min.Z, Tol) << What;
    EXPECT_NEAR(B.Max.X, Max.X, Tol) << What;
    EXPECT_NEAR(B.Max.Y, Max.Y, Tol) << What;
    EXPECT_NEAR(B.Max.Z, Max.Z, Tol) << What;
}

void SetT(TOrvRender& R, TOrvMathVector Tr, TOrvMathVector Rot = {0, 0, 0}, TOrvMathVector Sc = {1, 1, 1},
          TOrvTransformationOrder Order = toRotTraSca) {
    R.Transformation()->Translation()->SetAsMathVector(Tr);
    R.Transformation()->Rotation()->SetAsMathVector(Rot);
    R.Transformation()->Scale()->SetAsMathVector(Sc);
    R.Transformation()->SetOrder(Order);
}

// =============================================================================
// The CPU matrix is the one OpenGL builds
// =============================================================================

TEST(Bounds, TransformMatrixEqualsOpenGLsForEveryOrder) {
    orvtest::SceneFixture scene(8, 8);
    ASSERT_TRUE(scene.Active());
    int compared = 0;
    scene.Render([&](TOrvView*) {
        for (int order = 0; order < 6; ++order)
            for (int rorder = 0; rorder < 6; ++rorder) {
                TOrvTransformation t;
                t.Translation()->SetAsMathVector({0.5, -1.25, 3});
                t.Rotation()->SetAsMathVector({30, 200, -75});
                t.Rotation()->SetOrder(static_cast<TOrvRotationOrder>(rorder));
                t.Scale()->SetAsMathVector({2, 0.5, -1.5});
                t.SetOrder(static_cast<TOrvTransformationOrder>(order));
                glMatrixMode(GL_MODELVIEW);
                glPushMatrix();
                glLoadIdentity();
                t.Execute();
                double gl[16];
                glGetDoublev(GL_MODELVIEW_MATRIX, gl);
                glPopMatrix();
                const TOrvMatrix16 m = OrvTransformMatrix(t);
                for (int k = 0; k < 16; ++k)
                    EXPECT_NEAR(m[k], gl[k], 1e-5) << "order " << order << " rotation order " << rorder << " k " << k;
                ++compared;
            }
    });
    EXPECT_EQ(compared, 36);
}

// =============================================================================
// Every shape at known transformations
// =============================================================================

struct ShapeCase {
    const char* name;
    std::function<TOrvPrimitiveObj*(fw::Component*)> make;
    TOrvMathVector min, max; // in the shape's own coordinates
};

std::vector<ShapeCase> Shapes() {
    return {
        {"point", [](fw::Component* o) { return new TOrvPoint(o); }, {0, 0, 0}, {0, 0, 0}},
        {"line",
         [](fw::Component* o) {
             auto* l = new TOrvLine(o);
             l->SetLength(2);
             return l;
         },
         {0, 0, 0},
         {0, 0, 2}},
        {"triangle",
         [](fw::Component* o) {
             auto* t = new TOrvTriangle(o);
             t->SetBase(2);
             t->SetHeight(3);
             return t;
         },
         {-1, 0, 0},
         {1, 0, 3}},
        {"rectangle",
         [](fw::Component* o) {
             auto* r = new TOrvRectangle(o);
             r->SetWidth(2);
             r->SetHeight(3);
             r->SetDetX(4);
             r->SetDetY(2);
             return r;
         },
         {-1, 0, 0},
         {1, 0, 3}},
        {"sphere (global)",
         [](fw::Component* o) {
             auto* s = new TOrvSphere(o);
             s->SetRadius(0.5);
             s->SetSlices(8);
             s->SetStacks(4);
             return s;
         },
         {-0.5, -0.5, -0.5},
         {0.5, 0.5, 0.5}},
        {"sphere (regular)",
         [](fw::Component* o) {
             auto* s = new TOrvSphere(o);
             s->SetRadius(0.5);
             s->SetStacks(8);
             s->SetMode(smRegular);
             return s;
         },
         {-0.5, -0.5, -0.5},
         {0.5, 0.5, 0.5}},
        {"cone",
         [](fw::Component* o) {
             auto* c = new TOrvCylinder(o);
             c->SetBaseRadius(1);
             c->SetTopRadius(0);
             c->SetHeight(2);
             c->SetSlices(8);
             c->SetClosed(true);
             return c;
         },
         {-1, -1, 0},
         {1, 1, 2}},
        {"disc",
         [](fw::Component* o) {
             auto* d = new TOrvDisc(o);
             d->SetOuterRadius(2);
             d->SetInnerRadius(1);
             d->SetSlices(8);
             return d;
         },
         {-2, -2, 0},
         {2, 2, 0}},
        {"torus",
         [](fw::Component* o) {
             auto* t = new TOrvTorus(o);
             t->SetRadius(1);
             t->SetThickness(0.25);
             t->SetSlices(8);
             t->SetStacks(8);
             return t;
         },
         {-1.25, -1.25, -0.25},
         {1.25, 1.25, 0.25}},
        {"box",
         [](fw::Component* o) {
             auto* b = new TOrvBox(o);
             b->SetWidth(2);
             b->SetHeight(3);
             b->SetDepth(4);
             return b;
         },
         {-1, 0, 0},
         {1, 3, 4}},
    };
}

TEST(Bounds, EveryShapeInItsOwnCoordinatesAndAtKnownTransformations) {
    fw::Component owner(nullptr);
    for (const ShapeCase& c : Shapes()) {
        TOrvPrimitiveObj* obj = c.make(&owner);
        // Not built yet: GetBounds builds it.
        EXPECT_FALSE(obj->Initialized()) << c.name;
        ExpectBox(obj->GetLocalBounds(), c.min, c.max, c.name);
        EXPECT_TRUE(obj->Initialized()) << c.name;
        ExpectBox(obj->GetBounds(), c.min, c.max, std::string(c.name) + " untransformed");

        // Translation, then a scale with a mirror, then a quarter turn about
        // Z (x, y) -> (-y, x), with the default order: scale, translate,
        // rotate.
        SetT(*obj, {1, 2, 3});
        ExpectBox(obj->GetBounds(), {c.min.X + 1, c.min.Y + 2, c.min.Z + 3}, {c.max.X + 1, c.max.Y + 2, c.max.Z + 3},
                  std::string(c.name) + " translated");
        SetT(*obj, {0, 0, 0}, {0, 0, 0}, {2, -1, 0.5});
        ExpectBox(obj->GetBounds(), {2 * c.min.X, -c.max.Y, 0.5 * c.min.Z}, {2 * c.max.X, -c.min.Y, 0.5 * c.max.Z},
                  std::string(c.name) + " scaled");
        SetT(*obj, {1, 0, 0}, {0, 0, 90});
        // Rotate (translate (x)): x' = -(y), y' = x + 1.
        ExpectBox(obj->GetBounds(), {-c.max.Y, c.min.X + 1, c.min.Z}, {-c.min.Y, c.max.X + 1, c.max.Z},
                  std::string(c.name) + " turned after the translation");
        SetT(*obj, {1, 0, 0}, {0, 0, 90}, {1, 1, 1}, toTraRotSca);
        ExpectBox(obj->GetBounds(), {-c.max.Y + 1, c.min.X, c.min.Z}, {-c.min.Y + 1, c.max.X, c.max.Z},
                  std::string(c.name) + " translated after the turn");
    }
}

TEST(Bounds, NothingToBoundIsInvalid) {
    fw::Component owner(nullptr);
    TOrvNode empty(&owner);
    EXPECT_FALSE(empty.GetBounds().Valid);
    TOrvLight light(&owner);
    EXPECT_FALSE(light.GetBounds().Valid);
    TOrvNode lights(&owner);
    lights.Add(&light);
    EXPECT_FALSE(lights.GetBounds().Valid);
    // A primitive object without arrays, or whose only array is disabled or
    // points beyond its points, draws nothing. (Edits of the arrays and
    // points are not reported: InvalidateBounds after each.)
    TOrvPrimitiveObj bare(&owner);
    bare.Points()->Add(1, 2, 3);
    bare.SetInitialized(true);
    EXPECT_FALSE(bare.GetBounds().Valid);
    bare.AddPrimitiveArray(GL_POINTS);
    bare.AddIndex(50);
    bare.InvalidateBounds();
    EXPECT_FALSE(bare.GetBounds().Valid);
    bare.GetPrimitive(0)->SetIndices(0, 0);
    bare.InvalidateBounds();
    ExpectBox(bare.GetBounds(), {1, 2, 3}, {1, 2, 3}, "one point");
    bare.GetPrimitive(0)->SetEnabled(false);
    bare.InvalidateBounds();
    EXPECT_FALSE(bare.GetBounds().Valid);
    // The box type itself.
    TOrvBoundingBox b;
    EXPECT_FALSE(b.Valid);
    b.Include(TOrvBoundingBox{});
    EXPECT_FALSE(b.Valid);
    b.Include(TOrvMathVector{1, -1, 2});
    b.Include(TOrvMathVector{-1, 3, 2});
    ExpectBox(b, {-1, -1, 2}, {1, 3, 2}, "two points");
    EXPECT_DOUBLE_EQ(b.Center().Y, 1);
    EXPECT_DOUBLE_EQ(b.Size().Y, 4);
}

// =============================================================================
// Nodes: nested, indirect and disabled children
// =============================================================================

struct NestedScene {
    fw::Component owner{nullptr};
    TOrvNode* root = new TOrvNode(&owner);
    TOrvNode* inner = new TOrvNode(&owner);
    TOrvBox* box = new TOrvBox(&owner);       // [-0.5, 0.5] x [0, 1] x [0, 1]
    TOrvSphere* ball = new TOrvSphere(&owner); // radius 1, slices 8 stacks 4
    TOrvNode* other = new TOrvNode(&owner);   // holds the ball linked
    NestedScene() {
        ball->SetSlices(8);
        ball->SetStacks(4);
        root->Add(inner);
        inner->Add(box);
        other->Add(ball);
        inner->AddIndirect(ball);
        SetT(*ball, {10, 0, 0});
        SetT(*inner, {0, 0, -5}, {0, 0, 0}, {2, 2, 2});
        SetT(*root, {0, 1, 0});
    }
};

TEST(Bounds, NodesThroughEveryTransformationWithIndirectChildren) {
    NestedScene s;
    // Inner: box [-0.5,0.5]x[0,1]x[0,1] and ball [9,11]x[-1,1]x[-1,1];
    // scaled by 2, moved to z -5, then up by 1 in the root.
    ExpectBox(s.root->GetBounds(), {-1, -1, -7}, {22, 3, -3}, "root");
    ExpectBox(s.root->GetLocalBounds(), {-1, -2, -7}, {22, 2, -3}, "root before its own transformation");
    ExpectBox(s.other->GetBounds(), {9, -1, -1}, {11, 1, 1}, "the ball's own node");

    // Disabled children are left out; a disabled node has no box.
    s.ball->SetEnabled(false);
    ExpectBox(s.root->GetBounds(), {-1, 1, -5}, {1, 3, -3}, "without the ball");
    s.ball->SetEnabled(true);
    s.inner->SetEnabled(false);
    EXPECT_FALSE(s.root->GetBounds().Valid);
    s.inner->SetEnabled(true);
    ExpectBox(s.root->GetBounds(), {-1, -1, -7}, {22, 3, -3}, "enabled again");
}

TEST(Bounds, RefreshAfterEveryKindOfChange) {
    NestedScene s;
    ExpectBox(s.root->GetBounds(), {-1, -1, -7}, {22, 3, -3}, "first");
    // A repeat answers the cached box (same value, no rebuild).
    EXPECT_EQ(s.root->GetBounds().Max.X, 22);

    // The indirect child moves: its node is not told, its box is still new.
    s.ball->Transformation()->Translation()->SetX(0);
    ExpectBox(s.root->GetBounds(), {-2, -1, -7}, {2, 3, -3}, "ball moved");

    // A geometry setter only marks the geometry stale (no Changed).
    s.ball->SetRadius(2);
    ExpectBox(s.root->GetBounds(), {-4, -3, -9}, {4, 5, -1}, "bigger ball");
    s.box->SetHeight(4); // box y [0, 4] -> root y [1, 9]
    ExpectBox(s.root->GetBounds(), {-4, -3, -9}, {4, 9, -1}, "taller box");

    // Removing and adding children.
    s.inner->Remove(s.ball);
    ExpectBox(s.root->GetBounds(), {-1, 1, -5}, {1, 9, -3}, "ball taken out");
    TOrvPoint* p = new TOrvPoint(&s.owner);
    SetT(*p, {0, 0, 50});
    s.root->Add(p);
    ExpectBox(s.root->GetBounds(), {-1, 1, -5}, {1, 9, 50}, "point added");
    s.root->SetItems(s.root->IndexOf(p), s.ball);
    ExpectBox(s.root->GetBounds(), {-2, -1, -5}, {2, 9, 2}, "entry replaced by the ball");
    p->Free();

    // A cached node: the same refresh (what drops its list drops its box).
    s.root->SetCached(true);
    s.box->Transformation()->Translation()->SetY(-10); // -> root y [-19, -11]
    ExpectBox(s.root->GetBounds(), {-2, -19, -5}, {2, 3, 2}, "box moved below a cached node");

    // Hand edits of built geometry are not reported: InvalidateBounds.
    s.ball->Points()->MovePoints(0, 0, 100);
    s.ball->InvalidateBounds();
    ExpectBox(s.ball->GetBounds(), {-2, -2, 98}, {2, 2, 102}, "points moved by hand");

    // A freed child leaves its node and its box goes with it.
    s.ball->Free();
    ExpectBox(s.root->GetBounds(), {-1, -19, -5}, {1, -11, -3}, "ball freed");
}

// =============================================================================
// View-all
// =============================================================================

struct FitCase {
    const char* name;
    orvtest::SceneFixture::CameraKind kind;
    int width, height;
    TOrvMathVector rotation; // of the camera
    TOrvTransformationOrder order;
};

// Lit rows and columns of the last frame: first and last.
struct LitExtent {
    int left = -1, right = -1, top = -1, bottom = -1;
};

LitExtent Lit(const orvtest::SceneFixture& scene) {
    LitExtent e;
    for (int y = 0; y < scene.PixelHeight(); ++y)
        for (int x = 0; x < scene.PixelWidth(); ++x)
            if ((scene.Pixel(x, y) & 0xFFFFFF) != 0) {
                if (e.left < 0 || x < e.left) e.left = x;
                if (x > e.right) e.right = x;
                if (e.top < 0) e.top = y;
                e.bottom = y;
            }
    return e;
}

TEST(ViewAll, TheBoxFillsTheFrameUpToTheMarginOnOneAxisAndIsCentredOnBoth) {
    const FitCase cases[] = {
        {"perspective, wide", orvtest::SceneFixture::Perspective, 160, 100, {0, 0, 0}, toRotTraSca},
        {"perspective, tall", orvtest::SceneFixture::Perspective, 90, 150, {0, 0, 0}, toRotTraSca},
        {"perspective, turned", orvtest::SceneFixture::Perspective, 120, 120, {25, 40, 0}, toRotTraSca},
        {"perspective, turned, translation first", orvtest::SceneFixture::Perspective, 140, 100, {-30, 0, 10},
         toTraRotSca},
        {"perspective, oblique, square", orvtest::SceneFixture::Perspective, 200, 200, {30, 45, 0}, toRotTraSca},
        {"perspective, oblique, wide", orvtest::SceneFixture::Perspective, 320, 160, {15, 200, 75}, toRotTraSca},
        {"perspective, oblique, tall", orvtest::SceneFixture::Perspective, 120, 220, {-50, 120, 30}, toRotTraSca},
        {"orthographic, wide", orvtest::SceneFixture::Orthographic, 160, 100, {0, 0, 0}, toRotTraSca},
        {"orthographic, turned", orvtest::SceneFixture::Orthographic, 100, 140, {20, -35, 0}, toRotTraSca},
    };
    const double margin = 0.1;
    for (const FitCase& c : cases) {
        orvtest::SceneFixture scene(c.width, c.height, c.kind);
        ASSERT_TRUE(scene.Active()) << c.name;
        fw::Component owner(nullptr);
        TOrvNode root(&owner);
        auto* box = new TOrvBox(&owner);
        box->SetWidth(3);
        box->SetHeight(1);
        box->SetDepth(0.5);
        SetT(*box, {7, -2, 1}); // axis-aligned: its bounds are the box itself
        root.Add(box);
        TOrvCamera* cam = scene.Camera();
        cam->Transformation()->Rotation()->SetAsMathVector(c.rotation);
        cam->Transformation()->SetOrder(c.order);
        cam->ViewAll(&root, margin, double(c.width) / c.height);
        EXPECT_EQ(cam->Transformation()->Rotation()->GetAsMathVector().X,
                  TOrvRotation().ModAngle(float(c.rotation.X)))
            << c.name << ": the direction stays";

        // Every corner of the bounds projects inside the frame, between the
        // near and far planes.
        const TOrvBoundingBox b = root.GetBounds();
        int inside = 0;
        ASSERT_TRUE(scene.Render([&](TOrvView* v) {
            root.Render(v);
            for (int i = 0; i < 8; ++i) {
                const TOrvMathVector w = v->WinFrom3D(b.Corner(i));
                inside += w.X >= 0 && w.X <= c.width && w.Y >= 0 && w.Y <= c.height && w.Z > 0 && w.Z < 1;
            }
        })) << c.name;
        EXPECT_EQ(inside, 8) << c.name;

        // The lit pixels reach the margin on one axis and stay inside it on
        // both, within two pixels (the extreme corners of the bounds are
        // corners of the box, so its silhouette reaches as far).
        const LitExtent e = Lit(scene);
        ASSERT_GE(e.left, 0) << c.name;
        const double mx = margin * c.width, my = margin * c.height;
        const double gapX = std::max(e.left - mx, (c.width - 1 - mx) - e.right);
        const double gapY = std::max(e.top - my, (c.height - 1 - my) - e.bottom);
        EXPECT_GE(e.left, mx - 2) << c.name;
        EXPECT_LE(e.right, c.width - 1 - mx + 2) << c.name;
        EXPECT_GE(e.top, my - 2) << c.name;
        EXPECT_LE(e.bottom, c.height - 1 - my + 2) << c.name;
        EXPECT_LE(std::min(gapX, gapY), 2.0) << c.name << ": touches the margin on one axis";
        // Centred on both axes: as much room left as right, above as below.
        EXPECT_LE(std::abs(e.left - (c.width - 1 - e.right)), 2) << c.name << ": centred across";
        EXPECT_LE(std::abs(e.top - (c.height - 1 - e.bottom)), 2) << c.name << ": centred up and down";
    }
}

TEST(ViewAll, EdgeCases) {
    fw::Component owner(nullptr);
    TOrvPerspectiveCamera cam(&owner);
    const TOrvMathVector before = cam.Transformation()->Translation()->GetAsMathVector();
    // Invalid boxes, bad margins and an empty scene change nothing.
    cam.ViewAll(TOrvBoundingBox{});
    TOrvBoundingBox unit;
    unit.Include(TOrvMathVector{-1, -1, -1});
    unit.Include(TOrvMathVector{1, 1, 1});
    cam.ViewAll(unit, 0.5);
    cam.ViewAll(unit, -0.1);
    TOrvNode empty(&owner);
    cam.ViewAll(&empty);
    cam.ViewAll(static_cast<TOrvRender*>(nullptr));
    EXPECT_EQ(cam.Transformation()->Translation()->GetAsMathVector().Z, before.Z);
    EXPECT_FLOAT_EQ(cam.ViewNear(), 0.1f);

    // A single point becomes a unit cube around it: the camera looks at it
    // from in front, with near and far around it.
    TOrvBoundingBox point;
    point.Include(TOrvMathVector{3, 4, 5});
    cam.ViewAll(point, 0.05, 1.0);
    const TOrvMathVector t = cam.Transformation()->Translation()->GetAsMathVector();
    EXPECT_NEAR(t.X, -3, 1e-5);
    EXPECT_NEAR(t.Y, -4, 1e-5);
    const double depth = -(5 + t.Z);
    EXPECT_GT(depth, 0.5);
    EXPECT_LT(cam.ViewNear(), depth - 0.5);
    EXPECT_GT(cam.ViewFar(), depth + 0.5);

    // A camera scaled to nothing before its translation cannot be placed.
    TOrvOrthographicCamera flat(&owner);
    flat.Transformation()->Scale()->SetAsMathVector({0, 1, 1});
    flat.Transformation()->SetOrder(toScaTraRot);
    flat.ViewAll(unit);
    EXPECT_FLOAT_EQ(flat.ViewHeight(), 2.0f);
    EXPECT_EQ(flat.Transformation()->Translation()->GetAsMathVector().Z, -2);
}

} // namespace
