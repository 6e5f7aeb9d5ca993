// Forms, menus and the standard controls.
//
//   Form       a top-level window with a caption, a border style, a position,
//              an optional main menu and modal display
//   MainMenu   the menu bar of a form; MenuItem its items and sub-items, with
//              check marks, radio groups and separators
//   Label      text in a font, optionally sized to fit it
//   Panel      a container with a bevelled border
//   Image      a bitmap drawn into the control's rectangle
//   Button     a push button; Default/Cancel buttons react to Return/Escape,
//              ModalResult closes a modal form with that result
//   Bevel      a separator line or frame
//
// Every class here is in the streaming class registry under its own name
// (Form, MainMenu, MenuItem, Label, Panel, Image, Button, Bevel), so form
// descriptions create them by class name.
//
// A form class of the application publishes its event handlers by name, so
// that a form description binds them:
//
//     TForm1::TForm1(fw::Component* owner) : fw::Form(owner) {
//         PublishMethod("Exit1Click", fw::TNotifyEvent([this](fw::Persistent* s) { Exit1Click(s); }));
//         fw::ReadComponentText(kForm1Text, *this);
//         Exit1 = FindChild<fw::MenuItem>("Exit1");
//     }
//
// and is created with fw::App().CreateForm<TForm1>() (main form) or
// fw::MakeForm<TAboutDialog>(owner), which raise OnCreate once the object
// is complete.
#pragma once
#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../core/Exception.h"
#include "Control.h"

namespace fw::gfx { class Bitmap; }

namespace fw {

class MainMenu;
class MenuItem;
class Button;

// [SECTION] Form

using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

enum TFormBorderStyle : int { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
extern const char* const TFormBorderStyleStr[6];
enum TPosition : int { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
extern const char* const TPositionStr[8];
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(Persistent* Sender, TCloseAction& Action)>;
// Files dropped on a form's window (or a control on it), as paths.
using TDropFilesEvent = std::function<void(Persistent* Sender, const std::vector<std::string>& Files)>;

// Height of a form's menu bar, in pixels (the same in both backends).
constexpr int32_t MenuBarHeight = 25;

// Published: Visible (false; a description saying true shows the form once
// it is read), Caption (""), BorderStyle (bsSizeable), Position
// (poDesigned), Menu, OnCreate, OnDestroy, OnShow, OnHide, OnClose, plus the
// windowed control's. Width and Height are the outer size of the window; the client
// area is that minus the menu bar when a menu is set.
class Form : public WinControl {
    FW_CLASS(Form, WinControl)

    explicit Form(Component* owner);
    ~Form() override;

    // Raises OnCreate. MakeForm and Application::CreateForm call it once the
    // object is complete; a second call does nothing.
    virtual void AfterConstruction();

    const std::string& Caption() const { return Text(); }
    void SetCaption(const std::string& caption) { SetText(caption); }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) {
        if (position >= poDesigned && position <= poOwnerFormCenter) position_ = position;
    }
    MainMenu* Menu() const { return menu_; }
    void SetMenu(MainMenu* menu);

    int32_t ClientWidth() const override { return Control::Width(); }
    int32_t ClientHeight() const override;
    void SetClientWidth(int32_t v) override { SetWidth(v); }
    void SetClientHeight(int32_t v) override;

    // Shows the form (creating its windows) / hides it.
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Showing() const override { return Visible(); }
    void SetVisible(bool visible) override;
    // Closes the form: a modal form ends its ShowModal with mrCancel (when its
    // ModalResult is still mrNone); any other asks OnClose (default caHide,
    // caFree for the form to be freed after the current message, caNone to
    // stay open) and hides; closing the main form ends Application::Run.
    void Close();
    // Shows the form modally and runs the message loop until ModalResult is
    // set (a Button with a ModalResult, or Close), the form is hidden or the
    // application terminates; then hides it and returns the result. Headless
    // it never waits: see fw::headless::QueueModal.
    TModalResult ShowModal();
    bool Modal() const { return modal_; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }

    // The control that receives key input while the form is active.
    WinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(WinControl* control);

