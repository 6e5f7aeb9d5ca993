// OrvView: the OpenGL view control, its coordinate axes and the picking
// records.
//
// Index
//   [SECTION] Types          draw modes, buffer and write-mask sets, events
//   [SECTION] Coordinates    TOrvCoordinates, the axes drawn before OnRender
//   [SECTION] Picking        TOrvName, TOrvSelection, TOrvSelectionList
//   [SECTION] View           TOrvView
//   [SECTION] View list      the process-wide list of connected views
//
// A TOrvView owns one OpenGL context on its window's surface. It connects
// when its window is created and disconnects when the window is destroyed.
// Every frame (Paint -> RenderScene) runs, in this order:
//   make current; with a camera InitCamera (viewport, projection through
//   Camera.Adjust, the camera's transformation on the model-view matrix,
//   Camera.Matrix captured); LastID := 0; the window-frame hooks;
//   RenderSceneGL: clear colour, depth function, write masks, glClear of
//   AutoClearBuffers, model-view mode, depth test on, push all attributes,
//   Coordinates.Render, OnRender(view), glFlush, pop attributes;
//   swap (not in a selection pass); release the context.
// The view does not know the scene: OnRender renders it.
//
// All views of the process share one display-list space (the first connected
// view's), and so do the bitmap contexts of GetImage.
//
// Form description:
//     object OrvView1 : TOrvView {
//       Align = alClient
//       BackgroundColor = 0x000000
//       Camera = OrvPerspectiveCamera1
//       SelectWidth = 1
//       SelectHeight = 1
//       OnRender = OrvView1Render
//       Coordinates {
//         Visible = false
//         Length = 1
//         ColorX = 0x0000FF
//         ColorY = 0x008000
//         ColorZ = 0xFF0000
//       }
//     }
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "OrvCanvasView.h"
#include "OrvClass.h"
#include "OrvMath.h"
#include "platform/core/Set.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Control.h"

class TOrvCamera;
class TOrvCustomController;
class TOrvRender;
class TOrvView;

namespace fw::gfx { class Bitmap; }

// =============================================================================
// [SECTION] Types
// =============================================================================

// The kind of pass a view is running.
//   dmWindow     an ordinary frame into the window
//   dmBitmap     a frame into an off-screen bitmap (GetImage)
//   dmSelection  the OpenGL selection pass (GetSelection)
//   dmPick       the depth pick (GetPoint)
//   dmNothing    the identification pass of GetObj
enum TOrvDrawMode : int { dmWindow, dmBitmap, dmSelection, dmPick, dmNothing };
inline constexpr const char* TOrvDrawModeStr[] = {"dmWindow", "dmBitmap", "dmSelection", "dmPick", "dmNothing"};

// Buffers cleared at the start of a frame: btColor (bit 0) is
// GL_COLOR_BUFFER_BIT, btDepth (bit 1) GL_DEPTH_BUFFER_BIT.
enum TOrvBufferTypeItem { btColor, btDepth };
using TOrvBufferType = fw::Set<TOrvBufferTypeItem>;
inline constexpr const char* TOrvBufferTypeStr[] = {"btColor", "btDepth"};

// Write masks, in this bit order (blue before green): dvRed bit 0, dvBlue
// bit 1, dvGreen bit 2, dvAlpha bit 3, dvDepth bit 4. 31 is the full set.
enum TOrvDrawValuesItem { dvRed, dvBlue, dvGreen, dvAlpha, dvDepth };
using TOrvDrawValues = fw::Set<TOrvDrawValuesItem>;
inline constexpr const char* TOrvDrawValuesStr[] = {"dvRed", "dvBlue", "dvGreen", "dvAlpha", "dvDepth"};
inline constexpr TOrvDrawValues dvAll{int64_t(31)};

// The view's render event: gets the view only.
using TOrvViewRenderEvent = std::function<void(TOrvView* aView)>;
// Picking hook: told of every id handed out, with the object and its num.
using TOrvNotifyNextID = std::function<void(fw::Persistent* Obj, int32_t num)>;

// =============================================================================
// [SECTION] Coordinates
// =============================================================================

