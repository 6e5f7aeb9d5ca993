#include "OrvCntrl.h"

#include <algorithm> // std::min, std::max, std::clamp
#include <cfloat>    // FLT_MAX
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

TOrvTransformation* TransformationOf(TOrvTransformed* Controlled) {
    return Controlled ? Controlled->Transformation() : nullptr;
}

// Value as a single when it is finite there; false for NaN, infinities and
// values beyond the single range (which would become infinite).
bool ToSingle(double Value, float& Out) {
    if (!(std::fabs(Value) <= FLT_MAX)) return false;
    Out = static_cast<float>(Value);
    return true;
}

// Stores Value into one component of a vector through its setter, unless it
// is not finite as a single: a transformation never takes a NaN or infinity.
void StoreSingle(TOrvVector* V, void (TOrvVector::*Set)(float), double Value) {
    float v;
    if (ToSingle(Value, v)) (V->*Set)(v);
}

// The controlled translation's Y (EyeHeight) or Z (Distance); 0 without one.
float TranslationY(TOrvTransformed* Controlled) {
    TOrvTransformation* t = TransformationOf(Controlled);
    return t ? t->Translation()->Y() : 0.0f;
}
float TranslationZ(TOrvTransformed* Controlled) {
    TOrvTransformation* t = TransformationOf(Controlled);
    return t ? t->Translation()->Z() : 0.0f;
}
void SetTranslationY(TOrvTransformed* Controlled, float Value) {
    TOrvTransformation* t = TransformationOf(Controlled);
    if (t && std::isfinite(Value)) t->Translation()->SetY(Value);
}
void SetTranslationZ(TOrvTransformed* Controlled, float Value) {
    TOrvTransformation* t = TransformationOf(Controlled);
    if (t && std::isfinite(Value)) t->Translation()->SetZ(Value);
}

// Sets the part order a controller needs, once it has taken a component.
void TakeOrder(TOrvTransformed* Controlled, TOrvTransformationOrder Order) {
    if (TOrvTransformation* t = TransformationOf(Controlled)) t->SetOrder(Order);
}

// Moves along the heading in the XZ plane (the car's Move, the person's Move).
void MoveHeading(TOrvTransformation* Tr, float Distance) {
    if (!Tr) return;
    const double a = (90.0 - Tr->Rotation()->Y()) / 180.0 * kPi;
    float dx, dz;
    if (!ToSingle(std::cos(a) * Distance, dx) || !ToSingle(std::sin(a) * Distance, dz)) return;
    TOrvTranslation* t = Tr->Translation();
    StoreSingle(t, &TOrvVector::SetX, static_cast<double>(t->X()) - dx);
    StoreSingle(t, &TOrvVector::SetZ, static_cast<double>(t->Z()) + dz);
}

// The value of a single-precision setter: finite and different from Current.
bool IsNewSingle(float Value, float Current) {
    return Value != Current && std::isfinite(Value);
}

} // namespace

// =============================================================================
// [SECTION] Published properties and registration
// =============================================================================

