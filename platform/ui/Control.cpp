// Controls: bounds, alignment, window lifecycle, input and its events.
//
// Index
//   [SECTION] Name tables and system colours
//   [SECTION] ControlFont
//   [SECTION] Control
//   [SECTION] Control: events, the parent in form descriptions
//   [SECTION] WinControl
//   [SECTION] WinControl: child controls
//   [SECTION] WinControl: the window
//   [SECTION] WinControl: focus and keys
//   [SECTION] WinControl: alignment
//   [SECTION] CustomControl
//   [SECTION] Windows calls
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/detail/Backend.h"

namespace fw {

// =============================================================================
// [SECTION] Name tables and system colours
// =============================================================================

const char* const TAlignStr[6] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const char* const TFontStyleStr[4] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

TColor ColorToRGB(TColor color) {
    if ((color & 0xFF000000u) != 0xFF000000u) return color & 0xFFFFFFu;
    switch (color & 0xFFu) {
    case 0x05: return 0xFFFFFF;   // window
    case 0x08: return 0x000000;   // window text
    case 0x0F: return 0xF0F0F0;   // button face
    case 0x10: return 0xA0A0A0;   // button shadow
    case 0x12: return 0x000000;   // button text
    case 0x14: return 0xFFFFFF;   // button highlight
    default: return 0xC0C0C0;
    }
}

// =============================================================================
// [SECTION] ControlFont
// =============================================================================

FW_DEFINE_CLASS(ControlFont, [](ClassBuilder<ControlFont>& b) {
    b.String("Name", &ControlFont::Name, &ControlFont::SetName);
    b.Integer("Size", &ControlFont::Size, &ControlFont::SetSize, 12);
    b.Color("Color", &ControlFont::Color, &ControlFont::SetColor, int64_t(clWindowText));
    b.Set("Style", TFontStyleStr, 4,
          [](const ControlFont& f) { return int64_t(f.Style()); },
          [](ControlFont& f, int64_t v) { f.SetStyle(TFontStyles(v)); }, 0);
})

void ControlFont::Changed() {
    if (OnChange) OnChange(*this);
}
void ControlFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}
void ControlFont::SetSize(int32_t size) {
    if (size < 1 || size == size_) return;
    size_ = size;
    Changed();
}
void ControlFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}
void ControlFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}
void ControlFont::Assign(Persistent* source) {
    auto* f = dynamic_cast<ControlFont*>(source);
    if (!f) {
        Persistent::Assign(source);
        return;
    }
    if (f == this) return;
    name_ = f->name_;
    size_ = f->size_;
    color_ = f->color_;
    style_ = f->style_;
    Changed();
}

// =============================================================================
// [SECTION] Control
// =============================================================================

FW_DEFINE_CLASS(Control, [](ClassBuilder<Control>& b) {
    b.Enum("Align", TAlignStr, 6, &Control::Align, &Control::SetAlign, alNone);
    b.Integer("Left", &Control::Left, &Control::SetLeft);
    b.Integer("Top", &Control::Top, &Control::SetTop);
    b.Integer("Width", [](const Control& c) { return c.Control::Width(); }, &Control::SetWidth);
    b.Integer("Height", [](const Control& c) { return c.Control::Height(); }, &Control::SetHeight);
    b.Integer("Cursor", [](const Control& c) { return int32_t(c.Cursor()); },
              [](Control& c, int32_t v) { c.SetCursor(TCursor(v)); }, 0);
    b.Boolean("Visible", &Control::Visible, [](Control& c, bool v) { c.SetVisible(v); }, true);
    b.Boolean("Enabled", &Control::Enabled, &Control::SetEnabled, true);
    b.Color("Color", &Control::Color, &Control::SetColor, int64_t(clBtnFace));
    b.Object("Font", [](Control& c) { return c.Font(); });
    b.String("Hint", &Control::Hint, &Control::SetHint);
    b.Boolean("ShowHint", &Control::ShowHint, &Control::SetShowHint, false);
    b.Event("OnClick", &Control::OnClick);
    b.Event("OnDblClick", &Control::OnDblClick);
    b.Event("OnMouseDown", &Control::OnMouseDown);
    b.Event("OnMouseMove", &Control::OnMouseMove);
    b.Event("OnMouseUp", &Control::OnMouseUp);
    b.Event("OnMouseWheel", &Control::OnMouseWheel);
    b.Event("OnMouseWheelDown", &Control::OnMouseWheelDown);
    b.Event("OnMouseWheelUp", &Control::OnMouseWheelUp);
    b.Event("OnResize", &Control::OnResize);
})

