#include "OrvCam.h"

#include <GL/gl.h>  // glOrtho
#include <GL/glu.h> // gluPerspective

#include <cmath>

// =============================================================================
// [SECTION] TOrvCamera
// =============================================================================

FW_DEFINE_CLASS(TOrvCamera, [](fw::ClassBuilder<TOrvCamera>& b) {
    using T = TOrvCamera;
    b.Single("ViewNear", &T::ViewNear, &T::SetViewNear).Field(&T::FViewNear).Default(0.1).ZeroEntry();
    b.Single("ViewFar", &T::ViewFar, &T::SetViewFar).Field(&T::FViewFar).Default(10).ZeroEntry();
    b.Object("Transformation", &TOrvCamera::Transformation);
})

TOrvCamera::TOrvCamera(fw::Component* AOwner) : TOrvTransformed(AOwner), FMatrix(std::make_unique<TOrvMatrix>()) {
    fw::InitFields(*this, StaticClass());
    // No listener yet: nothing is notified.
    Transformation()->Translation()->SetX(0);
    Transformation()->Translation()->SetY(0);
    Transformation()->Translation()->SetZ(-2);
}

TOrvCamera::~TOrvCamera() = default;

void TOrvCamera::SetViewNear(float Value) {
    if (Value == FViewNear || !(Value > 0)) return;
    FViewNear = Value;
    Changed();
}

void TOrvCamera::SetViewFar(float Value) {
    if (Value == FViewFar || !(Value > 0)) return;
    FViewFar = Value;
    Changed();
}

void TOrvCamera::LookAt(const TOrvMathVector& Eye, const TOrvMathVector& Target, const TOrvMathVector& Up) {
    TOrvTransformation* t = Transformation();
    t->SetOrder(toRotTraSca);
    const double dx = Target.X - Eye.X, dy = Target.Y - Eye.Y, dz = Target.Z - Eye.Z;
    const double r = std::sqrt(dx * dx + dz * dz);
    if (r > 0 || dy != 0) {
        constexpr double kDeg = 180.0 / 3.14159265358979323846;
        // Turn about Y so that the direction lies in the y-z plane in front,
        // then about X onto -z.
        const double yaw = std::atan2(dx, -dz), pitch = std::atan2(-dy, r);
        // Up carried through those two turns (Y acts first) into eye
        // coordinates; the roll about -z that stands it upright. Up along the
        // viewing direction leaves nothing to stand upright.
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        const double ux = cy * Up.X + sy * Up.Z;
        const double uy = cp * Up.Y - sp * (cy * Up.Z - sy * Up.X);
        const double upLength = std::sqrt(Up.X * Up.X + Up.Y * Up.Y + Up.Z * Up.Z);
        double roll = 0;
        if (std::hypot(ux, uy) > 1e-9 * upLength) roll = std::atan2(ux, uy) * kDeg;
        if (std::abs(roll) < 1e-9) roll = 0; // rounding of an upright Up
        TOrvRotation* rot = t->Rotation();
        rot->SetOrder(roll == 0 ? roXYZ : roZXY);
        rot->SetX(float(pitch * kDeg));
        rot->SetY(float(yaw * kDeg));
        rot->SetZ(roll == 0 ? 0.0f : float(roll));
    }
    t->Translation()->SetAsMathVector({-Eye.X, -Eye.Y, -Eye.Z});
}

double TOrvCamera::Aspect(int32_t Width, int32_t Height) {
    // A view shrunk to no height: no aspect ratio of its own, take height 1.
    return static_cast<double>(Width) / static_cast<double>(Height > 0 ? Height : 1);
}

// =============================================================================
// [SECTION] TOrvPerspectiveCamera
// =============================================================================

FW_DEFINE_CLASS(TOrvPerspectiveCamera, [](fw::ClassBuilder<TOrvPerspectiveCamera>& b) {
    using T = TOrvPerspectiveCamera;
    b.Single("ViewAngle", &T::ViewAngle, &T::SetViewAngle).Field(&T::FViewAngle).Default(45).ZeroEntry();
})

TOrvPerspectiveCamera::TOrvPerspectiveCamera(fw::Component* AOwner) : TOrvCamera(AOwner) {
    fw::InitFields(*this, StaticClass());
}

void TOrvPerspectiveCamera::SetViewAngle(float Value) {
    if (Value == FViewAngle || !(Value >= 0 && Value <= 180)) return;
    FViewAngle = Value;
    Changed();
}

void TOrvPerspectiveCamera::Adjust(int32_t Width, int32_t Height) {
    FLastAspect = Aspect(Width, Height);
    gluPerspective(FViewAngle, FLastAspect, FViewNear, FViewFar);
}

// =============================================================================
// [SECTION] TOrvOrthographicCamera
// =============================================================================

FW_DEFINE_CLASS(TOrvOrthographicCamera, [](fw::ClassBuilder<TOrvOrthographicCamera>& b) {
    using T = TOrvOrthographicCamera;
    b.Single("ViewWidth", &T::ViewWidth, &T::SetViewWidth).Field(&T::FViewWidth).Default(2).ZeroEntry();
    b.Single("ViewHeight", &T::ViewHeight, &T::SetViewHeight).Field(&T::FViewHeight).Default(2).ZeroEntry();
})
FW_REGISTRATION(RegisterOrvCam) {
    fw::RegisterClass(TOrvPerspectiveCamera::StaticClass());
    fw::RegisterClass(TOrvOrthographicCamera::StaticClass());
}

TOrvOrthographicCamera::TOrvOrthographicCamera(fw::Component* AOwner) : TOrvCamera(AOwner) {
    fw::InitFields(*this, StaticClass());
}

void TOrvOrthographicCamera::SetViewWidth(float Value) {
    if (Value == FViewWidth || !(Value >= 0)) return;
    FViewWidth = Value;
    Changed();
}

void TOrvOrthographicCamera::SetViewHeight(float Value) {
    if (Value == FViewHeight || !(Value >= 0)) return;
    FViewHeight = Value;
    Changed();
}

void TOrvOrthographicCamera::Adjust(int32_t Width, int32_t Height) {
    const double aspect = Aspect(Width, Height);
    FLastAspect = aspect;
    const double halfWidth = aspect * FViewWidth / 2;
    const double halfHeight = FViewHeight / 2.0;
    glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, FViewNear, FViewFar);
}

