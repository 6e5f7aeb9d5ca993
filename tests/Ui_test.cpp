// The ui layer on its headless backend: painting, input dispatch, the idle
// loop, window lifecycle, menus, form descriptions, modal forms, cursors and
// shell open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/FormStream.h"
#include "platform/core/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Screen.h"
#include "support/FormRoundTrip.h"
#include "support/TempDir.h"

namespace {

using namespace fw;

class HeadlessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("ORVANE_HEADLESS", "1", 1);
        App().Initialize();
    }
};
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

// A custom control that records what reaches it.
class Probe : public CustomControl {
    FW_CLASS(Probe, CustomControl)
public:
    explicit Probe(Component* owner) : CustomControl(owner) {}
    int paints = 0;
    std::vector<std::string> log;

protected:
    void Paint() override { ++paints; }
    void MouseDown(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
        CustomControl::MouseDown(b, s, x, y);
        log.push_back("down");
    }
    void CreateParams(TCreateParams& p) override {
        CustomControl::CreateParams(p);
        p.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        p.WindowClass.style |= CS_OWNDC;
    }
    void WMCreate() override { log.push_back(HandleAllocated() ? "create" : "create-without-handle"); }
    void WMDestroy() override { log.push_back(HandleAllocated() ? "destroy" : "destroy-without-handle"); }
};
FW_DEFINE_CLASS_NOPROPS(Probe)

// A shown form with one probe filling it; freed at the end of each test.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::ClearInput();
        headless::ClearModalScripts();
        App().ResetTerminated();
        App().OnIdle = nullptr;
        form = new Form(nullptr);
        form->SetBounds(0, 0, 300, 200);
        probe = new Probe(form);
        probe->SetAlign(alClient);
        probe->SetParent(form);
        form->Show();
        App().ProcessMessages();   // the first paint of the new window
    }
    void TearDown() override {
        form->Free();
        App().OnIdle = nullptr;
        headless::SetWaitHandler(nullptr);
    }
    Form* form = nullptr;
    Probe* probe = nullptr;
};

TEST_F(UiTest, InvalidationsBeforeOnePaintCostOnePaint) {
    EXPECT_EQ(probe->paints, 1);
    EXPECT_FALSE(probe->PaintPending());
    probe->Invalidate();
    InvalidateRect(probe, nullptr, false);
    EXPECT_TRUE(probe->PaintPending());
    App().ProcessMessages();
    EXPECT_EQ(probe->paints, 2);
    App().ProcessMessages();
    EXPECT_EQ(probe->paints, 2);

    // A hidden form paints nothing; the paint waits for it to be shown again.
    form->Hide();
    probe->Invalidate();
    App().ProcessMessages();
    EXPECT_EQ(probe->paints, 2);
    form->Show();
    App().ProcessMessages();
    EXPECT_EQ(probe->paints, 3);
}

TEST_F(UiTest, AlignedChildrenShareTheClientArea) {
    MainMenu* menu = new MainMenu(form);
    form->SetMenu(menu);
    Panel* top = new Panel(form);
    top->SetHeight(30);
    top->SetAlign(alTop);
    top->SetParent(form);
    EXPECT_EQ(form->ClientHeight(), 200 - MenuBarHeight);
    EXPECT_EQ(top->Top(), 0);
    EXPECT_EQ(top->Control::Width(), 300);
    EXPECT_EQ(probe->Top(), 30);
    EXPECT_EQ(probe->ClientHeight(), 200 - MenuBarHeight - 30);
    form->SetBounds(0, 0, 400, 300);   // the view follows the form
    EXPECT_EQ(probe->Control::Width(), 400);
    EXPECT_EQ(probe->Control::Height(), 300 - MenuBarHeight - 30);
    EXPECT_EQ(probe->Width(), 400);   // what the GL layer sees
    EXPECT_EQ(probe->X11Window(), 0u);
    EXPECT_EQ(probe->X11Display(), nullptr);
}

struct MouseRecord {
    std::string what;
    TMouseButton button = mbLeft;
    TShiftState shift;
    int x = -1, y = -1;
};