Control::Control(Component* owner) : Component(owner), font_(std::make_unique<ControlFont>()) {
    font_->OnChange = [this](ControlFont&) { FontChanged(); };
}

Control::~Control() {
    // Deleted without Free(): leave the parent all the same.
    native_.reset();
    if (parent_) parent_->RemoveControl(this);
}

void Control::Destroying() {
    Component::Destroying();
    DestroyNative();
    if (parent_) parent_->RemoveControl(this);
}

void Control::Loaded() {
    Component::Loaded();
    Changed();
}

void Control::SetParent(WinControl* parent) {
    if (parent == parent_) return;
    for (Control* p = parent; p; p = p->parent_)
        if (p == this)
            throw Exception("Control.SetParent: expected a parent that is neither " + Name() +
                            " nor one of its children, found " + parent->Name());
    DestroyNative();
    if (parent_) parent_->RemoveControl(this);
    if (parent) {
        parent->InsertControl(this);
        if (parent->HandleAllocated()) CreateNative();
    }
}

void Control::CreateNative() {
    if (native_ || !parent_ || !parent_->HandleAllocated()) return;
    native_ = detail::CurrentBackend().CreateWidget(*this);
    if (native_) native_->SetVisible(visible_);
}

void Control::DestroyNative() { native_.reset(); }

void Control::UpdateNativeBounds() {
    if (native_) native_->SetBounds(left_, top_, width_, height_);
}

void Control::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    UpdateNativeBounds();
    if (resized) {
        if (auto* w = dynamic_cast<WinControl*>(this)) w->AlignControls();
        if (!IsLoading()) Resize();
    }
    if (parent_ && align_ != alNone && !inAlign_) parent_->AlignControls();
}

TPoint Control::ClientToForm(TPoint p) const {
    for (const Control* c = this; c && !dynamic_cast<const Form*>(c); c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
    }
    return p;
}

void Control::SetAlign(TAlign align) {
    if (align == align_ || align < alNone || align > alClient) return;
    align_ = align;
    if (parent_) parent_->AlignControls();
}

void Control::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (native_) native_->SetVisible(visible);
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

bool Control::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void Control::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed();
}
void Control::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    Changed();
}
void Control::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
    Invalidate();
}
void Control::SetHint(const std::string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    Changed();
}
void Control::SetShowHint(bool show) {
    if (show == showHint_) return;
    showHint_ = show;
    Changed();
}
void Control::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    Changed();
    Invalidate();
}

void Control::FontChanged() {
    Changed();
    Invalidate();
}

void Control::Changed() {
    if (native_) native_->Update();
}

void Control::Invalidate() {
    if (native_) native_->Invalidate();
}

bool Control::PaintPending() const { return native_ && native_->PaintPending(); }

Form* Control::ParentForm() const {
    const Control* c = this;
    while (c && !dynamic_cast<const Form*>(c)) c = c->parent_;
    return const_cast<Form*>(static_cast<const Form*>(c));
}

// =============================================================================
// [SECTION] Control: events, the parent in form descriptions
// =============================================================================

void Control::Click() {
    if (OnClick) OnClick(this);
}
void Control::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
bool Control::PaletteChanged(bool /*Foreground*/) { return false; }