    // Event handlers published for form descriptions: name -> std::any
    // holding the std::function of the event's type (TNotifyEvent,
    // TMouseEvent, ...). Names compare case-insensitively.
    void PublishMethod(const std::string& name, std::any handler);
    const std::any* FindMethod(std::string_view name) const override;

    // A component this form owns, by name and class; raises Exception
    // "Form.FindChild: expected a component <name> of class <class> on <Form>,
    // found ..." when there is none.
    template <class T>
    T* FindChild(std::string_view name) const {
        T* found = dynamic_cast<T*>(FindComponent(name));
        if (!found) MissingChild(name, T::StaticClass().Name());
        return found;
    }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    // Raised when files are dropped on the form's window or a control on it
    // (desktop: the toolkit's drag and drop of a URI list; file:// names are
    // given as paths, other entries as they came). While it is not
    // assigned, the form's windows take no drop.
    TDropFilesEvent OnDropFiles;

    Component* GetParentComponent() const override { return nullptr; }
    bool HasParent() const override { return false; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void Notification(Component* component, Operation operation) override;
    void Destroying() override;
    void Loaded() override;   // shows a form whose description says Visible = true
    // Raises OnKeyDown; then a Return or Escape left unused clicks the
    // default or cancel button.
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    friend class detail::Dispatch;
    friend class Application;
    friend class Button;
    friend class WinControl;
    [[noreturn]] void MissingChild(std::string_view name, const std::string& cls) const;
    // Return or Escape that the focused control left unused: clicks the
    // default or cancel button; true when one took it.
    bool DialogKey(uint16_t key);
    Button* FindButton(bool defaultButton) const;

    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    MainMenu* menu_ = nullptr;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool created_ = false;
    bool freeLater_ = false;
    WinControl* activeControl_ = nullptr;
    std::map<std::string, std::any> methods_;   // key: upper-case name
};

// [SECTION] Menus

// Published: Caption (""; "-" is a separator), Checked (false), RadioItem
// (false), GroupIndex (0), Enabled (true), Visible (true), OnClick.
// Sub-items nest in a form description inside their item.
class MenuItem : public Component {
    FW_CLASS(MenuItem, Component)

    explicit MenuItem(Component* owner);
    ~MenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool IsLine() const { return caption_ == "-"; }
    // Checking a radio item unchecks the other radio items of its group
    // (same GroupIndex, same parent).
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool radio);
    int32_t GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int32_t index);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // Sub-items in order.
    int Count() const { return static_cast<int>(items_.size()); }
    MenuItem* Items(int index) const { return items_.at(index); }
    // Appends / inserts / removes a sub-item (the item is not freed).
    void Add(MenuItem* item);
    void Insert(int index, MenuItem* item);
    void Remove(MenuItem* item);
    int IndexOf(const MenuItem* item) const;

    MenuItem* ParentItem() const { return parentItem_; }
    MainMenu* Menu() const;   // the menu this item belongs to, through its parents

    // What choosing the item does: raises OnClick (the check mark is the
    // handler's to change).
    virtual void Click();
    TNotifyEvent OnClick;

    Component* GetParentComponent() const override;
    void SetParentComponent(Component* parent) override;
    bool HasParent() const override { return true; }

private:
    friend class MainMenu;
    void MenuChanged(bool structure);
    void Detach();

    std::string caption_;
    bool checked_ = false;
    bool radioItem_ = false;
    int32_t groupIndex_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    std::vector<MenuItem*> items_;
    MenuItem* parentItem_ = nullptr;
    MainMenu* parentMenu_ = nullptr;   // set for top-level items
};

// The menu bar of a form. Its top-level items are the bar's menus.
class MainMenu : public Component {
    FW_CLASS(MainMenu, Component)

    explicit MainMenu(Component* owner);
    ~MainMenu() override;

    int Count() const { return static_cast<int>(items_.size()); }
    MenuItem* Items(int index) const { return items_.at(index); }
    void Add(MenuItem* item);
    void Insert(int index, MenuItem* item);
    void Remove(MenuItem* item);
    int IndexOf(const MenuItem* item) const;
    // A menu item by its path of captions ("Options/Show grid"), '&' ignored;
    // null when absent.
    MenuItem* Find(std::string_view path) const;