TEST_F(UiTest, InjectedMouseInputReachesHandlersWithButtonShiftAndPoint) {
    std::vector<MouseRecord> got;
    int clicks = 0, doubles = 0;
    probe->OnMouseDown = [&](Persistent* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
        EXPECT_EQ(s, probe);
        got.push_back({"down", b, sh, x, y});
    };
    probe->OnMouseUp = [&](Persistent*, TMouseButton b, TShiftState sh, int32_t x, int32_t y) { got.push_back({"up", b, sh, x, y}); };
    probe->OnMouseMove = [&](Persistent*, TShiftState sh, int32_t x, int32_t y) { got.push_back({"move", mbLeft, sh, x, y}); };
    probe->OnClick = [&](Persistent*) { ++clicks; };
    probe->OnDblClick = [&](Persistent*) { ++doubles; };

    headless::InjectMouseDown(*probe, mbRight, {ssShift}, 10, 20);
    headless::InjectMouseMove(*probe, {ssRight}, 11, 22);
    headless::InjectMouseUp(*probe, mbRight, {}, 12, 23);
    EXPECT_TRUE(got.empty()) << "input is delivered by ProcessMessages";
    App().ProcessMessages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].what, "down");
    EXPECT_EQ(got[0].button, mbRight);
    EXPECT_EQ(got[0].shift, (TShiftState{ssShift, ssRight}));   // the pressed button joins the state
    EXPECT_EQ(got[0].x, 10);
    EXPECT_EQ(got[0].y, 20);
    EXPECT_EQ(got[1].what, "move");
    EXPECT_EQ(got[1].x, 11);
    EXPECT_EQ(got[1].y, 22);
    EXPECT_EQ(got[2].what, "up");
    EXPECT_EQ(got[2].button, mbRight);
    EXPECT_EQ(got[2].x, 12);
    EXPECT_EQ(clicks, 0) << "only the left button clicks";
    // The subclass's override ran and the event too.
    EXPECT_EQ(probe->log.back(), "down");

    // Left press and release inside: a click; release outside: none.
    headless::InjectClick(*probe, 5, 5);
    headless::InjectMouseDown(*probe, mbLeft, {}, 5, 5);
    headless::InjectMouseUp(*probe, mbLeft, {}, 5000, 5);
    headless::InjectMouseDown(*probe, mbLeft, {ssDouble}, 5, 5);
    App().ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(got.back().shift.Contains(ssDouble));
    EXPECT_TRUE(probe->Focused()) << "a press focuses the control";
}

TEST_F(UiTest, WheelRaisesWheelThenUpOrDown) {
    std::vector<std::string> got;
    probe->OnMouseWheel = [&](Persistent*, TShiftState, int32_t delta, TPoint p, bool&) {
        got.push_back("wheel " + std::to_string(delta) + " " + std::to_string(p.X) + "," + std::to_string(p.Y));
    };
    probe->OnMouseWheelDown = [&](Persistent*, TShiftState, TPoint, bool&) { got.push_back("down"); };
    probe->OnMouseWheelUp = [&](Persistent*, TShiftState, TPoint, bool& handled) {
        got.push_back("up");
        handled = true;
    };
    headless::InjectMouseWheel(*probe, {}, -120, 3, 4);
    headless::InjectMouseWheel(*probe, {}, 240, 3, 4);
    App().ProcessMessages();
    EXPECT_EQ(got, (std::vector<std::string>{"wheel -120 3,4", "down", "wheel 240 3,4", "up"}));
}

TEST_F(UiTest, InjectedKeysCarryVirtualKeyCodesAndShiftState) {
    std::vector<std::string> got;
    probe->OnKeyDown = [&](Persistent*, uint16_t& key, TShiftState sh) {
        got.push_back("down " + std::to_string(key) + (sh.Contains(ssCtrl) ? " ctrl" : ""));
        if (key == VK_SPACE) key = 0;   // consumed: no KeyPress follows
    };
    probe->OnKeyPress = [&](Persistent*, char& ch) { got.push_back(std::string("press ") + ch); };
    probe->OnKeyUp = [&](Persistent*, uint16_t& key, TShiftState) { got.push_back("up " + std::to_string(key)); };
    int enters = 0;
    probe->OnEnter = [&](Persistent*) { ++enters; };
    headless::InjectKey(*probe, VK_PRIOR, {ssCtrl});
    headless::InjectKey(*probe, 'A', {ssShift}, 'A');
    headless::InjectKey(*probe, VK_SPACE, {}, ' ');
    App().ProcessMessages();
    EXPECT_EQ(got, (std::vector<std::string>{"down 33 ctrl", "up 33", "down 65", "press A", "up 65", "down 32", "up 32"}));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(form->ActiveControl(), probe);
}

