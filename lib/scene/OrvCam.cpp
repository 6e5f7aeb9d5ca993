#include "OrvCam.h"

#include <GL/gl.h>  // glOrtho
#include <GL/glu.h> // gluPerspective

// =============================================================================
// [SECTION] TOrvCamera
// =============================================================================

FW_DEFINE_CLASS(TOrvCamera, [](fw::ClassBuilder<TOrvCamera>& b) {
    b.Single("ViewNear", &TOrvCamera::ViewNear, &TOrvCamera::SetViewNear);
    b.Single("ViewFar", &TOrvCamera::ViewFar, &TOrvCamera::SetViewFar);
    b.Object("Transformation", &TOrvCamera::Transformation);
})

TOrvCamera::TOrvCamera(fw::Component* AOwner) : TOrvTransformed(AOwner), FMatrix(std::make_unique<TOrvMatrix>()) {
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

double TOrvCamera::Aspect(int32_t Width, int32_t Height) {
    // A view shrunk to no height: no aspect ratio of its own, take height 1.
    return static_cast<double>(Width) / static_cast<double>(Height > 0 ? Height : 1);
}

void TOrvCamera::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvCamera*>(Source)) {
        FViewNear = src->FViewNear;
        FViewFar = src->FViewFar;
    }
    TOrvTransformed::Assign(Source);
}

void TOrvCamera::DefineProperties(fw::Filer& Filer) {
    TOrvTransformed::DefineProperties(Filer);
    Filer.DefineProperty("ViewNear", nullptr, [this](fw::ValueWriter& w) { WriteViewNear(w); }, FViewNear == 0);
    Filer.DefineProperty("ViewFar", nullptr, [this](fw::ValueWriter& w) { WriteViewFar(w); }, FViewFar == 0);
}

// =============================================================================
// [SECTION] TOrvPerspectiveCamera
// =============================================================================

FW_DEFINE_CLASS(TOrvPerspectiveCamera, [](fw::ClassBuilder<TOrvPerspectiveCamera>& b) {
    b.Single("ViewAngle", &TOrvPerspectiveCamera::ViewAngle, &TOrvPerspectiveCamera::SetViewAngle);
})

TOrvPerspectiveCamera::TOrvPerspectiveCamera(fw::Component* AOwner) : TOrvCamera(AOwner) {}

void TOrvPerspectiveCamera::SetViewAngle(float Value) {
    if (Value == FViewAngle || !(Value >= 0 && Value <= 180)) return;
    FViewAngle = Value;
    Changed();
}

void TOrvPerspectiveCamera::Adjust(int32_t Width, int32_t Height) {
    FLastAspect = Aspect(Width, Height);
    gluPerspective(FViewAngle, FLastAspect, FViewNear, FViewFar);
}

void TOrvPerspectiveCamera::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvPerspectiveCamera*>(Source)) FViewAngle = src->FViewAngle;
    TOrvCamera::Assign(Source);
}

void TOrvPerspectiveCamera::DefineProperties(fw::Filer& Filer) {
    TOrvCamera::DefineProperties(Filer);
    Filer.DefineProperty("ViewAngle", nullptr, [this](fw::ValueWriter& w) { WriteViewAngle(w); }, FViewAngle == 0);
}

// =============================================================================
// [SECTION] TOrvOrthographicCamera
// =============================================================================

FW_DEFINE_CLASS(TOrvOrthographicCamera, [](fw::ClassBuilder<TOrvOrthographicCamera>& b) {
    b.Single("ViewWidth", &TOrvOrthographicCamera::ViewWidth, &TOrvOrthographicCamera::SetViewWidth);
    b.Single("ViewHeight", &TOrvOrthographicCamera::ViewHeight, &TOrvOrthographicCamera::SetViewHeight);
})
FW_REGISTRATION(RegisterOrvCam) {
    fw::RegisterClass(TOrvPerspectiveCamera::StaticClass());
    fw::RegisterClass(TOrvOrthographicCamera::StaticClass());
}

TOrvOrthographicCamera::TOrvOrthographicCamera(fw::Component* AOwner) : TOrvCamera(AOwner) {}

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

void TOrvOrthographicCamera::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvOrthographicCamera*>(Source)) {
        FViewWidth = src->FViewWidth;
        FViewHeight = src->FViewHeight;
    }
    TOrvCamera::Assign(Source);
}

void TOrvOrthographicCamera::DefineProperties(fw::Filer& Filer) {
    TOrvCamera::DefineProperties(Filer);
    Filer.DefineProperty("ViewWidth", nullptr, [this](fw::ValueWriter& w) { WriteViewWidth(w); }, FViewWidth == 0);
    Filer.DefineProperty("ViewHeight", nullptr, [this](fw::ValueWriter& w) { WriteViewHeight(w); },
                         FViewHeight == 0);
}
