// Controls: the visual part of the component model.
//
//   Control        a rectangle on its parent: bounds, alignment, visibility,
//                  cursor, hint, font, mouse input and its events
//   WinControl     a control with a window of its own (a native window or
//                  toolkit container): creation parameters, window lifecycle,
//                  children, focus and key input; a drawing target for the
//                  GL layer (fw::gl::WindowTarget)
//   CustomControl  a windowed control that paints itself (Paint), the base
//                  of the library's views
//
// Window lifecycle. A windowed control's window ("handle") is created when the
// control becomes showing: it is Visible, it has a parent, and the parent is
// showing (a form is showing while shown). HandleNeeded() creates it earlier
// where the backend allows it. Creation runs CreateWnd(): CreateParams(), the
// native window, then WMCreate(); destruction runs DestroyWnd(): WMDestroy()
// while the native window still exists, then its removal. Children's windows
// are created after and destroyed before their parent's. RecreateWnd()
// destroys and creates the window again.
//
// Backends (chosen once by the application, see Application.h):
// - desktop (FLTK on X11): a form is a top-level window; a custom control is
//   a native child window whose X window id the GL layer draws on; windows
//   exist only while they are showing (hiding a form or control destroys its
//   window and showing it creates a new one), and HandleNeeded() on a control
//   of a form that was never shown does nothing.
// - headless: a window is only the control's size (X11Window() == 0, the GL
//   layer draws into a pbuffer); windows are created on HandleNeeded() too and
//   survive hiding. Input is injected through fw::headless (Headless.h).
//
// Input travels the same way on both: the toolkit's events (or the injected
// ones) reach the protected virtual operations MouseDown, MouseUp, MouseMove,
// MouseWheel, KeyDown, KeyPress and KeyUp, whose base versions raise the
// matching On... event; a subclass overrides them and calls the inherited
// version first to keep the events. A left-button release over the control
// after a press on it is a click (Click() raises OnClick); a second press in
// quick succession carries ssDouble and raises OnDblClick.
//
// Free controls with Free() (or through their owner), so that WMDestroy of a
// subclass still runs while the object is whole.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Set.h"
#include "platform/gl/Wgl.h"

// Xlib defines KeyPress as a macro; the control operation keeps its name
// even when <X11/Xlib.h> came first.
#pragma push_macro("KeyPress")
#undef KeyPress

namespace fw {

class WinControl;
class Form;
namespace detail {
class Native;
class Dispatch;
struct ControlAccess;
} // namespace detail

// [SECTION] Basic types

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
};
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
};