    Form* OwnerForm() const { return form_; }

    // Bumped at every change of the menu tree or of an item's state; the
    // toolkit menu bar follows it.
    uint64_t Version() const { return version_; }

private:
    friend class MenuItem;
    friend class Form;
    void Changed(bool structure);

    std::vector<MenuItem*> items_;
    Form* form_ = nullptr;
    uint64_t version_ = 0;
};

// [SECTION] Label

enum TAlignment : int { taLeftJustify, taRightJustify, taCenter };
extern const char* const TAlignmentStr[3];

// Published: Caption, AutoSize (true), Alignment (taLeftJustify),
// Transparent (false), WordWrap (false), plus the control's (Font, Cursor,
// Hint, ShowHint, OnClick, ...).
class Label : public Control {
    FW_CLASS(Label, Control)

    explicit Label(Component* owner);

    const std::string& Caption() const { return Text(); }
    void SetCaption(const std::string& caption);
    // Sized to fit its text in its font whenever text or font change.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool t);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool w);

protected:
    void Changed() override;

private:
    void AdjustSize();
    bool autoSize_ = true;
    TAlignment alignment_ = taLeftJustify;
    bool transparent_ = false;
    bool wordWrap_ = false;
};

// [SECTION] Panel and Bevel

enum TBevelCut : int { bvNone, bvLowered, bvRaised, bvSpace };
extern const char* const TBevelCutStr[4];

// Published: Caption, BevelInner (bvNone), BevelOuter (bvRaised),
// BevelWidth (1), plus the windowed control's.
class Panel : public WinControl {
    FW_CLASS(Panel, WinControl)

    explicit Panel(Component* owner);

    const std::string& Caption() const { return Text(); }
    void SetCaption(const std::string& caption) { SetText(caption); }
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v);
    int32_t BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int32_t v);   // values < 1 are ignored

private:
    TBevelCut bevelInner_ = bvNone;
    TBevelCut bevelOuter_ = bvRaised;
    int32_t bevelWidth_ = 1;
};

enum TBevelShape : int { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
extern const char* const TBevelShapeStr[7];
enum TBevelStyle : int { bsLowered, bsRaised };
extern const char* const TBevelStyleStr[2];

// Published: Shape (bsBox), Style (bsLowered).
class Bevel : public Control {
    FW_CLASS(Bevel, Control)

    explicit Bevel(Component* owner);

    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s);

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// [SECTION] Image

// Published: Stretch (false), Center (false). The picture is set in code
// (Picture().LoadFromFile(...), Assign); a change of it repaints the image.
// Stretched, the bitmap fills the control's rectangle; otherwise it is drawn
// at its own size at the top left (or centred).
class Image : public Control {
    FW_CLASS(Image, Control)

    explicit Image(Component* owner);
    ~Image() override;

    gfx::Bitmap& Picture() { return *picture_; }
    const gfx::Bitmap& Picture() const { return *picture_; }
    void SetPicture(const gfx::Bitmap& bitmap);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool s);
    bool Center() const { return center_; }
    void SetCenter(bool c);

private:
    std::unique_ptr<gfx::Bitmap> picture_;
    bool stretch_ = false;
    bool center_ = false;
};

// [SECTION] Button

// Published: Caption, Default (false), Cancel (false), ModalResult (mrNone),
// plus the windowed control's.
class Button : public WinControl {
    FW_CLASS(Button, WinControl)

    explicit Button(Component* owner);

    const std::string& Caption() const { return Text(); }
    void SetCaption(const std::string& caption) { SetText(caption); }
    // The form's Return key presses it.
    bool Default() const { return default_; }
    void SetDefault(bool d);
    // The form's Escape key presses it.
    bool Cancel() const { return cancel_; }
    void SetCancel(bool c) { cancel_ = c; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r) { modalResult_ = r; }

    // Sets the parent form's ModalResult to this button's (when not mrNone),
    // then raises OnClick.
    void Click() override;

private:
    bool default_ = false;
    bool cancel_ = false;
    TModalResult modalResult_ = mrNone;
};

} // namespace fw
