// OrvCntrl: navigation controllers that move one transformed component (a
// camera, a light, a node, an object) from keys and mouse drags.
//
//   TOrvCarController           speed with acceleration and braking; the
//                               application calls Move once per tick
//   TOrvPersonController        fixed steps and turns, nodding the head
//   TOrvMouseController         drags: turning and lifting, or sliding
//   TOrvPresentationController  continuous turning; the application calls
//                               Present once per tick
//
// A view forwards its key and mouse input to its Controller; a handler's true
// answer makes the view redraw. A controller acts only through the controlled
// component's transformation (its translation and rotation angles, degrees)
// and takes that transformation's order over when it is assigned:
// toRotTraSca for car, person and mouse, toTraRotSca for the presentation.
// Every operation that touches the controlled component does nothing without
// one, and values that are not finite never reach its transformation.
//
// Keys are Windows virtual-key codes; the shift state is ignored.
//
//   Key              Car                    Person               Presentation
//   VK_PRIOR  0x21                          NodHead(-TurnAngle)
//   VK_NEXT   0x22                          NodHead(+TurnAngle)
//   VK_END    0x23                                               Mode := pmStop
//   VK_HOME   0x24                          HeadForward()
//   VK_LEFT   0x25   Turn(-TurnAngle)       Turn(-TurnAngle)     Mode := pmLeft
//   VK_UP     0x26   Accelerate(Accel.)     Move(+StepLength)    Distance += DistanceStep
//   VK_RIGHT  0x27   Turn(+TurnAngle)       Turn(+TurnAngle)     Mode := pmRight
//   VK_DOWN   0x28   Brake(Braking)         Move(-StepLength)    Distance -= DistanceStep
// A bound key answers true, every other key false.
//
// Form description (single-precision fields always present: defined entries
// after the published values when zero):
//     object OrvCarController1 : TOrvCarController {
//       Controlled = OrvPerspectiveCamera1
//       MaxSpeed = 1
//       Acceleration = 0.05
//       Braking = 0.1
//       TurnAngle = 1
//       CurrentSpeed = 0
//       ReverseSpeed = 0
//     }
// Scene documents: the component's "name" only.
#pragma once
#include <cstdint>

#include "OrvCntrlBase.h"
#include "OrvMath.h"
#include "platform/core/Set.h"

// What the mouse controller may change. Only teMoveX, teMoveY, teMoveZ and
// teTurnY are consulted.
enum TOrvCntrlFlag { teMoveX, teMoveY, teMoveZ, teTurnX, teTurnY, teTurnZ };
using TOrvCntrlFlags = fw::Set<TOrvCntrlFlag>;
inline constexpr const char* TOrvCntrlFlagStr[] = {"teMoveX", "teMoveY", "teMoveZ",
                                                   "teTurnX", "teTurnY", "teTurnZ"};
inline constexpr TOrvCntrlFlags teAll{int64_t(63)};

// The presentation's turning: none, to the left (decreasing R.Y) or to the
// right (increasing R.Y).
enum TOrvPresentationMode : int { pmStop, pmLeft, pmRight };
inline constexpr const char* TOrvPresentationModeStr[] = {"pmStop", "pmLeft", "pmRight"};

// =============================================================================
// [SECTION] TOrvCarController
// =============================================================================

// Published: Controlled, CurrentSpeed (0), EyeHeight (the controlled
// translation's Y), MaxSpeed (1.0), ReverseSpeed (0), Acceleration (0.05),
// Braking (0.1), TurnAngle (1.0 degrees). The keys change speed and heading;
// the position changes only when the application calls Move.
class TOrvCarController : public TOrvCustomController {
    FW_CLASS(TOrvCarController, TOrvCustomController)

    explicit TOrvCarController(fw::Component* AOwner);

