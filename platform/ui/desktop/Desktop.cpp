// The desktop backend: FLTK 1.3 on X11. The only file that includes FLTK.
//
// - a form is a top-level Fl_Double_Window (with an Fl_Menu_Bar on top when
//   it has a menu); its children are placed below the bar
// - a custom control is a native child Fl_Window: its X window is what the
//   GL layer draws on, and its draw() calls the control's Paint and nothing
//   else, so the toolkit never draws over the GL surface
// - labels, images and bevels are widgets drawn here; panels are groups;
//   buttons are Fl_Button (Fl_Return_Button for the default one)
// - widgets are removed from their group at once and deleted by
//   Fl::delete_widget, so a handler may destroy the control whose event it
//   is handling
//
// Index
//   [SECTION] Exceptions from toolkit handlers
//   [SECTION] Colours, fonts and cursors
//   [SECTION] Input state and keys
//   [SECTION] Widgets: positions and input events
//   [SECTION] Widgets: the custom control's window
//   [SECTION] Widgets: labels, images and bevels
//   [SECTION] Widgets: panels and forms
//   [SECTION] Natives
//   [SECTION] Natives: child windows, widgets, panels and buttons
//   [SECTION] Natives: forms and their menus
//   [SECTION] Backend

#include "platform/gfx/Bitmap.h"
#include "platform/ui/Screen.h"
#include "platform/ui/detail/Backend.h"

// The toolkit after our headers: Xlib's macros (KeyPress, None, ...) must not reach them.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#undef KeyPress   // Xlib's event code; the name is Dispatch::KeyPress here

#include <errno.h>   // program_invocation_short_name

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace fw::detail {

namespace {

// =============================================================================
// [SECTION] Exceptions from toolkit handlers
// =============================================================================

// An exception that escaped a handler called from inside the toolkit: it is
// kept and thrown again once the toolkit has returned to us.
std::exception_ptr g_pending;
void Keep(std::exception_ptr e) {
    if (!g_pending) g_pending = e;
}
void RethrowKept() {
    if (!g_pending) return;
    std::exception_ptr e = g_pending;
    g_pending = nullptr;
    std::rethrow_exception(e);
}
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        Keep(std::current_exception());
    }
}

// =============================================================================
// [SECTION] Colours, fonts and cursors
// =============================================================================

Fl_Color ToFl(TColor c) {
    c = ColorToRGB(c);
    return fl_rgb_color(uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF));
}

Fl_Font ToFlFont(const ControlFont& f) {
    Fl_Font font = FL_HELVETICA;
    if (f.Style().Contains(fsBold)) font |= FL_BOLD;
    if (f.Style().Contains(fsItalic)) font |= FL_ITALIC;
    return font;
}

Fl_Cursor ToFlCursor(TCursor cursor) {
    if (cursor == crDefault) return FL_CURSOR_DEFAULT;
    switch (Screen().ShapeOf(cursor)) {
    case csArrow: return FL_CURSOR_ARROW;
    case csNone: return FL_CURSOR_NONE;
    case csCross: return FL_CURSOR_CROSS;
    case csIBeam: return FL_CURSOR_INSERT;
    case csSizeNESW: return FL_CURSOR_NESW;
    case csSizeNS: return FL_CURSOR_NS;
    case csSizeNWSE: return FL_CURSOR_NWSE;
    case csSizeWE: return FL_CURSOR_WE;
    case csWait: return FL_CURSOR_WAIT;
    case csNo: return FL_CURSOR_ARROW;
    case csHelp: return FL_CURSOR_HELP;
    case csHand: return FL_CURSOR_HAND;
    case csSizeAll: return FL_CURSOR_MOVE;
    }
    return FL_CURSOR_DEFAULT;
}

// =============================================================================
// [SECTION] Input state and keys
// =============================================================================

TShiftState ShiftFromToolkit() {
    const int s = Fl::event_state();
    TShiftState shift;
    if (s & FL_SHIFT) shift.Include(ssShift);
    if (s & FL_CTRL) shift.Include(ssCtrl);
    if (s & FL_ALT) shift.Include(ssAlt);
    if (s & FL_BUTTON1) shift.Include(ssLeft);
    if (s & FL_BUTTON2) shift.Include(ssMiddle);
    if (s & FL_BUTTON3) shift.Include(ssRight);
    return shift;
}

TMouseButton ButtonFromToolkit() {
    switch (Fl::event_button()) {
    case FL_RIGHT_MOUSE: return mbRight;
    case FL_MIDDLE_MOUSE: return mbMiddle;
    default: return mbLeft;
    }
}

} // namespace