void Control::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void Control::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void Control::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
bool Control::MouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    if (!handled) {
        if (WheelDelta < 0 && OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
        else if (WheelDelta > 0 && OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
    }
    return handled;
}
void Control::Resize() {
    if (OnResize) OnResize(this);
}

Component* Control::GetParentComponent() const { return parent_; }

void Control::SetParentComponent(Component* parent) {
    if (auto* w = dynamic_cast<WinControl*>(parent)) SetParent(w);
}

// =============================================================================
// [SECTION] WinControl
// =============================================================================

FW_DEFINE_CLASS(WinControl, [](ClassBuilder<WinControl>& b) {
    b.Boolean("TabStop", &WinControl::TabStop, &WinControl::SetTabStop, false);
    b.Integer("TabOrder", &WinControl::TabOrder, &WinControl::SetTabOrder, -1);
    b.Event("OnEnter", &WinControl::OnEnter);
    b.Event("OnExit", &WinControl::OnExit);
    b.Event("OnKeyDown", &WinControl::OnKeyDown);
    b.Event("OnKeyPress", &WinControl::OnKeyPress);
    b.Event("OnKeyUp", &WinControl::OnKeyUp);
})

WinControl::WinControl(Component* owner) : Control(owner) {}

namespace {
// The toolkit parts of a control and everything on it, children first,
// without any window message (the object is being deleted).
void DropNatives(Control& c) {
    if (auto* w = dynamic_cast<WinControl*>(&c))
        for (Control* child : w->ChildControls()) DropNatives(*child);
    detail::ControlAccess::DropNative(c);
}
} // namespace

WinControl::~WinControl() {
    // Deleted without Free(): the windows go without WMDestroy of subclasses.
    for (Control* c : controls_) DropNatives(*c);
    for (Control* c : controls_) c->parent_ = nullptr;
    controls_.clear();
    native_.reset();
    handleAllocated_ = false;
}

void WinControl::Destroying() {
    // What this control owns is freed after it, but the windows of the
    // windowed ones among them go now, with this one's (DestroyHandle). So
    // they hear of their end first: one that holds a GL context (a view)
    // tells its users while the context still exists.
    std::function<void(Component&)> notifyWindows = [&](Component& owner) {
        const std::vector<Component*> owned = owner.OwnedComponents();
        for (size_t i = owned.size(); i-- > 0;) {
            notifyWindows(*owned[i]);
            if (auto* w = dynamic_cast<WinControl*>(owned[i]); w && w->HandleAllocated()) w->NotifyRemoval();
        }
    };
    notifyWindows(*this);
    DestroyHandle();
    // The children stay with their owner, without a parent.
    while (!controls_.empty()) controls_.back()->SetParent(nullptr);
    Control::Destroying();
}

// =============================================================================
// [SECTION] WinControl: child controls
// =============================================================================

void WinControl::InsertControl(Control* c) {
    controls_.push_back(c);
    c->parent_ = this;
    if (c->align_ != alNone) AlignControls();
}

void WinControl::RemoveControl(Control* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end()) return;
    if (auto* w = dynamic_cast<WinControl*>(c)) {
        w->DestroyHandle();
        if (Form* f = ParentForm()) {
            WinControl* active = f->activeControl_;
            for (Control* p = active; p; p = p->parent_)
                if (p == w) {
                    f->activeControl_ = nullptr;
                    break;
                }
        }
    } else {
        c->DestroyNative();
    }
    it = std::find(controls_.begin(), controls_.end(), c);
    if (it != controls_.end()) controls_.erase(it);
    c->parent_ = nullptr;
    if (c->align_ != alNone) AlignControls();
}

void WinControl::SetParent(WinControl* parent) {
    if (parent == parent_) return;
    for (Control* p = parent; p; p = p->parent_)
        if (p == this)
            throw Exception("WinControl.SetParent: expected a parent that is neither " + Name() +
                            " nor one of its children, found " + parent->Name());
    if (parent_) parent_->RemoveControl(this);   // destroys the window
    if (parent) {
        parent->InsertControl(this);
        if (parent->HandleAllocated()) UpdateShowing();
    }
}

void WinControl::SetVisible(bool visible) {
    if (visible == Visible()) return;
    Control::SetVisible(visible);
    UpdateShowing();
}

// =============================================================================
// [SECTION] WinControl: the window
// =============================================================================

void WinControl::CreateParams(TCreateParams& Params) {
    Params.Caption = Text();
    Params.Style = 0;
    if (Parent()) Params.Style |= WS_CHILD;
    if (Visible()) Params.Style |= WS_VISIBLE;
    if (tabStop_) Params.Style |= WS_TABSTOP;
    Params.X = Left();
    Params.Y = Top();
    Params.Width = Control::Width();
    Params.Height = Control::Height();
    Params.WndParent = Parent();
    Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW;
}

void WinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    style_ = params.Style;
    exStyle_ = params.ExStyle;
    classStyle_ = params.WindowClass.style;
    native_ = detail::CurrentBackend().CreateWindow(*this, params);
    handleAllocated_ = native_ != nullptr;
    if (handleAllocated_) WMCreate();
}

void WinControl::DestroyWnd() {
    WMDestroy();
    native_.reset();
    handleAllocated_ = false;
}

void WinControl::CreateHandle() {
    if (handleAllocated_ || creating_) return;
    creating_ = true;
    try {
        CreateWnd();
    } catch (...) {
        creating_ = false;
        throw;
    }
    creating_ = false;
    if (!handleAllocated_) return;
    const bool keepHidden = detail::CurrentBackend().KeepsHiddenWindows();
    // Children: widgets for plain controls, windows for visible windowed ones.
    std::vector<Control*> children = controls_;
    for (Control* c : children) {
        if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
        if (auto* w = dynamic_cast<WinControl*>(c)) {
            if (w->Visible() && (keepHidden || w->Showing())) w->CreateHandle();
        } else {
            c->CreateNative();
        }
    }
}