    float CurrentSpeed() const { return FCurrentSpeed; }
    // On a change: store, then clamp into [ReverseSpeed, MaxSpeed]. While a
    // form description is read the value is only stored, and clamped once
    // reading is done (the limits are read after it).
    void SetCurrentSpeed(float Value);
    // The controlled translation's Y; 0 and no effect without a controlled
    // component.
    float EyeHeight() const;
    void SetEyeHeight(float Value);
    float MaxSpeed() const { return FMaxSpeed; }
    // Accepted when >= 0; lowers CurrentSpeed to it when below.
    void SetMaxSpeed(float Value);
    float ReverseSpeed() const { return FReverseSpeed; }
    // Accepted when <= 0; raises CurrentSpeed to it when above.
    void SetReverseSpeed(float Value);
    float Acceleration() const { return FAcceleration; }
    void SetAcceleration(float Value); // accepted when >= 0
    float Braking() const { return FBraking; }
    void SetBraking(float Value);      // accepted when >= 0
    float TurnAngle() const { return FTurnAngle; }
    void SetTurnAngle(float Value);    // accepted when >= 0

    // One tick: moves the controlled component CurrentSpeed along its heading
    // in the XZ plane: with a = (90 - R.Y) / 180 * pi, T.X -= cos(a) * d, then
    // T.Z += sin(a) * d (each amount rounded to single precision first). At
    // R.Y = 0 a positive d increases Z; at R.Y = 90 it decreases X.
    void Move();
    // R.Y += Angle.
    void Turn(float Angle);
    // CurrentSpeed := min(CurrentSpeed + |Amount|, MaxSpeed).
    void Accelerate(float Amount);
    // CurrentSpeed := max(CurrentSpeed - |Amount|, ReverseSpeed).
    void Brake(float Amount);
    // CurrentSpeed := 0.
    void Stop();

    void SetControlled(TOrvTransformed* Value) override;
    bool HandleKey(uint16_t Key, fw::TShiftState Shift) override;

    // From a car: EyeHeight (through the properties), CurrentSpeed (directly),
    // MaxSpeed and ReverseSpeed (through their setters), Acceleration,
    // Braking, TurnAngle (directly); then the controller assignment.
    void Assign(fw::Persistent* Source) override;
    // After a form description was read: CurrentSpeed clamped into
    // [ReverseSpeed, MaxSpeed].
    void Loaded() override;

private:
    float FCurrentSpeed{};
    float FMaxSpeed{};
    float FReverseSpeed{};
    float FAcceleration{};
    float FBraking{};
    float FTurnAngle{};
};

// =============================================================================
// [SECTION] TOrvPersonController
// =============================================================================

// Published: Controlled, EyeHeight (the controlled translation's Y),
// StepLength (0.1), TurnAngle (1.0 degrees).
class TOrvPersonController : public TOrvCustomController {
    FW_CLASS(TOrvPersonController, TOrvCustomController)

    explicit TOrvPersonController(fw::Component* AOwner);

    float EyeHeight() const;
    void SetEyeHeight(float Value);
    float StepLength() const { return FStepLength; }
    void SetStepLength(float Value); // accepted when > 0
    float TurnAngle() const { return FTurnAngle; }
    void SetTurnAngle(float Value);  // accepted when > 0

    // Moves the controlled component Distance along its heading, as the car's
    // Move does.
    void Move(float Distance);
    // R.Y += Angle.
    void Turn(float Angle);
    // R.X += Angle.
    void NodHead(float Angle);
    // R.X := 0.
    void HeadForward();

    void SetControlled(TOrvTransformed* Value) override;
    bool HandleKey(uint16_t Key, fw::TShiftState Shift) override;

    // From a person: EyeHeight, StepLength, TurnAngle; then the controller
    // assignment.
    void Assign(fw::Persistent* Source) override;

private:
    float FStepLength{};
    float FTurnAngle{};
};

// =============================================================================
// [SECTION] TOrvMouseController
// =============================================================================

// A drag runs from a button press to its release. Without SwitchButtons the
// left button turns and lifts (mode 1), the right button slides (mode 2);
// SwitchButtons exchanges them; the middle button keeps the mode. With dx, dy
// the pixels moved since the last event (Y downwards), m = MoveSensitivity +
// 5 and t = TurnSensitivity + 5:
//   mode 1: MoveY(dy / 50000 * m) with teMoveY, TurnY(dx / 2000 * t) with
//           teTurnY;
//   mode 2: MoveX(dx / 50000 * m) with teMoveX, MoveZ(-dy / 50000 * m) with
//           teMoveZ.
// Moves during a drag answer true; presses, releases and moves outside a
// drag answer false. No keys are bound.
//
// Published: Controlled, TurnSensitivity (128), MoveSensitivity (128),
// CntrlFlags (declared default: all six), SwitchButtons (declared default
// false).
class TOrvMouseController : public TOrvCustomController {
    FW_CLASS(TOrvMouseController, TOrvCustomController)