TEST_F(UiTest, InputForAFreedControlIsDropped) {
    Probe* other = new Probe(form);
    other->SetParent(form);
    int downs = 0;
    other->OnMouseDown = [&](Persistent*, TMouseButton, TShiftState, int32_t, int32_t) { ++downs; };
    headless::InjectMouseDown(*other, mbLeft, {}, 1, 1);
    other->Free();
    App().ProcessMessages();
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(headless::PendingInput(), 0);
}

TEST_F(UiTest, IdleRunsAgainAtOnceWhileNotDoneAndWaitsWhenDone) {
    // The log shows the order: idle calls with the Done they leave, waits.
    std::vector<std::string> log;
    int idles = 0;
    App().OnIdle = [&](Persistent* sender, bool& done) {
        EXPECT_EQ(sender, &App());
        EXPECT_TRUE(done) << "Done starts true";
        ++idles;
        done = idles >= 3;   // two calls ask to be called again
        log.push_back(done ? "idle:done" : "idle:again");
    };
    int waits = 0;
    headless::SetWaitHandler([&] {
        log.push_back("wait");
        if (++waits == 1) headless::InjectClick(*probe);   // the message that ends the wait
        else App().Terminate();
    });
    int clicks = 0;
    probe->OnClick = [&](Persistent*) { log.push_back("click"), ++clicks; };
    App().Run();
    EXPECT_EQ(log, (std::vector<std::string>{"idle:again", "idle:again", "idle:done", "wait", "click", "idle:done", "wait"}));
    EXPECT_TRUE(App().Terminated());
}

TEST_F(UiTest, ProcessMessagesDeliversInputThenPaintsThenIdlesOnce) {
    std::vector<std::string> log;
    probe->OnMouseMove = [&](Persistent*, TShiftState, int32_t, int32_t) {
        log.push_back("input");
        probe->Invalidate();
    };
    App().OnIdle = [&](Persistent*, bool& done) {
        log.push_back("idle, paints " + std::to_string(probe->paints));
        done = false;
    };
    headless::InjectMouseMove(*probe, {}, 1, 1);
    App().ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"input", "idle, paints 2"}));
}

TEST_F(UiTest, RecreateWndRunsDestroyThenCreateAndRestoresTheStyle) {
    EXPECT_EQ(probe->log, (std::vector<std::string>{"create"}));
    EXPECT_TRUE(probe->HandleAllocated());
    const uint32_t style = static_cast<uint32_t>(GetWindowLongA(probe, GWL_STYLE));
    EXPECT_EQ(style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_CHILD), WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_CHILD);
    EXPECT_EQ(probe->WindowClassStyle() & CS_OWNDC, CS_OWNDC);

    // What the view does to its parent form: add a style bit.
    const int32_t old = GetWindowLongA(form, GWL_STYLE);
    EXPECT_EQ(SetWindowLongA(form, GWL_STYLE, old | int32_t(WS_CLIPCHILDREN)), old);
    EXPECT_NE(GetWindowLongA(form, GWL_STYLE) & int32_t(WS_CLIPCHILDREN), 0);
    EXPECT_EQ(GetWindowLongA(nullptr, GWL_STYLE), 0);

    SetWindowLongA(probe, GWL_STYLE, 0);
    probe->RecreateWnd();
    EXPECT_EQ(probe->log, (std::vector<std::string>{"create", "destroy", "create"}));
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(probe, GWL_STYLE)), style) << "created anew from CreateParams";
    App().ProcessMessages();
    EXPECT_EQ(probe->paints, 2) << "a new window is painted";

    // Freeing the form destroys the window while the probe is whole.
    std::vector<std::string>* log = &probe->log;
    Probe* keep = probe;
    probe->OnMouseDown = nullptr;
    keep->SetParent(nullptr);
    EXPECT_EQ(log->back(), "destroy");
    EXPECT_FALSE(keep->HandleAllocated());
    keep->SetParent(form);
    EXPECT_EQ(log->back(), "create");
}

TEST_F(UiTest, HandleNeededCreatesWindowsOfAHiddenForm) {
    Form* hidden = new Form(nullptr);
    Probe* p = new Probe(hidden);
    p->SetParent(hidden);
    EXPECT_FALSE(p->HandleAllocated());
    EXPECT_EQ(p->Handle(), p);
    EXPECT_TRUE(hidden->HandleAllocated());
    EXPECT_EQ(p->log, (std::vector<std::string>{"create"}));
    hidden->Free();
    EXPECT_EQ(headless::PendingInput(), 0);
}