// The coordinate axes of a view: when Visible, three lines through the origin
// of the current model-view space, solid on the positive half-axes and dotted
// (factor 10, pattern 0x5555) on the negative ones, one pixel wide, each in
// its colour. Drawn at the start of every frame, before OnRender, inside an
// attribute push of its own.
//
// Published (no stream defaults: all written; Length as a defined entry when 0):
// Visible (false), Length (1.0), ColorX (0x0000FF), ColorY (0x008000),
// ColorZ (0xFF0000). Scene documents: "Visible", "Length", "ColorX",
// "ColorY", "ColorZ" (colours as hexadecimal text).
class TOrvCoordinates : public TOrvRenderProperty {
    FW_CLASS(TOrvCoordinates, TOrvRenderProperty)

    TOrvCoordinates();

    bool Visible() const { return FVisible; }
    float Length() const { return FLength; }
    uint32_t ColorX() const { return FColor[0]; }
    uint32_t ColorY() const { return FColor[1]; }
    uint32_t ColorZ() const { return FColor[2]; }
    // Each stores a real change and calls Changed (the owning view repaints).
    void SetVisible(bool Value);
    void SetLength(float Value);
    // Index 0, 1, 2 for the x, y, z axis; other indices do nothing.
    void SetColor(int Index, uint32_t Value);
    void SetColorX(uint32_t Value) { SetColor(0, Value); }
    void SetColorY(uint32_t Value) { SetColor(1, Value); }
    void SetColorZ(uint32_t Value) { SetColor(2, Value); }

    // Draws the axes when Visible; makes no GL call otherwise.
    void Render() override;

private:
    bool FVisible{}; // the property table's defaults
    float FLength{};
    uint32_t FColor[3]{};
};

// =============================================================================
// [SECTION] Picking
// =============================================================================
//
// The hit records of a selection pass (bodies in OrvViewPick.cpp).

// One entry of a hit's name stack.
class TOrvName {
public:
    explicit TOrvName(uint32_t Value = 0) : Value(Value) {}
    uint32_t Value;
};

// One hit record: its name stack (outermost first) and its depth range
// (0.0 near, 1.0 far).
class TOrvSelection {
public:
    TOrvSelection() = default;

    int32_t GetCount() const { return static_cast<int32_t>(FNames.size()); }
    int32_t Count() const { return GetCount(); }
    uint32_t GetNames(int32_t Index) const;
    uint32_t Names(int32_t Index) const { return GetNames(Index); }
    // Reads the record at Record (at most Available entries); returns the
    // number of entries it consumed (names + 3).
    int32_t SetHitRecord(const uint32_t* Record, size_t Available);
    bool IsSelected(uint32_t Name) const;
    void Clear();

    float ZMin = 1.0f;
    float ZMax = 1.0f;

private:
    std::vector<std::unique_ptr<TOrvName>> FNames;
};

// The hits of one selection pass, in the order of the hit buffer.
class TOrvSelectionList {
public:
    TOrvSelectionList() = default;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TOrvSelection* Items(int32_t Index) const;
    // Reads Hits records from Buffer (Size entries); Hits < 1 leaves it empty.
    void SetHitRecords(const uint32_t* Buffer, int32_t Hits, size_t Size);
    bool IsSelected(uint32_t Name) const;
    // The hit with the smallest ZMin (the earliest on ties); null when empty.
    TOrvSelection* GetTopMost() const;
    void Clear();

private:
    std::vector<std::unique_ptr<TOrvSelection>> FItems;
};

// What TOrvView::RayPick answers (OrvRayPick.cpp).
struct TOrvRayHit {
    // What GetObj answers: the component (null for none) and the num of the
    // identified call: -1 a whole object, the primitive-array index, or -2
    // when nothing was hit.
    fw::Persistent* Obj = nullptr;
    int32_t Num = -2;
    // The nearest point of the hit inside the pick region, in the
    // coordinates the root is rendered in (the camera's transformation
    // removed, as GetPoint gives it outside a frame), and its window depth
    // (0 near .. 1 far), the hit record's ZMin. Unknown (zero, 1) after a
    // fallback.
    TOrvMathVector Point{0, 0, 0};
    double Depth = 1.0;
    // The window depth of the nearest record of another call (1 when there
    // is none): within a few units of the last place of a float of Depth the
    // selection pass cannot tell the two apart either, and which one it
    // reports depends on its own rounding.
    double NextDepth = 1.0;
    // The answer came from GetObj (the scene holds drawing the CPU cannot
    // follow). Where two records come so close that the driver's own
    // rounding decides, RayPick asks the driver about just those two.
    bool Fallback = false;
};