// Toolkit key (Fl::event_key) to Windows virtual-key code; 0 for keys
// without one.
uint16_t VirtualKeyFromToolkit(int key) {
    if (key >= 'a' && key <= 'z') return uint16_t(key - 'a' + 'A');
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return uint16_t(key);
    if (key >= FL_F + 1 && key <= FL_F + 24) return uint16_t(VK_F1 + (key - FL_F - 1));
    if (key >= FL_KP + '0' && key <= FL_KP + '9') return uint16_t(VK_NUMPAD0 + (key - FL_KP - '0'));
    switch (key) {
    case ' ': return VK_SPACE;
    case ';': return VK_OEM_1;
    case '=': return VK_OEM_PLUS;
    case ',': return VK_OEM_COMMA;
    case '-': return VK_OEM_MINUS;
    case '.': return VK_OEM_PERIOD;
    case '/': return VK_OEM_2;
    case '`': return VK_OEM_3;
    case '[': return VK_OEM_4;
    case '\\': return VK_OEM_5;
    case ']': return VK_OEM_6;
    case '\'': return VK_OEM_7;
    case FL_BackSpace: return VK_BACK;
    case FL_Tab: return VK_TAB;
    case FL_Enter: return VK_RETURN;
    case FL_KP_Enter: return VK_RETURN;
    case FL_Pause: return VK_PAUSE;
    case FL_Scroll_Lock: return VK_SCROLL;
    case FL_Escape: return VK_ESCAPE;
    case FL_Home: return VK_HOME;
    case FL_Left: return VK_LEFT;
    case FL_Up: return VK_UP;
    case FL_Right: return VK_RIGHT;
    case FL_Down: return VK_DOWN;
    case FL_Page_Up: return VK_PRIOR;
    case FL_Page_Down: return VK_NEXT;
    case FL_End: return VK_END;
    case FL_Print: return VK_SNAPSHOT;
    case FL_Insert: return VK_INSERT;
    case FL_Menu: return VK_APPS;
    case FL_Help: return VK_HELP;
    case FL_Num_Lock: return VK_NUMLOCK;
    case FL_Shift_L:
    case FL_Shift_R: return VK_SHIFT;
    case FL_Control_L:
    case FL_Control_R: return VK_CONTROL;
    case FL_Caps_Lock: return VK_CAPITAL;
    case FL_Meta_L: return VK_LWIN;
    case FL_Meta_R: return VK_RWIN;
    case FL_Alt_L:
    case FL_Alt_R: return VK_MENU;
    case FL_Delete: return VK_DELETE;
    case FL_KP + '*': return VK_MULTIPLY;
    case FL_KP + '+': return VK_ADD;
    case FL_KP + ',': return VK_SEPARATOR;
    case FL_KP + '-': return VK_SUBTRACT;
    case FL_KP + '.': return VK_DECIMAL;
    case FL_KP + '/': return VK_DIVIDE;
    default: return 0;
    }
}