// Colour values (red in the low byte). The values 0xFF0000nn are system
// colours; ColorToRGB gives their plain value.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindow = 0xFF000005;
// Plain RGB of a colour: system colours map to fixed values (button face
// 0xF0F0F0, window white, window text black); plain values pass unchanged.
TColor ColorToRGB(TColor color);

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TAlign : int { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern const char* const TAlignStr[6];

// Cursors: crDefault and the negative built-in shapes, or a positive index
// into the screen's cursor table (Screen.h).
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Windows virtual-key codes as the controls receive them. Letters are
// 'A'..'Z' (0x41..0x5A) and digits '0'..'9' (0x30..0x39) whatever the shift state.
constexpr uint16_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04;
constexpr uint16_t VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14;
constexpr uint16_t VK_ESCAPE = 0x1B, VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
constexpr uint16_t VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F;
constexpr uint16_t VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D;
constexpr uint16_t VK_NUMPAD0 = 0x60, VK_NUMPAD1 = 0x61, VK_NUMPAD2 = 0x62, VK_NUMPAD3 = 0x63, VK_NUMPAD4 = 0x64;
constexpr uint16_t VK_NUMPAD5 = 0x65, VK_NUMPAD6 = 0x66, VK_NUMPAD7 = 0x67, VK_NUMPAD8 = 0x68, VK_NUMPAD9 = 0x69;
constexpr uint16_t VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F;
constexpr uint16_t VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75;
constexpr uint16_t VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B;
constexpr uint16_t VK_F13 = 0x7C, VK_F24 = 0x87;   // F13..F24 are consecutive
constexpr uint16_t VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;
constexpr uint16_t VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5;
constexpr uint16_t VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE;
constexpr uint16_t VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE;

// Window styles, recorded by CreateParams and readable with GetWindowLongA.
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_DLGFRAME = 0x00400000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_TABSTOP = 0x00010000u;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001u;
constexpr uint32_t CS_VREDRAW = 0x0001u;
constexpr uint32_t CS_HREDRAW = 0x0002u;
constexpr uint32_t CS_DBLCLKS = 0x0008u;
constexpr uint32_t CS_OWNDC = 0x0020u;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_STYLE = -16;

// What CreateParams fills in before a window is created.
struct TCreateParams {
    std::string Caption;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    WinControl* WndParent = nullptr;
    struct {
        uint32_t style = 0;   // class style bits (CS_...)
    } WindowClass;
};

// [SECTION] Event types

using TNotifyEvent = std::function<void(Persistent* Sender)>;
using TMouseEvent = std::function<void(Persistent* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(Persistent* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
// WheelDelta: 120 per notch, positive away from the user (up).
using TMouseWheelEvent = std::function<void(Persistent* Sender, TShiftState Shift, int32_t WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = std::function<void(Persistent* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(Persistent* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(Persistent* Sender, char& Key)>;

// [SECTION] Font of a control

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;
extern const char* const TFontStyleStr[4];

// The type a control shows its text in. Size is the pixel height of the
// type. Every change calls OnChange (the owning control updates itself).
class ControlFont : public Persistent {
    FW_CLASS(ControlFont, Persistent)

    ControlFont() = default;
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int32_t Size() const { return size_; }
    void SetSize(int32_t size);                 // values < 1 are ignored
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    void Assign(Persistent* source) override;

    std::function<void(ControlFont&)> OnChange;

protected:
    // Calls OnChange; a derived font may act before it.
    virtual void Changed();

private:
    std::string name_ = "DejaVu Sans";
    int32_t size_ = 12;
    TColor color_ = clWindowText;
    TFontStyles style_;
};

// [SECTION] Control

// Published: Align (alNone), Left, Top, Width, Height, Cursor (crDefault),
// Visible (true), Enabled (true), Color (clBtnFace), Font, Hint, ShowHint
// (false), OnClick, OnDblClick, OnMouseDown, OnMouseMove, OnMouseUp,
// OnMouseWheel, OnMouseWheelDown, OnMouseWheelUp, OnResize.
class Control : public Component {
    FW_CLASS(Control, Component)

    explicit Control(Component* owner);
    ~Control() override;

    // The windowed control this one lies on (not its owner). Setting it moves
    // the control there (creating its window when the new parent is showing).
    WinControl* Parent() const { return parent_; }
    virtual void SetParent(WinControl* parent);

    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
    // Moves and sizes the control (negative sizes become 0); a size change
    // calls Resize() and realigns the children.
    virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }

    // Client area size; the whole control except for a form's menu bar.
    virtual int32_t ClientWidth() const { return width_; }
    virtual int32_t ClientHeight() const { return height_; }
    virtual void SetClientWidth(int32_t v) { SetWidth(v); }
    virtual void SetClientHeight(int32_t v) { SetHeight(v); }
    TRect ClientRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
    // Client point of this control to client point of its parent form, and back.
    TPoint ClientToForm(TPoint p) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible and on a showing parent (a form: shown).
    virtual bool Showing() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    ControlFont* Font() const { return font_.get(); }
    void SetFont(ControlFont* font) { font_->Assign(font); }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    // Text shown by the control (a form's caption, a label's or button's
    // text); empty for controls without one.
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);

    // Marks the control for painting. Several invalidations before the next
    // paint cost one paint (toolkit damage on the desktop, a dirty flag
    // headless). Does nothing while the control has no window to paint on.
    virtual void Invalidate();
    void Repaint() { Invalidate(); }
    // True between Invalidate and the paint that follows (headless; on the
    // desktop while the toolkit holds damage for it).
    bool PaintPending() const;

    // The form the control lies on (the control itself when it is a form); null when none.
    Form* ParentForm() const;

    // Raises OnClick. Called for a click and by menu shortcuts and buttons.
    virtual void Click();
    virtual void DblClick();

    // The palette of the system changed (foreground: this application's own
    // realisation). Returns true when the control realised a palette; the
    // base has none and returns false.
    virtual bool PaletteChanged(bool Foreground);

    // Published events
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TNotifyEvent OnResize;

    // Form descriptions: a control nested in another is that one's child.
    Component* GetParentComponent() const override;
    void SetParentComponent(Component* parent) override;
    bool HasParent() const override { return true; }

protected:
    // Input, in client coordinates of this control. The base versions raise
    // the matching event.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    // Raises OnMouseWheel, then (when not handled) OnMouseWheelDown for a
    // negative delta or OnMouseWheelUp for a positive one. Returns handled.
    virtual bool MouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos);
    // Called after the size changed; raises OnResize.
    virtual void Resize();
    // Called when a property that the toolkit shows changed (text, font,
    // colour, cursor, hint, enabled): the native part is brought up to date.
    virtual void Changed();
    void Destroying() override;
    void Loaded() override;

    detail::Native* NativePart() const { return native_.get(); }

private:
    friend class WinControl;
    friend class Form;
    friend class detail::Dispatch;
    friend struct detail::ControlAccess;

    void CreateNative();     // toolkit part of a non-windowed control, when the parent has a window
    void DestroyNative();
    void UpdateNativeBounds();
    void FontChanged();

    WinControl* parent_ = nullptr;
    int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    TCursor cursor_ = crDefault;
    TColor color_ = clBtnFace;
    std::unique_ptr<ControlFont> font_;
    std::string hint_;
    bool showHint_ = false;
    std::string text_;
    bool pressed_ = false;   // a left press landed on the control: the release may click
    bool inAlign_ = false;
    std::unique_ptr<detail::Native> native_;
};

// [SECTION] WinControl

// Published in addition: TabStop (false), TabOrder (-1), OnEnter, OnExit,
// OnKeyDown, OnKeyPress, OnKeyUp.
class WinControl : public Control, public gl::WindowTarget {
    FW_CLASS(WinControl, Control)

    explicit WinControl(Component* owner);
    ~WinControl() override;

    // Children, in the order they were parented.
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    Control* Controls(int index) const { return controls_.at(index); }
    const std::vector<Control*>& ChildControls() const { return controls_; }

    // Window lifecycle (see the top of this file).
    bool HandleAllocated() const { return handleAllocated_; }
    // Creates the window now when the backend allows it (see above).
    void HandleNeeded();
    // The window, created on demand; null when it cannot be created yet.
    WinControl* Handle() { HandleNeeded(); return handleAllocated_ ? this : nullptr; }
    // Destroys the window and creates it again when the control is showing
    // (or had its window from HandleNeeded); nothing when it has none.
    void RecreateWnd();

    // Style bits as GetWindowLongA / SetWindowLongA see them: what
    // CreateParams asked for, changed by later SetWindowLong calls.
    uint32_t WindowStyle() const { return style_; }
    uint32_t WindowExStyle() const { return exStyle_; }
    uint32_t WindowClassStyle() const { return classStyle_; }
    void SetWindowStyle(uint32_t style) { style_ = style; }
    void SetWindowExStyle(uint32_t style) { exStyle_ = style; }

    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    int32_t TabOrder() const { return tabOrder_; }
    void SetTabOrder(int32_t v) { tabOrder_ = v; }

    // Keyboard focus: key input goes to the focused control of the active form.
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();

    void SetVisible(bool visible) override;
    void SetParent(WinControl* parent) override;

    // fw::gl::WindowTarget: the X display and window on the desktop while the
    // window exists (null and 0 otherwise and headless); the control's size.
    void* X11Display() const override;
    unsigned long X11Window() const override;
    int Width() const override { return Control::Width(); }
    int Height() const override { return Control::Height(); }

    // Published events
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

protected:
    // Fills in the parameters of the window about to be created. The base
    // sets WS_CHILD (for a control with a parent), WS_VISIBLE, WS_TABSTOP
    // when TabStop, the bounds and the caption. Overrides call it first.
    virtual void CreateParams(TCreateParams& Params);
    // Creates the window: CreateParams, the native window, then WMCreate.
    virtual void CreateWnd();
    // Destroys the window: WMDestroy, then the native window goes.
    virtual void DestroyWnd();
    // Window messages: the window was just created / is about to be destroyed.
    virtual void WMCreate() {}
    virtual void WMDestroy() {}

    // Key input. Setting Key to 0 in KeyDown stops the key's further handling
    // (the default button and the cancel button of a form react to an unused
    // VK_RETURN / VK_ESCAPE).
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void DoEnter();   // raises OnEnter
    virtual void DoExit();    // raises OnExit

    // Lays out the children with an alignment in the client area: alTop and
    // alBottom take full-width strips, alLeft and alRight what remains in
    // height, alClient the rest; each in the order the children were added.
    virtual void AlignControls();

    void Destroying() override;

private:
    friend class Control;
    friend class Form;
    friend class detail::Dispatch;
    friend struct detail::ControlAccess;

    void CreateHandle();      // CreateWnd, then children
    void DestroyHandle();     // children first, then DestroyWnd
    void UpdateShowing();     // create or destroy windows to match Showing()
    void InsertControl(Control* c);
    void RemoveControl(Control* c);

    std::vector<Control*> controls_;
    bool handleAllocated_ = false;
    bool creating_ = false;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    uint32_t classStyle_ = 0;
    bool tabStop_ = false;
    int32_t tabOrder_ = -1;
};

// [SECTION] CustomControl

// A windowed control that paints itself. On the desktop its window is a
// native child window the toolkit never draws on: the toolkit's exposure and
// the paints that Invalidate requests call Paint and nothing else.
class CustomControl : public WinControl {
    FW_CLASS(CustomControl, WinControl)

    explicit CustomControl(Component* owner);

protected:
    // Draws the control. The base draws nothing.
    virtual void Paint() {}
    void CreateParams(TCreateParams& Params) override;   // adds CS_DBLCLKS

private:
    friend class detail::Dispatch;
};

// [SECTION] Windows calls over controls

using HWND = WinControl*;

// GetWindowLongA / SetWindowLongA for GWL_STYLE and GWL_EXSTYLE; other
// indices and a null window give 0. SetWindowLongA returns the previous value.
int32_t GetWindowLongA(HWND window, int index);
int32_t SetWindowLongA(HWND window, int index, int32_t value);
// Invalidates the window (the rectangle is not narrowed); false for null.
bool InvalidateRect(HWND window, const TRect* rect, bool erase);

} // namespace fw

#pragma pop_macro("KeyPress")
