// Navigation controllers: key tables, speed and setter rules, heading moves,
// the mouse drags and their axis vectors, transformation order on take-over,
// assignment, freed components, values that are not finite, input through a
// headless view (camera moved in pixels, repaints on a true answer), and the
// form description of a car.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OrvCam.h"
#include "OrvCntrl.h"
#include "OrvShape.h"
#include "platform/core/FormStream.h"
#include "platform/ui/Application.h"
#include "platform/ui/Headless.h"
#include "support/FormRoundTrip.h"
#include "support/SceneFixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A controlled component and a controller of class C, both owned by one root.
template <class C>
struct Rig {
    Rig() : root(new fw::Component(nullptr)), target(new TOrvPerspectiveCamera(root)), cntrl(new C(root)) {
        target->Transformation()->Translation()->SetValues(0, 0, 0);
        cntrl->SetControlled(target);
    }
    ~Rig() { root->Free(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    TOrvTranslation* T() const { return target->Transformation()->Translation(); }
    TOrvRotation* R() const { return target->Transformation()->Rotation(); }
    fw::Component* root;
    TOrvCamera* target;
    C* cntrl;
};

void ExpectTranslation(const TOrvTranslation* t, double x, double y, double z, const std::string& what) {
    EXPECT_NEAR(t->X(), x, 1e-6) << what;
    EXPECT_NEAR(t->Y(), y, 1e-6) << what;
    EXPECT_NEAR(t->Z(), z, 1e-6) << what;
}

bool AllFinite(const TOrvTransformation* tr) {
    const TOrvVector* parts[] = {tr->Translation(), tr->Rotation(), tr->Scale()};
    for (const TOrvVector* v : parts)
        if (!std::isfinite(v->X()) || !std::isfinite(v->Y()) || !std::isfinite(v->Z())) return false;
    return true;
}

// =============================================================================
// Registration and published properties
// =============================================================================

std::vector<std::string> OwnProperties(const fw::ClassInfo& c) {
    std::vector<std::string> names;
    for (const fw::PropInfo& p : c.Properties()) names.push_back(p.name);
    return names;
}

TEST(ControllerClasses, RegisteredWithTheirPublishedProperties) {
    using V = std::vector<std::string>;
    EXPECT_EQ(fw::FindClass("TOrvCarController"), &TOrvCarController::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvPersonController"), &TOrvPersonController::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvMouseController"), &TOrvMouseController::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvPresentationController"), &TOrvPresentationController::StaticClass());

    EXPECT_EQ(OwnProperties(TOrvCarController::StaticClass()),
              (V{"Name", "Controlled", "CurrentSpeed", "EyeHeight", "MaxSpeed", "ReverseSpeed", "Acceleration", "Braking",
                 "TurnAngle"}));
    EXPECT_EQ(OwnProperties(TOrvPersonController::StaticClass()),
              (V{"Name", "Controlled", "EyeHeight", "StepLength", "TurnAngle"}));
    EXPECT_EQ(OwnProperties(TOrvMouseController::StaticClass()),
              (V{"Name", "Controlled", "TurnSensitivity", "MoveSensitivity", "CntrlFlags", "SwitchButtons"}));
    EXPECT_EQ(OwnProperties(TOrvPresentationController::StaticClass()),
              (V{"Name", "Controlled", "EyeHeight", "Distance", "TurnAngle", "DistanceStep", "Mode"}));

    const fw::ClassInfo& mouse = TOrvMouseController::StaticClass();
    EXPECT_EQ(mouse.FindProperty("CntrlFlags")->defaultInt, std::optional<int64_t>(63));
    EXPECT_EQ(mouse.FindProperty("SwitchButtons")->defaultInt, std::optional<int64_t>(0));
    EXPECT_FALSE(mouse.FindProperty("TurnSensitivity")->defaultInt.has_value());
    EXPECT_FALSE(TOrvPresentationController::StaticClass().FindProperty("Mode")->defaultInt.has_value());
}

TEST(ControllerClasses, InitialValues) {
    TOrvCarController car(nullptr);
    EXPECT_EQ(car.CurrentSpeed(), 0.0f);
    EXPECT_EQ(car.MaxSpeed(), 1.0f);
    EXPECT_EQ(car.ReverseSpeed(), 0.0f);
    EXPECT_EQ(car.Acceleration(), 0.05f);
    EXPECT_EQ(car.Braking(), 0.1f);
    EXPECT_EQ(car.TurnAngle(), 1.0f);
    TOrvPersonController person(nullptr);
    EXPECT_EQ(person.StepLength(), 0.1f);
    EXPECT_EQ(person.TurnAngle(), 1.0f);
    TOrvMouseController mouse(nullptr);
    EXPECT_EQ(mouse.TurnSensitivity(), 128);
    EXPECT_EQ(mouse.MoveSensitivity(), 128);
    EXPECT_EQ(mouse.CntrlFlags(), teAll);
    EXPECT_FALSE(mouse.SwitchButtons());
    EXPECT_EQ(mouse.DragMode(), 0);
    TOrvPresentationController pres(nullptr);
    EXPECT_EQ(pres.TurnAngle(), 1.0f);
    EXPECT_EQ(pres.DistanceStep(), 0.1f);
    EXPECT_EQ(pres.Mode(), pmStop);
    EXPECT_EQ(pres.Controlled(), nullptr);
    EXPECT_EQ(pres.EyeHeight(), 0.0f);
    EXPECT_EQ(pres.Distance(), 0.0f);
}

// =============================================================================
// Taking a component over
// =============================================================================

TEST(ControllerOrder, TakingAComponentSetsItsTransformationOrder) {
    struct Case {
        const char* name;
        TOrvCustomController* (*make)(fw::Component*);
        TOrvTransformationOrder order;
    };
    const Case cases[] = {
        {"car", [](fw::Component* o) -> TOrvCustomController* { return new TOrvCarController(o); }, toRotTraSca},
        {"person", [](fw::Component* o) -> TOrvCustomController* { return new TOrvPersonController(o); }, toRotTraSca},
        {"mouse", [](fw::Component* o) -> TOrvCustomController* { return new TOrvMouseController(o); }, toRotTraSca},
        {"presentation", [](fw::Component* o) -> TOrvCustomController* { return new TOrvPresentationController(o); },
         toTraRotSca},
    };
    for (const Case& c : cases) {
        fw::Component root(nullptr);
        auto* cam = new TOrvPerspectiveCamera(&root);
        cam->Transformation()->SetOrder(toScaTraRot);
        TOrvCustomController* cntrl = c.make(&root);
        cntrl->SetControlled(cam);
        EXPECT_EQ(cntrl->Controlled(), cam) << c.name;
        EXPECT_EQ(cam->Transformation()->Order(), c.order) << c.name;

        // Assignment copies the reference directly: no order change.
        auto* other = new TOrvPerspectiveCamera(&root);
        other->Transformation()->SetOrder(toScaTraRot);
        TOrvCustomController* copy = c.make(&root);
        auto* source = c.make(&root);
        source->SetControlled(other);
        other->Transformation()->SetOrder(toScaTraRot);
        copy->Assign(source);
        EXPECT_EQ(copy->Controlled(), other) << c.name;
        EXPECT_EQ(other->Transformation()->Order(), toScaTraRot) << c.name;
        // A copied reference to a component owned elsewhere is still cleared when it is freed.
        {
            fw::Component elsewhere(nullptr);
            source->SetControlled(new TOrvPerspectiveCamera(&elsewhere));
            copy->Assign(source);
            EXPECT_EQ(copy->Controlled(), source->Controlled()) << c.name;
        }
        EXPECT_EQ(copy->Controlled(), nullptr) << c.name;

        cntrl->SetControlled(nullptr); // no component: nothing to set
        EXPECT_EQ(cntrl->Controlled(), nullptr) << c.name;
    }
}

// =============================================================================
// Car
// =============================================================================

TEST(CarController, SpeedFromUpAndDownKeysStopsAtTheLimits) {
    TOrvCarController car(nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(car.HandleKey(fw::VK_UP, {}));
    EXPECT_EQ(car.CurrentSpeed(), 0.15f);
    for (int i = 0; i < 30; ++i) car.HandleKey(fw::VK_UP, {});
    EXPECT_EQ(car.CurrentSpeed(), 1.0f);

    float last = car.CurrentSpeed();
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(car.HandleKey(fw::VK_DOWN, {}));
        EXPECT_NEAR(last - car.CurrentSpeed(), 0.1, 1e-6) << "Down " << i + 1;
        last = car.CurrentSpeed();
    }
    for (int i = 0; i < 5; ++i) car.HandleKey(fw::VK_DOWN, {});
    EXPECT_EQ(car.CurrentSpeed(), 0.0f) << "stops at ReverseSpeed 0";

    car.SetReverseSpeed(-0.25f);
    for (int i = 0; i < 5; ++i) car.HandleKey(fw::VK_DOWN, {});
    EXPECT_EQ(car.CurrentSpeed(), -0.25f);
    car.Stop();
    EXPECT_EQ(car.CurrentSpeed(), 0.0f);

    // The amount counts by its size.
    car.Accelerate(-0.3f);
    EXPECT_EQ(car.CurrentSpeed(), 0.3f);
    car.Brake(-0.1f);
    EXPECT_NEAR(car.CurrentSpeed(), 0.2, 1e-7);
}

TEST(CarController, KeysTurnAndChangeSpeedButDoNotMove) {
    struct Case {
        uint16_t key;
        bool bound;
        float rotY;
        float speed;
    };
    const Case cases[] = {
        {fw::VK_LEFT, true, 359.0f, 0.0f}, {fw::VK_RIGHT, true, 1.0f, 0.0f}, {fw::VK_UP, true, 0.0f, 0.05f},
        {fw::VK_DOWN, true, 0.0f, 0.0f},   {fw::VK_PRIOR, false, 0.0f, 0.0f}, {fw::VK_HOME, false, 0.0f, 0.0f},
        {fw::VK_END, false, 0.0f, 0.0f},   {'W', false, 0.0f, 0.0f},          {fw::VK_SPACE, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Rig<TOrvCarController> rig;
        EXPECT_EQ(rig.cntrl->HandleKey(c.key, fw::TShiftState{fw::ssShift, fw::ssCtrl}), c.bound) << c.key;
        EXPECT_FLOAT_EQ(rig.R()->Y(), c.rotY) << c.key;
        EXPECT_FLOAT_EQ(rig.cntrl->CurrentSpeed(), c.speed) << c.key;
        ExpectTranslation(rig.T(), 0, 0, 0, "keys never move the car");
    }
}

TEST(CarController, MoveGoesAlongTheHeadingByTheSpeed) {
    Rig<TOrvCarController> rig;
    rig.cntrl->SetCurrentSpeed(0.5f);
    rig.cntrl->Move();
    ExpectTranslation(rig.T(), 0, 0, 0.5, "R.Y = 0: +Z");
    rig.R()->SetY(90);
    rig.cntrl->Move();
    ExpectTranslation(rig.T(), -0.5, 0, 0.5, "R.Y = 90: -X");
    rig.R()->SetY(180);
    rig.cntrl->SetReverseSpeed(-1);
    rig.cntrl->SetCurrentSpeed(-0.25f);
    rig.cntrl->Move();
    ExpectTranslation(rig.T(), -0.5, 0, 0.75, "reversing at R.Y = 180: +Z");
}

TEST(CarController, SetterRules) {
    TOrvCarController car(nullptr);
    car.SetMaxSpeed(2);
    car.SetCurrentSpeed(0.8f);
    EXPECT_EQ(car.CurrentSpeed(), 0.8f);
    car.SetMaxSpeed(0.5f);
    EXPECT_EQ(car.MaxSpeed(), 0.5f);
    EXPECT_EQ(car.CurrentSpeed(), 0.5f) << "lowered to the new maximum";
    car.SetMaxSpeed(-1);
    EXPECT_EQ(car.MaxSpeed(), 0.5f) << "a negative maximum is ignored";
    car.SetCurrentSpeed(3);
    EXPECT_EQ(car.CurrentSpeed(), 0.5f) << "clamped to MaxSpeed";
    car.SetReverseSpeed(0.5f);
    EXPECT_EQ(car.ReverseSpeed(), 0.0f) << "a positive reverse speed is ignored";
    car.SetReverseSpeed(-0.3f);
    car.SetCurrentSpeed(-3);
    EXPECT_EQ(car.CurrentSpeed(), -0.3f) << "clamped to ReverseSpeed";
    car.SetReverseSpeed(-0.1f);
    EXPECT_EQ(car.CurrentSpeed(), -0.1f) << "raised to the new reverse speed";

    car.SetTurnAngle(0);
    EXPECT_EQ(car.TurnAngle(), 0.0f) << "a zero turn angle is accepted";
    car.SetAcceleration(0);
    car.SetBraking(0);
    EXPECT_EQ(car.Acceleration(), 0.0f);
    EXPECT_EQ(car.Braking(), 0.0f);
    car.SetTurnAngle(-1);
    car.SetAcceleration(-1);
    car.SetBraking(-1);
    EXPECT_EQ(car.TurnAngle(), 0.0f);
    EXPECT_EQ(car.Acceleration(), 0.0f);
    EXPECT_EQ(car.Braking(), 0.0f);

    int changes = 0;
    car.OnChange = [&](fw::Persistent*) { ++changes; };
    car.SetBraking(0.2f);
    car.SetBraking(0.2f);
    car.SetBraking(-5);
    EXPECT_EQ(changes, 1) << "only a real change notifies";
}

// =============================================================================
// Person
// =============================================================================

TEST(PersonController, KeyTable) {
    struct Case {
        uint16_t key;
        bool bound;
        float rotX, rotY;
        double x, z;
    };
    // From R = (10, 0, 0) at the origin, StepLength 0.1, TurnAngle 1.
    const Case cases[] = {
        {fw::VK_PRIOR, true, 9, 0, 0, 0},   {fw::VK_NEXT, true, 11, 0, 0, 0}, {fw::VK_HOME, true, 0, 0, 0, 0},
        {fw::VK_LEFT, true, 10, 359, 0, 0}, {fw::VK_RIGHT, true, 10, 1, 0, 0}, {fw::VK_UP, true, 10, 0, 0, 0.1},
        {fw::VK_DOWN, true, 10, 0, 0, -0.1}, {fw::VK_END, false, 10, 0, 0, 0}, {fw::VK_INSERT, false, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Rig<TOrvPersonController> rig;
        rig.R()->SetX(10);
        EXPECT_EQ(rig.cntrl->HandleKey(c.key, {}), c.bound) << c.key;
        EXPECT_FLOAT_EQ(rig.R()->X(), c.rotX) << c.key;
        EXPECT_FLOAT_EQ(rig.R()->Y(), c.rotY) << c.key;
        ExpectTranslation(rig.T(), c.x, 0, c.z, "key " + std::to_string(c.key));
    }
}

TEST(PersonController, StepsFollowTheHeading) {
    Rig<TOrvPersonController> rig;
    rig.T()->SetValues(1, 2, 3);
    rig.cntrl->HandleKey(fw::VK_UP, {});
    ExpectTranslation(rig.T(), 1, 2, 3.1, "R.Y = 0: (0, 0, +StepLength)");
    rig.R()->SetY(90);
    rig.cntrl->HandleKey(fw::VK_UP, {});
    ExpectTranslation(rig.T(), 0.9, 2, 3.1, "R.Y = 90: (-StepLength, 0, 0)");
    rig.R()->SetY(45);
    rig.cntrl->Move(std::sqrt(2.0f));
    ExpectTranslation(rig.T(), -0.1, 2, 4.1, "R.Y = 45: diagonal");
    EXPECT_EQ(rig.cntrl->EyeHeight(), 2.0f);
}

TEST(PersonController, StepAndTurnMustBePositive) {
    TOrvPersonController p(nullptr);
    p.SetStepLength(0);
    p.SetTurnAngle(0);
    EXPECT_EQ(p.StepLength(), 0.1f);
    EXPECT_EQ(p.TurnAngle(), 1.0f);
    p.SetStepLength(-2);
    EXPECT_EQ(p.StepLength(), 0.1f);
    p.SetStepLength(0.5f);
    p.SetTurnAngle(15);
    EXPECT_EQ(p.StepLength(), 0.5f);
    EXPECT_EQ(p.TurnAngle(), 15.0f);
}

// =============================================================================
// Presentation
// =============================================================================

TEST(PresentationController, ModeKeysTurnPerPresentCall) {
    Rig<TOrvPresentationController> rig;
    rig.cntrl->SetTurnAngle(5);
    rig.cntrl->Present();
    EXPECT_EQ(rig.R()->Y(), 0.0f) << "pmStop: nothing";
    EXPECT_TRUE(rig.cntrl->HandleKey(fw::VK_RIGHT, {}));
    EXPECT_EQ(rig.cntrl->Mode(), pmRight);
    EXPECT_EQ(rig.R()->Y(), 0.0f) << "the key only chooses the mode";
    for (int i = 0; i < 3; ++i) rig.cntrl->Present();
    EXPECT_FLOAT_EQ(rig.R()->Y(), 15);
    EXPECT_TRUE(rig.cntrl->HandleKey(fw::VK_END, {}));
    rig.cntrl->Present();
    EXPECT_FLOAT_EQ(rig.R()->Y(), 15) << "End stops";
    EXPECT_TRUE(rig.cntrl->HandleKey(fw::VK_LEFT, {}));
    for (int i = 0; i < 4; ++i) rig.cntrl->Present();
    EXPECT_FLOAT_EQ(rig.R()->Y(), 355);
    EXPECT_FALSE(rig.cntrl->HandleKey(fw::VK_HOME, {}));
    EXPECT_FALSE(rig.cntrl->HandleKey(fw::VK_PRIOR, {}));
    EXPECT_EQ(rig.cntrl->Mode(), pmLeft);
    rig.cntrl->SetMode(static_cast<TOrvPresentationMode>(7));
    EXPECT_EQ(rig.cntrl->Mode(), pmLeft) << "a value outside the enumeration is ignored";
}

TEST(PresentationController, DistanceKeysMoveTheControlledZ) {
    Rig<TOrvPresentationController> rig;
    rig.T()->SetValues(0, 1.5f, -2);
    EXPECT_EQ(rig.cntrl->Distance(), -2.0f);
    EXPECT_EQ(rig.cntrl->EyeHeight(), 1.5f);
    EXPECT_TRUE(rig.cntrl->HandleKey(fw::VK_UP, {}));
    EXPECT_FLOAT_EQ(rig.T()->Z(), -1.9f);
    rig.cntrl->SetDistanceStep(0.5f);
    EXPECT_TRUE(rig.cntrl->HandleKey(fw::VK_DOWN, {}));
    EXPECT_TRUE(rig.cntrl->HandleKey(fw::VK_DOWN, {}));
    EXPECT_FLOAT_EQ(rig.T()->Z(), -2.9f);
    rig.cntrl->SetDistance(4);
    rig.cntrl->SetEyeHeight(-1);
    ExpectTranslation(rig.T(), 0, -1, 4, "the properties write the translation");
    rig.cntrl->SetDistanceStep(-1);
    rig.cntrl->SetTurnAngle(-1);
    EXPECT_EQ(rig.cntrl->DistanceStep(), 0.5f);
    EXPECT_EQ(rig.cntrl->TurnAngle(), 1.0f);
    rig.cntrl->SetTurnAngle(0);
    EXPECT_EQ(rig.cntrl->TurnAngle(), 0.0f);
}

// =============================================================================
// Mouse
// =============================================================================

TEST(MouseController, LeftDragRightTurnsBySensitivity) {
    Rig<TOrvMouseController> rig;
    EXPECT_FALSE(rig.cntrl->HandleMouseDown(fw::mbLeft, {}, 10, 10));
    EXPECT_EQ(rig.cntrl->DragMode(), 1);
    EXPECT_TRUE(rig.cntrl->HandleMouseMove({}, 110, 10));
    EXPECT_FLOAT_EQ(rig.R()->Y(), 6.65f) << "100 / 2000 * 133";
    ExpectTranslation(rig.T(), 0, 0, 0, "no vertical move, no lift");

    // Down by 50 pixels: lifts by 50 / 50000 * 133.
    EXPECT_TRUE(rig.cntrl->HandleMouseMove({}, 110, 60));
    EXPECT_NEAR(rig.T()->Y(), 0.133, 1e-6);
    EXPECT_FALSE(rig.cntrl->HandleMouseUp(fw::mbLeft, {}, 110, 60));
    EXPECT_EQ(rig.cntrl->DragMode(), 0);
    EXPECT_FALSE(rig.cntrl->HandleMouseMove({}, 300, 300)) << "no drag: nothing";
    EXPECT_FLOAT_EQ(rig.R()->Y(), 6.65f);
}

TEST(MouseController, ButtonsChooseTheDragMode) {
    struct Case {
        bool swapped;
        fw::TMouseButton button;
        int mode;
    };
    const Case cases[] = {
        {false, fw::mbLeft, 1}, {false, fw::mbRight, 2}, {false, fw::mbMiddle, 0},
        {true, fw::mbLeft, 2},  {true, fw::mbRight, 1},  {true, fw::mbMiddle, 0},
    };
    for (const Case& c : cases) {
        TOrvMouseController m(nullptr);
        m.SetSwitchButtons(c.swapped);
        m.HandleMouseDown(c.button, {}, 0, 0);
        EXPECT_EQ(m.DragMode(), c.mode) << c.swapped << " " << c.button;
    }
    TOrvMouseController m(nullptr);
    m.HandleMouseDown(fw::mbRight, {}, 0, 0);
    m.HandleMouseDown(fw::mbMiddle, {}, 5, 5);
    EXPECT_EQ(m.DragMode(), 2) << "the middle button keeps the mode";
}

TEST(MouseController, RightDragSlidesAlongXAndZ) {
    Rig<TOrvMouseController> rig;
    rig.cntrl->HandleMouseDown(fw::mbRight, {}, 0, 0);
    EXPECT_TRUE(rig.cntrl->HandleMouseMove({}, 100, 0));
    ExpectTranslation(rig.T(), -0.266, 0, 0, "right: -X at zero rotation");
    EXPECT_TRUE(rig.cntrl->HandleMouseMove({}, 100, -100));
    ExpectTranslation(rig.T(), -0.266, 0, 0.266, "up: +Z only at zero rotation");
    EXPECT_EQ(rig.R()->Y(), 0.0f) << "sliding does not turn";
}

TEST(MouseController, FlagsSwitchTheMovesOff) {
    struct Case {
        TOrvCntrlFlags flags;
        fw::TMouseButton button;
        double x, y, z;
        float rotY;
    };
    // A drag by (+100, +100) pixels from zero rotation.
    const double d = 0.266;
    const Case cases[] = {
        {teAll, fw::mbLeft, 0, d, 0, 6.65f},
        {TOrvCntrlFlags{teTurnY}, fw::mbLeft, 0, 0, 0, 6.65f},
        {TOrvCntrlFlags{teMoveY}, fw::mbLeft, 0, d, 0, 0},
        {TOrvCntrlFlags{teMoveX, teMoveZ, teTurnX, teTurnZ}, fw::mbLeft, 0, 0, 0, 0},
        {teAll, fw::mbRight, -d, 0, -d, 0},
        {TOrvCntrlFlags{teMoveX}, fw::mbRight, -d, 0, 0, 0},
        {TOrvCntrlFlags{teMoveZ}, fw::mbRight, 0, 0, -d, 0},
        {TOrvCntrlFlags{teMoveY, teTurnY}, fw::mbRight, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Rig<TOrvMouseController> rig;
        rig.cntrl->SetCntrlFlags(c.flags);
        rig.cntrl->HandleMouseDown(c.button, {}, 0, 0);
        EXPECT_TRUE(rig.cntrl->HandleMouseMove({}, 100, 100)) << "a drag answers true whatever the flags";
        const std::string what = "flags " + std::to_string(c.flags.Mask()) + " button " + std::to_string(c.button);
        ExpectTranslation(rig.T(), c.x, c.y, c.z, what);
        EXPECT_FLOAT_EQ(rig.R()->Y(), c.rotY) << what;
    }
}

TEST(MouseController, SensitivityScalesTheDragAndIsAtLeastOne) {
    TOrvMouseController m(nullptr);
    m.SetTurnSensitivity(0);
    m.SetMoveSensitivity(-20);
    EXPECT_EQ(m.TurnSensitivity(), 1);
    EXPECT_EQ(m.MoveSensitivity(), 1);

    Rig<TOrvMouseController> rig;
    rig.cntrl->SetTurnSensitivity(15);
    rig.cntrl->HandleMouseDown(fw::mbLeft, {}, 0, 0);
    rig.cntrl->HandleMouseMove({}, 100, 0);
    EXPECT_FLOAT_EQ(rig.R()->Y(), 1.0f) << "100 / 2000 * 20";

    // The extremes of the pixel range and of the sensitivities: finite, no
    // overflow on the way.
    rig.cntrl->SetTurnSensitivity(INT32_MAX);
    rig.cntrl->SetMoveSensitivity(INT32_MAX);
    rig.cntrl->HandleMouseDown(fw::mbRight, {}, INT32_MIN, INT32_MIN);
    EXPECT_TRUE(rig.cntrl->HandleMouseMove({}, INT32_MAX, INT32_MAX));
    rig.cntrl->HandleMouseDown(fw::mbLeft, {}, INT32_MAX, INT32_MIN);
    EXPECT_TRUE(rig.cntrl->HandleMouseMove({}, INT32_MIN, INT32_MAX));
    EXPECT_TRUE(AllFinite(rig.target->Transformation()));
}

// The axis vectors against the formulas written out, over a grid of angles.
TEST(MouseController, AxisVectors) {
    TOrvMouseController m(nullptr);
    const double angles[] = {0, 0.3, kPi / 2, 2.0, kPi, 3.5, 3 * kPi / 2, 5.9, -0.7, -4.0};
    for (double a : angles)
        for (double b : angles)
            for (double c : angles) {
                const TOrvMathVector x = m.CalcVecX(a, b, c);
                EXPECT_NEAR(x.X, std::cos(c) * std::cos(b), 1e-12);
                EXPECT_NEAR(x.Y, -std::sin(c) * std::cos(b), 1e-12);
                EXPECT_NEAR(x.Z, -std::sin(b), 1e-12);

                const double L = std::sqrt(std::pow(std::sin(a), 2) + std::pow(std::sin(b) * std::cos(a), 2));
                if (L < 1e-9) continue;
                double bb = b;
                while (bb < 0) bb += 2 * kPi;
                double r = std::asin(std::sin(a) / L);
                if (bb > kPi && std::cos(r + c) > 0) r += kPi;
                const TOrvMathVector z = m.CalcVecZ(a, b, c);
                EXPECT_NEAR(z.X, std::cos(r + c) * L, 1e-9) << a << " " << b << " " << c;
                EXPECT_NEAR(z.Y, -std::sin(r + c) * L, 1e-9) << a << " " << b << " " << c;
                EXPECT_NEAR(z.Z, std::cos(a) * std::cos(bb), 1e-9) << a << " " << b << " " << c;
            }
    // Turned about Y alone, the Z axis is (sin B, 0, cos B).
    for (double b : {0.3, 2.0, 3.5, 5.9}) {
        const TOrvMathVector z = m.CalcVecZ(0, b, 0);
        EXPECT_NEAR(z.X, std::sin(b), 1e-12) << b;
        EXPECT_NEAR(z.Y, 0, 1e-12) << b;
        EXPECT_NEAR(z.Z, std::cos(b), 1e-12) << b;
    }
}

// Where the XY projection of the axis vanishes (no turn about X, none or a
// half turn about Y), the axis lies along Z: the stand-in divisor does not
// leak into the result.
TEST(MouseController, UnturnedZAxisHasNoSidewaysPart) {
    TOrvMouseController m(nullptr);
    for (double b : {0.0, kPi})
        for (double c : {0.0, 0.4, 2.5}) {
            const TOrvMathVector z = m.CalcVecZ(0, b, c);
            EXPECT_NEAR(z.X, 0, 1e-12) << b << " " << c;
            EXPECT_NEAR(z.Y, 0, 1e-12) << b << " " << c;
            EXPECT_NEAR(z.Z, std::cos(b), 1e-12) << b << " " << c;
        }
    // And it continues the nearby directions.
    const TOrvMathVector nearby = m.CalcVecZ(0, 1e-6, 0);
    EXPECT_NEAR(nearby.X, 0, 1e-5);
    EXPECT_NEAR(nearby.Z, 1, 1e-5);
}

TEST(MouseController, HugeAndInfiniteAnglesFinish) {
    TOrvMouseController m(nullptr);
    const TOrvMathVector z = m.CalcVecZ(0.2, -1e300, 0.1);
    EXPECT_TRUE(std::isfinite(z.X) && std::isfinite(z.Y) && std::isfinite(z.Z));
    const TOrvMathVector w = m.CalcVecZ(0.2, -std::numeric_limits<double>::infinity(), 0.1);
    (void)w; // returns at all
    const TOrvMathVector v = m.CalcVecZ(0.2, -2 * kPi - 0.5, 0.1);
    const TOrvMathVector u = m.CalcVecZ(0.2, -0.5, 0.1);
    EXPECT_NEAR(v.Z, u.Z, 1e-12);
    EXPECT_NEAR(v.X, u.X, 1e-12);
}

TEST(MouseController, MovesUseTheRotation) {
    Rig<TOrvMouseController> rig;
    rig.R()->SetY(90);
    rig.cntrl->MoveX(1);
    ExpectTranslation(rig.T(), 0, 0, -1, "R.Y = 90: the X axis is -Z");
    rig.T()->SetValues(0, 0, 0);
    rig.cntrl->MoveZ(1);
    ExpectTranslation(rig.T(), -1, 0, 0, "R.Y = 90: the Z axis slides along -X");
    rig.T()->SetValues(0, 0, 0);
    rig.cntrl->TurnY(-100);
    EXPECT_FLOAT_EQ(rig.R()->Y(), 350);
    rig.cntrl->MoveY(-0.5f);
    ExpectTranslation(rig.T(), 0, -0.5, 0, "MoveY");
}

// =============================================================================
// Assignment
// =============================================================================

TEST(ControllerAssign, EachClassCopiesItsOwnValues) {
    Rig<TOrvCarController> a, b;
    a.T()->SetY(1.75f);
    a.cntrl->SetMaxSpeed(4);
    a.cntrl->SetReverseSpeed(-2);
    a.cntrl->SetCurrentSpeed(3);
    a.cntrl->SetAcceleration(0.5f);
    a.cntrl->SetBraking(0.25f);
    a.cntrl->SetTurnAngle(7);
    b.cntrl->Assign(a.cntrl);
    EXPECT_EQ(b.T()->Y(), 1.75f) << "EyeHeight into the old controlled component";
    EXPECT_EQ(b.cntrl->Controlled(), a.target);
    EXPECT_EQ(b.cntrl->CurrentSpeed(), 3.0f);
    EXPECT_EQ(b.cntrl->MaxSpeed(), 4.0f);
    EXPECT_EQ(b.cntrl->ReverseSpeed(), -2.0f);
    EXPECT_EQ(b.cntrl->Acceleration(), 0.5f);
    EXPECT_EQ(b.cntrl->Braking(), 0.25f);
    EXPECT_EQ(b.cntrl->TurnAngle(), 7.0f);

    TOrvMouseController m1(nullptr), m2(nullptr);
    m1.SetTurnSensitivity(3);
    m1.SetMoveSensitivity(4);
    m1.SetCntrlFlags(TOrvCntrlFlags{teMoveZ});
    m1.SetSwitchButtons(true);
    m2.Assign(&m1);
    EXPECT_EQ(m2.TurnSensitivity(), 3);
    EXPECT_EQ(m2.MoveSensitivity(), 4);
    EXPECT_EQ(m2.CntrlFlags(), TOrvCntrlFlags{teMoveZ});
    EXPECT_FALSE(m2.SwitchButtons()) << "SwitchButtons is not copied";

    TOrvPersonController p1(nullptr), p2(nullptr);
    p1.SetStepLength(0.7f);
    p1.SetTurnAngle(12);
    p2.Assign(&p1);
    EXPECT_EQ(p2.StepLength(), 0.7f);
    EXPECT_EQ(p2.TurnAngle(), 12.0f);

    // The presentation takes only a person's TurnAngle.
    TOrvPresentationController s1(nullptr), s2(nullptr);
    s2.Assign(&p1);
    EXPECT_EQ(s2.TurnAngle(), 12.0f);
    s1.SetTurnAngle(3);
    s1.SetDistanceStep(0.9f);
    s2.Assign(&s1);
    EXPECT_EQ(s2.TurnAngle(), 12.0f);
    EXPECT_EQ(s2.DistanceStep(), 0.1f);

    // Another class copies only Controlled; a non-component nothing.
    TOrvCarController car(nullptr);
    car.Assign(&p1);
    EXPECT_EQ(car.TurnAngle(), 1.0f);
    TOrvTranslation t;
    car.Assign(&t);
    EXPECT_EQ(car.TurnAngle(), 1.0f);
}

// =============================================================================
// Missing and freed components, values that are not finite
// =============================================================================

TEST(ControllerSafety, WithoutAComponentNothingHappens) {
    TOrvCarController car(nullptr);
    car.SetEyeHeight(3);
    EXPECT_EQ(car.EyeHeight(), 0.0f);
    car.SetCurrentSpeed(0.5f);
    car.Move();
    car.Turn(10);
    EXPECT_TRUE(car.HandleKey(fw::VK_UP, {}));
    TOrvPersonController person(nullptr);
    person.Move(1);
    person.NodHead(1);
    person.HeadForward();
    EXPECT_TRUE(person.HandleKey(fw::VK_LEFT, {}));
    TOrvMouseController mouse(nullptr);
    mouse.MoveX(1);
    mouse.MoveY(1);
    mouse.MoveZ(1);
    mouse.TurnY(1);
    mouse.HandleMouseDown(fw::mbLeft, {}, 0, 0);
    mouse.HandleMouseMove({}, 5, 5);
    TOrvPresentationController pres(nullptr);
    pres.SetDistance(5);
    EXPECT_EQ(pres.Distance(), 0.0f);
    pres.SetMode(pmRight);
    pres.Present();
    EXPECT_TRUE(pres.HandleKey(fw::VK_UP, {}));
}

TEST(ControllerSafety, FreedComponentIsForgotten) {
    fw::Component root(nullptr);
    auto* cam = new TOrvPerspectiveCamera(&root);
    auto* person = new TOrvPersonController(&root);
    auto* mouse = new TOrvMouseController(&root);
    person->SetControlled(cam);
    mouse->SetControlled(cam);
    mouse->HandleMouseDown(fw::mbLeft, {}, 0, 0);
    cam->Free();
    EXPECT_EQ(person->Controlled(), nullptr);
    EXPECT_EQ(mouse->Controlled(), nullptr);
    // Afterwards every handler runs without touching freed memory.
    for (uint16_t key : {fw::VK_UP, fw::VK_DOWN, fw::VK_LEFT, fw::VK_PRIOR, fw::VK_HOME}) person->HandleKey(key, {});
    EXPECT_EQ(person->EyeHeight(), 0.0f);
    mouse->HandleMouseMove({}, 40, 40);
    mouse->HandleMouseUp(fw::mbLeft, {}, 40, 40);

    // Controllers assigned a reference directly forget it too.
    auto* cam2 = new TOrvPerspectiveCamera(&root);
    auto* car = new TOrvCarController(&root);
    auto* copy = new TOrvCarController(&root);
    car->SetControlled(cam2);
    copy->Assign(car);
    cam2->Free();
    EXPECT_EQ(copy->Controlled(), nullptr);
    copy->SetCurrentSpeed(0.5f);
    copy->Move();
}

TEST(ControllerSafety, ValuesThatAreNotFiniteNeverReachTheTransformation) {
    Rig<TOrvCarController> car;
    for (float bad : {kNaN, kInf, -kInf}) {
        car.cntrl->SetCurrentSpeed(bad);
        car.cntrl->SetMaxSpeed(bad);
        car.cntrl->SetReverseSpeed(bad);
        car.cntrl->SetAcceleration(bad);
        car.cntrl->SetBraking(bad);
        car.cntrl->SetTurnAngle(bad);
        car.cntrl->SetEyeHeight(bad);
        car.cntrl->Accelerate(bad);
        car.cntrl->Brake(bad);
        car.cntrl->Turn(bad);
    }
    EXPECT_EQ(car.cntrl->CurrentSpeed(), 0.0f);
    EXPECT_EQ(car.cntrl->MaxSpeed(), 1.0f);
    EXPECT_EQ(car.cntrl->TurnAngle(), 1.0f);
    car.cntrl->SetMaxSpeed(FLT_MAX);
    car.cntrl->SetCurrentSpeed(FLT_MAX);
    car.T()->SetZ(FLT_MAX);
    car.cntrl->Move(); // Z would overflow: the step is dropped
    car.cntrl->HandleKey(fw::VK_UP, {});
    EXPECT_TRUE(AllFinite(car.target->Transformation()));

    Rig<TOrvPersonController> person;
    person.cntrl->Move(kNaN);
    person.cntrl->Move(kInf);
    person.cntrl->SetStepLength(kInf);
    person.cntrl->SetTurnAngle(kNaN);
    person.cntrl->NodHead(kInf);
    EXPECT_TRUE(AllFinite(person.target->Transformation()));
    ExpectTranslation(person.T(), 0, 0, 0, "nothing moved");

    Rig<TOrvMouseController> mouse;
    mouse.cntrl->MoveX(kNaN);
    mouse.cntrl->MoveY(kInf);
    mouse.cntrl->MoveZ(-kInf);
    mouse.cntrl->TurnY(kNaN);
    mouse.T()->SetY(FLT_MAX);
    mouse.cntrl->MoveY(FLT_MAX);
    EXPECT_TRUE(AllFinite(mouse.target->Transformation()));

    Rig<TOrvPresentationController> pres;
    pres.cntrl->SetDistance(kNaN);
    pres.cntrl->SetDistanceStep(kInf);
    pres.T()->SetZ(FLT_MAX);
    pres.cntrl->SetDistanceStep(FLT_MAX);
    pres.cntrl->HandleKey(fw::VK_UP, {});
    EXPECT_TRUE(AllFinite(pres.target->Transformation()));
    EXPECT_EQ(pres.T()->Z(), FLT_MAX);
}

// =============================================================================
// Through a headless view
// =============================================================================

// Red pixels' mean position; (-1, -1) when there are none.
struct Spot {
    double x = -1, y = -1;
    int count = 0;
};
Spot RedSpot(const orvtest::SceneFixture& scene) {
    Spot s;
    double sx = 0, sy = 0;
    for (int y = 0; y < scene.PixelHeight(); ++y)
        for (int x = 0; x < scene.PixelWidth(); ++x)
            if (scene.Pixel(x, y) == 0x0000FF) sx += x, sy += y, ++s.count;
    if (s.count) s.x = sx / s.count, s.y = sy / s.count;
    return s;
}

class ControllerView : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Active()) << "no OpenGL context for a headless view";
        ball = new TOrvSphere(scene.Form());
        ball->SetRadius(0.25);
        ball->Color()->SetColor(0x0000FF);
        fw::App().ProcessMessages();
    }
    void TearDown() override { fw::headless::ClearInput(); }
    // Delivers the queued input and the paints it asked for; the number of
    // frames drawn meanwhile.
    int Deliver() {
        int frames = 0;
        scene.View()->OnRender = [&](TOrvView*) { ++frames; };
        fw::App().ProcessMessages();
        scene.View()->OnRender = nullptr;
        return frames;
    }
    Spot Look() {
        EXPECT_TRUE(scene.Render(ball));
        return RedSpot(scene);
    }

    // 64 x 64 pixels over 2 x 2 units: 32 pixels per unit.
    orvtest::SceneFixture scene{64, 64, orvtest::SceneFixture::Orthographic};
    TOrvSphere* ball = nullptr;
};

TEST_F(ControllerView, MouseDragsMoveTheCameraOnScreen) {
    auto* mouse = new TOrvMouseController(scene.Form());
    mouse->SetControlled(scene.Camera());
    scene.View()->SetController(mouse);
    const Spot start = Look();
    ASSERT_GT(start.count, 20);
    EXPECT_NEAR(start.x, 31.5, 0.5);
    EXPECT_NEAR(start.y, 31.5, 0.5);

    // Right button, 100 pixels to the right: the camera slides 0.266 to -X,
    // the ball shows 8.5 pixels further left.
    fw::headless::InjectMouseDown(*scene.View(), fw::mbRight, {}, 10, 10);
    fw::headless::InjectMouseMove(*scene.View(), fw::TShiftState{fw::ssRight}, 110, 10);
    fw::headless::InjectMouseUp(*scene.View(), fw::mbRight, {}, 110, 10);
    EXPECT_GE(Deliver(), 1) << "the drag repaints";
    EXPECT_FLOAT_EQ(scene.Camera()->Transformation()->Translation()->X(), -0.266f);
    const Spot slid = Look();
    EXPECT_NEAR(slid.x - start.x, -0.266 * 32, 1.0);
    EXPECT_NEAR(slid.y, start.y, 0.5);

    // Left button, 100 pixels down: the camera lifts by 0.266, the ball shows
    // higher up.
    fw::headless::InjectMouseDown(*scene.View(), fw::mbLeft, {}, 20, 20);
    fw::headless::InjectMouseMove(*scene.View(), fw::TShiftState{fw::ssLeft}, 20, 120);
    fw::headless::InjectMouseUp(*scene.View(), fw::mbLeft, {}, 20, 120);
    Deliver();
    const Spot lifted = Look();
    EXPECT_NEAR(lifted.y - start.y, -0.266 * 32, 1.0);
    EXPECT_NEAR(lifted.x, slid.x, 0.5);
    EXPECT_EQ(mouse->DragMode(), 0);
}

TEST_F(ControllerView, KeysMoveTheCameraAndATrueAnswerRepaints) {
    auto* person = new TOrvPersonController(scene.Form());
    person->SetControlled(scene.Camera());
    person->SetTurnAngle(90);
    scene.View()->SetController(person);
    // Facing R.Y = 90 a step goes to -X: the ball shows to the right.
    fw::headless::InjectKeyDown(*scene.View(), fw::VK_RIGHT);
    Deliver();
    EXPECT_FLOAT_EQ(scene.Camera()->Transformation()->Rotation()->Y(), 90);
    scene.Camera()->Transformation()->Rotation()->SetY(0);
    person->SetStepLength(0.5f);
    const Spot start = Look();
    fw::headless::InjectKeyDown(*scene.View(), fw::VK_DOWN); // R.Y = 0: -Z, away from the ball
    Deliver();
    EXPECT_FLOAT_EQ(scene.Camera()->Transformation()->Translation()->Z(), -2.5f);
    const Spot back = Look();
    EXPECT_EQ(back.count, start.count) << "orthographic: the distance does not show";

    // A car that controls something off screen: only its answer can repaint.
    auto* car = new TOrvCarController(scene.Form());
    auto* offscreen = new TOrvPerspectiveCamera(scene.Form());
    car->SetControlled(offscreen);
    scene.View()->SetController(car);
    fw::headless::InjectKeyDown(*scene.View(), fw::VK_UP);
    EXPECT_EQ(Deliver(), 1) << "Up answers true";
    EXPECT_EQ(car->CurrentSpeed(), 0.05f);
    fw::headless::InjectKeyDown(*scene.View(), 'Q');
    EXPECT_EQ(Deliver(), 0) << "an unbound key answers false";
    fw::headless::InjectMouseDown(*scene.View(), fw::mbLeft, {}, 5, 5);
    EXPECT_EQ(Deliver(), 0) << "the car has no mouse binding";
}

TEST_F(ControllerView, ControllerOfAFreedComponentDoesNothing) {
    auto* mouse = new TOrvMouseController(scene.Form());
    auto* node = new TOrvSphere(scene.Form());
    mouse->SetControlled(node);
    scene.View()->SetController(mouse);
    node->Free();
    EXPECT_EQ(mouse->Controlled(), nullptr);
    const Spot start = Look();
    fw::headless::InjectMouseDown(*scene.View(), fw::mbRight, {}, 0, 0);
    fw::headless::InjectMouseMove(*scene.View(), fw::TShiftState{fw::ssRight}, 60, 60);
    fw::headless::InjectMouseUp(*scene.View(), fw::mbRight, {}, 60, 60);
    Deliver();
    ExpectTranslation(scene.Camera()->Transformation()->Translation(), 0, 0, -2, "the camera stays");
    const Spot after = Look();
    EXPECT_EQ(after.x, start.x);
    EXPECT_EQ(after.y, start.y);
}

// =============================================================================
// Form description
// =============================================================================

class CarStream : public orvtest::FormRoundTripTest {
protected:
    void SetUp() override {
        cam = new TOrvPerspectiveCamera(root);
        cam->SetName("Camera1");
        car = new TOrvCarController(root);
        car->SetName("Car1");
        car->SetControlled(cam);
    }
    TOrvCarController* RoundTrip() { return FormRoundTripTest::RoundTrip<TOrvCarController>("Car1"); }
    TOrvCamera* cam = nullptr;
    TOrvCarController* car = nullptr;
};

TEST_F(CarStream, RoundTripKeepsEveryValueAndTheReference) {
    car->SetMaxSpeed(5);
    car->SetReverseSpeed(-2);
    car->SetCurrentSpeed(3); // beyond the default maximum read before it
    car->SetAcceleration(0);
    car->SetTurnAngle(2.5f);
    TOrvCarController* back = RoundTrip();
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->Controlled(), again->FindComponent("Camera1")) << text;
    EXPECT_EQ(back->CurrentSpeed(), 3.0f) << text;
    EXPECT_EQ(back->MaxSpeed(), 5.0f);
    EXPECT_EQ(back->ReverseSpeed(), -2.0f);
    EXPECT_EQ(back->Acceleration(), 0.0f) << text;
    EXPECT_EQ(back->Braking(), 0.1f);
    EXPECT_EQ(back->TurnAngle(), 2.5f);
    EXPECT_EQ(back->Controlled()->Transformation()->Order(), toRotTraSca);
}

// Zero fields are written once, as defined entries after the published ones,
// in the order CurrentSpeed, MaxSpeed, ReverseSpeed, Acceleration, Braking,
// TurnAngle.
TEST_F(CarStream, ZeroFieldsComeLastInTheirOrder) {
    car->SetMaxSpeed(0);
    car->SetBraking(0);
    car->SetTurnAngle(0);
    TOrvCarController* back = RoundTrip();
    ASSERT_NE(back, nullptr) << text;
    const std::vector<std::string> order = {"CurrentSpeed = 0", "MaxSpeed = 0", "ReverseSpeed = 0", "Braking = 0",
                                            "TurnAngle = 0"};
    size_t at = text.find("Acceleration = 0.05");
    ASSERT_NE(at, std::string::npos) << text;
    for (const std::string& entry : order) {
        const size_t next = text.find(entry);
        ASSERT_NE(next, std::string::npos) << entry << "\n" << text;
        EXPECT_GT(next, at) << entry << "\n" << text;
        at = next;
    }
    EXPECT_EQ(back->MaxSpeed(), 0.0f);
    EXPECT_EQ(back->Braking(), 0.0f);
    EXPECT_EQ(back->TurnAngle(), 0.0f);
    EXPECT_EQ(back->Acceleration(), 0.05f);
}

TEST(ControllerStream, MouseAndPresentationValues) {
    fw::Component root(nullptr);
    root.SetName("Root1");
    auto* mouse = new TOrvMouseController(&root);
    mouse->SetName("Mouse1");
    mouse->SetCntrlFlags(TOrvCntrlFlags{teMoveX, teTurnY});
    mouse->SetSwitchButtons(true);
    mouse->SetTurnSensitivity(7);
    auto* pres = new TOrvPresentationController(&root);
    pres->SetName("Pres1");
    pres->SetMode(pmLeft);
    pres->SetDistanceStep(0);
    orvtest::FormCopy<fw::Component> again(root);
    const std::string& text = again.text;
    auto* m = again.Find<TOrvMouseController>("Mouse1");
    auto* p = again.Find<TOrvPresentationController>("Pres1");
    ASSERT_TRUE(m && p) << text;
    EXPECT_EQ(m->CntrlFlags(), (TOrvCntrlFlags{teMoveX, teTurnY})) << text;
    EXPECT_TRUE(m->SwitchButtons());
    EXPECT_EQ(m->TurnSensitivity(), 7);
    EXPECT_EQ(m->MoveSensitivity(), 128);
    EXPECT_EQ(p->Mode(), pmLeft) << text;
    EXPECT_EQ(p->DistanceStep(), 0.0f) << text;
    EXPECT_EQ(p->TurnAngle(), 1.0f);
    EXPECT_NE(text.find("Mode = pmLeft"), std::string::npos) << text;
}

} // namespace