namespace {

// =============================================================================
// [SECTION] Widgets: positions and input events
// =============================================================================

// The position of a control in the toolkit window that holds its widget:
// parents that are groups in the same window add their offset, a form adds
// its menu bar.
void WindowPosition(const Control& c, int& x, int& y) {
    x = c.Left();
    y = c.Top();
    for (const WinControl* p = c.Parent(); p; p = p->Parent()) {
        if (auto* f = dynamic_cast<const Form*>(p)) {
            if (f->Menu()) y += MenuBarHeight;
            return;
        }
        if (dynamic_cast<const CustomControl*>(p)) return;   // a window of its own
        x += p->Left();
        y += p->Top();
    }
}

// Mouse events of a widget (or child window) for its control. Client
// coordinates: relative to the widget, except for a window, whose events are
// relative to itself already.
int HandleMouse(Control*& control, Fl_Widget& w, int event) {
    if (!control) return 0;
    const bool isWindow = w.as_window() != nullptr;
    const int x = Fl::event_x() - (isWindow ? 0 : w.x());
    const int y = Fl::event_y() - (isWindow ? 0 : w.y());
    Control* c = control;
    switch (event) {
    case FL_ENTER:
        if (Fl_Window* top = w.top_window()) top->cursor(ToFlCursor(c->Cursor()));
        return 1;
    case FL_LEAVE:
        if (Fl_Window* top = w.top_window()) top->cursor(FL_CURSOR_DEFAULT);
        return 1;
    case FL_PUSH: {
        TShiftState shift = ShiftFromToolkit();
        if (Fl::event_clicks() > 0 && Fl::event_button() == FL_LEFT_MOUSE) shift.Include(ssDouble);
        const TMouseButton b = ButtonFromToolkit();
        Guarded([&] { Dispatch::MouseDown(*c, b, shift, x, y); });
        return 1;
    }
    case FL_RELEASE: {
        TShiftState shift = ShiftFromToolkit();
        const TMouseButton b = ButtonFromToolkit();
        Guarded([&] { Dispatch::MouseUp(*c, b, shift, x, y); });
        return 1;
    }
    case FL_DRAG:
    case FL_MOVE: {
        TShiftState shift = ShiftFromToolkit();
        Guarded([&] { Dispatch::MouseMove(*c, shift, x, y); });
        return 1;
    }
    case FL_MOUSEWHEEL: {
        if (Fl::event_dy() == 0) return 0;
        TShiftState shift = ShiftFromToolkit();
        const int delta = -Fl::event_dy() * 120;
        Guarded([&] { Dispatch::MouseWheel(*c, shift, delta, x, y); });
        return 1;
    }
    default: return 0;
    }
}

// Key events for a windowed control with the focus.
int HandleKeys(WinControl* c, int event) {
    if (!c) return 0;
    if (event == FL_KEYDOWN) {
        uint16_t key = VirtualKeyFromToolkit(Fl::event_key());
        if (key == 0) return 0;
        const TShiftState shift = ShiftFromToolkit();
        char ch = Fl::event_length() == 1 ? Fl::event_text()[0] : 0;
        Guarded([&] {
            Dispatch::KeyDown(*c, key, shift);
            if (key != 0 && ch != 0 && ControlAccess::NativeOf(*c)) Dispatch::KeyPress(*c, ch);
        });
        return 1;
    }
    if (event == FL_KEYUP) {
        uint16_t key = VirtualKeyFromToolkit(Fl::event_key());
        if (key == 0) return 0;
        const TShiftState shift = ShiftFromToolkit();
        Guarded([&] { Dispatch::KeyUp(*c, key, shift); });
        return 1;
    }
    return 0;
}

// Drag and drop on a window of a form: accepted while the form takes drops;
// the dropped text arrives as FL_PASTE. Returns -1 for other events.
int HandleDrop(Fl_Widget& self, Form* form, int event) {
    switch (event) {
    case FL_DND_ENTER:
    case FL_DND_DRAG:
        if (!form || !Dispatch::AcceptsDrop(*form)) return 0;
        // The toolkit sends the release, and then the dropped text, to the
        // widget below the mouse: this one.
        Fl::belowmouse(&self);
        return 1;
    case FL_DND_RELEASE: return form && Dispatch::AcceptsDrop(*form) ? 1 : 0;
    case FL_DND_LEAVE: return 1;
    case FL_PASTE:
        if (!form || !Dispatch::AcceptsDrop(*form)) return 0;
        {
            const std::string text(Fl::event_text() ? Fl::event_text() : "", size_t(std::max(Fl::event_length(), 0)));
            Guarded([&] { Dispatch::DropText(*form, text); });
        }
        return 1;
    default: return -1;
    }
}

// =============================================================================
// [SECTION] Widgets: the custom control's window
// =============================================================================

// The native child window of a custom control.
class ChildWindow : public Fl_Window {
public:
    ChildWindow(int x, int y, int w, int h, CustomControl* c) : Fl_Window(x, y, w, h), control_(c) { end(); }
    CustomControl* control_;   // null once the control let go of it

    void draw() override {
        // The control paints everything (the GL layer); the toolkit draws nothing here.
        if (control_) Guarded([&] { Dispatch::Paint(*control_); });
    }
    int handle(int event) override {
        if (!control_) return Fl_Window::handle(event);
        if (const int drop = HandleDrop(*this, control_->ParentForm(), event); drop >= 0) return drop;
        switch (event) {
        case FL_PUSH:
            if (Fl::focus() != this && control_->CanFocus()) take_focus();
            break;
        case FL_FOCUS:
            Guarded([&] { Dispatch::FocusChanged(control_); });
            return 1;
        case FL_UNFOCUS: return 1;
        case FL_KEYDOWN:
        case FL_KEYUP: return HandleKeys(control_, event);
        default: break;
        }
        // Child widgets first (a custom control may hold some), then the control.
        if (event != FL_PUSH && event != FL_RELEASE && event != FL_DRAG && event != FL_MOVE && event != FL_ENTER &&
            event != FL_LEAVE && event != FL_MOUSEWHEEL)
            return Fl_Window::handle(event);
        if (children() > 0 && Fl_Window::handle(event)) return 1;
        Control* c = control_;
        return HandleMouse(c, *this, event);
    }
};

// =============================================================================
// [SECTION] Widgets: labels, images and bevels
// =============================================================================

// A label, image or bevel, drawn from its control.
class ControlWidget : public Fl_Widget {
public:
    ControlWidget(int x, int y, int w, int h, Control* c) : Fl_Widget(x, y, w, h), control_(c) {}
    Control* control_;
    std::unique_ptr<Fl_RGB_Image> image_;       // the picture as the toolkit draws it
    std::vector<unsigned char> rgb_;
    bool imageStale_ = true;

    int handle(int event) override { return HandleMouse(control_, *this, event); }

    void draw() override {
        if (!control_) return;
        if (auto* l = dynamic_cast<Label*>(control_)) DrawLabel(*l);
        else if (auto* i = dynamic_cast<Image*>(control_)) DrawImage(*i);
        else if (auto* b = dynamic_cast<Bevel*>(control_)) DrawBevel(*b);
    }

