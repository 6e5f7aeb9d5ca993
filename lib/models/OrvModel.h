// Model files in and out: the formats other programs write (OBJ, STL, PLY,
// glTF 2, Collada, 3DS, FBX and every other format the installed model
// library reads), turned into the library's nodes, primitive objects,
// materials, attributes, textures, lights and cameras; and node trees written
// back as glTF 2, OBJ + MTL, STL and PLY.
//
//     TOrvNode* root = new TOrvNode(form);
//     std::vector<std::string> warnings;
//     OrvImportModel("chair.glb", root, &warnings);   // raises on a bad file
//     OrvExportModel(root, "chair.obj");               // writes chair.obj + chair.mtl
//
// What a model becomes (docs/models.md has the whole table):
//   model node     a TOrvNode with the node's transformation as rotation,
//                  scale and translation (order toTraRotSca, rotation roXYZ);
//                  a matrix that is not made of those (shear) is baked into
//                  the points of the node's meshes, with a warning, and
//                  passed on to the children
//   mesh           a TOrvPrimitiveObj: points with normals (computed where
//                  the file has none), texture coordinates and colours where
//                  it has them; one GL_TRIANGLES, GL_LINES and GL_POINTS array
//                  each for the faces of that kind (polygons split by ear
//                  clipping). A mesh used by several nodes is built once: the
//                  objects of the further uses share its geometry (copies
//                  through Assign, apart once one of them is edited)
//   material       a TOrvMaterial (ambient, diffuse, specular, emission,
//                  shininess; alpha := opacity) and, for materials that are
//                  transparent or say whether they are two-sided, a
//                  TOrvAttributes (lighting on, tmAlpha blending, two-sided
//                  lighting or back faces culled); the object's colour is the
//                  diffuse colour, so the model also reads unlit
//   texture        a TOrvTexture for the diffuse (base colour) image: a file
//                  beside the model or an image embedded in it
//   light          a TOrvLight (point, directional, spot) at the start of the
//                  model's node, idLight0 upwards, at most eight
//   camera         a TOrvPerspectiveCamera or TOrvOrthographicCamera owned by
//                  the node imported into, not linked to it
// Whatever has no counterpart (skinning, animation, morph targets, further
// texture and colour sets, PBR parameters other than the base colour, area
// lights, texture maps other than the diffuse one) is left out, and each
// warning names the file and what was left out.
//
// Errors: fw::Exception, the message naming the call, the file and the
// reason, with the model library's own message where it has one.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "OrvObj.h"
#include "platform/core/Component.h"

// One file format: its extension (lower case, with the dot: ".obj") and what
// the model library calls it.
struct TOrvModelFormat {
    std::string Extension;
    std::string Description;
};

// The formats OrvImportModel reads, by extension, in the model library's
// order (several extensions of one format each get an entry).
const std::vector<TOrvModelFormat>& OrvModelImportFormats();
// The formats OrvExportModel writes: .gltf, .glb, .obj, .stl, .ply.
const std::vector<TOrvModelFormat>& OrvModelExportFormats();
// Whether FileName's extension (case-insensitive) is one of the import
// formats. Scene documents (.xml) are not model files. A file whose
// extension says nothing can still be imported: the import then asks the
// readers by content.
bool OrvIsModelFile(const std::string& FileName);
// Whether FileName's extension (case-insensitive) is one of the export formats.
bool OrvIsModelExportFile(const std::string& FileName);

// The model library's post-processing steps every import asks for (a mask
// of its aiPostProcessSteps): smooth normals where a mesh has none, the data
// structure checked. Polygons are split by the import itself. For measuring the
// import against the model library's own reading of the same file.
unsigned OrvModelImportSteps();

// Receives each warning of an import or export as it is made.
using TOrvModelWarningSink = std::function<void(const std::string& Message)>;