// =============================================================================
// [SECTION] View
// =============================================================================

// Published: BackgroundColor (0), Coordinates (owned, streamed in place),
// Camera, DoubleBuffer (true), SelectWidth (5), SelectHeight (5), OnRender,
// Controller; and the control's Align (alNone), Color, TabStop (false),
// TabOrder (-1), Visible (true), OnClick, OnDblClick, OnEnter, OnExit,
// OnKeyDown, OnKeyPress, OnKeyUp, OnMouseDown, OnMouseMove, OnMouseUp,
// OnMouseWheel, OnMouseWheelDown, OnMouseWheelUp, OnResize. The control's
// Color is not used for clearing; BackgroundColor is.
class TOrvView : public TOrvCanvasView {
    FW_CLASS(TOrvView, TOrvCanvasView)

    // 400 x 250, the initial values, and the owned coordinates object.
    explicit TOrvView(fw::Component* AOwner);
    ~TOrvView() override;

    // --- Context -----------------------------------------------------------

    // Device context and rendering context both exist.
    bool GetActive() const { return FDC != nullptr && FRC != nullptr; }
    bool Active() const { return GetActive(); }
    // Connects the context on the window (called on window creation). False,
    // with the view left inactive, when anything fails; never raises.
    bool OpenGLConnect();
    // Gives a view that has no window yet its window, and so its context,
    // where the backend can make one before the form is shown: headless
    // always (the window is an off-screen surface), on the desktop only once
    // the form is showing. GetSelection, GetObj, GetPoint and GetImage call
    // it, so they work on a headless view that was never shown. True when the
    // view is active afterwards.
    bool ContextNeeded();
    // Releases the context and the device context; the view stays listed.
    void OpenGLDisconnect();
    // Chooses and sets the pixel format of DC for the current DrawMode
    // (dmWindow or dmBitmap), building a palette when the format needs one.
    void SetPixelFormat(fw::gl::HDC DC, fw::gl::HPALETTE& Palette);
    // Builds the 256-entry logical palette when pixel format 1 of DC needs
    // one (replacing Palette); false when it does not.
    bool CreateRGBPalette(fw::gl::HDC DC, fw::gl::HPALETTE& Palette);

    // Active, and the view's context is the current one (or a bitmap pass runs,
    // whose own context is current). Current() reads it.
    bool GetCurrent() const override;
    // true: select the palette (if any) and make the context current;
    // false: release the current context. Reports nothing: test Current.
    void SetCurrent(bool Value) override;

    fw::gl::HDC GetHDC() const override { return FDC; }
    fw::gl::HGLRC GetHGLRC() const { return FRC; }
    fw::gl::HPALETTE GetPalette() const { return FPalette; }

    // --- Frame -------------------------------------------------------------

    // One complete frame on the window (Paint calls it); nothing when inactive.
    virtual void RenderScene();
    // The GL part of a frame: clear, state, coordinates, OnRender.
    virtual void RenderSceneGL();
    // Viewport, projection (with the pick matrix in dmSelection and dmPick)
    // and the camera's model-view set-up, for an area of Width x Height.
    // Only with a camera.
    void InitCamera(int32_t Width, int32_t Height);
    // Clears the given buffers now, making the view current if it is not
    // (it stays current).
    void ClearBuffers(TOrvBufferType Buffers);
    // Requests a repaint; nothing when inactive.
    void InvalidateGL();
    // Change handler of the camera and the coordinates: InvalidateGL.
    void SubChange(fw::Persistent* Sender);

    // Renders one frame into Bitmap at the bitmap's own size through a
    // second context that shares the view's lists (a view without a window
    // gets one first, see ContextNeeded). False for a missing bitmap or one
    // of width or height 0, without rendering anything: GetImage never
    // resizes the bitmap, so size it first, for example
    //     fw::gfx::Bitmap bmp(view->ClientWidth(), view->ClientHeight());
    // False too when the context cannot be created or made current.
    bool GetImage(fw::gfx::Bitmap* Bitmap);

