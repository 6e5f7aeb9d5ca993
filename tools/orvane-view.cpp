// orvane-view: a window that shows a scene document, to turn, walk through,
// pick in and export. See kUsage.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "OrvCam.h"
#include "OrvCanvasView.h"
#include "OrvCntrl.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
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

Mouse: drag with the left button to turn the scene around its middle (or
around the point double-clicked last), with the middle button or with Shift
held to move it; the wheel zooms towards the mouse. A click on an object
picks it: its box is drawn, and its class, name, the point and its number of
triangles show in the top left corner, with the frame time and the scene's
objects and triangles.
Keys (click into the view first): Up and Down walk, Left and Right turn,
Page Up and Page Down nod, Home looks ahead again; F fit all, R reset,
W wire frame, A axes, B the bounds of everything, H or F1 this list in the
view; Ctrl+O open, Ctrl+S save as, Ctrl+E export PNG.
A file dropped on the window opens.

File:  Open..., Reload, Save as..., Export PNG..., the files opened last,
       Exit
View:  Fit all (the whole scene in view, keeping the direction), Reset (the
       starting view: looking down -z, fitted), Show axes, Wire frame,
       Show bounds, Keys (the list of keys)

The files opened last are kept in $XDG_CONFIG_HOME/orvane/recent-files
(~/.config/orvane without it).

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

// Triangles the driver draws for a component: those of each enabled
// primitive array of the primitive objects at and below it.
int64_t CountTriangles(TOrvRender* Item) {
    if (!Item || !Item->Enabled()) return 0;
    int64_t n = 0;
    if (auto* obj = dynamic_cast<const TOrvPrimitiveObj*>(Item)) {
        for (int32_t i = 0; i < obj->GetPrimitiveCount(); ++i) {
            const TOrvPrimitiveArray* a = obj->GetPrimitive(i);
            if (!a || !a->Enabled()) continue;
            const int64_t c = a->Count();
            switch (a->Type()) {
            case GL_TRIANGLES: n += c / 3; break;
            case GL_TRIANGLE_STRIP:
            case GL_TRIANGLE_FAN:
            case GL_POLYGON: n += std::max<int64_t>(c - 2, 0); break;
            case GL_QUADS: n += c / 4 * 2; break;
            case GL_QUAD_STRIP: n += std::max<int64_t>(c / 2 - 1, 0) * 2; break;
            default: break;
            }
        }
    }
    if (auto* node = dynamic_cast<TOrvNode*>(Item))
        for (int32_t i = 0; i < node->Count(); ++i) n += CountTriangles(node->Items(i));
    return n;
}

bool g_report = false;
void Report(const std::string& line) {
    if (g_report) std::cout << line << std::endl;
}

// [SECTION] The window

// Where the camera looks from: the point it turns around, the direction
// (azimuth and elevation, as orvtool::ViewPreset counts them) and the
// distance. The camera always looks at Target.
struct TOrbit {
    TOrvMathVector Target{0, 0, 0};
    double Azimuth = 0, Elevation = 0, Distance = 2;
};

// The files opened last, newest first, kept in the user's configuration
// folder.
class TRecentFiles {
public:
    static constexpr size_t kMax = 6;
    TRecentFiles();
    const std::vector<std::string>& Files() const { return files_; }
    // File to the front (absolute), written back; a write that fails is
    // not an error of the viewer's.
    void Add(const std::string& File);

private:
    std::string path_;
    std::vector<std::string> files_;
};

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
    void BoundsClick();
    void HelpClick();
    void FillRecentMenu();
    bool Shortcut(uint16_t Key, fw::TShiftState Shift);
    void Render(TOrvView* View);
    void DrawMarks();
    void DrawOverlay(TOrvView* View);
    void ShowStatus();
    void Pick(int X, int Y);
    void TurnAroundPoint(int X, int Y);
    double Aspect() const;
    void Fit();
    // The camera from the orbit; the orbit from the camera (after a walk).
    void PlaceCamera();
    void OrbitFromCamera();
    void Drag(int X, int Y);
    void Zoom(int X, int Y, double Factor);

    TOrvView* view_;
    TOrvPerspectiveCamera* camera_;
    TOrvPersonController* person_;
    TOrvNode* root_;
    std::unique_ptr<orvtool::Rig> rig_;
    orvtool::Document doc_;
    fw::Label* status_;
    fw::MenuItem* file_menu_ = nullptr;
    fw::MenuItem* exit_ = nullptr;
    std::vector<fw::MenuItem*> recentItems_;
    fw::MenuItem* axes_ = nullptr;
    fw::MenuItem* wire_ = nullptr;
    fw::MenuItem* bounds_ = nullptr;
    fw::MenuItem* help_ = nullptr;
    fw::OpenDialog* openDialog_;
    fw::SaveDialog* saveDialog_;
    fw::SaveDialog* exportDialog_;
    TRecentFiles recent_;
    std::string file_;
    std::string picked_;   // "class name" of the last pick, empty for none
    std::string pickedDetail_;   // its point and triangles
    TOrvBoundingBox pickedBox_;   // in the root's coordinates
    int64_t objects_ = 0, triangles_ = 0;   // of the scene
    TOrbit orbit_;
    double diagonal_ = 1;
    double frameMs_ = 0;
    enum class DragKind { None, Turn, Move } drag_ = DragKind::None;
    int downX_ = 0, downY_ = 0, lastX_ = 0, lastY_ = 0;
    bool moved_ = false;
};

