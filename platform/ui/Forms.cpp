// Forms, menus and the standard controls.
//
// Index
//   [SECTION] Name tables
//   [SECTION] Form
//   [SECTION] Form: showing, closing, modal display
//   [SECTION] Form: the active control, published handlers, dialog keys
//   [SECTION] MenuItem
//   [SECTION] MainMenu
//   [SECTION] Label
//   [SECTION] Panel, Bevel, Image, Button
//   [SECTION] Class registration
#include "platform/ui/Forms.h"

#include <algorithm>

#include "platform/core/Text.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/detail/Backend.h"

namespace fw {

// =============================================================================
// [SECTION] Name tables
// =============================================================================

const char* const TFormBorderStyleStr[6] = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const char* const TPositionStr[8] = {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                     "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};
const char* const TAlignmentStr[3] = {"taLeftJustify", "taRightJustify", "taCenter"};
const char* const TBevelCutStr[4] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
const char* const TBevelShapeStr[7] = {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"};
const char* const TBevelStyleStr[2] = {"bsLowered", "bsRaised"};

// =============================================================================
// [SECTION] Form
// =============================================================================

FW_DEFINE_CLASS(Form, [](ClassBuilder<Form>& b) {
    b.Boolean("Visible", &Form::Visible, [](Form& f, bool v) { f.SetVisible(v); }, false);
    b.String("Caption", &Form::Caption, &Form::SetCaption);
    b.Enum("BorderStyle", TFormBorderStyleStr, 6, &Form::BorderStyle, &Form::SetBorderStyle, bsSizeable);
    b.Enum("Position", TPositionStr, 8, &Form::Position, &Form::SetPosition, poDesigned);
    b.Reference<MainMenu>("Menu", &Form::Menu, &Form::SetMenu);
    b.Event("OnCreate", &Form::OnCreate);
    b.Event("OnDestroy", &Form::OnDestroy);
    b.Event("OnShow", &Form::OnShow);
    b.Event("OnHide", &Form::OnHide);
    b.Event("OnClose", &Form::OnClose);
})

Form::Form(Component* owner) : WinControl(owner) {
    visible_ = false;
    SetBounds(0, 0, 320, 240);
}

Form::~Form() = default;

void Form::AfterConstruction() {
    if (created_) return;
    created_ = true;
    if (OnCreate) OnCreate(this);
}

void Form::Destroying() {
    if (OnDestroy) OnDestroy(this);
    if (menu_) {
        menu_->form_ = nullptr;
        menu_ = nullptr;
    }
    WinControl::Destroying();
}

void Form::Loaded() {
    WinControl::Loaded();
    if (Visible() && !HandleAllocated()) {
        visible_ = false;
        SetVisible(true);
    }
}

void Form::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_ || style < bsNone || style > bsSizeToolWin) return;
    borderStyle_ = style;
    RecreateWnd();
}

void Form::SetMenu(MainMenu* menu) {
    if (menu == menu_) return;
    if (menu_) {
        menu_->form_ = nullptr;
        RemoveFreeNotification(menu_);
    }
    if (menu && menu->form_ && menu->form_ != this) menu->form_->SetMenu(nullptr);
    menu_ = menu;
    if (menu_) {
        menu_->form_ = this;
        FreeNotification(menu_);
    }
    AlignControls();
    if (auto* n = detail::ControlAccess::NativeOf(*this)) n->MenuChanged();
}

void Form::Notification(Component* component, Operation operation) {
    WinControl::Notification(component, operation);
    if (operation != Operation::opRemove) return;
    if (component == menu_) {
        menu_ = nullptr;
        AlignControls();
        if (auto* n = detail::ControlAccess::NativeOf(*this)) n->MenuChanged();
    }
    if (component == activeControl_) activeControl_ = nullptr;
}

int32_t Form::ClientHeight() const {
    return std::max(Control::Height() - (menu_ ? MenuBarHeight : 0), 0);
}

void Form::SetClientHeight(int32_t v) { SetHeight(v + (menu_ ? MenuBarHeight : 0)); }

void Form::CreateParams(TCreateParams& Params) {
    WinControl::CreateParams(Params);
    Params.Style &= ~WS_CHILD;
    Params.Style |= WS_CLIPCHILDREN;
    switch (borderStyle_) {
    case bsNone: break;
    case bsSingle:
    case bsToolWindow: Params.Style |= WS_CAPTION | WS_SYSMENU | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: Params.Style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME; break;
    case bsDialog:
        Params.Style |= WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
        Params.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    }
    Params.WndParent = nullptr;
}

// =============================================================================
// [SECTION] Form: showing, closing, modal display
// =============================================================================

void Form::SetVisible(bool visible) {
    if (visible == Visible()) return;
    if (visible && IsLoading()) {
        visible_ = true;   // shown by Loaded
        return;
    }
    if (visible && (position_ == poScreenCenter || position_ == poDesktopCenter ||
                    position_ == poMainFormCenter || position_ == poOwnerFormCenter)) {
        Form* centre = nullptr;
        if (position_ == poMainFormCenter) centre = App().MainForm();
        if (position_ == poOwnerFormCenter) centre = dynamic_cast<Form*>(Owner());
        if (centre == this || (centre && !centre->Visible())) centre = nullptr;
        int32_t l, t;
        if (centre) {
            l = centre->Left() + (centre->Control::Width() - Control::Width()) / 2;
            t = centre->Top() + (centre->Control::Height() - Control::Height()) / 2;
        } else {
            l = (Screen().Width() - Control::Width()) / 2;
            t = (Screen().Height() - Control::Height()) / 2;
        }
        SetBounds(std::max(l, 0), std::max(t, 0), Control::Width(), Control::Height());
    }
    WinControl::SetVisible(visible);
    if (visible) {
        if (OnShow) OnShow(this);
    } else {
        if (OnHide) OnHide(this);
    }
}

void Form::Close() {
    if (modal_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    const bool isMain = App().MainForm() == this;
    Hide();
    if (action == caFree) App().Release(this);
    if (isMain) App().Terminate();
}

TModalResult Form::ShowModal() {
    if (Visible() || modal_)
        throw Exception("Form.ShowModal: expected a hidden form, found " + Name() + " already shown");
    modal_ = true;
    modalResult_ = mrNone;
    struct Reset {
        Form* f;
        ~Reset() { f->modal_ = false; }
    } reset{this};
    Show();
    detail::CurrentBackend().RunModal(*this);
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    modal_ = false;
    Hide();
    return modalResult_;
}

// =============================================================================
// [SECTION] Form: the active control, published handlers, dialog keys
// =============================================================================

void Form::SetActiveControl(WinControl* control) {
    if (control == activeControl_) return;
    if (control && control->ParentForm() != this) return;
    WinControl* old = activeControl_;
    activeControl_ = control;
    if (old) {
        RemoveFreeNotification(old);
        old->DoExit();
    }
    if (activeControl_ && activeControl_ == control) {
        FreeNotification(control);
        control->DoEnter();
    }
}

void Form::PublishMethod(const std::string& name, std::any handler) { methods_[UpperCase(name)] = std::move(handler); }

const std::any* Form::FindMethod(std::string_view name) const {
    auto it = methods_.find(UpperCase(name));
    return it == methods_.end() ? nullptr : &it->second;
}

void Form::MissingChild(std::string_view name, const std::string& cls) const {
    const Component* other = FindComponent(name);
    throw Exception("Form.FindChild: expected a component " + std::string(name) + " of class " + cls + " on " +
                    Name() + ", found " + (other ? "a " + other->ClassName() : std::string("none")));
}

void Form::KeyDown(uint16_t& Key, TShiftState Shift) {
    WinControl::KeyDown(Key, Shift);
    if ((Key == VK_RETURN || Key == VK_ESCAPE) && DialogKey(Key)) Key = 0;
}

Button* Form::FindButton(bool defaultButton) const {
    std::vector<const WinControl*> todo{this};
    while (!todo.empty()) {
        const WinControl* w = todo.back();
        todo.pop_back();
        for (Control* c : w->ChildControls()) {
            if (auto* b = dynamic_cast<Button*>(c))
                if (defaultButton ? b->Default() : b->Cancel()) return b;
            if (auto* cw = dynamic_cast<WinControl*>(c)) todo.push_back(cw);
        }
    }
    return nullptr;
}

bool Form::DialogKey(uint16_t key) {
    if (key != VK_RETURN && key != VK_ESCAPE) return false;
    Button* b = FindButton(key == VK_RETURN);
    if (!b || !b->CanFocus()) return false;
    b->Click();
    return true;
}

// =============================================================================
// [SECTION] MenuItem
// =============================================================================

FW_DEFINE_CLASS(MenuItem, [](ClassBuilder<MenuItem>& b) {
    b.String("Caption", &MenuItem::Caption, &MenuItem::SetCaption);
    b.Boolean("Checked", &MenuItem::Checked, &MenuItem::SetChecked, false);
    b.Boolean("RadioItem", &MenuItem::RadioItem, &MenuItem::SetRadioItem, false);
    b.Integer("GroupIndex", &MenuItem::GroupIndex, &MenuItem::SetGroupIndex, 0);
    b.Boolean("Enabled", &MenuItem::Enabled, &MenuItem::SetEnabled, true);
    b.Boolean("Visible", &MenuItem::Visible, &MenuItem::SetVisible, true);
    b.Event("OnClick", &MenuItem::OnClick);
})

MenuItem::MenuItem(Component* owner) : Component(owner) {}

MenuItem::~MenuItem() { Detach(); }

void MenuItem::Detach() {
    if (parentItem_) parentItem_->Remove(this);
    if (parentMenu_) parentMenu_->Remove(this);
    for (MenuItem* child : items_) child->parentItem_ = nullptr;
    if (!items_.empty()) {
        items_.clear();
        MenuChanged(true);
    }
}

void MenuItem::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    MenuChanged(true);
}

void MenuItem::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    if (checked_ && radioItem_) {
        const std::vector<MenuItem*>* siblings = nullptr;
        if (parentItem_) siblings = &parentItem_->items_;
        else if (parentMenu_) siblings = &parentMenu_->items_;
        if (siblings)
            for (MenuItem* s : *siblings)
                if (s != this && s->radioItem_ && s->groupIndex_ == groupIndex_) s->checked_ = false;
    }
    MenuChanged(false);
}

