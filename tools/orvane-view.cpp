// orvane-view: a window that shows a scene document, to turn, walk through,
// pick in and export. See kUsage.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "OrvCam.h"
#include "OrvCanvasView.h"
#include "OrvCntrl.h"
#include "OrvObj.h"
#include "OrvView.h"
#include "common/Messages.h"
#include "common/SceneTool.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace {

const char* const kUsage = R"(Usage: orvane-view [SCENE.xml] [options]

Shows a scene document, or a model file of any format --formats lists, in a
window. Save as writes a scene document (.xml) or exports to glTF, GLB, OBJ,
STL or PLY by the extension given.

Mouse: drag with the left button to turn and lift the camera, with the right
button to slide it; the wheel moves it forwards and backwards. A click on an
object picks it: its class and name show in the top left corner, with the
time the last frame took.
Keys (click into the view first): Up and Down walk, Left and Right turn,
Page Up and Page Down nod, Home looks ahead again.

File:  Open..., Reload, Save as..., Export PNG..., Exit
View:  Fit all (the whole scene in view, keeping the direction), Reset (the
       starting view: looking down -z, fitted), Show axes, Wire frame

The status line at the bottom shows what the document reader warned about.
A document that does not load is reported in a message box; the window then
keeps what it showed before.

Options:
  --size WxH   the view's size in pixels (default 800x600)
  --report     print what the viewer does on standard output, one line per
               event (for scripts and tests): loaded <file> <items>,
               load-failed <file>, status <text>, picked <class> <name>,
               picked-nothing, exported <file>, saved <file>, frame <ms>
  --formats    list the formats read and written, then stop
  --version    print the version
  --help       show this text

Exit status: 0 after File > Exit or closing the window, 2 for a wrong
command line, 1 when no window can be opened (no display).
)";

constexpr const char* kTitle = "Orvane viewer";