    void DrawLabel(Label& l) {
        if (!l.Transparent()) {
            fl_color(ToFl(l.Color()));
            fl_rectf(x(), y(), w(), h());
        }
        const ControlFont& f = *l.Font();
        fl_font(ToFlFont(f), f.Size());
        fl_color(ToFl(f.Color()));
        Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP;
        if (l.Alignment() == taLeftJustify) align |= FL_ALIGN_LEFT;
        if (l.Alignment() == taRightJustify) align |= FL_ALIGN_RIGHT;
        if (l.WordWrap()) align |= FL_ALIGN_WRAP;
        fl_push_clip(x(), y(), w(), h());
        fl_draw(l.Caption().c_str(), x(), y(), w(), h(), align, nullptr, 0);   // no '@' symbols
        if (f.Style().Contains(fsUnderline) || f.Style().Contains(fsStrikeOut)) {
            const int tw = int(fl_width(l.Caption().c_str()));
            int tx = x();
            if (l.Alignment() == taCenter) tx = x() + (w() - tw) / 2;
            if (l.Alignment() == taRightJustify) tx = x() + w() - tw;
            const int base = y() + fl_height() - fl_descent();
            if (f.Style().Contains(fsUnderline)) fl_line(tx, base + 1, tx + tw - 1, base + 1);
            if (f.Style().Contains(fsStrikeOut)) fl_line(tx, base - fl_height() / 3, tx + tw - 1, base - fl_height() / 3);
        }
        fl_pop_clip();
    }

    void DrawImage(Image& i) {
        const gfx::Bitmap& bmp = i.Picture();
        if (bmp.Empty()) return;
        if (imageStale_ || !image_) {
            // BGR(A) rows to packed RGB for the toolkit.
            const int bw = bmp.Width(), bh = bmp.Height(), bpp = bmp.BytesPerPixel();
            rgb_.assign(size_t(bw) * size_t(bh) * 3, 0);
            for (int row = 0; row < bh; ++row) {
                const uint8_t* src = bmp.ScanLine(row);
                unsigned char* dst = rgb_.data() + size_t(row) * size_t(bw) * 3;
                for (int col = 0; col < bw; ++col) {
                    dst[col * 3 + 0] = src[col * bpp + 2];
                    dst[col * 3 + 1] = src[col * bpp + 1];
                    dst[col * 3 + 2] = src[col * bpp + 0];
                }
            }
            image_ = std::make_unique<Fl_RGB_Image>(rgb_.data(), bw, bh, 3);
            imageStale_ = false;
        }
        fl_push_clip(x(), y(), w(), h());
        if (i.Stretch()) {
            std::unique_ptr<Fl_Image> scaled(image_->copy(w(), h()));
            scaled->draw(x(), y());
        } else {
            int ix = x(), iy = y();
            if (i.Center()) {
                ix += (w() - image_->w()) / 2;
                iy += (h() - image_->h()) / 2;
            }
            image_->draw(ix, iy);
        }
        fl_pop_clip();
    }

    void DrawBevel(Bevel& b) {
        const Fl_Color dark = FL_DARK3, light = FL_LIGHT3;
        const Fl_Color first = b.Style() == bsLowered ? dark : light;
        const Fl_Color second = b.Style() == bsLowered ? light : dark;
        const int l = x(), t = y(), r = x() + w() - 1, bo = y() + h() - 1;
        auto hline = [&](int yy) {
            fl_color(first);
            fl_line(l, yy, r, yy);
            fl_color(second);
            fl_line(l, yy + 1, r, yy + 1);
        };
        auto vline = [&](int xx) {
            fl_color(first);
            fl_line(xx, t, xx, bo);
            fl_color(second);
            fl_line(xx + 1, t, xx + 1, bo);
        };
        switch (b.Shape()) {
        case bsTopLine: hline(t); break;
        case bsBottomLine: hline(bo - 1); break;
        case bsLeftLine: vline(l); break;
        case bsRightLine: vline(r - 1); break;
        case bsBox:
        case bsFrame:
            fl_color(first);
            fl_line(l, bo, l, t, r, t);
            fl_color(second);
            fl_line(r, t, r, bo, l, bo);
            break;
        case bsSpacer: break;
        }
    }
};

// =============================================================================
// [SECTION] Widgets: panels and forms
// =============================================================================

class PanelGroup : public Fl_Group {
public:
    PanelGroup(int x, int y, int w, int h, Panel* p) : Fl_Group(x, y, w, h), control_(p) { end(); }
    Control* control_;
    int handle(int event) override {
        if (Fl_Group::handle(event)) return 1;
        return HandleMouse(control_, *this, event);
    }
};

class FormWindow;

// The top-level window of a form.
class FormWindow : public Fl_Double_Window {
public:
    FormWindow(int x, int y, int w, int h, Form* f) : Fl_Double_Window(x, y, w, h), form_(f) {
        end();
        callback(&FormWindow::CloseCallback);
    }
    Form* form_;
    Fl_Menu_Bar* menuBar_ = nullptr;
    bool syncing_ = false;
    bool sizeable_ = true;