void MenuItem::SetRadioItem(bool radio) {
    if (radio == radioItem_) return;
    radioItem_ = radio;
    MenuChanged(true);
}

void MenuItem::SetGroupIndex(int32_t index) {
    if (index == groupIndex_) return;
    groupIndex_ = index;
    MenuChanged(false);
}

void MenuItem::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    MenuChanged(false);
}

void MenuItem::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    MenuChanged(true);
}

void MenuItem::Add(MenuItem* item) { Insert(Count(), item); }

void MenuItem::Insert(int index, MenuItem* item) {
    if (!item || item == this) return;
    for (MenuItem* p = this; p; p = p->parentItem_)
        if (p == item)
            throw Exception("MenuItem.Insert: expected an item that is neither " + Name() +
                            " nor one of the items above it, found " + item->Name());
    if (item->parentItem_) item->parentItem_->Remove(item);
    if (item->parentMenu_) item->parentMenu_->Remove(item);
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parentItem_ = this;
    MenuChanged(true);
}

void MenuItem::Remove(MenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parentItem_ = nullptr;
    MenuChanged(true);
}

int MenuItem::IndexOf(const MenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

MainMenu* MenuItem::Menu() const {
    const MenuItem* i = this;
    while (i->parentItem_) i = i->parentItem_;
    return i->parentMenu_;
}

void MenuItem::MenuChanged(bool structure) {
    if (MainMenu* m = Menu()) m->Changed(structure);
}

void MenuItem::Click() {
    if (OnClick) OnClick(this);
}

Component* MenuItem::GetParentComponent() const {
    if (parentItem_) return parentItem_;
    return parentMenu_;
}

void MenuItem::SetParentComponent(Component* parent) {
    if (auto* item = dynamic_cast<MenuItem*>(parent)) item->Add(this);
    else if (auto* menu = dynamic_cast<MainMenu*>(parent)) menu->Add(this);
}

// =============================================================================
// [SECTION] MainMenu
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(MainMenu)

MainMenu::MainMenu(Component* owner) : Component(owner) {}

MainMenu::~MainMenu() {
    for (MenuItem* item : items_) item->parentMenu_ = nullptr;
    items_.clear();
    if (form_) form_->SetMenu(nullptr);
}

void MainMenu::Add(MenuItem* item) { Insert(Count(), item); }

void MainMenu::Insert(int index, MenuItem* item) {
    if (!item) return;
    if (item->parentItem_) item->parentItem_->Remove(item);
    if (item->parentMenu_) item->parentMenu_->Remove(item);
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parentMenu_ = this;
    Changed(true);
}

void MainMenu::Remove(MenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parentMenu_ = nullptr;
    Changed(true);
}

int MainMenu::IndexOf(const MenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

namespace {
std::string PlainCaption(std::string_view caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}
} // namespace

MenuItem* MainMenu::Find(std::string_view path) const {
    const std::vector<MenuItem*>* level = &items_;
    MenuItem* found = nullptr;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        found = nullptr;
        for (MenuItem* item : *level)
            if (SameText(PlainCaption(item->Caption()), PlainCaption(part))) {
                found = item;
                break;
            }
        if (!found || slash == std::string_view::npos) return found;
        path.remove_prefix(slash + 1);
        level = &found->items_;
    }
}

void MainMenu::Changed(bool /*structure*/) {
    ++version_;
    if (form_)
        if (auto* n = detail::ControlAccess::NativeOf(*form_)) n->MenuChanged();
}

// =============================================================================
// [SECTION] Label
// =============================================================================

FW_DEFINE_CLASS(Label, [](ClassBuilder<Label>& b) {
    b.String("Caption", &Label::Caption, &Label::SetCaption);
    b.Boolean("AutoSize", &Label::AutoSize, &Label::SetAutoSize, true);
    b.Enum("Alignment", TAlignmentStr, 3, &Label::Alignment, &Label::SetAlignment, taLeftJustify);
    b.Boolean("Transparent", &Label::Transparent, &Label::SetTransparent, false);
    b.Boolean("WordWrap", &Label::WordWrap, &Label::SetWordWrap, false);
})

Label::Label(Component* owner) : Control(owner) { SetBounds(0, 0, 65, 17); }

void Label::SetCaption(const std::string& caption) { SetText(caption); }

void Label::SetAutoSize(bool autoSize) {
    if (autoSize == autoSize_) return;
    autoSize_ = autoSize;
    Changed();
}
void Label::SetAlignment(TAlignment a) {
    if (a == alignment_ || a < taLeftJustify || a > taCenter) return;
    alignment_ = a;
    Changed();
    Invalidate();
}
void Label::SetTransparent(bool t) {
    if (t == transparent_) return;
    transparent_ = t;
    Changed();
    Invalidate();
}
void Label::SetWordWrap(bool w) {
    if (w == wordWrap_) return;
    wordWrap_ = w;
    Changed();
}

void Label::AdjustSize() {
    if (!autoSize_ || IsLoading() || wordWrap_) return;
    int w = 0, h = 0;
    detail::CurrentBackend().MeasureText(Caption(), *Font(), w, h);
    SetBounds(Left(), Top(), w, h);
}

void Label::Changed() {
    AdjustSize();
    Control::Changed();
}

// =============================================================================
// [SECTION] Panel, Bevel, Image, Button
// =============================================================================

FW_DEFINE_CLASS(Panel, [](ClassBuilder<Panel>& b) {
    b.String("Caption", &Panel::Caption, &Panel::SetCaption);
    b.Enum("BevelInner", TBevelCutStr, 4, &Panel::BevelInner, &Panel::SetBevelInner, bvNone);
    b.Enum("BevelOuter", TBevelCutStr, 4, &Panel::BevelOuter, &Panel::SetBevelOuter, bvRaised);
    b.Integer("BevelWidth", &Panel::BevelWidth, &Panel::SetBevelWidth, 1);
})

Panel::Panel(Component* owner) : WinControl(owner) { SetBounds(0, 0, 185, 41); }

void Panel::SetBevelInner(TBevelCut v) {
    if (v == bevelInner_ || v < bvNone || v > bvSpace) return;
    bevelInner_ = v;
    Changed();
    Invalidate();
}
void Panel::SetBevelOuter(TBevelCut v) {
    if (v == bevelOuter_ || v < bvNone || v > bvSpace) return;
    bevelOuter_ = v;
    Changed();
    Invalidate();
}
void Panel::SetBevelWidth(int32_t v) {
    if (v < 1 || v == bevelWidth_) return;
    bevelWidth_ = v;
    Changed();
    Invalidate();
}

FW_DEFINE_CLASS(Bevel, [](ClassBuilder<Bevel>& b) {
    b.Enum("Shape", TBevelShapeStr, 7, &Bevel::Shape, &Bevel::SetShape, bsBox);
    b.Enum("Style", TBevelStyleStr, 2, &Bevel::Style, &Bevel::SetStyle, bsLowered);
})

Bevel::Bevel(Component* owner) : Control(owner) { SetBounds(0, 0, 50, 50); }

void Bevel::SetShape(TBevelShape s) {
    if (s == shape_ || s < bsBox || s > bsSpacer) return;
    shape_ = s;
    Changed();
    Invalidate();
}
void Bevel::SetStyle(TBevelStyle s) {
    if (s == style_ || s < bsLowered || s > bsRaised) return;
    style_ = s;
    Changed();
    Invalidate();
}

FW_DEFINE_CLASS(Image, [](ClassBuilder<Image>& b) {
    b.Boolean("Stretch", &Image::Stretch, &Image::SetStretch, false);
    b.Boolean("Center", &Image::Center, &Image::SetCenter, false);
})

Image::Image(Component* owner) : Control(owner), picture_(std::make_unique<gfx::Bitmap>()) {
    SetBounds(0, 0, 105, 105);
    picture_->OnChange = [this](gfx::Bitmap&) {
        Changed();
        Invalidate();
    };
}

Image::~Image() = default;

void Image::SetPicture(const gfx::Bitmap& bitmap) { *picture_ = bitmap; }

void Image::SetStretch(bool s) {
    if (s == stretch_) return;
    stretch_ = s;
    Changed();
    Invalidate();
}
void Image::SetCenter(bool c) {
    if (c == center_) return;
    center_ = c;
    Changed();
    Invalidate();
}

FW_DEFINE_CLASS(Button, [](ClassBuilder<Button>& b) {
    b.String("Caption", &Button::Caption, &Button::SetCaption);
    b.Boolean("Default", &Button::Default, &Button::SetDefault, false);
    b.Boolean("Cancel", &Button::Cancel, &Button::SetCancel, false);
    b.Integer("ModalResult", &Button::ModalResult, &Button::SetModalResult, 0);
})

Button::Button(Component* owner) : WinControl(owner) { SetBounds(0, 0, 75, 25); }

void Button::SetDefault(bool d) {
    if (d == default_) return;
    default_ = d;
    RecreateWnd();   // the toolkit shows default buttons as another kind of button
    Changed();
}

void Button::Click() {
    if (modalResult_ != mrNone)
        if (Form* f = ParentForm()) f->SetModalResult(modalResult_);
    Control::Click();
}

// =============================================================================
// [SECTION] Class registration
// =============================================================================

FW_REGISTRATION(RegisterForms) {
    for (const ClassInfo* c : {&Form::StaticClass(), &MainMenu::StaticClass(), &MenuItem::StaticClass(),
                               &Label::StaticClass(), &Panel::StaticClass(), &Bevel::StaticClass(),
                               &Image::StaticClass(), &Button::StaticClass()})
        RegisterClass(*c);
}

} // namespace fw
