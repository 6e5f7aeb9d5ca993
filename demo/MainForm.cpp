#include "MainForm.h"

#include <algorithm>
#include <cmath>

#include "OrvAbout.h"
#include "platform/core/FormStream.h"

FW_DEFINE_CLASS_NOPROPS(TForm1)
FW_REGISTER_CLASS(TForm1);

namespace {
// Velocity given to the ball whenever the sphere has (re)built its geometry.
const TOrvMathVector kStartVelocity{-0.05, 0.025, -0.04};
constexpr double kDamping = 0.9;   // share of the speed kept at a wall
constexpr double kGravity = 0.01;  // speed lost per tick, scene units
constexpr double kRestSpeed = 0.02;
constexpr double kThrowDepthSpeed = -0.05;

template <class T>
T* Child(TForm1& form, const char* name) {
    return form.FindChild<T>(name);
}
} // namespace

TForm1::TForm1(fw::Component* AOwner) : fw::Form(AOwner) {
    PublishMethod("OrvView1MouseDown", fw::TMouseEvent([this](fw::Persistent* s, fw::TMouseButton b, fw::TShiftState sh,
                                                               int32_t x, int32_t y) { OrvView1MouseDown(s, b, sh, x, y); }));
    PublishMethod("OrvView1MouseMove", fw::TMouseMoveEvent([this](fw::Persistent* s, fw::TShiftState sh, int32_t x,
                                                                   int32_t y) { OrvView1MouseMove(s, sh, x, y); }));
    PublishMethod("OrvView1MouseUp", fw::TMouseEvent([this](fw::Persistent* s, fw::TMouseButton b, fw::TShiftState sh,
                                                             int32_t x, int32_t y) { OrvView1MouseUp(s, b, sh, x, y); }));
    PublishMethod("OrvView1Render", TOrvViewRenderEvent([this](TOrvView* v) { OrvView1Render(v); }));
    PublishMethod("OrvSphere1AfterInit", fw::TNotifyEvent([this](fw::Persistent* s) { OrvSphere1AfterInit(s); }));
    PublishMethod("OrvTimer1Timer", TonTimer([this](fw::Persistent* s, int32_t lag) { OrvTimer1Timer(s, lag); }));
    auto notify = [this](const char* name, void (TForm1::*handler)(fw::Persistent*)) {
        PublishMethod(name, fw::TNotifyEvent([this, handler](fw::Persistent* s) { (this->*handler)(s); }));
    };
    notify("Exit1Click", &TForm1::Exit1Click);
    notify("Showgrid1Click", &TForm1::Showgrid1Click);
    notify("Highdetail1Click", &TForm1::Highdetail1Click);
    notify("Lowdetail1Click", &TForm1::Lowdetail1Click);
    notify("About1Click", &TForm1::About1Click);
    notify("Transparency1Click", &TForm1::Transparency1Click);

    fw::ReadComponentText(kForm1Description, *this);

    OrvView1 = Child<TOrvView>(*this, "OrvView1");
    OrvPerspectiveCamera1 = Child<TOrvPerspectiveCamera>(*this, "OrvPerspectiveCamera1");
    OrvNode1 = Child<TOrvNode>(*this, "OrvNode1");
    OrvLight1 = Child<TOrvLight>(*this, "OrvLight1");
    OrvBox1 = Child<TOrvBox>(*this, "OrvBox1");
    OrvRectangle1 = Child<TOrvRectangle>(*this, "OrvRectangle1");
    OrvLight2 = Child<TOrvLight>(*this, "OrvLight2");
    OrvSphere1 = Child<TOrvSphere>(*this, "OrvSphere1");
    OrvAttributes1 = Child<TOrvAttributes>(*this, "OrvAttributes1");
    OrvAttributes2 = Child<TOrvAttributes>(*this, "OrvAttributes2");
    OrvTimer1 = Child<TOrvTimer>(*this, "OrvTimer1");
    OrvMaterial1 = Child<TOrvMaterial>(*this, "OrvMaterial1");
    OrvMaterial2 = Child<TOrvMaterial>(*this, "OrvMaterial2");
    OrvMaterial3 = Child<TOrvMaterial>(*this, "OrvMaterial3");
    MainMenu1 = Child<fw::MainMenu>(*this, "MainMenu1");
    Exit1 = Child<fw::MenuItem>(*this, "Exit1");
    Transparency1 = Child<fw::MenuItem>(*this, "Transparency1");
    Showgrid1 = Child<fw::MenuItem>(*this, "Showgrid1");
    Highdetail1 = Child<fw::MenuItem>(*this, "Highdetail1");
    Lowdetail1 = Child<fw::MenuItem>(*this, "Lowdetail1");
    About1 = Child<fw::MenuItem>(*this, "About1");
}

// [SECTION] Grab, drag and throw

void TForm1::OrvView1MouseDown(fw::Persistent*, fw::TMouseButton, fw::TShiftState, int32_t X, int32_t Y) {
    fw::Persistent* obj = nullptr;
    OrvView1->GetObj(X, Y, obj);
    // Only the ball itself, not a subclass of sphere.
    if (obj && &obj->ClassType() == &TOrvSphere::StaticClass()) {
        dragging = true;
        currentX = previousX = X;
        currentY = previousY = Y;
        velocity.Z = kThrowDepthSpeed;
    }
}

void TForm1::OrvView1MouseMove(fw::Persistent*, fw::TShiftState, int32_t X, int32_t Y) {
    if (!dragging) return;
    previousX = currentX;
    previousY = currentY;
    currentX = X;
    currentY = Y;
}