TViewerForm::TViewerForm(fw::Component* Owner, int Width, int Height) : fw::Form(Owner) {
    SetCaption(kTitle);
    auto* menu = new fw::MainMenu(this);
    auto* file = new fw::MenuItem(this);
    file->SetCaption("&File");
    menu->Add(file);
    file_menu_ = file;
    AddItem(file, "&Open...   Ctrl+O", &TViewerForm::OpenClick);
    AddItem(file, "&Reload", &TViewerForm::ReloadClick);
    AddItem(file, "&Save as...   Ctrl+S", &TViewerForm::SaveAsClick);
    AddItem(file, "&Export PNG...   Ctrl+E", &TViewerForm::ExportClick);
    AddItem(file, "-", nullptr);
    exit_ = AddItem(file, "E&xit", &TViewerForm::ExitClick);
    auto* viewMenu = new fw::MenuItem(this);
    viewMenu->SetCaption("&View");
    menu->Add(viewMenu);
    AddItem(viewMenu, "&Fit all   F", &TViewerForm::FitAllClick);
    AddItem(viewMenu, "&Reset   R", &TViewerForm::ResetClick);
    axes_ = AddItem(viewMenu, "Show &axes   A", &TViewerForm::AxesClick);
    wire_ = AddItem(viewMenu, "&Wire frame   W", &TViewerForm::WireClick);
    bounds_ = AddItem(viewMenu, "Show &bounds   B", &TViewerForm::BoundsClick);
    help_ = AddItem(viewMenu, "&Keys   H, F1", &TViewerForm::HelpClick);
    SetMenu(menu);
    FillRecentMenu();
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
    person_ = new TOrvPersonController(this);
    person_->SetControlled(camera_);
    root_ = new TOrvNode(this);
    rig_ = std::make_unique<orvtool::Rig>(this);
    view_->OnRender = [this](TOrvView* v) { Render(v); };
    view_->OnKeyDown = [this](fw::Persistent*, uint16_t& Key, fw::TShiftState Shift) {
        if (Shortcut(Key, Shift)) return;
        if (person_->HandleKey(Key, Shift)) {
            OrbitFromCamera();
            view_->InvalidateGL();
        }
    };
    view_->OnMouseWheel = [this](fw::Persistent*, fw::TShiftState, int32_t Delta, fw::TPoint Pos, bool& Handled) {
        Zoom(Pos.X, Pos.Y, std::pow(0.85, double(Delta) / 120.0));
        Handled = true;
    };
    view_->OnMouseDown = [this](fw::Persistent*, fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) {
        SetActiveControl(view_);
        if (Shift.Contains(fw::ssDouble)) {
            if (Button == fw::mbLeft) TurnAroundPoint(X, Y);
            drag_ = DragKind::None;
            return;
        }
        drag_ = Button == fw::mbMiddle || (Button == fw::mbLeft && Shift.Contains(fw::ssShift)) ? DragKind::Move
                : Button == fw::mbLeft                                                         ? DragKind::Turn
                                                                                               : DragKind::None;
        downX_ = lastX_ = X;
        downY_ = lastY_ = Y;
        moved_ = false;
    };
    view_->OnMouseMove = [this](fw::Persistent*, fw::TShiftState, int32_t X, int32_t Y) { Drag(X, Y); };
    view_->OnMouseUp = [this](fw::Persistent*, fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) {
        // A click, not a drag: the mouse stayed where it was pressed.
        if (Button == fw::mbLeft && drag_ == DragKind::Turn && !moved_ && !Shift.Contains(fw::ssDouble)) Pick(X, Y);
        drag_ = DragKind::None;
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
    // A file dropped on the window opens (the first of several).
    OnDropFiles = [this](fw::Persistent*, const std::vector<std::string>& Files) {
        Report("dropped " + Files.front());
        Open(Files.front());
    };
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
    pickedDetail_.clear();
    pickedBox_ = TOrvBoundingBox();
    SetCaption(std::string(kTitle) + " - " + std::filesystem::path(File).filename().string());
    rig_->Lit = !orvtool::HasLight(*root_);
    objects_ = root_->CountAllItems();
    triangles_ = CountTriangles(root_);
    recent_.Add(File);
    FillRecentMenu();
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

// The dialogs start in the document's folder and offer its base name only,
// so that typing over the name replaces the name, not a path.
void OfferName(fw::FileDialog& Dialog, const std::string& Folder, const std::string& Name) {
    Dialog.SetInitialDir(Folder.empty() ? std::string(".") : Folder);
    // The chooser opens in the folder of a name with one and shows the
    // base name in its field.
    Dialog.SetFileName(Folder.empty() || Name.empty() ? Name : Folder + "/" + Name);
}

std::string FolderOf(const std::string& File) {
    if (File.empty()) return std::string();
    return std::filesystem::absolute(File).parent_path().string();
}

void TViewerForm::OpenClick() {
    OfferName(*openDialog_, FolderOf(file_), file_.empty() ? std::string() : std::filesystem::path(file_).filename().string());
    if (openDialog_->Execute()) Open(openDialog_->FileName());
}

void TViewerForm::ReloadClick() {
    if (!file_.empty()) Open(file_);
}

void TViewerForm::SaveAsClick() {
    OfferName(*saveDialog_, FolderOf(file_), file_.empty() ? std::string("scene.xml") : std::filesystem::path(file_).filename().string());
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
    const std::string stem = file_.empty() ? "scene.png" : std::filesystem::path(file_).stem().string() + ".png";
    OfferName(*exportDialog_, FolderOf(file_), stem);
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

// Fits the view keeping its direction: the distance that fits the bounds,
// looking at their middle, which the camera then turns around.
void TViewerForm::Fit() {
    TOrvMathVector centre{0, 0, 0};
    double diagonal = 0;
    if (!orvtool::SceneExtent(*root_, centre, diagonal)) return;
    diagonal_ = std::max(diagonal, 1e-3);
    camera_->LookAt(orvtool::DirectionPoint(centre, orbit_.Azimuth, orbit_.Elevation, 1), centre);
    orvtool::FitAll(*camera_, *root_, Aspect());
    const TOrvTranslation* t = camera_->Transformation()->Translation();
    const double dx = -t->X() - centre.X, dy = -t->Y() - centre.Y, dz = -t->Z() - centre.Z;
    orbit_.Target = centre;
    orbit_.Distance = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3);
    PlaceCamera();
}

// The clipping planes are opened up beyond the scene, so that walking into
// it or away from it does not cut it.
void TViewerForm::PlaceCamera() {
    const TOrvMathVector eye = orvtool::DirectionPoint(orbit_.Target, orbit_.Azimuth, orbit_.Elevation, orbit_.Distance);
    camera_->LookAt(eye, orbit_.Target);
    const double farPlane = orbit_.Distance + 4 * diagonal_;
    camera_->SetViewFar(float(farPlane));
    camera_->SetViewNear(float(std::max(farPlane / 2000, (orbit_.Distance - diagonal_) * 0.5)));
}

void TViewerForm::OrbitFromCamera() {
    // The person controller turns about Y and X and moves the eye; the
    // point turned around stays at the same distance in front.
    TOrvTransformation* tr = camera_->Transformation();
    orbit_.Elevation = std::clamp(double(tr->Rotation()->X()), -89.9, 89.9);
    orbit_.Azimuth = -double(tr->Rotation()->Y());
    const TOrvTranslation* t = tr->Translation();
    const TOrvMathVector eye{-t->X(), -t->Y(), -t->Z()};
    orbit_.Target = orvtool::DirectionPoint(eye, orbit_.Azimuth, orbit_.Elevation, -orbit_.Distance);
}

void TViewerForm::Drag(int X, int Y) {
    if (drag_ == DragKind::None) return;
    if (std::abs(X - downX_) + std::abs(Y - downY_) > 3) moved_ = true;
    const int dx = X - lastX_, dy = Y - lastY_;
    lastX_ = X;
    lastY_ = Y;
    if (!moved_ || (dx == 0 && dy == 0)) return;
    if (drag_ == DragKind::Turn) {
        /* Half a degree a pixel; the scene follows the mouse */
        orbit_.Azimuth -= dx * 0.5;
        orbit_.Elevation = std::clamp(orbit_.Elevation + dy * 0.5, -89.9, 89.9);
    } else {
        /* The point under the mouse stays under it, in the plane of the target */
        const double perPixel = 2 * orbit_.Distance * std::tan(camera_->ViewAngle() * M_PI / 360) / std::max(1, view_->ClientHeight());
        const double a = orbit_.Azimuth * M_PI / 180, e = orbit_.Elevation * M_PI / 180;
        const TOrvMathVector right{std::cos(a), 0, -std::sin(a)};
        const TOrvMathVector up{-std::sin(a) * std::sin(e), std::cos(e), -std::cos(a) * std::sin(e)};
        orbit_.Target = {orbit_.Target.X - (right.X * dx - up.X * dy) * perPixel,
                         orbit_.Target.Y - (right.Y * dx - up.Y * dy) * perPixel,
                         orbit_.Target.Z - (right.Z * dx - up.Z * dy) * perPixel};
    }
    PlaceCamera();
    view_->InvalidateGL();
}

// Nearer by Factor (< 1) or farther, keeping the point under the mouse
// (in the plane of the target) where it is.
void TViewerForm::Zoom(int X, int Y, double Factor) {
    const double halfH = orbit_.Distance * std::tan(camera_->ViewAngle() * M_PI / 360), halfW = halfH * Aspect();
    const double nx = 2.0 * X / std::max(1, view_->ClientWidth()) - 1, ny = 1 - 2.0 * Y / std::max(1, view_->ClientHeight());
    const double a = orbit_.Azimuth * M_PI / 180, e = orbit_.Elevation * M_PI / 180;
    const TOrvMathVector right{std::cos(a), 0, -std::sin(a)};
    const TOrvMathVector up{-std::sin(a) * std::sin(e), std::cos(e), -std::cos(a) * std::sin(e)};
    const TOrvMathVector p{orbit_.Target.X + right.X * nx * halfW + up.X * ny * halfH,
                           orbit_.Target.Y + right.Y * nx * halfW + up.Y * ny * halfH,
                           orbit_.Target.Z + right.Z * nx * halfW + up.Z * ny * halfH};
    orbit_.Distance = std::max(orbit_.Distance * Factor, diagonal_ * 1e-4);
    orbit_.Target = {p.X + (orbit_.Target.X - p.X) * Factor, p.Y + (orbit_.Target.Y - p.Y) * Factor,
                     p.Z + (orbit_.Target.Z - p.Z) * Factor};
    PlaceCamera();
    view_->InvalidateGL();
}

// A double click: the camera turns around the point under the mouse from
// now on, looking at it from where it is.
void TViewerForm::TurnAroundPoint(int X, int Y) {
    TOrvRayHit hit;
    if (!view_->RayPick(X, Y, root_, hit) || hit.Fallback) return;
    const TOrvMathVector eye = orvtool::DirectionPoint(orbit_.Target, orbit_.Azimuth, orbit_.Elevation, orbit_.Distance);
    const double dx = eye.X - hit.Point.X, dy = eye.Y - hit.Point.Y, dz = eye.Z - hit.Point.Z;
    orbit_.Distance = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 1e-6);
    orbit_.Azimuth = std::atan2(dx, dz) * 180 / M_PI;
    orbit_.Elevation = std::atan2(dy, std::hypot(dx, dz)) * 180 / M_PI;
    orbit_.Target = hit.Point;
    PlaceCamera();
    std::ostringstream s;
    s << "turn-point " << hit.Point.X << " " << hit.Point.Y << " " << hit.Point.Z;
    Report(s.str());
    view_->InvalidateGL();
}

void TViewerForm::FitAllClick() {
    Fit();
    view_->InvalidateGL();
}

void TViewerForm::ResetClick() {
    orbit_.Azimuth = 0;
    orbit_.Elevation = 0;
    Fit();
    // Steps in proportion to the scene.
    person_->SetStepLength(float(diagonal_ / 50));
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

void TViewerForm::BoundsClick() {
    bounds_->SetChecked(!bounds_->Checked());
    view_->InvalidateGL();
}

void TViewerForm::HelpClick() {
    help_->SetChecked(!help_->Checked());
    Report(std::string("help ") + (help_->Checked() ? "shown" : "hidden"));
    view_->InvalidateGL();
}

// The keys of the menus, and H or F1 for the list of them. True when Key
// was one.
bool TViewerForm::Shortcut(uint16_t Key, fw::TShiftState Shift) {
    const bool ctrl = Shift.Contains(fw::ssCtrl);
    if (ctrl) {
        switch (Key) {
        case 'O': OpenClick(); return true;
        case 'S': SaveAsClick(); return true;
        case 'E': ExportClick(); return true;
        default: return false;
        }
    }
    if (Shift.Contains(fw::ssAlt)) return false;
    switch (Key) {
    case 'F': FitAllClick(); break;
    case 'R': ResetClick(); break;
    case 'W': WireClick(); break;
    case 'A': AxesClick(); break;
    case 'B': BoundsClick(); break;
    case 'H':
    case fw::VK_F1: HelpClick(); break;
    default: return false;
    }
    Report("key " + std::string(1, Key == fw::VK_F1 ? '1' : char(Key)));
    return true;
}

// The box of a component in the root's coordinates: its own box carried
// through the transformations of the nodes above it up to the root.
TOrvBoundingBox RootBounds(TOrvRender* Item, TOrvNode* Root) {
    TOrvBoundingBox box = Item->GetBounds();
    if (!box.Valid) return box;
    for (TOrvCustomNode* n = Item->Node(); n; n = n->Node()) {
        const TOrvMatrix16 m = OrvTransformMatrix(*n->Transformation());
        TOrvBoundingBox up;
        for (int i = 0; i < 8; ++i) up.Include(OrvTransformPoint(m, box.Corner(i)));
        box = up;
        if (n == Root) break;
    }
    return box;
}

void TViewerForm::Pick(int X, int Y) {
    TOrvRayHit hit;
    view_->RayPick(X, Y, root_, hit);
    auto* comp = dynamic_cast<fw::Component*>(hit.Obj);
    pickedBox_ = TOrvBoundingBox();
    pickedDetail_.clear();
    if (comp) {
        picked_ = comp->ClassType().Name() + " " + (comp->Name().empty() ? std::string("(no name)") : comp->Name());
        if (auto* render = dynamic_cast<TOrvRender*>(comp)) pickedBox_ = RootBounds(render, root_);
        std::ostringstream d;
        d.setf(std::ios::fixed);
        d.precision(3);
        if (!hit.Fallback) d << "at " << hit.Point.X << ", " << hit.Point.Y << ", " << hit.Point.Z << "; ";
        d << CountTriangles(dynamic_cast<TOrvRender*>(comp)) << " triangles";
        pickedDetail_ = d.str();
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
    DrawMarks();
    glFinish();
    frameMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    DrawOverlay(View);
    std::ostringstream s;
    s.precision(3);
    s << "frame " << frameMs_;
    Report(s.str());
}

// The picked object's box in yellow and, with Show bounds, the scene's in
// cyan: lines two pixels wide in front of everything.
void TViewerForm::DrawMarks() {
    const auto edges = [](const TOrvBoundingBox& b, float r, float g, float bl) {
        static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        glColor3f(r, g, bl);
        glBegin(GL_LINES);
        for (const auto& e : kEdges)
            for (int k : e) {
                const TOrvMathVector v = b.Corner(k);
                glVertex3d(v.X, v.Y, v.Z);
            }
        glEnd();
    };
    const bool all = bounds_->Checked();
    if (!pickedBox_.Valid && !all) return;
    /* No lighting, texturing or depth test; two-pixel lines */
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(2.0f);
    if (all) edges(root_->GetBounds(), 0.0f, 1.0f, 1.0f);
    if (pickedBox_.Valid) edges(pickedBox_, 1.0f, 1.0f, 0.0f);
    glPopAttrib();
}

// The picked component (class and name, then its point and triangles), the
// frame time and the scene's objects and triangles, in the top left corner:
// yellow text on a half-transparent dark backing. With Keys, the list of
// keys in the middle.
void TViewerForm::DrawOverlay(TOrvView* View) {
    TOrvCanvas* c = View->Canvas();
    std::ostringstream timing;
    timing.setf(std::ios::fixed);
    timing.precision(1);
    timing << frameMs_ << " ms per frame, " << std::setprecision(0) << (frameMs_ > 0 ? 1000.0 / frameMs_ : 0.0) << " fps";
    const std::string stats = std::to_string(objects_) + " objects, " + std::to_string(triangles_) + " triangles";
    const std::string lines[4] = {picked_, pickedDetail_, timing.str(), stats};
    c->SetTransparency(tmAlpha);
    c->Brush()->SetColor(0x000000);
    c->Brush()->SetAlpha(0.5f);
    c->FillRect({0, 0, 338, 78});
    c->SetTransparency(tmNone);
    for (int i = 0; i < 4; ++i)
        if (!lines[i].empty()) c->TextOut(6, 15 + i * 18, lines[i]);
    if (!help_->Checked()) return;
    static const char* const kKeys[] = {
        "Keys",
        "Left drag: turn around the middle",
        "Double click: turn around that point",
        "Middle drag, Shift+drag: move",
        "Wheel: zoom towards the mouse",
        "Arrows, Page Up/Down, Home: walk",
        "F  fit all        R  reset",
        "W  wire frame     A  axes",
        "B  bounds         H, F1  this list",
        "Ctrl+O open   Ctrl+S save   Ctrl+E export",
    };
    const int n = int(sizeof kKeys / sizeof kKeys[0]);
    const int w = 330, h = n * 18 + 14;
    const int x0 = std::max(0, (View->ClientWidth() - w) / 2), y0 = std::max(0, (View->ClientHeight() - h) / 2);
    c->SetTransparency(tmAlpha);
    c->Brush()->SetAlpha(0.75f);
    c->FillRect({x0, y0, x0 + w, y0 + h});
    c->SetTransparency(tmNone);
    for (int i = 0; i < n; ++i) c->TextOut(x0 + 10, y0 + 18 + i * 18, kKeys[i]);
}

// The recent files after the first separator of the File menu, before
// Exit: items made once and shown as files come (an item is never freed,
// since choosing one refills the list while its click runs).
void TViewerForm::FillRecentMenu() {
    if (recentItems_.empty()) {
        int at = file_menu_->IndexOf(exit_);
        for (size_t i = 0; i <= TRecentFiles::kMax; ++i) {
            auto* item = new fw::MenuItem(this);
            item->SetCaption("-");
            if (i < TRecentFiles::kMax)
                item->OnClick = [this, i](fw::Persistent*) {
                    if (i >= recent_.Files().size()) return;
                    const std::string file = recent_.Files()[i];
                    Open(file);
                };
            file_menu_->Insert(at++, item);
            recentItems_.push_back(item);
        }
    }
    const auto& files = recent_.Files();
    for (size_t i = 0; i < TRecentFiles::kMax; ++i) {
        fw::MenuItem* item = recentItems_[i];
        item->SetVisible(i < files.size());
        item->SetCaption(i < files.size() ? "&" + std::to_string(i + 1) + " " + std::filesystem::path(files[i]).filename().string()
                                          : std::string("(none)"));
    }
    recentItems_.back()->SetVisible(!files.empty());
}

// [SECTION] Recent files

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/orvane";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.config/orvane" : std::string();
}

TRecentFiles::TRecentFiles() {
    const std::string folder = ConfigFolder();
    if (folder.empty()) return;
    path_ = folder + "/recent-files";
    std::ifstream in(path_);
    std::string line;
    while (files_.size() < kMax && std::getline(in, line))
        if (!line.empty() && line[0] == '/') files_.push_back(line);
}

void TRecentFiles::Add(const std::string& File) {
    std::error_code ec;
    const std::string file = std::filesystem::absolute(File, ec).lexically_normal().string();
    if (ec || file.find('\n') != std::string::npos) return;
    files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
    files_.insert(files_.begin(), file);
    if (files_.size() > kMax) files_.resize(kMax);
    if (path_.empty()) return;
    // Written beside and renamed over, so a reader never sees half a list.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    const std::string temp = path_ + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const std::string& f : files_) out << f << "\n";
        if (!out) return;
    }
    std::filesystem::rename(temp, path_, ec);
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