TEST_F(UiTest, RadioItemsOfAGroupUncheckEachOther) {
    MainMenu* menu = new MainMenu(form);
    MenuItem* options = new MenuItem(form);
    menu->Add(options);
    auto item = [&](const char* caption, bool radio, int group) {
        MenuItem* i = new MenuItem(form);
        i->SetCaption(caption);
        i->SetRadioItem(radio);
        i->SetGroupIndex(group);
        i->OnClick = [i](Persistent*) { i->SetChecked(true); };
        options->Add(i);
        return i;
    };
    MenuItem* high = item("High", true, 1);
    MenuItem* low = item("Low", true, 1);
    MenuItem* other = item("Other group", true, 2);
    MenuItem* plain = item("Plain", false, 1);
    form->SetMenu(menu);
    high->SetChecked(true);
    other->SetChecked(true);
    plain->SetChecked(true);

    headless::ClickMenuItem(*low);
    App().ProcessMessages();
    EXPECT_FALSE(high->Checked());
    EXPECT_TRUE(low->Checked());
    EXPECT_TRUE(other->Checked()) << "another group";
    EXPECT_TRUE(plain->Checked()) << "not a radio item";
    high->SetChecked(true);
    EXPECT_FALSE(low->Checked());

    // Disabled items (or items under a disabled one) do not react.
    low->SetEnabled(false);
    headless::ClickMenuItem(*low);
    App().ProcessMessages();
    EXPECT_FALSE(low->Checked());
    EXPECT_EQ(menu->Find("&Options"), nullptr);
    options->SetCaption("&Options");
    EXPECT_EQ(menu->Find("options/low"), low);
}

// A control can only be placed in a parent window: one nested in a label
// (which would end up without a parent) is refused, naming both.
TEST_F(UiTest, AFormDescriptionNestingAControlInALabelRaises) {
    auto* f = new Form(nullptr);
    try {
        ReadComponentText("object F : Form {\n  object Outer : Label {\n    object Inner : Label {\n    }\n  }\n}\n", *f);
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("line 3: Inner cannot be placed inside Outer (a Label)"), std::string::npos) << m;
    }
    f->Free();
}

// A value cast from a number outside the enumeration leaves the old one.
TEST_F(UiTest, EnumerationSettersIgnoreValuesOutsideTheirType) {
    form->SetPosition(poScreenCenter);
    form->SetPosition(static_cast<TPosition>(11259375));
    EXPECT_EQ(form->Position(), poScreenCenter);
    const TFormBorderStyle border = form->BorderStyle();
    form->SetBorderStyle(static_cast<TFormBorderStyle>(-1));
    EXPECT_EQ(form->BorderStyle(), border);
    probe->SetAlign(static_cast<TAlign>(6));
    EXPECT_EQ(probe->Align(), alClient);
    auto* label = new Label(form);
    label->SetAlignment(taCenter);
    label->SetAlignment(static_cast<TAlignment>(3));
    EXPECT_EQ(label->Alignment(), taCenter);
    auto* panel = new Panel(form);
    panel->SetBevelInner(static_cast<TBevelCut>(4));
    panel->SetBevelOuter(static_cast<TBevelCut>(-1));
    EXPECT_EQ(panel->BevelInner(), bvNone);
    EXPECT_EQ(panel->BevelOuter(), bvRaised);
    auto* bevel = new Bevel(form);
    bevel->SetShape(static_cast<TBevelShape>(7));
    bevel->SetStyle(static_cast<TBevelStyle>(2));
    EXPECT_EQ(bevel->Shape(), bsBox);
    EXPECT_EQ(bevel->Style(), bsLowered);
}

// A form class that publishes its handlers, as the program's forms do.
class TTestForm : public Form {
    FW_CLASS(TTestForm, Form)
public:
    explicit TTestForm(Component* owner, const char* description = nullptr) : Form(owner) {
        PublishMethod("Exit1Click", TNotifyEvent([this](Persistent* s) { log.push_back("exit by " + static_cast<Component*>(s)->Name()); }));
        PublishMethod("Grid1Click", TNotifyEvent([this](Persistent*) {
            Grid1->SetChecked(!Grid1->Checked());
            log.push_back(Grid1->Checked() ? "grid on" : "grid off");
        }));
        PublishMethod("FormCreate", TNotifyEvent([this](Persistent*) { log.push_back("create"); }));
        PublishMethod("LabelDown", TMouseEvent([this](Persistent*, TMouseButton, TShiftState, int32_t x, int32_t y) {
            log.push_back("label " + std::to_string(x) + "," + std::to_string(y));
        }));
        if (description) {
            ReadComponentText(description, *this);
            Grid1 = FindChild<MenuItem>("Grid1");
        }
    }
    std::vector<std::string> log;
    MenuItem* Grid1 = nullptr;
};
FW_DEFINE_CLASS_NOPROPS(TTestForm)

