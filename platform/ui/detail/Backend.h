// The interface between the generic controls and their two backends
// (desktop on FLTK, headless). Private to platform/ui.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"

namespace fw::detail {

// The toolkit part of one control (a widget, a window, or only a record).
class Native {
public:
    virtual ~Native() = default;
    // Bounds relative to the parent control's client area.
    virtual void SetBounds(int x, int y, int w, int h) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void Invalidate() = 0;
    virtual bool PaintPending() const = 0;
    // Text, font, colour, cursor, hint, enabled state or menu changed.
    virtual void Update() {}
    virtual void* Display() const { return nullptr; }
    virtual unsigned long Xid() const { return 0; }
    // Forms
    virtual void ShowModalFrame(bool /*modal*/) {}
    virtual void MenuChanged() {}
    virtual void Focus() {}
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind Kind() const = 0;
    // Whether a window can exist while it is not showing.
    virtual bool KeepsHiddenWindows() const = 0;
    // The toolkit part of a control: a window for a WinControl (called from
    // CreateWnd), a widget for a plain control (when its parent has a window).
    virtual std::unique_ptr<Native> CreateWindow(WinControl& control, const TCreateParams& params) = 0;
    virtual std::unique_ptr<Native> CreateWidget(Control& control) = 0;
    // Processes pending messages and paints; true when there was anything.
    virtual bool ProcessPending() = 0;
    // Waits for the next message (idle processing left Done true).
    virtual void WaitMessage() = 0;
    // Waits for the next message, at most Seconds (> 0) (the idle handler
    // asked for a rest until its next deadline).
    virtual void WaitMessageFor(double Seconds) = 0;
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // Runs a shown modal form until it has a result (or is hidden).
    virtual void RunModal(Form& form) = 0;
    virtual bool Active() const = 0;
    virtual void ScreenSize(int& w, int& h) const = 0;
    // Size of one line of text in the font (for labels that size themselves).
    virtual void MeasureText(const std::string& text, const ControlFont& font, int& w, int& h) = 0;
};

Backend& CurrentBackend();          // initialises the application on first use
Backend* CreateDesktopBackend();    // null when no display can be opened
Backend* CreateHeadlessBackend();

// Private state of the controls that the backends read.
struct ControlAccess {
    static Native* NativeOf(const Control& c) { return c.native_.get(); }
    static void DropNative(Control& c) {
        c.native_.reset();
        if (auto* w = dynamic_cast<WinControl*>(&c)) w->handleAllocated_ = false;
    }
    static void SetBoundsFromToolkit(Control& c, int x, int y, int w, int h);
};

// Access to the protected operations of the controls, for the dispatch.
class Dispatch {
public:
    static void MouseDown(Control& c, TMouseButton button, TShiftState shift, int x, int y);
    static void MouseUp(Control& c, TMouseButton button, TShiftState shift, int x, int y);
    static void MouseMove(Control& c, TShiftState shift, int x, int y);
    static bool MouseWheel(Control& c, TShiftState shift, int delta, int x, int y);
    static void KeyDown(WinControl& c, uint16_t& key, TShiftState shift);
    static void KeyPress(WinControl& c, char& ch);
    static void KeyUp(WinControl& c, uint16_t& key, TShiftState shift);
    static void Paint(CustomControl& c);
    static void CloseRequest(Form& f);
    static void MenuPick(MenuItem& item);
    // The toolkit resized a window (the user dragged a form's border).
    static void NativeResized(WinControl& c, int x, int y, int w, int h);
    static void FocusChanged(WinControl* newFocus);
    // A drop on a window of Form: a text/uri-list (or plain lines) as the
    // toolkit delivered it. True when the form takes drops.
    static bool AcceptsDrop(Form& f);
    static void DropText(Form& f, const std::string& text);
};

} // namespace fw::detail
