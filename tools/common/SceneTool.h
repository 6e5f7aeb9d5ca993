// What orvane-render and orvane-view share: loading a scene document or a
// model file (any format the library imports) with errors in plain words, the tool's own lighting and wire-frame components,
// and placing the camera.
//
//     orvtool::Document doc;
//     if (!doc.Load(root, "scene.xml", nullptr)) std::cerr << doc.Error() << "\n";
//     orvtool::Rig rig(owner);
//     rig.Lit = !orvtool::HasLight(root);      // a light of its own when the document brings none
//     view->OnRender = [&](TOrvView* v) { rig.Render(v, &root); };
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvExchange.h"
#include "OrvLight.h"
#include "OrvMath.h"
#include "OrvObj.h"

namespace orvtool {

// How a document failed to load.
enum class LoadFailure { None, Missing, Malformed };

// Whether File is a scene document (by its extension .xml; by its content,
// an XML declaration or an ORVGL element at the start, when the extension
// names no model format), as opposed to a model file.
bool IsSceneDocument(const std::string& File);
// A file the tools open: a scene document (.xml) or a model file by extension.
bool IsOpenable(const std::string& File);
// The names given, each folder replaced by the openable files directly in
// it, sorted by name (a folder without any stays, so that loading it
// reports it).
std::vector<std::string> ExpandFolders(const std::vector<std::string>& Names);
// The --formats text: what the tools read and write, one extension a line.
std::string FormatsText();
// File dialog filters: everything openable first, then scene documents,
// models, and all files; for saving, scene documents and the export formats.
std::string OpenFilter();
std::string SaveFilter();

// Loads scene documents through a TOrvExchange it owns, and model files
// through the library's model import.
class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Empties Root (freeing the children it owns) and reads File into it:
    // a scene document through the exchange, a model file (IsSceneDocument
    // false) through OrvImportModel. Progress (may be empty) receives the
    // exchange's fractions (models report none). False, with
    // Error() and Failure() set, when the file is missing, is a folder or
    // anything but a regular file (refused without opening it, so a FIFO
    // never blocks), cannot be read or does not load; the children read up to a failure are
    // dropped again, so Root is empty then.
    bool Load(TOrvNode& Root, const std::string& File, const std::function<void(double)>& Progress);
    // Saves Root to File: a model export for the export formats' extensions
    // (.gltf, .glb, .obj, .stl, .ply), a scene document otherwise; false with
    // Error() set when it cannot be written. A scene document is written
    // with the exchange's WriteReferences and 17 digits (Decimals), so that
    // it reloads into the same picture.
    bool Save(TOrvNode& Root, const std::string& File);

    const std::string& Error() const { return error_; }
    LoadFailure Failure() const { return failure_; }
    // The warnings of the last load or save, in plain words (PlainMessage:
    // without the library's call names and the document's own name).
    const std::vector<std::string>& Warnings() const { return warnings_; }
    TOrvExchange& Exchange() { return *exchange_; }

private:
    void TakeWarnings(const std::string& File);

    TOrvExchange* exchange_;
    std::vector<std::string> warnings_;
    bool model_ = false; // the last load or save was a model's
    std::vector<std::string> modelWarnings_;
    std::string error_;
    LoadFailure failure_ = LoadFailure::None;
};

// Frees the children Root owns and takes the others out.
void ClearNode(TOrvNode& Root);

// An enabled light anywhere below Root (through enabled nodes).
bool HasLight(const TOrvNode& Root);

// The tool's own render state around a scene: lighting switched on (unless
// Lighting is false), a light at the eye shining along the view (when Lit),
// and polygons drawn as lines (when WireFrame). Components with attributes
// of their own keep what those set.
class Rig {
public:
    explicit Rig(fw::Component* Owner);
    bool Lighting = true;
    bool Lit = true;
    bool WireFrame = false;
    // In a view's OnRender: the state, the eye light, then Root.
    void Render(TOrvCustomView* View, TOrvRender* Root);
    TOrvAttributes* Attributes() const { return attributes_; }
    TOrvLight* EyeLight() const { return light_; }

private:
    TOrvAttributes* attributes_;
    TOrvLight* light_;
};

// Fits Camera to the bounds of Root (TOrvCamera::ViewAll with a margin of
// 5 %): the viewing direction is kept, the camera moves so that the bounds
// fill an area of the aspect ratio Aspect (width / height), and the clipping
// planes close around them. False (nothing changed) when Root has no bounds
// (nothing visible).
bool FitAll(TOrvCamera& Camera, TOrvRender& Root, double Aspect);
// The middle and the diagonal of Root's bounds; false when it has none.
bool SceneExtent(TOrvRender& Root, TOrvMathVector& Centre, double& Diagonal);
// Near and far planes around Root's bounds for an eye at Eye (nothing when
// Root has no bounds).
void SetClipPlanes(TOrvCamera& Camera, const TOrvMathVector& Eye, TOrvRender& Root);

// "x,y,z" with three finite numbers; false otherwise.
bool ParseVector(const std::string& Text, TOrvMathVector& V);

// The direction a named view looks from, as azimuth (X, degrees around the
// vertical axis, 0 in front on +z, 90 on the right, +x) and elevation (Y,
// degrees up): front, back, left, right, top, bottom, iso (front right
// above, along (1, 1, 1)). False for another name.
bool ViewPreset(const std::string& Name, TOrvMathVector& AzimuthElevation);
// The point Distance from Centre seen from azimuth Az and elevation El
// (degrees, as ViewPreset gives them).
TOrvMathVector DirectionPoint(const TOrvMathVector& Centre, double Az, double El, double Distance);

// The product's version for --version: "3.0 (build 164)".
std::string VersionText();

} // namespace orvtool