FW_DEFINE_CLASS(TOrvCarController, [](fw::ClassBuilder<TOrvCarController>& b) {
    using T = TOrvCarController;
    b.Single("CurrentSpeed", &T::CurrentSpeed, &T::SetCurrentSpeed).Field(&T::FCurrentSpeed).Default(0).ZeroEntry();
    b.Single("EyeHeight", &T::EyeHeight, &T::SetEyeHeight); // the controlled component's; Assign copies it first
    b.Single("MaxSpeed", &T::MaxSpeed, &T::SetMaxSpeed).Field(&T::FMaxSpeed).Default(1).AssignsSetter().ZeroEntry();
    b.Single("ReverseSpeed", &T::ReverseSpeed, &T::SetReverseSpeed).Field(&T::FReverseSpeed).Default(0)
        .AssignsSetter().ZeroEntry();
    b.Single("Acceleration", &T::Acceleration, &T::SetAcceleration).Field(&T::FAcceleration).Default(0.05)
        .ZeroEntry();
    b.Single("Braking", &T::Braking, &T::SetBraking).Field(&T::FBraking).Default(0.1).ZeroEntry();
    b.Single("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Field(&T::FTurnAngle).Default(1).ZeroEntry();
})

FW_DEFINE_CLASS(TOrvPersonController, [](fw::ClassBuilder<TOrvPersonController>& b) {
    using T = TOrvPersonController;
    b.Single("EyeHeight", &T::EyeHeight, &T::SetEyeHeight); // the controlled component's; Assign copies it first
    b.Single("StepLength", &T::StepLength, &T::SetStepLength).Field(&T::FStepLength).Default(0.1).ZeroEntry();
    b.Single("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Field(&T::FTurnAngle).Default(1).ZeroEntry();
})

FW_DEFINE_CLASS(TOrvMouseController, [](fw::ClassBuilder<TOrvMouseController>& b) {
    using T = TOrvMouseController;
    b.Integer("TurnSensitivity", &T::TurnSensitivity, &T::SetTurnSensitivity).Field(&T::FTurnSensitivity).Default(128);
    b.Integer("MoveSensitivity", &T::MoveSensitivity, &T::SetMoveSensitivity).Field(&T::FMoveSensitivity).Default(128);
    b.Set("CntrlFlags", TOrvCntrlFlagStr, 6, &T::CntrlFlags, &T::SetCntrlFlags).Field(&T::FCntrlFlags)
        .Default(teAll.Mask()).Declared();
    b.Boolean("SwitchButtons", &T::SwitchButtons, &T::SetSwitchButtons).Field(&T::FSwitchButtons).Default(false)
        .Declared().NoAssign();
})

FW_DEFINE_CLASS(TOrvPresentationController, [](fw::ClassBuilder<TOrvPresentationController>& b) {
    using T = TOrvPresentationController;
    b.Single("EyeHeight", &T::EyeHeight, &T::SetEyeHeight);
    b.Single("Distance", &T::Distance, &T::SetDistance);
    // Assign takes only a person controller's TurnAngle (its own Assign).
    b.Single("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Field(&T::FTurnAngle).Default(1).NoAssign().ZeroEntry();
    b.Single("DistanceStep", &T::DistanceStep, &T::SetDistanceStep).Field(&T::FDistanceStep).Default(0.1).NoAssign()
        .ZeroEntry();
    b.Enum("Mode", TOrvPresentationModeStr, 3, &T::Mode, &T::SetMode).Field(&T::FMode).Default(pmStop).NoAssign();
})

FW_REGISTRATION(RegisterOrvCntrl) {
    fw::RegisterClass(TOrvCarController::StaticClass());
    fw::RegisterClass(TOrvPersonController::StaticClass());
    fw::RegisterClass(TOrvMouseController::StaticClass());
    fw::RegisterClass(TOrvPresentationController::StaticClass());
}

// =============================================================================
// [SECTION] TOrvCarController
// =============================================================================

TOrvCarController::TOrvCarController(fw::Component* AOwner) : TOrvCustomController(AOwner) {
    fw::InitFields(*this, StaticClass());
}

void TOrvCarController::SetCurrentSpeed(float Value) {
    if (!IsNewSingle(Value, FCurrentSpeed)) return;
    FCurrentSpeed = Value;
    // While reading, the limits may still come: Loaded clamps.
    if (!IsLoading()) FCurrentSpeed = std::max(std::min(FCurrentSpeed, FMaxSpeed), FReverseSpeed);
    Changed();
}

float TOrvCarController::EyeHeight() const { return TranslationY(FControlled); }
void TOrvCarController::SetEyeHeight(float Value) { SetTranslationY(FControlled, Value); }

void TOrvCarController::SetMaxSpeed(float Value) {
    if (!IsNewSingle(Value, FMaxSpeed) || !(Value >= 0)) return;
    FMaxSpeed = Value;
    if (FMaxSpeed < FCurrentSpeed) FCurrentSpeed = FMaxSpeed;
    Changed();
}

void TOrvCarController::SetReverseSpeed(float Value) {
    if (!IsNewSingle(Value, FReverseSpeed) || !(Value <= 0)) return;
    FReverseSpeed = Value;
    if (FReverseSpeed > FCurrentSpeed) FCurrentSpeed = FReverseSpeed;
    Changed();
}

void TOrvCarController::SetAcceleration(float Value) {
    if (!IsNewSingle(Value, FAcceleration) || !(Value >= 0)) return;
    FAcceleration = Value;
    Changed();
}

void TOrvCarController::SetBraking(float Value) {
    if (!IsNewSingle(Value, FBraking) || !(Value >= 0)) return;
    FBraking = Value;
    Changed();
}

void TOrvCarController::SetTurnAngle(float Value) {
    if (!IsNewSingle(Value, FTurnAngle) || !(Value >= 0)) return;
    FTurnAngle = Value;
    Changed();
}

void TOrvCarController::Move() { MoveHeading(TransformationOf(FControlled), FCurrentSpeed); }

void TOrvCarController::Turn(float Angle) {
    if (TOrvTransformation* t = TransformationOf(FControlled)) t->Rotation()->incY(Angle);
}

void TOrvCarController::Accelerate(float Amount) {
    if (!std::isfinite(Amount)) return;
    FCurrentSpeed = std::min(FCurrentSpeed + std::fabs(Amount), FMaxSpeed);
}

void TOrvCarController::Brake(float Amount) {
    if (!std::isfinite(Amount)) return;
    FCurrentSpeed = std::max(FCurrentSpeed - std::fabs(Amount), FReverseSpeed);
}

void TOrvCarController::Stop() { FCurrentSpeed = 0; }

void TOrvCarController::SetControlled(TOrvTransformed* Value) {
    inherited::SetControlled(Value);
    TakeOrder(FControlled, toRotTraSca);
}

bool TOrvCarController::HandleKey(uint16_t Key, fw::TShiftState) {
    switch (Key) {
    case fw::VK_LEFT: Turn(-FTurnAngle); return true;
    case fw::VK_UP: Accelerate(FAcceleration); return true;
    case fw::VK_RIGHT: Turn(FTurnAngle); return true;
    case fw::VK_DOWN: Brake(FBraking); return true;
    default: return false;
    }
}

void TOrvCarController::Assign(fw::Persistent* Source) {
    // The eye height of the component controlled before the assignment.
    if (auto* src = dynamic_cast<TOrvCarController*>(Source)) SetEyeHeight(src->EyeHeight());
    inherited::Assign(Source);
}

void TOrvCarController::Loaded() {
    inherited::Loaded();
    FCurrentSpeed = std::max(std::min(FCurrentSpeed, FMaxSpeed), FReverseSpeed);
}

// =============================================================================
// [SECTION] TOrvPersonController
// =============================================================================

TOrvPersonController::TOrvPersonController(fw::Component* AOwner) : TOrvCustomController(AOwner) {
    fw::InitFields(*this, StaticClass());
}

float TOrvPersonController::EyeHeight() const { return TranslationY(FControlled); }
void TOrvPersonController::SetEyeHeight(float Value) { SetTranslationY(FControlled, Value); }

void TOrvPersonController::SetStepLength(float Value) {
    if (!IsNewSingle(Value, FStepLength) || !(Value > 0)) return;
    FStepLength = Value;
    Changed();
}

void TOrvPersonController::SetTurnAngle(float Value) {
    if (!IsNewSingle(Value, FTurnAngle) || !(Value > 0)) return;
    FTurnAngle = Value;
    Changed();
}

void TOrvPersonController::Move(float Distance) {
    if (std::isfinite(Distance)) MoveHeading(TransformationOf(FControlled), Distance);
}

void TOrvPersonController::Turn(float Angle) {
    if (TOrvTransformation* t = TransformationOf(FControlled)) t->Rotation()->incY(Angle);
}

void TOrvPersonController::NodHead(float Angle) {
    if (TOrvTransformation* t = TransformationOf(FControlled)) t->Rotation()->incX(Angle);
}

void TOrvPersonController::HeadForward() {
    if (TOrvTransformation* t = TransformationOf(FControlled)) t->Rotation()->SetX(0);
}

void TOrvPersonController::SetControlled(TOrvTransformed* Value) {
    inherited::SetControlled(Value);
    TakeOrder(FControlled, toRotTraSca);
}

bool TOrvPersonController::HandleKey(uint16_t Key, fw::TShiftState) {
    switch (Key) {
    case fw::VK_PRIOR: NodHead(-FTurnAngle); return true;
    case fw::VK_NEXT: NodHead(FTurnAngle); return true;
    case fw::VK_HOME: HeadForward(); return true;
    case fw::VK_LEFT: Turn(-FTurnAngle); return true;
    case fw::VK_UP: Move(FStepLength); return true;
    case fw::VK_RIGHT: Turn(FTurnAngle); return true;
    case fw::VK_DOWN: Move(-FStepLength); return true;
    default: return false;
    }
}

void TOrvPersonController::Assign(fw::Persistent* Source) {
    // The eye height of the component controlled before the assignment.
    if (auto* src = dynamic_cast<TOrvPersonController*>(Source)) SetEyeHeight(src->EyeHeight());
    inherited::Assign(Source);
}

// =============================================================================
// [SECTION] TOrvMouseController
// =============================================================================

TOrvMouseController::TOrvMouseController(fw::Component* AOwner) : TOrvCustomController(AOwner) {
    fw::InitFields(*this, StaticClass());
}

void TOrvMouseController::SetTurnSensitivity(int32_t Value) {
    if (Value <= 0) Value = 1;
    if (Value == FTurnSensitivity) return;
    FTurnSensitivity = Value;
    Changed();
}

void TOrvMouseController::SetMoveSensitivity(int32_t Value) {
    if (Value <= 0) Value = 1;
    if (Value == FMoveSensitivity) return;
    FMoveSensitivity = Value;
    Changed();
}

void TOrvMouseController::SetCntrlFlags(TOrvCntrlFlags Value) {
    Value = Value * teAll;
    if (Value == FCntrlFlags) return;
    FCntrlFlags = Value;
    Changed();
}

void TOrvMouseController::SetSwitchButtons(bool Value) {
    if (Value == FSwitchButtons) return;
    FSwitchButtons = Value;
    Changed();
}

void TOrvMouseController::MoveX(float D) {
    TOrvTransformation* tr = TransformationOf(FControlled);
    if (!tr) return;
    const TOrvRotation* r = tr->Rotation();
    const TOrvMathVector v = CalcVecX(r->X() / 180.0 * kPi, r->Y() / 180.0 * kPi, r->Z() / 180.0 * kPi);
    TOrvTranslation* t = tr->Translation();
    StoreSingle(t, &TOrvVector::SetX, t->X() - v.X * D);
    StoreSingle(t, &TOrvVector::SetZ, t->Z() + v.Z * D);
}

void TOrvMouseController::MoveY(float D) {
    if (TOrvTransformation* tr = TransformationOf(FControlled))
        StoreSingle(tr->Translation(), &TOrvVector::SetY, static_cast<double>(tr->Translation()->Y()) + D);
}

void TOrvMouseController::MoveZ(float D) {
    TOrvTransformation* tr = TransformationOf(FControlled);
    if (!tr) return;
    const TOrvRotation* r = tr->Rotation();
    const TOrvMathVector v = CalcVecZ(r->X() / 180.0 * kPi, r->Y() / 180.0 * kPi, r->Z() / 180.0 * kPi);
    TOrvTranslation* t = tr->Translation();
    StoreSingle(t, &TOrvVector::SetX, t->X() - v.X * D);
    StoreSingle(t, &TOrvVector::SetY, t->Y() - v.Y * D);
    StoreSingle(t, &TOrvVector::SetZ, t->Z() + v.Z * D);
}

void TOrvMouseController::TurnY(float D) {
    if (TOrvTransformation* t = TransformationOf(FControlled)) t->Rotation()->incY(D);
}

TOrvMathVector TOrvMouseController::CalcVecX(double A, double B, double C) const {
    (void)A;
    return {std::cos(C) * std::cos(B), -std::sin(C) * std::cos(B), -std::sin(B)};
}

TOrvMathVector TOrvMouseController::CalcVecZ(double A, double B, double C) const {
    const double sinA = std::sin(A), cosA = std::cos(A);
    const double sinBcosA = std::sin(B) * cosA;
    /* Length of the axis's XY projection, with the incoming B */
    const double L = std::sqrt(sinA * sinA + sinBcosA * sinBcosA);
    /* B into [0, 2 pi): the remainder rather than repeated steps, which
       never end for huge or infinite angles */
    if (B < 0) {
        B = std::fmod(B, 2 * kPi);
        if (B < 0) B += 2 * kPi;
    }
    /* Angle of the projection; 1 stands in for a zero length only as the
       divisor: a zero projection stays zero in the result */
    const double divisor = L == 0 ? 1.0 : L;
    double r = std::asin(std::clamp(sinA / divisor, -1.0, 1.0));
    if (B > kPi && std::cos(r + C) > 0) r += kPi;
    return {std::cos(r + C) * L, -std::sin(r + C) * L, cosA * std::cos(B)};
}

void TOrvMouseController::SetControlled(TOrvTransformed* Value) {
    inherited::SetControlled(Value);
    TakeOrder(FControlled, toRotTraSca);
}

bool TOrvMouseController::HandleMouseDown(fw::TMouseButton Button, fw::TShiftState, int32_t X, int32_t Y) {
    switch (Button) {
    case fw::mbLeft: FMode = FSwitchButtons ? 2 : 1; break;
    case fw::mbRight: FMode = FSwitchButtons ? 1 : 2; break;
    default: break; // the middle button keeps the drag mode
    }
    FLastX = X;
    FLastY = Y;
    return false;
}

bool TOrvMouseController::HandleMouseUp(fw::TMouseButton, fw::TShiftState, int32_t, int32_t) {
    FMode = 0;
    return false;
}

bool TOrvMouseController::HandleMouseMove(fw::TShiftState, int32_t X, int32_t Y) {
    // Differences and factors in double: no int32 overflow at the extremes.
    const double dx = static_cast<double>(X) - FLastX;
    const double dy = static_cast<double>(Y) - FLastY;
    const double m = static_cast<double>(FMoveSensitivity) + 5;
    const double t = static_cast<double>(FTurnSensitivity) + 5;
    bool result = false;
    if (FMode == 1) {
        if (FCntrlFlags.Contains(teMoveY)) MoveY(static_cast<float>(dy / 50000 * m));
        if (FCntrlFlags.Contains(teTurnY)) TurnY(static_cast<float>(dx / 2000 * t));
        result = true;
    } else if (FMode == 2) {
        if (FCntrlFlags.Contains(teMoveX)) MoveX(static_cast<float>(dx / 50000 * m));
        if (FCntrlFlags.Contains(teMoveZ)) MoveZ(static_cast<float>(-dy / 50000 * m));
        result = true;
    }
    FLastX = X;
    FLastY = Y;
    return result;
}

// =============================================================================
// [SECTION] TOrvPresentationController
// =============================================================================

TOrvPresentationController::TOrvPresentationController(fw::Component* AOwner) : TOrvCustomController(AOwner) {
    fw::InitFields(*this, StaticClass());
}

float TOrvPresentationController::EyeHeight() const { return TranslationY(FControlled); }
void TOrvPresentationController::SetEyeHeight(float Value) { SetTranslationY(FControlled, Value); }
float TOrvPresentationController::Distance() const { return TranslationZ(FControlled); }
void TOrvPresentationController::SetDistance(float Value) { SetTranslationZ(FControlled, Value); }

void TOrvPresentationController::SetTurnAngle(float Value) {
    if (!IsNewSingle(Value, FTurnAngle) || !(Value >= 0)) return;
    FTurnAngle = Value;
    Changed();
}

void TOrvPresentationController::SetDistanceStep(float Value) {
    if (!IsNewSingle(Value, FDistanceStep) || !(Value >= 0)) return;
    FDistanceStep = Value;
    Changed();
}

void TOrvPresentationController::SetMode(TOrvPresentationMode Value) {
    if (Value == FMode || static_cast<int>(Value) < pmStop || static_cast<int>(Value) > pmRight) return;
    FMode = Value;
    Changed();
}

void TOrvPresentationController::Present() {
    TOrvTransformation* t = TransformationOf(FControlled);
    if (!t) return;
    if (FMode == pmLeft) t->Rotation()->incY(-FTurnAngle);
    else if (FMode == pmRight) t->Rotation()->incY(FTurnAngle);
}

void TOrvPresentationController::SetControlled(TOrvTransformed* Value) {
    inherited::SetControlled(Value);
    TakeOrder(FControlled, toTraRotSca);
}

bool TOrvPresentationController::HandleKey(uint16_t Key, fw::TShiftState) {
    switch (Key) {
    case fw::VK_END: SetMode(pmStop); return true;
    case fw::VK_LEFT: SetMode(pmLeft); return true;
    case fw::VK_UP: SetDistance(Distance() + FDistanceStep); return true;
    case fw::VK_RIGHT: SetMode(pmRight); return true;
    case fw::VK_DOWN: SetDistance(Distance() - FDistanceStep); return true;
    default: return false;
    }
}

void TOrvPresentationController::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvPersonController*>(Source)) FTurnAngle = src->TurnAngle();
    inherited::Assign(Source);
}