// Reads the model file FileName into Into (not null): a new TOrvNode for the
// model's root node is appended to Into's children, every component the model
// gives is owned by Into (so freeing Into's components frees the model). The
// format is found by the extension and, failing that, by the content.
// Warnings (may be null) receives what was left out or not found (a missing
// texture file), each "\"<FileName>\": <what>".
// Raises fw::Exception "OrvImportModel: \"<FileName>\": <reason>" for a null
// Into, a missing file, a folder, a format no reader takes, a malformed or
// truncated file (with the model library's message; PLY headers and GLB
// lengths the model library cannot cope with are refused before it reads), a model with more points
// than a point list holds, or a hierarchy past OrvMaxNodeDepth; Into is then
// as it was (the model is built aside and moved over at the end).
void OrvImportModel(const std::string& FileName, TOrvNode* Into, std::vector<std::string>* Warnings = nullptr);
// The same with a sink that receives each warning as it is made.
void OrvImportModel(const std::string& FileName, TOrvNode* Into, const TOrvModelWarningSink& Warn);
// The same from a file held in memory. FormatHint is an extension without
// the dot ("obj", "ply", "stl", "gltf", "glb"; empty: by content); SourceName
// stands for the file in messages. Textures it names as files are looked for
// in the current folder; embedded ones are read.
void OrvImportModelFromMemory(const void* Data, size_t Size, const std::string& FormatHint, TOrvNode* Into,
                              const std::string& SourceName, std::vector<std::string>* Warnings = nullptr);

// Writes the tree below Root (not null; Root's own transformation is not
// written) to FileName as Format: an extension without the dot, one of
// "gltf", "glb", "obj", "stl", "ply"; empty takes FileName's extension.
// Written: every enabled node with its transformation, every enabled
// primitive object (shapes as their built geometry) with its points,
// normals, texture coordinates and colours, its faces as triangles, lines
// and points, its material (or colour) and texture. Textures go as PNG files
// beside FileName ("<name>_tex<N>.png"; GLB embeds them); OBJ writes its
// .mtl beside it; STL keeps only the triangles. STL is written binary, PLY as text (the
// model library reads its own binary PLY files wrongly).
// Lights, cameras and render attributes are not written.
// Raises fw::Exception "OrvExportModel: \"<FileName>\": <reason>" for a null
// Root, an unknown format, nothing to write, or a file that cannot be written
// (with the model library's message).
void OrvExportModel(TOrvNode* Root, const std::string& FileName, const std::string& Format = "",
                    std::vector<std::string>* Warnings = nullptr);

class TOrvModel;
// A warning of a model component: the message as Warnings() keeps it.
using TOrvModelWarningEvent = std::function<void(TOrvModel* Sender, const std::string& Message)>;

// The model file as a component, for forms: Load reads FileName into Node.
//
// Published: FileName (empty), Node (a TOrvNode, null), OnWarning.
// Form description:
//     object OrvModel1 : TOrvModel {
//       FileName = 'chair.glb'
//       Node = OrvNode1
//     }
// Loading a form does not read the file: call Load (from the form's
// creation handler, say).
class TOrvModel : public fw::Component {
    FW_CLASS(TOrvModel, fw::Component)

    explicit TOrvModel(fw::Component* AOwner);
    ~TOrvModel() override;

    std::string FileName;
    TOrvNode* Node() const { return FNode; }
    // Null is accepted; the node being freed clears it.
    void SetNode(TOrvNode* Value);
    TOrvModelWarningEvent OnWarning; // each warning as it is added (published)

    // Empties the warnings, then OrvImportModel(FileName, Node) with each
    // warning added as it comes. Raises fw::Exception "TOrvModel.Load:
    // expected a node to load into, found none" without a node; the import's
    // errors otherwise (Node then as it was).
    void Load();
    // The warnings of the last Load, in order.
    const std::vector<std::string>& Warnings() const { return FWarnings; }
    // Adds a warning and raises OnWarning with it.
    void AddWarning(const std::string& Message);

protected:
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;

private:
    TOrvNode* FNode = nullptr;
    std::vector<std::string> FWarnings;
};