const char* const kTestFormText = R"(object TestForm : TTestForm {
  Caption = "Orvane: test"
  Width = 494
  Height = 522
  Position = poScreenCenter
  Menu = MainMenu1
  OnCreate = FormCreate
  object MainMenu1 : MainMenu {
    object File1 : MenuItem {
      Caption = "&File"
      object Exit1 : MenuItem {
        Caption = "Exit"
        OnClick = Exit1Click
      }
    }
    object Options1 : MenuItem {
      Caption = "Options"
      object Grid1 : MenuItem {
        Caption = "Show grid"
        OnClick = Grid1Click
      }
      object N1 : MenuItem {
        Caption = "-"
      }
    }
  }
  object Panel1 : Panel {
    Left = 10
    Top = 20
    Width = 200
    Height = 100
    BevelOuter = bvLowered
    object LWeb : Label {
      Left = 5
      Top = 6
      Cursor = 1
      Font {
        Size = 16
        Color = 0xFF0000
        Style = [fsBold, fsUnderline]
      }
      Hint = "Click to visit"
      ShowHint = true
      Caption = "www"
      OnMouseDown = LabelDown
    }
  }
  object BtnOk : Button {
    Left = 100
    Top = 150
    Caption = "OK"
    Default = true
    ModalResult = 1
  }
}
)";

