// The model formats, the model component and the module's registration.
#include "OrvModel.h"

#include <assimp/Importer.hpp>   // Assimp::Importer::GetImporterInfo
#include <assimp/importerdesc.h> // aiImporterDesc
#include <assimp/postprocess.h>  // aiProcess_*

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/core/Exception.h"

namespace {

std::string LowerExtension(const std::string& FileName) {
    std::string ext = std::filesystem::path(FileName).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool InList(const std::vector<TOrvModelFormat>& list, const std::string& ext) {
    if (ext.empty()) return false;
    return std::any_of(list.begin(), list.end(), [&](const TOrvModelFormat& f) { return f.Extension == ext; });
}

} // namespace

unsigned OrvModelImportSteps() {
    // No vertex joining here: the readers of indexed formats give shared
    // points already, and assimp's joining costs more than the whole reading
    // of big meshes. The import joins the corners of meshes that give every
    // face corner a point of its own (OBJ) itself, by a hash of their bits.
    // No triangulation either: assimp 5.2's aborts the process on some
    // malformed files (a PLY face of two points); the import splits polygons.
    return aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;
}

const std::vector<TOrvModelFormat>& OrvModelImportFormats() {
    static const std::vector<TOrvModelFormat> formats = [] {
        std::vector<TOrvModelFormat> out;
        std::set<std::string> seen;
        Assimp::Importer importer;
        for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
            const aiImporterDesc* d = importer.GetImporterInfo(i);
            if (!d || !d->mFileExtensions) continue;
            std::istringstream words(d->mFileExtensions);
            for (std::string ext; words >> ext;) {
                std::transform(ext.begin(), ext.end(), ext.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                if (!ext.empty() && ext[0] == '*') ext.erase(0, 1);
                if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
                // Scene documents are the library's own; XML alone says nothing
                if (ext.empty() || ext == "xml" || !seen.insert(ext).second) continue;
                out.push_back({"." + ext, d->mName ? d->mName : ext});
            }
        }
        return out;
    }();
    return formats;
}

const std::vector<TOrvModelFormat>& OrvModelExportFormats() {
    static const std::vector<TOrvModelFormat> formats = {
        {".gltf", "glTF 2.0 (JSON, textures and buffers beside it)"},
        {".glb", "glTF 2.0 binary (one file, textures embedded)"},
        {".obj", "Wavefront OBJ with its MTL materials"},
        {".stl", "Stereolithography, binary (triangles only)"},
        {".ply", "Stanford polygon file (text)"},
    };
    return formats;
}

bool OrvIsModelFile(const std::string& FileName) {
    return InList(OrvModelImportFormats(), LowerExtension(FileName));
}

bool OrvIsModelExportFile(const std::string& FileName) {
    return InList(OrvModelExportFormats(), LowerExtension(FileName));
}

// =============================================================================
// [SECTION] TOrvModel
// =============================================================================

FW_DEFINE_CLASS(TOrvModel, [](fw::ClassBuilder<TOrvModel>& b) {
    b.String("FileName", [](const TOrvModel& m) { return m.FileName; },
             [](TOrvModel& m, const std::string& v) { m.FileName = v; });
    b.Reference<TOrvNode>("Node", &TOrvModel::Node, &TOrvModel::SetNode);
    b.Event("OnWarning", &TOrvModel::OnWarning);
})
FW_REGISTRATION(RegisterOrvModel) { fw::RegisterClass(TOrvModel::StaticClass()); }

TOrvModel::TOrvModel(fw::Component* AOwner) : fw::Component(AOwner) {}

TOrvModel::~TOrvModel() = default;

void TOrvModel::SetNode(TOrvNode* Value) {
    if (Value == FNode) return;
    if (FNode) RemoveFreeNotification(FNode);
    FNode = Value;
    if (FNode) FreeNotification(FNode);
}

void TOrvModel::Notification(fw::Component* AComponent, fw::Operation Operation) {
    fw::Component::Notification(AComponent, Operation);
    if (Operation == fw::Operation::opRemove && AComponent && AComponent == FNode) FNode = nullptr;
}

void TOrvModel::AddWarning(const std::string& Message) {
    FWarnings.push_back(Message);
    if (OnWarning) OnWarning(this, Message);
}

void TOrvModel::Load() {
    FWarnings.clear();
    if (!FNode) throw fw::Exception("TOrvModel.Load: expected a node to load into, found none");
    OrvImportModel(FileName, FNode, TOrvModelWarningSink([this](const std::string& m) { AddWarning(m); }));
}