    static void CloseCallback(Fl_Widget* w, void*) {
        auto* win = static_cast<FormWindow*>(w);
        // Escape does not close forms (the cancel button does).
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        if (win->form_) Guarded([&] { Dispatch::CloseRequest(*win->form_); });
    }

    void resize(int X, int Y, int W, int H) override {
        Fl_Double_Window::resize(X, Y, W, H);
        if (menuBar_) menuBar_->resize(0, 0, W, MenuBarHeight);
        if (sizeable_) size_range(50, 30, 0, 0);
        if (form_ && !syncing_) {
            syncing_ = true;
            Guarded([&] { Dispatch::NativeResized(*form_, X, Y, W, H); });
            syncing_ = false;
        }
    }

    int handle(int event) override {
        if (!form_) return Fl_Double_Window::handle(event);
        if (const int drop = HandleDrop(*this, form_, event); drop >= 0) return drop;
        if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter || Fl::event_key() == FL_Escape)) {
            // Return / Escape that the focused widget did not use.
            uint16_t key = Fl::event_key() == FL_Escape ? VK_ESCAPE : VK_RETURN;
            bool used = false;
            Guarded([&] {
                Dispatch::KeyDown(*form_, key, ShiftFromToolkit());
                used = key == 0;
            });
            if (used) return 1;
        }
        if (Fl_Double_Window::handle(event)) return 1;
        if (event == FL_KEYDOWN || event == FL_KEYUP) return HandleKeys(form_, event);
        Control* c = form_;
        return HandleMouse(c, *this, event);
    }
};

// =============================================================================
// [SECTION] Natives
// =============================================================================

// Hides a widget, takes it out of its group and deletes it once the toolkit
// is done with the current event.
void Dispose(Fl_Widget* w) {
    if (!w) return;
    if (Fl_Group* g = w->parent()) g->remove(w);
    Fl::delete_widget(w);
}

// The group a child of `parent` goes into.
Fl_Group* ContainerOf(const WinControl* parent);

class DesktopNative : public Native {
public:
    DesktopNative(Control& c, Fl_Widget* w) : control_(c), widget_(w) {}
    ~DesktopNative() override { Dispose(widget_); }

    void SetBounds(int, int, int w, int h) override {
        int x = 0, y = 0;
        WindowPosition(control_, x, y);
        if (widget_->x() != x || widget_->y() != y || widget_->w() != w || widget_->h() != h) {
            widget_->resize(x, y, w, h);
            Redraw();
        }
        // Children of a group keep their place in the window.
        if (auto* wc = dynamic_cast<WinControl*>(&control_))
            if (!dynamic_cast<CustomControl*>(wc))
                for (Control* child : wc->ChildControls())
                    if (Native* n = ControlAccess::NativeOf(*child))
                        n->SetBounds(child->Left(), child->Top(), child->Control::Width(), child->Control::Height());
    }
    void SetVisible(bool visible) override {
        // Windows and groups are destroyed rather than hidden (the generic layer does it).
        if (dynamic_cast<WinControl*>(&control_)) return;
        if (visible) widget_->show();
        else widget_->hide();
        if (widget_->parent()) widget_->parent()->redraw();
    }
    void Invalidate() override { Redraw(); }
    bool PaintPending() const override { return widget_->damage() != 0; }
    void Update() override {
        widget_->color(ToFl(control_.Color()));
        if (control_.ShowHint() && !control_.Hint().empty()) widget_->copy_tooltip(control_.Hint().c_str());
        else widget_->copy_tooltip(nullptr);
        if (control_.Enabled()) widget_->activate();
        else widget_->deactivate();
        if (Fl::belowmouse() == widget_)
            if (Fl_Window* top = widget_->top_window()) top->cursor(ToFlCursor(control_.Cursor()));
        if (auto* cw = dynamic_cast<ControlWidget*>(widget_)) cw->imageStale_ = true;
        Redraw();
    }
    // A display only together with a window of its own (forms and custom controls).
    void* Display() const override { return Xid() ? fl_display : nullptr; }
    unsigned long Xid() const override {
        Fl_Window* win = widget_->as_window();
        return win ? static_cast<unsigned long>(fl_xid(win)) : 0;
    }
    void Focus() override {
        if (widget_->visible_r()) widget_->take_focus();
    }

    void Redraw() {
        widget_->redraw();
        auto* l = dynamic_cast<Label*>(&control_);
        if (l && l->Transparent() && widget_->parent()) widget_->parent()->damage(FL_DAMAGE_ALL, widget_->x(), widget_->y(), widget_->w(), widget_->h());
    }