TEST_F(UiTest, FormDescriptionBuildsMenusLabelsAndButtons) {
    auto* f = MakeForm<TTestForm>(nullptr, kTestFormText);
    f->AfterConstruction();   // only once
    EXPECT_EQ(f->log, (std::vector<std::string>{"create"}));
    EXPECT_EQ(f->Caption(), "Orvane: test");
    EXPECT_EQ(f->ClientHeight(), 522 - MenuBarHeight);
    ASSERT_NE(f->Menu(), nullptr);
    EXPECT_EQ(f->Menu()->Count(), 2);
    EXPECT_EQ(f->Menu()->Find("File/Exit"), f->FindComponent("Exit1"));
    EXPECT_TRUE(f->Menu()->Find("Options/-")->IsLine());

    auto* panel = f->FindChild<Panel>("Panel1");
    auto* label = f->FindChild<Label>("LWeb");
    auto* button = f->FindChild<Button>("BtnOk");
    EXPECT_EQ(panel->Parent(), f);
    EXPECT_EQ(panel->BevelOuter(), bvLowered);
    EXPECT_EQ(label->Parent(), panel);
    EXPECT_EQ(button->Parent(), f);
    EXPECT_EQ(label->Font()->Size(), 16);
    EXPECT_EQ(label->Font()->Color(), clBlue);
    EXPECT_EQ(label->Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(label->Cursor(), 1);
    EXPECT_TRUE(label->ShowHint());
    EXPECT_GT(label->Control::Width(), 0) << "sized to its text";
    EXPECT_EQ(label->ClientToForm({1, 2}).X, 10 + 5 + 1);
    EXPECT_THROW(f->FindChild<Label>("BtnOk"), Exception);

    f->Show();
    headless::ClickMenuItem(*f->Grid1);
    headless::ClickMenuItem(*f->Menu()->Find("File/Exit"));
    headless::InjectMouseDown(*label, mbLeft, {}, 3, 4);
    App().ProcessMessages();
    EXPECT_EQ(f->log, (std::vector<std::string>{"create", "grid on", "exit by Exit1", "label 3,4"}));
    EXPECT_TRUE(f->Grid1->Checked());

    // Written and read back into a new form: the same description.
    orvtest::FormCopy<TTestForm> g(*f, MakeForm<TTestForm>(nullptr));
    EXPECT_EQ(g.Rewritten(), g.text);
    EXPECT_EQ(g.copy.FindChild<Label>("LWeb")->Parent(), g.copy.FindChild<Panel>("Panel1"));
    f->Free();
}

TEST_F(UiTest, ModalFormsEndWithTheResultOfTheirButtons) {
    auto* dlg = MakeForm<TTestForm>(nullptr, kTestFormText);
    auto* ok = dlg->FindChild<Button>("BtnOk");
    bool shownWhileScripted = false;

    headless::QueueModal([&](Form& f) {
        shownWhileScripted = f.Visible() && f.Modal() && ok->HandleAllocated();
        headless::InjectClick(*ok);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(shownWhileScripted);
    EXPECT_FALSE(dlg->Visible());
    EXPECT_FALSE(dlg->Modal());

    // The Return key presses the default button; Close cancels.
    headless::QueueModal([&](Form& f) { headless::InjectKey(f, VK_RETURN); });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    headless::QueueModal([&](Form& f) { f.Close(); });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_EQ(dlg->ShowModal(), mrCancel) << "no script: closed at once";
    EXPECT_EQ(headless::PendingModalScripts(), 0);

    dlg->Show();
    EXPECT_THROW(dlg->ShowModal(), Exception) << "a shown form cannot become modal";
    dlg->Free();
}

TEST_F(UiTest, ClosingTheMainFormEndsRun) {
    auto* main = App().CreateForm<Form>();
    ASSERT_EQ(App().MainForm(), main);
    std::vector<std::string> log;
    main->OnClose = [&](Persistent*, TCloseAction& a) {
        log.push_back("close");
        if (log.size() == 1) a = caNone;   // refused once
    };
    int idles = 0;
    App().OnIdle = [&](Persistent*, bool& done) {
        done = false;
        if (++idles <= 2) headless::InjectClose(*main);
    };
    App().Run();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FALSE(main->Visible());
    main->Free();
    EXPECT_EQ(App().MainForm(), nullptr);
}

TEST_F(UiTest, ExceptionsInHandlersAreShownAndTheLoopGoesOn) {
    probe->OnClick = [](Persistent*) { throw Exception("boom in a handler"); };
    int idles = 0;
    App().OnIdle = [&](Persistent*, bool& done) {
        done = false;
        if (++idles == 1) headless::InjectClick(*probe);
        if (idles == 3) App().Terminate();
    };
    ::testing::internal::CaptureStderr();
    App().Run();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boom in a handler"), std::string::npos) << err;
    EXPECT_EQ(idles, 3);
}

TEST(UiCursor, CursorTableMapsResourcesToShapes) {
    HCURSOR hand = LoadCursorA(HInstance, "CURHAND");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(LoadCursorA(HInstance, "curhand"), hand);
    EXPECT_EQ(LoadCursorA(HInstance, "NOSUCHCURSOR"), nullptr);
    EXPECT_EQ(LoadCursorA(HInstance, nullptr), nullptr);
    Screen().Cursors[1] = hand;
    EXPECT_EQ(Screen().ShapeOf(1), csHand);
    EXPECT_EQ(Screen().ShapeOf(crHandPoint), csHand);
    EXPECT_EQ(Screen().ShapeOf(crDefault), csArrow);
    EXPECT_EQ(Screen().ShapeOf(7), csArrow) << "an index without an entry";
    Screen().Cursors.erase(1);
}

// A stand-in opener on PATH that records its arguments, one per line.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        orvtest::WriteFile(dir.File("xdg-open"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.log\"; done\n");
        chmod(dir.File("xdg-open").c_str(), 0755);
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
    std::string WaitForLog() {
        for (int i = 0; i < 200 && !FileExists(dir.File("xdg-open.log")); ++i) usleep(10000);
        usleep(20000);
        return FileExists(dir.File("xdg-open.log")) ? orvtest::ReadFile(dir.File("xdg-open.log")) : "";
    }
    orvtest::TempDir dir;
    std::string oldPath;
};

TEST_F(ShellOpenTest, PassesTheAddressAsItsOneArgumentWithoutAShell) {
    setenv("PATH", dir.Path().c_str(), 1);
    const std::string address = "http://example.invalid/a b;$(touch " + dir.File("pwned") + ")&x='1'";
    ASSERT_TRUE(ShellOpen(address));
    EXPECT_EQ(WaitForLog(), address + "\n");
    EXPECT_FALSE(FileExists(dir.File("pwned")));
    EXPECT_FALSE(ShellOpen(""));
    EXPECT_EQ(ShellExecuteA(nullptr, "print", "x", nullptr, nullptr, SW_SHOWNORMAL), 31);
}

TEST_F(ShellOpenTest, FailsWhenNoOpenerCanBeStarted) {
    setenv("PATH", (dir.Path() + "/nothing-here").c_str(), 1);
    EXPECT_FALSE(ShellOpen("http://example.invalid/"));
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "http://example.invalid/", nullptr, nullptr, SW_SHOWNORMAL), 2);
}

} // namespace
