// Cameras: defaults and setter ranges, the projections Adjust multiplies on,
// assignment, streaming, and pixels of a known quad in a headless view.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <string>

#include "OrvBounds.h"
#include "OrvCam.h"
#include "platform/gfx/Bitmap.h"
#include "support/FormRoundTrip.h"
#include "support/GLContextTest.h"
#include "support/GLRecorder.h"
#include "support/SceneFixture.h"
#include "platform/core/FormStream.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Application.h"

namespace {

// The projection matrix after Adjust(Width, Height) onto the identity.
std::array<double, 16> ProjectionAfterAdjust(TOrvCamera& Camera, int Width, int Height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    Camera.Adjust(Width, Height);
    std::array<double, 16> m{};
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    return m;
}

// glOrtho's matrix, column-major.
std::array<double, 16> Ortho(double l, double r, double b, double t, double n, double f) {
    return {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
            -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
}

// gluPerspective's matrix, column-major.
std::array<double, 16> Perspective(double fovy, double aspect, double n, double f) {
    const double c = 1 / std::tan(fovy * M_PI / 360);
    return {c / aspect, 0, 0, 0, 0, c, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
}

void ExpectMatrixNear(const std::array<double, 16>& actual, const std::array<double, 16>& expected) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5) << "element " << k;
}

class CameraGL : public orvtest::GLContextTest<> {};

} // namespace

TEST(Camera, DefaultsOfBothCameras) {
    TOrvPerspectiveCamera p(nullptr);
    EXPECT_FLOAT_EQ(p.ViewNear(), 0.1f);
    EXPECT_FLOAT_EQ(p.ViewFar(), 10.0f);
    EXPECT_FLOAT_EQ(p.ViewAngle(), 45.0f);
    EXPECT_FLOAT_EQ(p.Transformation()->Translation()->Z(), -2.0f);
    EXPECT_FLOAT_EQ(p.Transformation()->Scale()->X(), 1.0f);
    EXPECT_TRUE(p.Transformation()->Rotation()->GetEmpty());
    EXPECT_EQ(p.Transformation()->Order(), toRotTraSca);
    ASSERT_NE(p.Matrix(), nullptr);
    for (double v : p.Matrix()->Values()) EXPECT_EQ(v, 0.0);

    TOrvOrthographicCamera o(nullptr);
    EXPECT_FLOAT_EQ(o.ViewWidth(), 2.0f);
    EXPECT_FLOAT_EQ(o.ViewHeight(), 2.0f);
    EXPECT_FLOAT_EQ(o.Transformation()->Translation()->Z(), -2.0f);
}

// Each setter: the value tried, whether it is taken.
struct SetterCase {
    const char* name;
    float value;
    bool accepted;
};

class CameraSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(CameraSetters, AcceptOnlyTheirRangeAndNotifyOncePerChange) {
    const SetterCase& c = GetParam();
    TOrvPerspectiveCamera p(nullptr);
    TOrvOrthographicCamera o(nullptr);
    int changes = 0;
    p.OnChange = [&](fw::Persistent*) { ++changes; };
    o.OnChange = [&](fw::Persistent*) { ++changes; };
    const std::string n = c.name;
    auto get = [&]() -> float {
        if (n == "ViewNear") return p.ViewNear();
        if (n == "ViewFar") return p.ViewFar();
        if (n == "ViewAngle") return p.ViewAngle();
        if (n == "ViewWidth") return o.ViewWidth();
        return o.ViewHeight();
    };
    auto set = [&](float v) {
        if (n == "ViewNear") p.SetViewNear(v);
        else if (n == "ViewFar") p.SetViewFar(v);
        else if (n == "ViewAngle") p.SetViewAngle(v);
        else if (n == "ViewWidth") o.SetViewWidth(v);
        else o.SetViewHeight(v);
    };
    const float before = get();
    set(c.value);
    if (c.accepted) {
        EXPECT_EQ(get(), c.value);
        EXPECT_EQ(changes, 1);
        set(c.value); // the same value again: nothing
        EXPECT_EQ(changes, 1);
    } else {
        EXPECT_EQ(get(), before);
        EXPECT_EQ(changes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, CameraSetters,
                         ::testing::Values(SetterCase{"ViewNear", 0.0f, false}, SetterCase{"ViewNear", -1.0f, false},
                                           SetterCase{"ViewNear", 0.5f, true}, SetterCase{"ViewNear", NAN, false},
                                           SetterCase{"ViewFar", 100.0f, true}, SetterCase{"ViewFar", 0.0f, false},
                                           SetterCase{"ViewAngle", 180.0f, true},
                                           SetterCase{"ViewAngle", 180.5f, false},
                                           SetterCase{"ViewAngle", 0.0f, true}, SetterCase{"ViewAngle", -1.0f, false},
                                           SetterCase{"ViewWidth", 0.0f, true},
                                           SetterCase{"ViewWidth", -0.5f, false},
                                           SetterCase{"ViewHeight", 0.0f, true},
                                           SetterCase{"ViewHeight", 7.0f, true}),
                         [](const ::testing::TestParamInfo<SetterCase>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

TEST(Camera, TransformationChangesNotify) {
    TOrvPerspectiveCamera p(nullptr);
    int changes = 0;
    p.OnChange = [&](fw::Persistent* s) {
        EXPECT_EQ(s, &p);
        ++changes;
    };
    p.Transformation()->Rotation()->SetY(30);
    EXPECT_EQ(changes, 1);
}

// LookAt, case by case: the eye lands on the origin, the target on -Z, Up
// upright in the image (where it can be); the angles where they are plain.
// Angles of -1 are not pinned.
struct LookAtCase {
    const char* name;
    TOrvMathVector eye, target, up;
    float x, y, z;
    TOrvRotationOrder order;
    bool upright; // Up ends up pointing up the image
};

TEST(Camera, LookAtTurnsTheViewOntoTheTargetWithUpUpright) {
    const LookAtCase cases[] = {
        {"front", {0, 0, 2}, {0, 0, 0}, {0, 1, 0}, 0, 0, 0, roXYZ, true},
        {"from +x", {2, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0, 270, 0, roXYZ, true},
        {"oblique", {3, 2, 5}, {0.5, -1, 0}, {0, 1, 0}, -1, -1, 0, roXYZ, true},
        // Up along the viewing direction: no roll, the angles of the
        // direction alone (straight down: Y 180, the atan2 of +0 over -0).
        {"down, up parallel", {0, 5, 0}, {0, 0, 0}, {0, 1, 0}, 90, 180, 0, roXYZ, false},
        {"up, up parallel", {0, -5, 0}, {0, 0, 0}, {0, 1, 0}, 270, 180, 0, roXYZ, false},
        {"front, up along -z", {0, 0, 2}, {0, 0, 0}, {0, 0, -3}, 0, 0, 0, roXYZ, false},
        {"front, no up", {0, 0, 2}, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, roXYZ, false},
        // A roll about the viewing direction, Z acting last.
        {"front, +x up", {0, 0, 2}, {0, 0, 0}, {1, 0, 0}, 0, 0, 90, roZXY, true},
        {"front, upside down", {0, 0, 2}, {0, 0, 0}, {0, -1, 0}, 0, 0, 180, roZXY, true},
        {"oblique, +z up", {4, 1, -3}, {1, 0, 2}, {0, 0, 1}, -1, -1, -1, roZXY, true},
        {"down, +z up", {0, 5, 0}, {0, 0, 0}, {0, 0, 2}, 90, 180, 0, roXYZ, true},
        {"down, -z up", {0, 5, 0}, {0, 0, 0}, {0, 0, -2}, 90, 180, 180, roZXY, true},
    };
    for (const LookAtCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOrvPerspectiveCamera cam(nullptr);
        cam.Transformation()->Rotation()->SetZ(40); // overwritten
        cam.LookAt(c.eye, c.target, c.up);
        const TOrvTransformation& t = *cam.Transformation();
        EXPECT_EQ(t.Order(), toRotTraSca);
        const TOrvRotation& r = *t.Rotation();
        EXPECT_EQ(r.Order(), c.order);
        if (c.x >= 0) {
            EXPECT_NEAR(r.X(), c.x, 1e-4);
        }
        if (c.y >= 0) {
            EXPECT_NEAR(r.Y(), c.y, 1e-4);
        }
        if (c.z >= 0) {
            EXPECT_NEAR(r.Z(), c.z, 1e-4);
        }

        const TOrvMatrix16 m = OrvTransformMatrix(t);
        const TOrvMathVector eye = OrvTransformPoint(m, c.eye), target = OrvTransformPoint(m, c.target);
        const double d = std::hypot(c.target.X - c.eye.X, c.target.Y - c.eye.Y, c.target.Z - c.eye.Z);
        EXPECT_NEAR(eye.X, 0, 1e-5);
        EXPECT_NEAR(eye.Y, 0, 1e-5);
        EXPECT_NEAR(eye.Z, 0, 1e-5);
        EXPECT_NEAR(target.X, 0, 1e-5);
        EXPECT_NEAR(target.Y, 0, 1e-5);
        EXPECT_NEAR(target.Z, -d, 1e-5);
        if (c.upright) {
            const TOrvMathVector up =
                OrvTransformPoint(m, {c.eye.X + c.up.X, c.eye.Y + c.up.Y, c.eye.Z + c.up.Z});
            EXPECT_NEAR(up.X, 0, 1e-5);
            EXPECT_GT(up.Y, 0.1);
        }
    }

    // Target at the eye: no direction, the rotation stays; the translation moves.
    TOrvPerspectiveCamera cam(nullptr);
    TOrvRotation* r = cam.Transformation()->Rotation();
    r->SetOrder(roYXZ);
    r->SetAsMathVector({10, 20, 30});
    cam.LookAt({1, 2, 3}, {1, 2, 3});
    EXPECT_EQ(r->Order(), roYXZ);
    EXPECT_FLOAT_EQ(r->X(), 10);
    EXPECT_FLOAT_EQ(r->Y(), 20);
    EXPECT_FLOAT_EQ(r->Z(), 30);
    const TOrvMathVector moved = cam.Transformation()->Translation()->AsMathVector();
    EXPECT_FLOAT_EQ(float(moved.X), -1);
    EXPECT_FLOAT_EQ(float(moved.Y), -2);
    EXPECT_FLOAT_EQ(float(moved.Z), -3);
}

TEST(Camera, AssignCopiesViewValuesAndTheTransformation) {
    TOrvPerspectiveCamera a(nullptr), b(nullptr);
    b.SetViewNear(0.5f);
    b.SetViewFar(50);
    b.SetViewAngle(60);
    b.Transformation()->Translation()->SetZ(-7);
    int changes = 0;
    a.OnChange = [&](fw::Persistent*) { ++changes; };
    a.Assign(&b);
    EXPECT_FLOAT_EQ(a.ViewNear(), 0.5f);
    EXPECT_FLOAT_EQ(a.ViewFar(), 50);
    EXPECT_FLOAT_EQ(a.ViewAngle(), 60);
    EXPECT_FLOAT_EQ(a.Transformation()->Translation()->Z(), -7);
    EXPECT_GE(changes, 1); // the transformation's assignment notifies

    // Across the two kinds only the common values travel.
    TOrvOrthographicCamera o(nullptr);
    o.SetViewWidth(5);
    o.Assign(&b);
    EXPECT_FLOAT_EQ(o.ViewNear(), 0.5f);
    EXPECT_FLOAT_EQ(o.ViewWidth(), 5);
    a.Assign(&o);
    EXPECT_FLOAT_EQ(a.ViewAngle(), 60);

    // Another class: nothing, and no error.
    TOrvColor color;
    EXPECT_NO_THROW(a.Assign(&color));
}

TEST_F(CameraGL, PerspectiveAdjustIsGluPerspectiveOfTheAspect) {
    TOrvPerspectiveCamera p(nullptr);
    ExpectMatrixNear(ProjectionAfterAdjust(p, 640, 480), Perspective(45, 640.0 / 480.0, 0.1, 10));
    p.SetViewAngle(90);
    p.SetViewNear(1);
    p.SetViewFar(3);
    ExpectMatrixNear(ProjectionAfterAdjust(p, 100, 200), Perspective(90, 0.5, 1, 3));
}

TEST_F(CameraGL, OrthographicAdjustStretchesTheWidthByTheAspect) {
    TOrvOrthographicCamera o(nullptr);
    orvtest::ScopedGLRecording rec;
    ProjectionAfterAdjust(o, 200, 100);
    EXPECT_EQ(rec.Texts({"glOrtho"}), std::vector<std::string>{"glOrtho(-2, 2, -1, 1, 0.10000000149011612, 10)"});
    ExpectMatrixNear(ProjectionAfterAdjust(o, 200, 100), Ortho(-2, 2, -1, 1, 0.1f, 10));
}

TEST_F(CameraGL, AdjustWithoutHeightTreatsTheHeightAsOne) {
    TOrvOrthographicCamera o(nullptr);
    ExpectMatrixNear(ProjectionAfterAdjust(o, 30, 0), Ortho(-30, 30, -1, 1, 0.1f, 10));
    TOrvPerspectiveCamera p(nullptr);
    const auto m = ProjectionAfterAdjust(p, 30, 0);
    for (double v : m) EXPECT_TRUE(std::isfinite(v));
    ExpectMatrixNear(m, Perspective(45, 30, 0.1f, 10));
    // A view with neither width nor height: a finite matrix, no GL error.
    while (glGetError() != GL_NO_ERROR) {}
    ProjectionAfterAdjust(p, 0, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- Pixels -----------------------------------------------------------------

namespace {

// A red square over [-0.5, 0.5]^2 at z = 0.
class RedSquare : public TOrvRender {
public:
    explicit RedSquare(fw::Component* owner) : TOrvRender(owner) {}
    void DoRender(TOrvCustomView*) override {
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0.5f, 0.5f, 0);
        glVertex3f(-0.5f, 0.5f, 0);
        glEnd();
    }
};

// Half the square's side in pixels of an area Height pixels high, as the
// projection puts it: the eye is 2 units away (the default translation).
double HalfSidePixels(const TOrvCamera& camera, int Height) {
    if (auto* p = dynamic_cast<const TOrvPerspectiveCamera*>(&camera))
        return 0.5 / (2 * std::tan(p->ViewAngle() * M_PI / 360)) * Height / 2;
    auto& o = dynamic_cast<const TOrvOrthographicCamera&>(camera);
    return 0.5 / (o.ViewHeight() / 2) * Height / 2;
}

// Checks the square lands centred with the expected half side: pixels two in
// from each edge are red, two out are black. Pixel(x, y) has (0, 0) top left.
void ExpectSquare(const std::function<uint32_t(int, int)>& Pixel, int Width, int Height, double Half) {
    const double cx = Width / 2.0, cy = Height / 2.0;
    EXPECT_EQ(Pixel(int(cx), int(cy)), 0x0000FFu);
    for (int d : {-1, 1}) {
        const int inX = int(cx + d * (Half - 2)), outX = int(cx + d * (Half + 2));
        const int inY = int(cy + d * (Half - 2)), outY = int(cy + d * (Half + 2));
        EXPECT_EQ(Pixel(inX, int(cy)), 0x0000FFu) << "x " << inX;
        EXPECT_EQ(Pixel(outX, int(cy)), 0u) << "x " << outX;
        EXPECT_EQ(Pixel(int(cx), inY), 0x0000FFu) << "y " << inY;
        EXPECT_EQ(Pixel(int(cx), outY), 0u) << "y " << outY;
    }
}

} // namespace

class CameraPixels : public ::testing::TestWithParam<orvtest::SceneFixture::CameraKind> {};

TEST_P(CameraPixels, ASquareLandsWhereTheProjectionSaysInTheViewAndInABitmap) {
    orvtest::SceneFixture scene(80, 60, GetParam());
    ASSERT_TRUE(scene.Active());
    RedSquare square(nullptr);
    ASSERT_TRUE(scene.Render(&square));
    {
        SCOPED_TRACE("view 80 x 60");
        ExpectSquare([&](int x, int y) { return scene.Pixel(x, y); }, 80, 60, HalfSidePixels(*scene.Camera(), 60));
    }

    // A bitmap of another shape: the camera is adjusted to the bitmap's size.
    fw::gfx::Bitmap bitmap(120, 40);
    scene.View()->OnRender = [&](TOrvView* v) { square.Render(v); };
    ASSERT_TRUE(scene.View()->GetImage(&bitmap));
    scene.View()->OnRender = nullptr;
    {
        SCOPED_TRACE("bitmap 120 x 40");
        ExpectSquare([&](int x, int y) { return bitmap.Pixel(x, y) & 0xFFFFFFu; }, 120, 40,
                     HalfSidePixels(*scene.Camera(), 40));
    }

    // A narrower field of view or volume makes it larger.
    if (auto* p = dynamic_cast<TOrvPerspectiveCamera*>(scene.Camera())) p->SetViewAngle(30);
    if (auto* o = dynamic_cast<TOrvOrthographicCamera*>(scene.Camera())) {
        o->SetViewHeight(1.5f);
        o->SetViewWidth(1.5f);
    }
    ASSERT_TRUE(scene.Render(&square));
    SCOPED_TRACE("narrower");
    ExpectSquare([&](int x, int y) { return scene.Pixel(x, y); }, 80, 60, HalfSidePixels(*scene.Camera(), 60));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CameraPixels,
                         ::testing::Values(orvtest::SceneFixture::Perspective, orvtest::SceneFixture::Orthographic),
                         [](const ::testing::TestParamInfo<orvtest::SceneFixture::CameraKind>& info) {
                             return std::string(info.param == orvtest::SceneFixture::Perspective ? "Perspective"
                                                                                                 : "Orthographic");
                         });

TEST(CameraView, AViewShrunkToNoHeightRendersWithoutError) {
    orvtest::SceneFixture scene(40, 30);
    ASSERT_TRUE(scene.Active());
    scene.View()->SetHeight(0);
    RedSquare square(nullptr);
    EXPECT_NO_THROW(scene.Render(&square));
    scene.View()->SetHeight(30);
    ASSERT_TRUE(scene.Render(&square));
    EXPECT_EQ(scene.Pixel(20, 15), 0x0000FFu);
}

TEST(CameraView, ACameraChangeRepaintsTheViewThatUsesIt) {
    orvtest::SceneFixture scene(20, 20);
    ASSERT_TRUE(scene.Active());
    auto* camera = dynamic_cast<TOrvPerspectiveCamera*>(scene.Camera());
    ASSERT_NE(camera, nullptr);
    scene.Render(nullptr);
    fw::App().ProcessMessages(); // whatever was pending
    EXPECT_FALSE(scene.View()->PaintPending());
    camera->SetViewFar(camera->ViewFar());
    EXPECT_FALSE(scene.View()->PaintPending());
    camera->SetViewFar(20);
    EXPECT_TRUE(scene.View()->PaintPending());
}

// --- Streaming --------------------------------------------------------------

TEST(CameraStreaming, EveryViewValueTravelsAlsoWhenZero) {
    orvtest::FormHolder a(nullptr);
    a.SetName("Holder");
    auto* p = new TOrvPerspectiveCamera(&a);
    p->SetName("Persp");
    p->SetViewAngle(0);
    p->SetViewFar(25);
    p->Transformation()->Rotation()->SetX(10);
    auto* o = new TOrvOrthographicCamera(&a);
    o->SetName("Ortho");
    o->SetViewWidth(0);
    o->SetViewHeight(3);
    orvtest::FormCopy<orvtest::FormHolder> b(a);
    const std::string& text = b.text;
    // Zero values come after the published ones as defined entries.
    EXPECT_NE(text.find("ViewAngle = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("ViewWidth = 0"), std::string::npos) << text;

    auto* p2 = b.Find<TOrvPerspectiveCamera>("Persp");
    auto* o2 = b.Find<TOrvOrthographicCamera>("Ortho");
    ASSERT_NE(p2, nullptr);
    ASSERT_NE(o2, nullptr);
    EXPECT_FLOAT_EQ(p2->ViewAngle(), 0);
    EXPECT_FLOAT_EQ(p2->ViewFar(), 25);
    EXPECT_FLOAT_EQ(p2->ViewNear(), 0.1f);
    EXPECT_FLOAT_EQ(p2->Transformation()->Rotation()->X(), 10);
    EXPECT_FLOAT_EQ(p2->Transformation()->Translation()->Z(), -2);
    EXPECT_FLOAT_EQ(o2->ViewWidth(), 0);
    EXPECT_FLOAT_EQ(o2->ViewHeight(), 3);
    EXPECT_EQ(b.Rewritten(), text);
}