    Control& control_;
    Fl_Widget* widget_;
};

// =============================================================================
// [SECTION] Natives: child windows, widgets, panels and buttons
// =============================================================================

class ChildNative final : public DesktopNative {
public:
    ChildNative(CustomControl& c, ChildWindow* w) : DesktopNative(c, w), win_(w) {}
    ~ChildNative() override { win_->control_ = nullptr; }
    void Update() override {
        // Nothing the toolkit would draw; the cursor applies while over it.
        if (Fl::belowmouse() == win_)
            if (Fl_Window* top = win_->top_window()) top->cursor(ToFlCursor(control_.Cursor()));
        if (control_.ShowHint() && !control_.Hint().empty()) win_->copy_tooltip(control_.Hint().c_str());
        else win_->copy_tooltip(nullptr);
    }
    ChildWindow* win_;
};

class WidgetNative final : public DesktopNative {
public:
    WidgetNative(Control& c, ControlWidget* w) : DesktopNative(c, w), w_(w) {}
    ~WidgetNative() override { w_->control_ = nullptr; }
    ControlWidget* w_;
};

class PanelNative final : public DesktopNative {
public:
    PanelNative(Panel& p, PanelGroup* g) : DesktopNative(p, g), g_(g) {}
    ~PanelNative() override { g_->control_ = nullptr; }
    void Update() override {
        auto& p = static_cast<Panel&>(control_);
        Fl_Boxtype box = FL_FLAT_BOX;
        if (p.BevelOuter() == bvLowered) box = FL_THIN_DOWN_BOX;
        if (p.BevelOuter() == bvRaised) box = FL_THIN_UP_BOX;
        g_->box(box);
        g_->copy_label(p.Caption().c_str());
        g_->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER);
        g_->labelfont(ToFlFont(*p.Font()));
        g_->labelsize(p.Font()->Size());
        DesktopNative::Update();
    }
    PanelGroup* g_;
};

class ButtonNative final : public DesktopNative {
public:
    ButtonNative(Button& b, Fl_Button* w) : DesktopNative(b, w), b_(w) {
        b_->callback(&ButtonNative::Pressed, &b);
    }
    ~ButtonNative() override { b_->callback(static_cast<Fl_Callback*>(nullptr), nullptr); }
    static void Pressed(Fl_Widget*, void* data) {
        auto* b = static_cast<Button*>(data);
        Guarded([&] {
            if (b->Enabled()) b->Click();
        });
    }
    void Update() override {
        auto& b = static_cast<Button&>(control_);
        b_->copy_label(b.Caption().c_str());
        b_->labelfont(ToFlFont(*b.Font()));
        b_->labelsize(b.Font()->Size());
        DesktopNative::Update();
        b_->color(FL_BACKGROUND_COLOR);
    }
    Fl_Button* b_;
};

// =============================================================================
// [SECTION] Natives: forms and their menus
// =============================================================================

class FormNative final : public DesktopNative {
public:
    FormNative(Form& f, FormWindow* w) : DesktopNative(f, w), win_(w) {}
    ~FormNative() override {
        win_->form_ = nullptr;
        if (win_->menuBar_) win_->menuBar_->menu(nullptr);
    }

    void SetBounds(int x, int y, int w, int h) override {
        win_->syncing_ = true;
        win_->resize(x, y, w, h);
        win_->syncing_ = false;
    }
    void Update() override {
        auto& f = static_cast<Form&>(control_);
        win_->copy_label(f.Caption().c_str());
        win_->color(ToFl(f.Color()));
        win_->redraw();
    }
    void MenuChanged() override {
        auto& f = static_cast<Form&>(control_);
        MainMenu* menu = f.Menu();
        const bool hadBar = win_->menuBar_ != nullptr;
        if (!menu) {
            if (win_->menuBar_) {
                win_->menuBar_->menu(nullptr);
                Dispose(win_->menuBar_);
                win_->menuBar_ = nullptr;
            }
        } else {
            if (!win_->menuBar_) {
                Fl_Group::current(nullptr);
                win_->menuBar_ = new Fl_Menu_Bar(0, 0, win_->w(), MenuBarHeight);
                // Every choice reaches the item, also the same one twice in a row.
                win_->menuBar_->when(FL_WHEN_RELEASE_ALWAYS);
                win_->add(win_->menuBar_);
            }
            Rebuild(*menu);
        }
        // The client area moved with the bar: every child's place changes.
        if (hadBar != (win_->menuBar_ != nullptr))
            for (Control* c : f.ChildControls())
                if (Native* n = ControlAccess::NativeOf(*c)) n->SetBounds(c->Left(), c->Top(), c->Control::Width(), c->Control::Height());
        win_->redraw();
    }