// Text broken into lines of at most Width characters at blanks (a longer
// word stays whole), for message boxes.
std::string Wrap(const std::string& text, size_t width = 72) {
    std::string out, line, word;
    std::istringstream in(text);
    while (in >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

bool g_report = false;
void Report(const std::string& line) {
    if (g_report) std::cout << line << std::endl;
}

// [SECTION] The window

class TViewerForm : public fw::Form {
public:
    TViewerForm(fw::Component* Owner, int Width, int Height);

    // Loads File; on failure a message box tells why and the scene shown
    // before stays. True when it loaded.
    bool Open(const std::string& File);

private:
    fw::MenuItem* AddItem(fw::MenuItem* Parent, const std::string& Caption, void (TViewerForm::*Handler)());
    void OpenClick();
    void ReloadClick();
    void SaveAsClick();
    void ExportClick();
    void ExitClick() { Close(); }
    void FitAllClick();
    void ResetClick();
    void AxesClick();
    void WireClick();
    void Render(TOrvView* View);
    void DrawOverlay(TOrvView* View);
    void ShowStatus();
    void Pick(int X, int Y);
    double Aspect() const;
    void Fit();

    TOrvView* view_;
    TOrvPerspectiveCamera* camera_;
    TOrvMouseController* mouse_;
    TOrvPersonController* person_;
    TOrvNode* root_;
    std::unique_ptr<orvtool::Rig> rig_;
    orvtool::Document doc_;
    fw::Label* status_;
    fw::MenuItem* axes_ = nullptr;
    fw::MenuItem* wire_ = nullptr;
    fw::OpenDialog* openDialog_;
    fw::SaveDialog* saveDialog_;
    fw::SaveDialog* exportDialog_;
    std::string file_;
    std::string picked_;   // "class name" of the last pick, empty for none
    double frameMs_ = 0;
    int downX_ = 0, downY_ = 0;
    bool down_ = false;
};

TViewerForm::TViewerForm(fw::Component* Owner, int Width, int Height) : fw::Form(Owner) {
    SetCaption(kTitle);
    auto* menu = new fw::MainMenu(this);
    auto* file = new fw::MenuItem(this);
    file->SetCaption("&File");
    menu->Add(file);
    AddItem(file, "&Open...", &TViewerForm::OpenClick);
    AddItem(file, "&Reload", &TViewerForm::ReloadClick);
    AddItem(file, "&Save as...", &TViewerForm::SaveAsClick);
    AddItem(file, "&Export PNG...", &TViewerForm::ExportClick);
    AddItem(file, "-", nullptr);
    AddItem(file, "E&xit", &TViewerForm::ExitClick);
    auto* viewMenu = new fw::MenuItem(this);
    viewMenu->SetCaption("&View");
    menu->Add(viewMenu);
    AddItem(viewMenu, "&Fit all", &TViewerForm::FitAllClick);
    AddItem(viewMenu, "&Reset", &TViewerForm::ResetClick);
    axes_ = AddItem(viewMenu, "Show &axes", &TViewerForm::AxesClick);
    wire_ = AddItem(viewMenu, "&Wire frame", &TViewerForm::WireClick);
    SetMenu(menu);
    SetBounds(0, 0, Width, Height);
    SetClientWidth(Width);
    SetClientHeight(Height + 20);

    status_ = new fw::Label(this);
    status_->SetParent(this);
    status_->SetAutoSize(false);
    status_->SetAlign(fw::alBottom);
    status_->SetHeight(20);
    status_->SetCaption("No document");

    camera_ = new TOrvPerspectiveCamera(this);
    view_ = new TOrvView(this);
    view_->SetParent(this);
    view_->SetAlign(fw::alClient);
    view_->SetCamera(camera_);
    view_->SetTabStop(true);
    view_->Canvas()->Font()->SetSize(13);
    view_->Canvas()->Font()->SetColor(0x00FFFF);   // yellow: red in the low byte
    mouse_ = new TOrvMouseController(this);
    mouse_->SetControlled(camera_);
    person_ = new TOrvPersonController(this);
    person_->SetControlled(camera_);
    view_->SetController(mouse_);
    root_ = new TOrvNode(this);
    rig_ = std::make_unique<orvtool::Rig>(this);
    view_->OnRender = [this](TOrvView* v) { Render(v); };
    view_->OnKeyDown = [this](fw::Persistent*, uint16_t& Key, fw::TShiftState Shift) {
        if (person_->HandleKey(Key, Shift)) view_->InvalidateGL();
    };
    view_->OnMouseWheel = [this](fw::Persistent*, fw::TShiftState, int32_t Delta, fw::TPoint, bool& Handled) {
        mouse_->MoveZ(float(Delta) / 120.0f * person_->StepLength());
        view_->InvalidateGL();
        Handled = true;
    };
    view_->OnMouseDown = [this](fw::Persistent*, fw::TMouseButton Button, fw::TShiftState, int32_t X, int32_t Y) {
        SetActiveControl(view_);
        down_ = Button == fw::mbLeft;
        downX_ = X;
        downY_ = Y;
    };
    view_->OnMouseUp = [this](fw::Persistent*, fw::TMouseButton Button, fw::TShiftState, int32_t X, int32_t Y) {
        // A click, not a drag: the mouse stayed where it was pressed.
        if (Button == fw::mbLeft && down_ && std::abs(X - downX_) + std::abs(Y - downY_) <= 3) Pick(X, Y);
        down_ = false;
    };

    const std::string kOpen = orvtool::OpenFilter(), kSave = orvtool::SaveFilter();
    openDialog_ = new fw::OpenDialog(this);
    openDialog_->SetTitle("Open scene document");
    openDialog_->SetFilter(kOpen);
    saveDialog_ = new fw::SaveDialog(this);
    saveDialog_->SetTitle("Save scene document as");
    saveDialog_->SetFilter(kSave);
    saveDialog_->SetDefaultExt("xml");
    exportDialog_ = new fw::SaveDialog(this);
    exportDialog_->SetTitle("Export PNG");
    exportDialog_->SetFilter("PNG images (*.png)|*.png");
    exportDialog_->SetDefaultExt("png");
    SetActiveControl(view_);
}

fw::MenuItem* TViewerForm::AddItem(fw::MenuItem* Parent, const std::string& Caption, void (TViewerForm::*Handler)()) {
    auto* item = new fw::MenuItem(this);
    item->SetCaption(Caption);
    if (Handler) item->OnClick = [this, Handler](fw::Persistent*) { (this->*Handler)(); };
    Parent->Add(item);
    return item;
}

bool TViewerForm::Open(const std::string& File) {
    // A new root: the scene shown so far stays when the document does not load.
    auto* fresh = new TOrvNode(this);
    if (!doc_.Load(*fresh, File, nullptr)) {
        fresh->Free();
        Report("load-failed " + File);
        fw::App().MessageBox("The scene document cannot be opened.\n\n" + Wrap(doc_.Error()), kTitle);
        ShowStatus();
        return false;
    }
    orvtool::ClearNode(*root_);
    root_->Free();
    root_ = fresh;
    file_ = File;
    picked_.clear();
    SetCaption(std::string(kTitle) + " - " + std::filesystem::path(File).filename().string());
    rig_->Lit = !orvtool::HasLight(*root_);
    ResetClick();
    ShowStatus();
    Report("loaded " + File + " " + std::to_string(root_->CountAllItems()));
    return true;
}

void TViewerForm::ShowStatus() {
    const auto& warnings = doc_.Warnings();
    const std::string name = std::filesystem::path(file_).filename().string();
    std::string text;
    if (!doc_.Error().empty()) {
        text = doc_.Error();
    } else if (file_.empty()) {
        text = "No document";
    } else if (warnings.empty()) {
        text = name + ": " + std::to_string(root_->CountAllItems()) + " items, no warnings";
    } else {
        text = name + ": " + std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning: " : " warnings, the first: ") +
               warnings.front();
    }
    status_->SetCaption(text);
    Report("status " + text);
}

void TViewerForm::OpenClick() {
    if (!file_.empty()) openDialog_->SetFileName(file_);
    if (openDialog_->Execute()) Open(openDialog_->FileName());
}

void TViewerForm::ReloadClick() {
    if (!file_.empty()) Open(file_);
}

void TViewerForm::SaveAsClick() {
    saveDialog_->SetFileName(file_);
    if (!saveDialog_->Execute()) return;
    const std::string file = saveDialog_->FileName();
    if (!doc_.Save(*root_, file)) {
        fw::App().MessageBox("The scene document cannot be saved.\n\n" + Wrap(doc_.Error()), kTitle);
        return;
    }
    file_ = file;
    SetCaption(std::string(kTitle) + " - " + std::filesystem::path(file).filename().string());
    ShowStatus();
    Report("saved " + file);
}

void TViewerForm::ExportClick() {
    const std::string stem = file_.empty() ? "scene" : std::filesystem::path(file_).replace_extension(".png").string();
    exportDialog_->SetFileName(stem);
    if (!exportDialog_->Execute()) return;
    const std::string file = exportDialog_->FileName();
    fw::gfx::Bitmap image(view_->ClientWidth(), view_->ClientHeight());
    try {
        if (!view_->GetImage(&image)) throw std::runtime_error("the view could not render an image");
        image.SaveToPNG(file);
    } catch (const std::exception& e) {
        fw::App().MessageBox(Wrap("The image cannot be exported to \"" + file + "\".") + "\n\n" + Wrap(orvtool::WriteFailureReason(e.what(), file)), kTitle);
        return;
    }
    Report("exported " + file);
}

double TViewerForm::Aspect() const { return double(view_->ClientWidth()) / std::max(1, view_->ClientHeight()); }

// Fits the view; the clipping planes are opened up beyond the fit, so that
// walking into the scene or away from it does not cut it.
void TViewerForm::Fit() {
    if (!orvtool::FitAll(*camera_, *root_, Aspect())) return;
    TOrvMathVector centre{0, 0, 0};
    double diagonal = 0;
    orvtool::SceneExtent(*root_, centre, diagonal);
    const double farPlane = camera_->ViewFar() + 4 * std::max(diagonal, 1e-3);
    camera_->SetViewFar(float(farPlane));
    camera_->SetViewNear(float(std::min<double>(camera_->ViewNear(), farPlane / 2000)));
}

void TViewerForm::FitAllClick() {
    Fit();
    view_->InvalidateGL();
}

void TViewerForm::ResetClick() {
    orvtool::LookAt(*camera_, {0, 0, 2}, {0, 0, 0});
    Fit();
    // Steps and the wheel in proportion to the scene.
    TOrvMathVector centre{0, 0, 0};
    double diagonal = 0;
    if (orvtool::SceneExtent(*root_, centre, diagonal) && diagonal > 0) person_->SetStepLength(float(diagonal / 50));
    view_->InvalidateGL();
}

void TViewerForm::AxesClick() {
    axes_->SetChecked(!axes_->Checked());
    view_->Coordinates()->SetVisible(axes_->Checked());
}

void TViewerForm::WireClick() {
    wire_->SetChecked(!wire_->Checked());
    rig_->WireFrame = wire_->Checked();
    view_->InvalidateGL();
}

void TViewerForm::Pick(int X, int Y) {
    fw::Persistent* obj = nullptr;
    view_->GetObj(X, Y, obj);
    auto* comp = dynamic_cast<fw::Component*>(obj);
    if (comp) {
        picked_ = comp->ClassType().Name() + " " + (comp->Name().empty() ? std::string("(no name)") : comp->Name());
        Report("picked " + picked_);
    } else {
        picked_.clear();
        Report("picked-nothing");
    }
    view_->InvalidateGL();
}

void TViewerForm::Render(TOrvView* View) {
    const auto start = std::chrono::steady_clock::now();
    rig_->Render(View, root_);
    if (View->DrawMode() != dmWindow) return;
    glFinish();
    frameMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    DrawOverlay(View);
    std::ostringstream s;
    s.precision(3);
    s << "frame " << frameMs_;
    Report(s.str());
}

// The picked component and the frame time, in the top left corner: yellow
// text on a half-transparent dark backing.
void TViewerForm::DrawOverlay(TOrvView* View) {
    TOrvCanvas* c = View->Canvas();
    std::ostringstream timing;
    timing.setf(std::ios::fixed);
    timing.precision(1);
    timing << frameMs_ << " ms per frame, " << std::setprecision(0) << (frameMs_ > 0 ? 1000.0 / frameMs_ : 0.0) << " fps";
    const std::string lines[2] = {picked_, timing.str()};
    c->SetTransparency(tmAlpha);
    c->Brush()->SetColor(0x000000);
    c->Brush()->SetAlpha(0.5f);
    c->FillRect({0, 0, 258, 42});
    c->SetTransparency(tmNone);
    for (int i = 0; i < 2; ++i)
        if (!lines[i].empty()) c->TextOut(6, 15 + i * 18, lines[i]);
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    int width = 800, height = 600;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--version") {
            std::cout << "orvane-view " << orvtool::VersionText() << "\n";
            return 0;
        } else if (a == "--formats") {
            std::cout << orvtool::FormatsText();
            return 0;
        } else if (a == "--report") {
            g_report = true;
        } else if (a == "--size") {
            int w = 0, h = 0;
            if (i + 1 >= argc || std::sscanf(argv[i + 1], "%dx%d", &w, &h) != 2 || w < 100 || h < 100 || w > 8192 ||
                h > 8192) {
                std::cerr << "orvane-view: --size needs WIDTHxHEIGHT, two whole numbers from 100 to 8192, like 800x600 (see --help)\n";
                return 2;
            }
            ++i;
            width = w;
            height = h;
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << "orvane-view: unknown option \"" << a << "\" (see --help)\n";
            return 2;
        } else if (file.empty()) {
            file = a;
        } else {
            std::cerr << "orvane-view: one document at a time, not \"" << file << "\" and \"" << a << "\" (see --help)\n";
            return 2;
        }
    }
    fw::Application& app = fw::App();
    app.Initialize();
    if (app.Headless()) {
        std::cerr << "orvane-view: no display can be opened (is DISPLAY set?); orvane-render makes images without one\n";
        return 1;
    }
    app.SetTitle(kTitle);
    int status = 0;
    try {
        auto* form = app.CreateForm<TViewerForm>(width, height);
        form->Show();
        if (!file.empty()) form->Open(file);
        app.Run();
    } catch (const std::exception& e) {
        app.ShowException(e);
        status = 1;
    }
    app.Shutdown();
    return status;
}