    // --- Properties --------------------------------------------------------

    uint32_t BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(uint32_t Value);
    TOrvCoordinates* Coordinates() const { return FCoordinates.get(); }
    // Assigns Value's values into the owned object (which is never replaced).
    void SetCoordinates(TOrvCoordinates* Value);
    TOrvCamera* Camera() const { return FCamera; }
    void SetCamera(TOrvCamera* Value);
    // The camera's Matrix; null without a camera.
    TOrvMatrix* CameraMatrix() const override;
    bool DoubleBuffer() const { return FDoubleBuffer; }
    // Recreates the window when active (reconnecting with the new format).
    void SetDoubleBuffer(bool Value);
    int32_t SelectWidth() const { return FSelectWidth; }
    void SetSelectWidth(int32_t Value) { FSelectWidth = Value; }
    int32_t SelectHeight() const { return FSelectHeight; }
    void SetSelectHeight(int32_t Value) { FSelectHeight = Value; }
    TOrvCustomController* Controller() const { return FController; }
    void SetController(TOrvCustomController* Value);

    TOrvDrawMode DrawMode() const { return FDrawMode; }
    // DrawMode is dmSelection, dmPick or dmNothing.
    bool IsPickingPass() const override {
        return FDrawMode == dmSelection || FDrawMode == dmPick || FDrawMode == dmNothing;
    }
    // View-frustum culling in ordinary frames (dmWindow, dmBitmap): a node or
    // object whose box lies outside the view volume is skipped, the picture
    // staying the same (TOrvRender in OrvComp.h says what is never skipped).
    // On by default; a run-time switch, not stored in form descriptions or
    // scene documents. Picking passes never cull.
    bool FrustumCulling() const { return FFrustumCulling; }
    void SetFrustumCulling(bool Value) { FFrustumCulling = Value; }
    bool FrustumCullingActive() const override {
        return FFrustumCulling && (FDrawMode == dmWindow || FDrawMode == dmBitmap);
    }
    TOrvDrawValues DrawValues() const { return FDrawValues; }
    // Applies the write masks now (making the view current if it is not; it
    // stays current) and stores them for every later frame.
    void SetDrawValues(TOrvDrawValues Value);
    bool DepthTestEnabled() const { return FDepthTestEnabled; }
    // glDepthFunc(GL_LESS or GL_ALWAYS) on whatever context is current; stored.
    void SetDepthTestEnabled(bool Value);

    // Buffers cleared at the start of every frame.
    TOrvBufferType AutoClearBuffers{btColor, btDepth};

    TOrvViewRenderEvent OnRender;

    // --- Picking (OrvViewPick.cpp, except GetNextID) ------------------------

    // Hands out the next picking id: LastID + 1, told to OnNextID.
    int32_t GetNextID(fw::Persistent* Obj, int32_t num) override;
    // The picking passes and GetPoint run in the view's own context. A view
    // that has no window yet gets one first (ContextNeeded), so they work on
    // a headless view that was never shown. A view that still has no context
    // (on the desktop, before its form is shown; or without OpenGL) renders
    // nothing and answers as if nothing were there: no hits, -2, false.