void TForm1::OrvView1MouseUp(fw::Persistent*, fw::TMouseButton, fw::TShiftState, int32_t, int32_t) {
    if (!dragging) return;
    dragging = false;
    // The last move's delta as a share of the view per tick; window y grows downwards.
    velocity.X = double(currentX - previousX) / OrvView1->Width();
    velocity.Y = double(previousY - currentY) / OrvView1->Height();
}

// [SECTION] Frame and tick

void TForm1::OrvView1Render(TOrvView* aView) {
    TOrvTranslation* P = OrvSphere1->Transformation()->Translation();
    const double R = OrvSphere1->Radius();
    if (dragging) {
        // The window depth of the ball at its current z: z from -2 to 4 spans 1 .. 0.
        double depth = 1.0 - (P->Z() + 2.0) * (1.0 / 6.0);
        P->SetAsMathVector(OrvView1->WinTo3D(currentX, currentY, depth));
        if (P->X() > 1 - R) P->SetX(float(1 - R));
        if (P->X() < R - 1) P->SetX(float(R - 1));
        if (P->Y() > 1 - R) P->SetY(float(1 - R));
        if (P->Y() < R - 1) P->SetY(float(R - 1));
    }
    // The first light rides with the ball.
    OrvLight1->Transformation()->Translation()->SetAsMathVector(P->GetAsMathVector());
    // The floor darkens as the ball moves towards the viewer. The grey level
    // is kept within 0 .. 255: the ball's single-precision z can lie a
    // rounding step beyond the front limit 2 - R, and it is not clamped while
    // the ball is dragged.
    if (P->Z() > 0) {
        double g = std::floor(((2 - R) - P->Z()) / (2 - R) * 255);
        g = std::clamp(g, 0.0, 255.0);
        OrvMaterial2->ColorDiffuse()->SetColor(uint32_t(g) * 0x010101u);
    } else {
        OrvMaterial2->ColorDiffuse()->SetColor(0xFFFFFF);
    }
    OrvNode1->Render(aView);
}

void TForm1::OrvTimer1Timer(fw::Persistent*, int32_t) {
    if (!dragging) {
        TOrvTranslation* P = OrvSphere1->Transformation()->Translation();
        const double R = OrvSphere1->Radius();
        P->incX(float(velocity.X));
        P->incY(float(velocity.Y));
        P->incZ(float(velocity.Z));
        // Side walls: mirror back inside.
        if (std::fabs(P->X()) > 1 - R) {
            P->SetX(float(P->X() > 0 ? 2 * (1 - R) - P->X() : -2 * (1 - R) - P->X()));
            velocity.X = -kDamping * velocity.X;
        }
        // Floor and ceiling; a slow ball on the floor comes to rest. The rest
        // height is the floor contact R - 1 as the translation stores it
        // (single precision), and gravity compares against that same value,
        // so a resting ball stays at rest.
        const float restY = float(R - 1);
        if (std::fabs(P->Y()) > 1 - R) {
            P->SetY(float(P->Y() > 0 ? 2 * (1 - R) - P->Y() : -2 * (1 - R) - P->Y()));
            velocity.Y = -kDamping * velocity.Y;
            if (velocity.Y < kRestSpeed && P->Y() < R - 0.9) {
                velocity.Y = 0;
                P->SetY(restY);
            }
        }
        // Front and back.
        if (std::fabs(P->Z()) > 2 - R) {
            P->SetZ(float(P->Z() > 0 ? 2 * (2 - R) - P->Z() : -2 * (2 - R) - P->Z()));
            velocity.Z = -kDamping * velocity.Z;
        }
        if (velocity.Y > 0 || P->Y() > restY) velocity.Y -= kGravity;
    }
    OrvView1->InvalidateGL();
}

void TForm1::OrvSphere1AfterInit(fw::Persistent*) { velocity = kStartVelocity; }

// [SECTION] Menu commands

void TForm1::Exit1Click(fw::Persistent*) { Close(); }

void TForm1::Transparency1Click(fw::Persistent*) {
    Transparency1->SetChecked(!Transparency1->Checked());
    OrvAttributes2->SetTransparency(Transparency1->Checked() ? tmAddAlpha : tmNone);
}

void TForm1::Showgrid1Click(fw::Persistent*) {
    Showgrid1->SetChecked(!Showgrid1->Checked());
    OrvAttributes1->SetPolygonMode(Showgrid1->Checked() ? pmLine : pmFill);
}

void TForm1::Highdetail1Click(fw::Persistent*) {
    Highdetail1->SetChecked(true);
    OrvSphere1->SetSlices(32);
    OrvBox1->SetDetail(0, 20);
    OrvBox1->SetDetail(1, 10);
    OrvBox1->SetDetail(2, 20);
    OrvRectangle1->SetDetX(10);
    OrvRectangle1->SetDetY(10);
}

void TForm1::Lowdetail1Click(fw::Persistent*) {
    Lowdetail1->SetChecked(true);
    OrvSphere1->SetSlices(16);
    OrvBox1->SetDetail(0, 5);
    OrvBox1->SetDetail(1, 5);
    OrvBox1->SetDetail(2, 5);
    OrvRectangle1->SetDetX(5);
    OrvRectangle1->SetDetY(5);
}

void TForm1::About1Click(fw::Persistent*) {
    if (OnShowAbout) OnShowAbout();
    else ShowAboutDlg();
}