    explicit TOrvMouseController(fw::Component* AOwner);

    int32_t TurnSensitivity() const { return FTurnSensitivity; }
    void SetTurnSensitivity(int32_t Value); // a value <= 0 is stored as 1
    int32_t MoveSensitivity() const { return FMoveSensitivity; }
    void SetMoveSensitivity(int32_t Value); // a value <= 0 is stored as 1
    TOrvCntrlFlags CntrlFlags() const { return FCntrlFlags; }
    void SetCntrlFlags(TOrvCntrlFlags Value); // members beyond the six are dropped
    bool SwitchButtons() const { return FSwitchButtons; }
    void SetSwitchButtons(bool Value);

    // The drag in progress: 0 none, 1 turning and lifting, 2 sliding.
    int DragMode() const { return FMode; }

    // T.X -= v.X * D, T.Z += v.Z * D with v = CalcVecX of R in radians.
    void MoveX(float D);
    // T.Y += D.
    void MoveY(float D);
    // T -= (v.X, v.Y, -v.Z) * D with v = CalcVecZ of R in radians.
    void MoveZ(float D);
    // R.Y += D.
    void TurnY(float D);
    // The rotated X axis for angles A, B, C (radians about X, Y, Z):
    // (cos C cos B, -sin C cos B, -sin B).
    TOrvMathVector CalcVecX(double A, double B, double C) const;
    // The rotated Z axis for angles A, B, C (radians about X, Y, Z): with
    // L = sqrt(sin^2 A + (sin B cos A)^2) and B brought into [0, 2 pi),
    // r = arcsin(sin A / L), plus pi when B > pi and cos(r + C) > 0:
    // (cos(r + C) L, -sin(r + C) L, cos A cos B). Where L is 0 the axis lies
    // along Z: (0, 0, cos A cos B).
    TOrvMathVector CalcVecZ(double A, double B, double C) const;

    void SetControlled(TOrvTransformed* Value) override;
    bool HandleMouseMove(fw::TShiftState Shift, int32_t X, int32_t Y) override;
    bool HandleMouseDown(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) override;
    bool HandleMouseUp(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) override;

private:
    int32_t FTurnSensitivity{};
    int32_t FMoveSensitivity{};
    TOrvCntrlFlags FCntrlFlags{};
    bool FSwitchButtons{};
    int32_t FLastX = 0;
    int32_t FLastY = 0;
    int FMode = 0;
};

// =============================================================================
// [SECTION] TOrvPresentationController
// =============================================================================

// Published: Controlled, EyeHeight (the controlled translation's Y), Distance
// (the controlled translation's Z), TurnAngle (1.0 degrees), DistanceStep
// (0.1), Mode (pmStop). The keys choose the turning and the distance; the
// turning happens when the application calls Present.
class TOrvPresentationController : public TOrvCustomController {
    FW_CLASS(TOrvPresentationController, TOrvCustomController)

    explicit TOrvPresentationController(fw::Component* AOwner);

    float EyeHeight() const;
    void SetEyeHeight(float Value);
    // The controlled translation's Z; 0 and no effect without a controlled
    // component.
    float Distance() const;
    void SetDistance(float Value);
    float TurnAngle() const { return FTurnAngle; }
    void SetTurnAngle(float Value);    // accepted when >= 0
    float DistanceStep() const { return FDistanceStep; }
    void SetDistanceStep(float Value); // accepted when >= 0
    TOrvPresentationMode Mode() const { return FMode; }
    void SetMode(TOrvPresentationMode Value); // values outside the enumeration are ignored

    // One tick: pmLeft R.Y -= TurnAngle, pmRight R.Y += TurnAngle, pmStop
    // nothing.
    void Present();

    void SetControlled(TOrvTransformed* Value) override;
    bool HandleKey(uint16_t Key, fw::TShiftState Shift) override;

    // From a person controller only: its TurnAngle; then the controller
    // assignment (from any controller).
    void Assign(fw::Persistent* Source) override;

private:
    float FTurnAngle{};
    float FDistanceStep{};
    TOrvPresentationMode FMode{};
};