    // The toolkit's menu array from the menu tree: sub-menus with their items
    // and a terminator, separators as dividers after the item before them.
    void Rebuild(MainMenu& menu) {
        std::vector<Fl_Menu_Item> items;
        std::deque<std::string> texts;
        std::function<void(MenuItem&)> add = [&](MenuItem& item) {
            if (item.IsLine()) {
                if (!items.empty() && items.back().text) items.back().flags |= FL_MENU_DIVIDER;
                return;
            }
            texts.push_back(item.Caption());
            Fl_Menu_Item m{};
            m.text = texts.back().c_str();
            if (!item.Visible()) m.flags |= FL_MENU_INVISIBLE;
            if (!item.Enabled()) m.flags |= FL_MENU_INACTIVE;
            if (item.Count() > 0) {
                m.flags |= FL_SUBMENU;
                items.push_back(m);
                for (int i = 0; i < item.Count(); ++i) add(*item.Items(i));
                items.push_back(Fl_Menu_Item{});
                return;
            }
            m.callback_ = &FormNative::Picked;
            m.user_data_ = &item;
            m.flags |= Marks(item);
            items.push_back(m);
        };
        for (int i = 0; i < menu.Count(); ++i) add(*menu.Items(i));
        items.push_back(Fl_Menu_Item{});
        // The bar points at our array: it is replaced only after the bar lets go of the old one.
        win_->menuBar_->menu(nullptr);
        items_ = std::move(items);
        texts_ = std::move(texts);
        win_->menuBar_->menu(items_.data());
        win_->menuBar_->redraw();
    }

    // The toolkit flips toggle and radio marks itself when an item is chosen;
    // the marks are the handlers' to change, so they are put back from the
    // items afterwards.
    static void Picked(Fl_Widget*, void* data) {
        auto* item = static_cast<MenuItem*>(data);
        MainMenu* menu = item->Menu();
        Form* form = menu ? menu->OwnerForm() : nullptr;
        Guarded([&] { Dispatch::MenuPick(*item); });
        if (form)
            if (auto* n = dynamic_cast<FormNative*>(ControlAccess::NativeOf(*form))) n->SyncMarks();
    }
    void SyncMarks() {
        for (Fl_Menu_Item& m : items_) {
            if (!m.text || !m.user_data_ || (m.flags & FL_SUBMENU)) continue;
            m.flags = (m.flags & ~(FL_MENU_TOGGLE | FL_MENU_RADIO | FL_MENU_VALUE)) | Marks(*static_cast<MenuItem*>(m.user_data_));
        }
        if (win_->menuBar_) win_->menuBar_->redraw();
    }
    // A radio item shows its (empty or set) radio mark. Any other item shows
    // a check box when it or an item beside it has a mark (so the texts of
    // one menu line up), and nothing in a menu without marks.
    static int Marks(const MenuItem& item) {
        const int value = item.Checked() ? FL_MENU_VALUE : 0;
        if (item.RadioItem()) return FL_MENU_RADIO | value;
        bool marked = item.Checked();
        if (const MenuItem* parent = item.ParentItem())
            for (int i = 0; i < parent->Count() && !marked; ++i)
                marked = parent->Items(i)->Checked() || parent->Items(i)->RadioItem();
        return marked ? FL_MENU_TOGGLE | value : 0;
    }

    FormWindow* win_;
    std::vector<Fl_Menu_Item> items_;
    std::deque<std::string> texts_;
};

Fl_Group* ContainerOf(const WinControl* parent) {
    for (const WinControl* p = parent; p; p = p->Parent()) {
        Native* n = ControlAccess::NativeOf(*p);
        auto* dn = dynamic_cast<DesktopNative*>(n);
        if (!dn) return nullptr;
        if (Fl_Group* g = dn->widget_->as_group()) return g;
    }
    return nullptr;
}

// =============================================================================
// [SECTION] Backend
// =============================================================================

class DesktopBackend final : public Backend {
public:
    BackendKind Kind() const override { return BackendKind::Desktop; }
    bool KeepsHiddenWindows() const override { return false; }

    std::unique_ptr<Native> CreateWindow(WinControl& control, const TCreateParams& params) override {
        Fl_Group::current(nullptr);
        if (auto* form = dynamic_cast<Form*>(&control)) return CreateForm(*form, params);
        Fl_Group* container = ContainerOf(control.Parent());
        if (!container) return nullptr;
        int x = 0, y = 0;
        WindowPosition(control, x, y);
        const int w = control.Control::Width(), h = control.Control::Height();
        std::unique_ptr<DesktopNative> native;
        if (auto* cc = dynamic_cast<CustomControl*>(&control)) {
            auto* win = new ChildWindow(x, y, w, h, cc);
            native = std::make_unique<ChildNative>(*cc, win);
        } else if (auto* p = dynamic_cast<Panel*>(&control)) {
            native = std::make_unique<PanelNative>(*p, new PanelGroup(x, y, w, h, p));
        } else if (auto* b = dynamic_cast<Button*>(&control)) {
            Fl_Button* fb = b->Default() ? new Fl_Return_Button(x, y, w, h) : new Fl_Button(x, y, w, h);
            native = std::make_unique<ButtonNative>(*b, fb);
        } else {
            // Any other windowed control: a group that holds its children.
            auto* g = new Fl_Group(x, y, w, h);
            g->end();
            native = std::make_unique<DesktopNative>(control, g);
        }
        Fl_Group::current(nullptr);
        container->add(native->widget_);
        native->Update();
        // A child window gets its X window now when its top-level is shown.
        if (Fl_Window* win = native->widget_->as_window()) {
            Fl_Window* top = win->top_window();
            if (top && top->shown()) win->show();
        } else {
            native->widget_->show();
        }
        container->redraw();
        return native;
    }

