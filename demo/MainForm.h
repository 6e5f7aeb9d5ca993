// The bouncing-ball form: a ball bouncing inside an open box above a floor,
// under gravity and with damping at every wall. The ball can be grabbed with
// the mouse, dragged and thrown; the Options menu switches the ball's
// transparency, a wire-frame view of box and floor, and the level of detail.
//
// The components and their values come from the form description Form1.form,
// compiled into the program; this class adds the event handlers.
#pragma once
#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvGeom.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvMath.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "OrvTimer.h"
#include "OrvView.h"
#include "platform/ui/Forms.h"

class TForm1 : public fw::Form {
    FW_CLASS(TForm1, fw::Form)

    explicit TForm1(fw::Component* AOwner);

    // Components of the form description.
    TOrvView* OrvView1;
    TOrvPerspectiveCamera* OrvPerspectiveCamera1;
    TOrvNode* OrvNode1;
    TOrvLight* OrvLight1;
    TOrvBox* OrvBox1;
    TOrvRectangle* OrvRectangle1;
    TOrvLight* OrvLight2;
    TOrvSphere* OrvSphere1;
    TOrvAttributes* OrvAttributes1;
    TOrvAttributes* OrvAttributes2;
    TOrvTimer* OrvTimer1;
    TOrvMaterial* OrvMaterial1;
    TOrvMaterial* OrvMaterial2;
    TOrvMaterial* OrvMaterial3;
    fw::MainMenu* MainMenu1;
    fw::MenuItem* Exit1;
    fw::MenuItem* Transparency1;
    fw::MenuItem* Showgrid1;
    fw::MenuItem* Highdetail1;
    fw::MenuItem* Lowdetail1;
    fw::MenuItem* About1;

    // Event handlers, bound by name in the form description.
    void OrvView1MouseDown(fw::Persistent* Sender, fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y);
    void OrvView1MouseMove(fw::Persistent* Sender, fw::TShiftState Shift, int32_t X, int32_t Y);
    void OrvView1MouseUp(fw::Persistent* Sender, fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y);
    void OrvView1Render(TOrvView* aView);
    void OrvSphere1AfterInit(fw::Persistent* Sender);
    void OrvTimer1Timer(fw::Persistent* Sender, int32_t lagcount);
    void Exit1Click(fw::Persistent* Sender);
    void Showgrid1Click(fw::Persistent* Sender);
    void Highdetail1Click(fw::Persistent* Sender);
    void Lowdetail1Click(fw::Persistent* Sender);
    void About1Click(fw::Persistent* Sender);
    void Transparency1Click(fw::Persistent* Sender);

    // The form's own state.
    TOrvMathVector velocity{0, 0, 0};   // the ball's displacement per timer tick
    bool dragging = false;              // the ball is held by the mouse
    int32_t currentX = 0, currentY = 0; // the last mouse position while dragging
    int32_t previousX = 0, previousY = 0; // the mouse position one move earlier

    // Called instead of showing the about dialog (headless sessions and tests).
    std::function<void()> OnShowAbout;
};

// The form description of TForm1.
extern const char* const kForm1Description;