void WinControl::DestroyHandle() {
    if (!handleAllocated_) return;
    for (size_t i = controls_.size(); i-- > 0;) {
        if (i >= controls_.size()) continue;
        Control* c = controls_[i];
        if (auto* w = dynamic_cast<WinControl*>(c)) w->DestroyHandle();
        else c->DestroyNative();
    }
    DestroyWnd();
}

void WinControl::HandleNeeded() {
    if (handleAllocated_) return;
    if (Parent()) {
        Parent()->HandleNeeded();
        if (!Parent()->HandleAllocated()) return;
    }
    if (!detail::CurrentBackend().KeepsHiddenWindows() && !Showing()) return;
    CreateHandle();
}

void WinControl::UpdateShowing() {
    const bool showing = Showing();
    if (!handleAllocated_) {
        if (showing && (!Parent() || Parent()->HandleAllocated())) CreateHandle();
        return;
    }
    if (!showing && !detail::CurrentBackend().KeepsHiddenWindows()) {
        DestroyHandle();
        return;
    }
    if (native_) native_->SetVisible(Visible());
    std::vector<Control*> children = controls_;
    for (Control* c : children)
        if (auto* w = dynamic_cast<WinControl*>(c))
            if (std::find(controls_.begin(), controls_.end(), c) != controls_.end()) w->UpdateShowing();
}

void WinControl::RecreateWnd() {
    if (!handleAllocated_) return;
    DestroyHandle();
    CreateHandle();
}

void* WinControl::X11Display() const { return native_ ? native_->Display() : nullptr; }
unsigned long WinControl::X11Window() const { return native_ ? native_->Xid() : 0; }

// =============================================================================
// [SECTION] WinControl: focus and keys
// =============================================================================

bool WinControl::CanFocus() const {
    for (const Control* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return ParentForm() != nullptr;
}

bool WinControl::Focused() const {
    Form* f = ParentForm();
    return f && f->activeControl_ == this;
}

void WinControl::SetFocus() {
    Form* f = ParentForm();
    if (!f) return;
    f->SetActiveControl(this);
    if (native_) native_->Focus();
}

void WinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void WinControl::KeyPress(char& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}
void WinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void WinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}
void WinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// =============================================================================
// [SECTION] WinControl: alignment
// =============================================================================

void WinControl::AlignControls() {
    TRect r = ClientRect();
    // alTop, alBottom, alLeft, alRight, then alClient; each in child order.
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (Control* c : controls_) {
            if (c->align_ != pass || !c->visible_) continue;
            int32_t l = c->left_, t = c->top_, w = c->width_, h = c->height_;
            switch (pass) {
            case alTop: l = r.Left; t = r.Top; w = r.Width(); r.Top += h; break;
            case alBottom: l = r.Left; t = r.Bottom - h; w = r.Width(); r.Bottom -= h; break;
            case alLeft: l = r.Left; t = r.Top; h = r.Height(); r.Left += w; break;
            case alRight: l = r.Right - w; t = r.Top; h = r.Height(); r.Right -= w; break;
            case alClient: l = r.Left; t = r.Top; w = r.Width(); h = r.Height(); break;
            default: break;
            }
            c->inAlign_ = true;
            try {
                c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
            } catch (...) {
                c->inAlign_ = false;
                throw;
            }
            c->inAlign_ = false;
        }
    }
}

// =============================================================================
// [SECTION] CustomControl
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(CustomControl)

CustomControl::CustomControl(Component* owner) : WinControl(owner) {}

void CustomControl::CreateParams(TCreateParams& Params) {
    WinControl::CreateParams(Params);
    Params.WindowClass.style |= CS_DBLCLKS;
}

FW_REGISTRATION(RegisterControls) {
    RegisterClass(Control::StaticClass());
    RegisterClass(WinControl::StaticClass());
    RegisterClass(CustomControl::StaticClass());
}

// =============================================================================
// [SECTION] Windows calls
// =============================================================================

int32_t GetWindowLongA(HWND window, int index) {
    if (!window) return 0;
    if (index == GWL_STYLE) return static_cast<int32_t>(window->WindowStyle());
    if (index == GWL_EXSTYLE) return static_cast<int32_t>(window->WindowExStyle());
    return 0;
}

int32_t SetWindowLongA(HWND window, int index, int32_t value) {
    if (!window) return 0;
    const int32_t old = GetWindowLongA(window, index);
    if (index == GWL_STYLE) window->SetWindowStyle(static_cast<uint32_t>(value));
    else if (index == GWL_EXSTYLE) window->SetWindowExStyle(static_cast<uint32_t>(value));
    else return 0;
    return old;
}

bool InvalidateRect(HWND window, const TRect* /*rect*/, bool /*erase*/) {
    if (!window) return false;
    window->Invalidate();
    return true;
}

} // namespace fw