    std::unique_ptr<Native> CreateForm(Form& form, const TCreateParams& params) {
        auto* win = new FormWindow(form.Left(), form.Top(), form.Control::Width(), form.Control::Height(), &form);
        Fl_Group::current(nullptr);
        auto native = std::make_unique<FormNative>(form, win);
        native->Update();
        native->MenuChanged();
        win->sizeable_ = (params.Style & WS_THICKFRAME) != 0;
        if (win->sizeable_) win->size_range(50, 30, 0, 0);
        else win->size_range(win->w(), win->h(), win->w(), win->h());
        if (form.Modal()) win->set_modal();
        if (form.Visible()) {
            win->show();
            win->wait_for_expose();
        }
        return native;
    }

    std::unique_ptr<Native> CreateWidget(Control& control) override {
        Fl_Group::current(nullptr);
        Fl_Group* container = ContainerOf(control.Parent());
        if (!container) return nullptr;
        int x = 0, y = 0;
        WindowPosition(control, x, y);
        auto* w = new ControlWidget(x, y, control.Control::Width(), control.Control::Height(), &control);
        auto native = std::make_unique<WidgetNative>(control, w);
        container->add(w);
        native->Update();
        container->redraw();
        return native;
    }

    bool ProcessPending() override {
        const bool any = Fl::ready() != 0 || Fl::damage() != 0;
        Fl::check();
        RethrowKept();
        return any;
    }

    void WaitMessage() override {
        Fl::wait();
        RethrowKept();
    }

    void WaitMessageFor(double Seconds) override {
        Fl::wait(Seconds);
        RethrowKept();
    }

    void ShowMessage(const std::string& text, const std::string& caption) override {
        fl_message_title(caption.empty() ? App().Title().c_str() : caption.c_str());
        fl_alert("%s", text.c_str());
    }

    void RunModal(Form& form) override {
        // Until the form has a result, is hidden or freed, or the application ends.
        struct Guard : Component {
            explicit Guard(Component* t) : Component(nullptr), target(t) { FreeNotification(t); }
            ~Guard() override {
                if (target) RemoveFreeNotification(target);
            }
            void Notification(Component* c, Operation op) override {
                Component::Notification(c, op);
                if (op == Operation::opRemove && c == target) target = nullptr;
            }
            Component* target;
        } guard(&form);
        while (guard.target && form.ModalResult() == mrNone && form.Visible() && !App().Terminated()) {
            try {
                App().HandleMessage();
            } catch (const std::exception& e) {
                App().ShowException(e);
            }
        }
    }

    bool Active() const override {
        if (!fl_display) return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(fl_display, &focus, &revert);
        if (focus == PointerRoot) {
            // Focus follows the pointer: the window under it.
            Window root = 0, child = 0;
            int rx, ry, wx, wy;
            unsigned mask;
            XQueryPointer(fl_display, DefaultRootWindow(fl_display), &root, &child, &rx, &ry, &wx, &wy, &mask);
            focus = child;
        }
        // Ours when it or one of its ancestors is one of our top-level windows.
        for (Window w = focus; w && w != PointerRoot;) {
            for (Fl_Window* win = Fl::first_window(); win; win = Fl::next_window(win))
                if (fl_xid(win) == w) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(fl_display, w, &root, &parent, &children, &n)) return false;
            if (children) XFree(children);
            if (parent == root) break;
            w = parent;
        }
        return false;
    }

    void ScreenSize(int& w, int& h) const override {
        w = Fl::w();
        h = Fl::h();
    }

    void MeasureText(const std::string& text, const ControlFont& font, int& w, int& h) override {
        fl_font(ToFlFont(font), font.Size());
        w = 0;
        h = 0;
        fl_measure(text.c_str(), w, h, 0);
        if (h == 0) h = fl_height();
    }
};

} // namespace

Backend* CreateDesktopBackend() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    fl_open_display(d);
    // Windows carry the program's name as their class (WM_CLASS), which
    // window managers and desktop files match, rather than "FLTK".
    static const std::string programClass = program_invocation_short_name;
    if (!programClass.empty()) Fl_Window::default_xclass(programClass.c_str());
    return new DesktopBackend();
}

} // namespace fw::detail
