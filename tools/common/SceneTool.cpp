#include "SceneTool.h"

#include <GL/gl.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "OrvComp.h"
#include "common/Messages.h"
#include "OrvModel.h"
#include "OrvPrimitiveObj.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace orvtool {

// [SECTION] Documents

bool IsSceneDocument(const std::string& File) {
    std::string ext = std::filesystem::path(File).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".xml") return true;
    if (OrvIsModelFile(File)) return false;
    // By content: a scene document starts with its declaration or its root
    std::ifstream in(File, std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof head - 1);
    std::string start(head, size_t(in.gcount()));
    if (start.rfind("\xEF\xBB\xBF", 0) == 0) start.erase(0, 3);
    while (!start.empty() && std::isspace((unsigned char)start[0])) start.erase(0, 1);
    return start.rfind("<?xml", 0) == 0 || start.rfind("<ORVGL", 0) == 0;
}

bool IsOpenable(const std::string& File) {
    std::string ext = std::filesystem::path(File).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".xml" || OrvIsModelFile(File);
}

std::vector<std::string> ExpandFolders(const std::vector<std::string>& Names) {
    std::vector<std::string> out;
    for (const std::string& name : Names) {
        std::error_code ec;
        if (!std::filesystem::is_directory(name, ec)) {
            out.push_back(name);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(name, ec)) {
            std::error_code e2;
            if (entry.is_regular_file(e2) && IsOpenable(entry.path().string())) found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        if (found.empty()) out.push_back(name);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::string FormatsText() {
    std::string out = "Read:\n  .xml  scene document\n";
    for (const TOrvModelFormat& f : OrvModelImportFormats()) out += "  " + f.Extension + "  " + f.Description + "\n";
    out += "Written:\n  .xml  scene document\n";
    for (const TOrvModelFormat& f : OrvModelExportFormats()) out += "  " + f.Extension + "  " + f.Description + "\n";
    return out;
}

namespace {
std::string Patterns(const std::vector<TOrvModelFormat>& formats) {
    std::string out;
    for (const TOrvModelFormat& f : formats) out += (out.empty() ? "*" : ";*") + f.Extension;
    return out;
}
} // namespace

std::string OpenFilter() {
    const std::string models = Patterns(OrvModelImportFormats());
    return "Scenes and models|*.xml;" + models + "|Scene documents (*.xml)|*.xml|Models|" + models +
           "|All files (*)|*";
}

std::string SaveFilter() {
    std::string out = "Scene documents (*.xml)|*.xml";
    for (const TOrvModelFormat& f : OrvModelExportFormats())
        out += "|" + f.Description + " (*" + f.Extension + ")|*" + f.Extension;
    return out;
}

Document::Document() : exchange_(new TOrvExchange(nullptr)) {}

Document::~Document() { exchange_->Free(); }

void ClearNode(TOrvNode& Root) {
    while (Root.ComponentCount() > 0) Root.Components(Root.ComponentCount() - 1)->Free();
    Root.Clear();
}

bool Document::Load(TOrvNode& Root, const std::string& File, const std::function<void(double)>& Progress) {
    error_.clear();
    warnings_.clear();
    failure_ = LoadFailure::None;
    ClearNode(Root);
    // Refused before anything opens it: a FIFO would block the reader
    bool missing = false;
    if (!CheckInputFile(File, error_, missing)) {
        failure_ = LoadFailure::Missing;
        return false;
    }
    model_ = !IsSceneDocument(File);
    modelWarnings_.clear();
    if (model_) {
        try {
            OrvImportModel(File, &Root, &modelWarnings_);
        } catch (const std::exception& e) {
            error_ = "\"" + File + "\" does not load: " + PlainMessage(e.what(), File);
            failure_ = LoadFailure::Malformed;
            TakeWarnings(File);
            ClearNode(Root);
            return false;
        }
        TakeWarnings(File);
        return true;
    }
    exchange_->FileName = File;
    exchange_->OnSProgress = Progress;
    try {
        exchange_->LoadfromFile(&Root);
    } catch (const std::exception& e) {
        exchange_->OnSProgress = nullptr;
        error_ = "\"" + File + "\" does not load: " + PlainMessage(e.what(), File);
        failure_ = LoadFailure::Malformed;
        TakeWarnings(File);
        ClearNode(Root);
        return false;
    }
    exchange_->OnSProgress = nullptr;
    TakeWarnings(File);
    return true;
}

void Document::TakeWarnings(const std::string& File) {
    warnings_.clear();
    for (const std::string& w : model_ ? modelWarnings_ : exchange_->Warnings())
        warnings_.push_back(PlainMessage(w, File));
}

bool Document::Save(TOrvNode& Root, const std::string& File) {
    error_.clear();
    model_ = OrvIsModelExportFile(File);
    modelWarnings_.clear();
    if (model_) {
        try {
            OrvExportModel(&Root, File, "", &modelWarnings_);
        } catch (const std::exception& e) {
            error_ = "\"" + File + "\" cannot be written: " + WriteFailureReason(e.what(), File);
            TakeWarnings(File);
            return false;
        }
        TakeWarnings(File);
        return true;
    }
    exchange_->FileName = File;
    // The whole scene: references by name and every digit, so that the
    // document reloads into the picture it was saved from
    exchange_->WriteReferences = true;
    exchange_->Decimals = 17;
    try {
        exchange_->SavetoFile(&Root);
    } catch (const std::exception& e) {
        error_ = "\"" + File + "\" cannot be written: " + WriteFailureReason(e.what(), File);
        TakeWarnings(File);
        return false;
    }
    // A scene document keeps how shapes are built, never a mesh's points:
    // imported meshes (plain primitive objects) would come back empty
    int meshes = 0;
    std::vector<const TOrvNode*> nodes{&Root};
    for (size_t n = 0; n < nodes.size() && n < 1000000; ++n)
        for (int32_t i = 0; i < nodes[n]->Count(); ++i) {
            TOrvRender* item = nodes[n]->Items(i);
            if (auto* node = dynamic_cast<TOrvNode*>(item)) nodes.push_back(node);
            else if (item && &item->ClassType() == &TOrvPrimitiveObj::StaticClass()) ++meshes;
        }
    if (meshes > 0)
        exchange_->AddWarning("\"" + File + "\": " + std::to_string(meshes) + " mesh" + (meshes > 1 ? "es" : "") +
                              " without " + (meshes > 1 ? "their" : "its") +
                              " points (a scene document keeps none): export to a model format to keep them");
    TakeWarnings(File);
    return true;
}

bool HasLight(const TOrvNode& Root) {
    for (int32_t i = 0; i < Root.Count(); ++i) {
        TOrvRender* item = Root.Items(i);
        if (!item || !item->Enabled()) continue;
        if (dynamic_cast<TOrvLight*>(item)) return true;
        if (auto* node = dynamic_cast<TOrvNode*>(item); node && HasLight(*node)) return true;
    }
    return false;
}

// [SECTION] The tool's render state

Rig::Rig(fw::Component* Owner) : attributes_(new TOrvAttributes(Owner)), light_(new TOrvLight(Owner)) {
    attributes_->SetLighting(true);
    attributes_->SetLightTwoSide(true);
    light_->SetKind(lkDirection);
}

void Rig::Render(TOrvCustomView* View, TOrvRender* Root) {
    attributes_->SetLighting(Lighting);
    attributes_->SetPolygonMode(WireFrame ? pmLine : pmFill);
    if (Lighting || WireFrame) attributes_->Render(View);
    if (Lighting && Lit) {
        // In eye coordinates: the light rides with the camera.
        glPushMatrix();
        glLoadIdentity();
        light_->Render(View);
        glPopMatrix();
    }
    if (Root) Root->Render(View);
}

// [SECTION] Command-line values

bool ParseVector(const std::string& Text, TOrvMathVector& V) {
    double c[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = Text.find(',', start);
        if ((i < 2) != (end != std::string::npos)) return false;   // exactly three parts
        if (end == std::string::npos) end = Text.size();
        if (!fw::TryStrToFloat(Text.substr(start, end - start), c[i]) || !std::isfinite(c[i])) return false;
        start = end + 1;
    }
    V = {c[0], c[1], c[2]};
    return true;
}

} // namespace orvtool