    // The selection pass at client point (X, Y); List receives the hits.
    void GetSelection(int32_t X, int32_t Y, TOrvSelectionList* List);
    // The component under (X, Y): -1 for a whole object, the primitive-array
    // index for a primitive object, -2 when nothing was hit.
    int32_t GetObj(int32_t X, int32_t Y, fw::Persistent*& Obj);
    // The hook GetObj installs in OnNextID.
    void GetNextIdObj(fw::Persistent* Obj, int32_t num);
    // GetObj's answer for (X, Y) found on the CPU, without rendering: Root is
    // walked as Render walks it (the view does not know its scene, so Root
    // must be what OnRender renders, directly under the camera), every
    // primitive array of the library's shapes and primitive objects is
    // tested against the pick region (SelectWidth x SelectHeight around the
    // point) through every transformation, following the face culling and
    // polygon mode that attributes set, display-list caches (which hide the
    // names inside them) and the selection pass's rule: the hit of the
    // smallest depth wins, the earliest on ties. Points and lines hit when
    // they pass through the pick region. Falls back to GetObj when the scene
    // holds what the CPU cannot follow: OnRender of a node, OnTransform,
    // OnBeforeRender or OnAfterRender of a component it reaches, a class
    // other than the library's nodes, render-state components, plain objects
    // and primitive objects (shapes included), or a camera other than the
    // library's two. True when something was hit; a null Root hits nothing.
    // Unlike the selection pass it has no hit buffer that can overflow, and
    // it leaves the scene as it is (no cache is bound, no RenderMatrix
    // refreshed); stale geometry is built, as a frame would build it.
    bool RayPick(int32_t X, int32_t Y, TOrvRender* Root, TOrvRayHit& Hit);
    // The scene point under (X, Y); false over the background.
    bool GetPoint(int32_t X, int32_t Y, TOrvMathVector& V);
    // Window point and depth (0 near .. 1 far) to scene coordinates, with the
    // matrices of the current context; (0, 0, 0) without a current context.
    virtual TOrvMathVector WinTo3D(int32_t X, int32_t Y, double Z);
    // Scene point to window coordinates (y downwards), with the matrices of
    // the current context; (0, 0, 0) without a current context.
    TOrvMathVector WinFrom3D(const TOrvMathVector& V) override;
    // A point in Render's local coordinates with the camera removed.
    TOrvMathVector ProjectVector(TOrvRender* Render, const TOrvMathVector& V);

    // Picking state (written by the passes).
    int32_t PickX = 0;
    int32_t PickY = 0;
    int32_t LastID = 0;
    TOrvNotifyNextID OnNextID;
    uint32_t SearchID = 0;
    int32_t FoundNum = -2;
    fw::Persistent* FoundObj = nullptr;

    // The framework's handling, then InvalidateGL.
    bool PaletteChanged(bool Foreground) override;

protected:
    // Window messages: connect on creation; on destruction delete the palette
    // and disconnect.
    void WMCreate() override;
    void WMDestroy() override;

    // Input: the framework's handling (events), then the controller; a true
    // answer repaints.
    void MouseDown(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(fw::TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyDown(uint16_t& Key, fw::TShiftState Shift) override;
    void Paint() override;
    // Adds WS_CLIPCHILDREN | WS_CLIPSIBLINGS and CS_OWNDC.
    void CreateParams(fw::TCreateParams& Params) override;
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;
    // Tells the components bound to the view before its window (and so its
    // context) goes, so that they delete their display lists while they can.
    void Destroying() override;
    // For the picking passes and tests: the kind of pass running.
    void SetDrawMode(TOrvDrawMode Value) {
        if (Value >= dmWindow && Value <= dmNothing) FDrawMode = Value;
    }

private:
    fw::gl::HDC FDC = nullptr;
    fw::gl::HGLRC FRC = nullptr;
    fw::gl::HPALETTE FPalette = nullptr;
    uint32_t FBackgroundColor = 0;
    std::unique_ptr<TOrvCoordinates> FCoordinates;
    TOrvCamera* FCamera = nullptr;
    bool FDoubleBuffer = true;
    int32_t FSelectWidth = 5;
    int32_t FSelectHeight = 5;
    TOrvDrawMode FDrawMode = dmWindow;
    TOrvCustomController* FController = nullptr;
    TOrvDrawValues FDrawValues = dvAll;
    bool FDepthTestEnabled = true;
    bool FFrustumCulling = true;

    friend void AddViewtoList(TOrvView* View);
};

// =============================================================================
// [SECTION] View list
// =============================================================================

// The views that have connected a context, in order of first connection.
const std::vector<TOrvView*>& ViewList();
// Appends View unless listed; a view after the first joins the list space
// of the first listed view that holds a context.
void AddViewtoList(TOrvView* View);
// Removes View (from the destructor).
void RemoveViewfromList(TOrvView* View);
// Running GL work in the shared list space (WithSharedContext) is a service
// beneath the view: detail/SharedContext.h, fed with this list's views.
