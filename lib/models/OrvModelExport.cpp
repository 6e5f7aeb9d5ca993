// Model export: a node tree as the model library's scene, written by its
// exporters (see OrvModel.h).
#include <GL/gl.h> // the primitive modes

#include <assimp/Exporter.hpp>  // Assimp::Exporter
#include <assimp/IOStream.hpp>  // Assimp::IOStream: the exporter's files kept in memory
#include <assimp/IOSystem.hpp>  // Assimp::IOSystem
#include <sys/stat.h>           // stat(): Exists
#include <assimp/material.h>    // aiMaterial, AI_MATKEY_*
#include <assimp/postprocess.h> // aiProcess_PreTransformVertices
#include <assimp/scene.h>       // aiScene, aiNode, aiMesh

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "OrvAttr.h"
#include "OrvBounds.h" // OrvTransformMatrix
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvModel.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvTex.h"
#include "platform/core/Exception.h"
#include "platform/core/SafeFile.h" // fw::PendingFile: every file of an export or none
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageFile.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void ExportError(const std::string& file, const std::string& reason) {
    throw fw::Exception("OrvExportModel: \"" + file + "\": " + reason);
}

// The files the model library writes, kept in memory until the export has
// succeeded; then they are staged and put in place together (SafeFile), so
// a failed export leaves the old files as they were.
class MemoryStream : public Assimp::IOStream {
public:
    MemoryStream(std::string Path, std::vector<std::pair<std::string, std::string>>* Closed)
        : path_(std::move(Path)), closed_(Closed) {}
    // The exporters delete their streams themselves (rarely through Close)
    ~MemoryStream() override { closed_->emplace_back(path_, std::move(data)); }
    std::string data;
    size_t Read(void*, size_t, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t size, size_t count) override {
        const size_t n = size * count;
        if (pos_ + n > data.size()) data.resize(pos_ + n);
        std::memcpy(data.data() + pos_, buffer, n);
        pos_ += n;
        return count;
    }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const size_t base = origin == aiOrigin_CUR ? pos_ : origin == aiOrigin_END ? data.size() : 0;
        pos_ = base + offset;   // past the end as a file allows: the gap reads as zeros
        if (pos_ > data.size()) data.resize(pos_);
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return pos_; }
    size_t FileSize() const override { return data.size(); }
    void Flush() override {}

private:
    std::string path_;
    std::vector<std::pair<std::string, std::string>>* closed_;
    size_t pos_ = 0;
};

class MemoryFiles : public Assimp::IOSystem {
public:
    std::vector<std::pair<std::string, std::string>>* closed; // path, bytes (owned by the caller)
    explicit MemoryFiles(std::vector<std::pair<std::string, std::string>>* Closed) : closed(Closed) {}
    bool Exists(const char* file) const override {
        struct stat st {};
        return ::stat(file, &st) == 0;
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (!mode || std::strchr(mode, 'r')) return nullptr; // an exporter only writes
        return new MemoryStream(file, closed);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
};

aiMatrix4x4 ToAi(const TOrvMatrix16& m) {
    // Column-major in, row-major out
    return aiMatrix4x4(float(m[0]), float(m[4]), float(m[8]), float(m[12]), float(m[1]), float(m[5]), float(m[9]),
                       float(m[13]), float(m[2]), float(m[6]), float(m[10]), float(m[14]), float(m[3]), float(m[7]),
                       float(m[11]), float(m[15]));
}

aiColor4D ToAi(const TOrvColor& c) {
    const TOrvColorParams p = c.GetParams();
    return aiColor4D(p[0], p[1], p[2], p[3]);
}

// One material of the export: what an object renders with, and its texture.
struct MaterialKey {
    const TOrvRender* Material;
    uint32_t Color;
    float Alpha;
    const TOrvTexture* Texture;
    bool TwoSided;
    bool operator<(const MaterialKey& o) const {
        return std::tie(Material, Color, Alpha, Texture, TwoSided) <
               std::tie(o.Material, o.Color, o.Alpha, o.Texture, o.TwoSided);
    }
};

class Writer {
public:
    Writer(const std::string& file, const std::string& format, const TOrvModelWarningSink& warn)
        : file_(file), format_(format), warn_(warn), flat_(format == "stl" || format == "ply") {}

    std::unique_ptr<aiScene> Build(TOrvNode* Root);
    // The texture files written beside the model, staged (SafeFile)
    std::vector<fw::PendingFile> textures;

private:
    void Warn(const std::string& what) {
        if (warn_) warn_("\"" + file_ + "\": " + what);
    }
    void AddObject(TOrvPrimitiveObj* obj, aiNode* node, const aiMatrix4x4& world);
    unsigned MaterialIndex(TOrvPrimitiveObj* obj, const TOrvTexture* texture);
    std::string TextureFile(const TOrvTexture* texture);

    std::string file_;
    std::string format_;
    const TOrvModelWarningSink& warn_;
    std::vector<aiMesh*> meshes_;
    std::vector<aiMaterial*> materials_;
    std::map<MaterialKey, unsigned> materialIndex_;
    std::map<const TOrvTexture*, std::string> textureFiles_;
    std::vector<aiTexture*> embedded_;
    int lights_ = 0;
    bool flat_ = false;                     // STL and PLY: one mesh, no hierarchy
    bool anyColors_ = false;
    std::unique_ptr<struct MeshData> merged_;
    std::vector<std::unique_ptr<struct MeshData>> pendingObj_; // OBJ: colours decided at the end
};

std::string Writer::TextureFile(const TOrvTexture* texture) {
    if (auto f = textureFiles_.find(texture); f != textureFiles_.end()) return f->second;
    std::string name;
    const fw::gfx::Bitmap* bitmap = texture->Bitmap();
    if (bitmap && !bitmap->Empty()) {
        const std::string png = fw::gfx::EncodePng(*bitmap);
        const size_t n = textureFiles_.size();
        if (format_ == "glb") {
            auto* t = new aiTexture();
            t->mWidth = unsigned(png.size());
            t->mHeight = 0;
            std::strcpy(t->achFormatHint, "png");
            t->pcData = reinterpret_cast<aiTexel*>(new char[png.size()]);
            std::memcpy(t->pcData, png.data(), png.size());
            embedded_.push_back(t);
            name = "*" + std::to_string(embedded_.size() - 1);
        } else {
            name = fs::path(file_).stem().string() + "_tex" + std::to_string(n) + ".png";
            const fs::path path = fs::path(file_).parent_path() / name;
            try {
                textures.emplace_back(path.string(), png, "OrvExportModel");
            } catch (const fw::Exception& e) {
                ExportError(file_, "the texture file \"" + path.string() + "\" cannot be written (" + e.what() + ")");
            }
        }
    }
    return textureFiles_[texture] = name;
}

unsigned Writer::MaterialIndex(TOrvPrimitiveObj* obj, const TOrvTexture* texture) {
    bool twoSided = true;
    if (auto* attr = dynamic_cast<TOrvAttributes*>(obj->Attributes()))
        twoSided = attr->CullFace() == cfNone;
    const MaterialKey key{obj->Material(), obj->Color()->Color(), obj->Color()->Alpha(), texture, twoSided};
    if (auto f = materialIndex_.find(key); f != materialIndex_.end()) return f->second;

    auto* m = new aiMaterial();
    aiColor4D diffuse = ToAi(*obj->Color());
    if (auto* mat = dynamic_cast<TOrvMaterial*>(obj->Material())) {
        diffuse = ToAi(*mat->ColorDiffuse());
        const aiColor4D ambient = ToAi(*mat->ColorAmbient());
        const aiColor4D specular = ToAi(*mat->ColorSpecular());
        const aiColor4D emission = ToAi(*mat->ColorEmission());
        const float shininess = float(mat->Shininess());
        m->AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
        m->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
        m->AddProperty(&emission, 1, AI_MATKEY_COLOR_EMISSIVE);
        m->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    }
    const float opacity = diffuse.a;
    m->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    m->AddProperty(&diffuse, 1, AI_MATKEY_BASE_COLOR);
    m->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    const int sides = twoSided ? 1 : 0;
    m->AddProperty(&sides, 1, AI_MATKEY_TWOSIDED);
    const aiString name("material" + std::to_string(materials_.size()));
    m->AddProperty(&name, AI_MATKEY_NAME);
    if (texture) {
        const std::string file = TextureFile(texture);
        if (!file.empty()) {
            const aiString path(file);
            m->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
            m->AddProperty(&path, AI_MATKEY_TEXTURE(aiTextureType_BASE_COLOR, 0));
        }
    }
    materials_.push_back(m);
    return materialIndex_[key] = unsigned(materials_.size() - 1);
}

// The faces of one primitive array as points, line segments or triangles,
// each index below Count.
void Faces(const TOrvPrimitiveArray& a, int32_t count, std::vector<std::vector<unsigned>>& faces) {
    const int32_t n = a.Count();
    const int32_t* ix = a.Indices();
    if (!ix || n <= 0) return;
    auto ok = [&](int32_t i) { return ix[i] >= 0 && ix[i] < count; };
    auto tri = [&](int32_t i, int32_t j, int32_t k) {
        if (ok(i) && ok(j) && ok(k)) faces.push_back({unsigned(ix[i]), unsigned(ix[j]), unsigned(ix[k])});
    };
    auto seg = [&](int32_t i, int32_t j) {
        if (ok(i) && ok(j)) faces.push_back({unsigned(ix[i]), unsigned(ix[j])});
    };
    switch (a.Type()) {
    case GL_POINTS:
        for (int32_t i = 0; i < n; ++i)
            if (ok(i)) faces.push_back({unsigned(ix[i])});
        break;
    case GL_LINES:
        for (int32_t i = 0; i + 1 < n; i += 2) seg(i, i + 1);
        break;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
        for (int32_t i = 0; i + 1 < n; ++i) seg(i, i + 1);
        if (a.Type() == GL_LINE_LOOP && n > 2) seg(n - 1, 0);
        break;
    case GL_TRIANGLES:
        for (int32_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        for (int32_t i = 0; i + 2 < n; ++i) (i % 2 == 0) ? tri(i, i + 1, i + 2) : tri(i + 1, i, i + 2);
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (int32_t i = 1; i + 1 < n; ++i) tri(0, i, i + 1);
        break;
    case GL_QUADS:
        // The driver's split: (v0, v1, v3), (v1, v2, v3)
        for (int32_t i = 0; i + 3 < n; i += 4) {
            tri(i, i + 1, i + 3);
            tri(i + 1, i + 2, i + 3);
        }
        break;
    case GL_QUAD_STRIP:
        for (int32_t i = 0; i + 3 < n; i += 2) {
            tri(i, i + 1, i + 3);
            tri(i, i + 3, i + 2);
        }
        break;
    default: break;
    }
}

// The points of one mesh on their way out.
struct MeshData {
    std::vector<aiVector3D> Positions, Normals, UV;
    std::vector<aiColor4D> Colors;
    std::vector<std::vector<unsigned>> Faces;
    bool HasNormals = true, HasUV = true, HasColors = true;
    unsigned Material = 0;
    std::string Name;
};

aiMesh* MakeMesh(MeshData& d) {
    auto* mesh = new aiMesh();
    mesh->mName = aiString(d.Name);
    const size_t n = d.Positions.size();
    mesh->mNumVertices = unsigned(n);
    mesh->mVertices = new aiVector3D[n];
    std::copy(d.Positions.begin(), d.Positions.end(), mesh->mVertices);
    if (d.HasNormals && d.Normals.size() == n) {
        mesh->mNormals = new aiVector3D[n];
        std::copy(d.Normals.begin(), d.Normals.end(), mesh->mNormals);
    }
    if (d.HasUV && d.UV.size() == n) {
        mesh->mTextureCoords[0] = new aiVector3D[n];
        mesh->mNumUVComponents[0] = 2;
        std::copy(d.UV.begin(), d.UV.end(), mesh->mTextureCoords[0]);
    }
    if (d.HasColors && d.Colors.size() == n) {
        mesh->mColors[0] = new aiColor4D[n];
        std::copy(d.Colors.begin(), d.Colors.end(), mesh->mColors[0]);
    }
    mesh->mNumFaces = unsigned(d.Faces.size());
    mesh->mFaces = new aiFace[d.Faces.size()];
    for (size_t f = 0; f < d.Faces.size(); ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = unsigned(d.Faces[f].size());
        face.mIndices = new unsigned[face.mNumIndices];
        std::copy(d.Faces[f].begin(), d.Faces[f].end(), face.mIndices);
        mesh->mPrimitiveTypes |= face.mNumIndices == 1   ? aiPrimitiveType_POINT
                                 : face.mNumIndices == 2 ? aiPrimitiveType_LINE
                                                         : aiPrimitiveType_TRIANGLE;
    }
    mesh->mMaterialIndex = d.Material;
    return mesh;
}

void Writer::AddObject(TOrvPrimitiveObj* obj, aiNode* node, const aiMatrix4x4& world) {
    if (!obj->Initialized()) obj->Init();
    const TOrvPrimitivePoints* points = obj->Points();
    const int32_t count = points->Count();
    const TOrvMathVector* vertices = points->Vertices();
    if (count <= 0 || !vertices) return;
    const TOrvMathVector* normals = points->Normals();
    const TOrvMathVector* uv = obj->Textured() ? points->TexCoords() : nullptr;
    const float* colors = points->RenderArrays().Contains(daColor) ? points->Colors() : nullptr;

    /* One mesh per texture among the enabled arrays */
    std::map<const TOrvTexture*, std::vector<std::vector<unsigned>>> groups;
    for (int32_t i = 0; i < obj->GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray* a = obj->GetPrimitive(i);
        if (!a || !a->Enabled()) continue;
        const TOrvTexture* texture = uv && a->Textured() ? a->Texture() : nullptr;
        Faces(*a, count, groups[texture]);
    }
    const aiMatrix3x3 turn = aiMatrix3x3(world).Inverse().Transpose();
    for (auto& [texture, faces] : groups) {
        if (faces.empty()) continue;
        // The flat formats gather everything into one mesh in the model's coordinates
        if (flat_ && !merged_) merged_ = std::make_unique<MeshData>();
        std::unique_ptr<MeshData> own;
        if (!flat_) own = std::make_unique<MeshData>();
        MeshData& d = flat_ ? *merged_ : *own;
        const unsigned base = unsigned(d.Positions.size());
        for (int32_t i = 0; i < count; ++i) {
            aiVector3D p(float(vertices[i].X), float(vertices[i].Y), float(vertices[i].Z));
            d.Positions.push_back(flat_ ? world * p : p);
            aiVector3D nv(0, 0, 1);
            if (normals) nv = aiVector3D(float(normals[i].X), float(normals[i].Y), float(normals[i].Z));
            d.Normals.push_back(flat_ ? (turn * nv).NormalizeSafe() : nv);
            d.UV.push_back(texture ? aiVector3D(float(uv[i].X), float(uv[i].Y), 0) : aiVector3D());
            d.Colors.push_back(colors ? aiColor4D(colors[4 * i], colors[4 * i + 1], colors[4 * i + 2], colors[4 * i + 3])
                                      : aiColor4D(1, 1, 1, 1));
        }
        d.HasNormals = d.HasNormals && normals;
        d.HasUV = d.HasUV && texture;
        d.HasColors = d.HasColors && colors;
        anyColors_ = anyColors_ || colors;
        for (auto& face : faces) {
            for (unsigned& ix : face) ix += base;
            d.Faces.push_back(std::move(face));
        }
        if (flat_) {
            if (base == 0) d.Material = MaterialIndex(obj, texture);
            continue;
        }
        d.Name = obj->ObjectName();
        d.Material = MaterialIndex(obj, texture);
        if (format_ == "obj") pendingObj_.push_back(std::move(own));
        else meshes_.push_back(MakeMesh(d));
        auto* meshes = new unsigned[node->mNumMeshes + 1];
        std::copy(node->mMeshes, node->mMeshes + node->mNumMeshes, meshes);
        meshes[node->mNumMeshes] = unsigned(meshes_.size() + pendingObj_.size() - 1);
        delete[] node->mMeshes;
        node->mMeshes = meshes;
        ++node->mNumMeshes;
    }
}

void AddChild(aiNode* parent, aiNode* child) {
    auto* children = new aiNode*[parent->mNumChildren + 1];
    std::copy(parent->mChildren, parent->mChildren + parent->mNumChildren, children);
    children[parent->mNumChildren] = child;
    delete[] parent->mChildren;
    parent->mChildren = children;
    ++parent->mNumChildren;
    child->mParent = parent;
}

std::unique_ptr<aiScene> Writer::Build(TOrvNode* Root) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("root");
    std::vector<std::tuple<TOrvNode*, aiNode*, aiMatrix4x4>> stack{{Root, scene->mRootNode, aiMatrix4x4()}};
    size_t visited = 0;
    while (!stack.empty()) {
        auto [node, target, world] = stack.back();
        stack.pop_back();
        if (++visited > 10'000'000) ExportError(file_, "the scene reaches too many nodes");
        for (int32_t i = 0; i < node->Count(); ++i) {
            TOrvRender* item = node->Items(i);
            if (!item || !item->Enabled()) continue;
            aiNode* at = target;
            auto* child = dynamic_cast<TOrvNode*>(item);
            auto* obj = dynamic_cast<TOrvPrimitiveObj*>(item);
            if (!child && !obj) {
                if (dynamic_cast<TOrvLight*>(item)) ++lights_;
                continue;
            }
            aiMatrix4x4 placed = world;
            if (child || !item->Transformation()->GetEmpty()) {
                at = new aiNode(child ? "node" : obj->ObjectName());
                at->mTransformation = ToAi(OrvTransformMatrix(*item->Transformation()));
                AddChild(target, at);
                placed = world * at->mTransformation;
            }
            if (child) stack.emplace_back(child, at, placed);
            else AddObject(obj, at, placed);
        }
    }
    if (merged_) {
        merged_->Name = "model";
        meshes_.push_back(MakeMesh(*merged_));
        scene->mRootNode->mNumMeshes = 1;
        scene->mRootNode->mMeshes = new unsigned[1]{0};
        // The nodes carry nothing now
        for (unsigned i = 0; i < scene->mRootNode->mNumChildren; ++i) delete scene->mRootNode->mChildren[i];
        delete[] scene->mRootNode->mChildren;
        scene->mRootNode->mChildren = nullptr;
        scene->mRootNode->mNumChildren = 0;
    }
    if (!pendingObj_.empty()) {
        // OBJ keeps colours for every point of the file or for none
        bool all = true;
        for (auto& d : pendingObj_) all = all && d->HasColors;
        if (anyColors_ && !all)
            Warn("vertex colours not written: OBJ keeps them only when every mesh has them");
        for (auto& d : pendingObj_) {
            d->HasColors = all;
            meshes_.push_back(MakeMesh(*d));
        }
        pendingObj_.clear();
    }
    if (meshes_.empty()) ExportError(file_, "nothing to write: no enabled primitive object with points and faces");
    if (lights_ > 0) Warn(std::to_string(lights_) + " light" + (lights_ > 1 ? "s" : "") + " not written");
    scene->mNumMeshes = unsigned(meshes_.size());
    scene->mMeshes = new aiMesh*[meshes_.size()];
    std::copy(meshes_.begin(), meshes_.end(), scene->mMeshes);
    meshes_.clear();
    scene->mNumMaterials = unsigned(materials_.size());
    scene->mMaterials = new aiMaterial*[materials_.size()];
    std::copy(materials_.begin(), materials_.end(), scene->mMaterials);
    materials_.clear();
    if (!embedded_.empty()) {
        scene->mNumTextures = unsigned(embedded_.size());
        scene->mTextures = new aiTexture*[embedded_.size()];
        std::copy(embedded_.begin(), embedded_.end(), scene->mTextures);
        embedded_.clear();
    }
    return scene;
}

} // namespace

void OrvExportModel(TOrvNode* Root, const std::string& FileName, const std::string& Format,
                    std::vector<std::string>* Warnings) {
    if (!Root) ExportError(FileName, "expected a node to export, found none");
    std::string format = Format;
    if (format.empty()) {
        format = fs::path(FileName).extension().string();
        if (!format.empty() && format[0] == '.') format.erase(0, 1);
    }
    std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::map<std::string, std::string> ids = {
        {"gltf", "gltf2"}, {"glb", "glb2"}, {"obj", "obj"}, {"stl", "stlb"}, {"ply", "ply"}};
    const auto id = ids.find(format);
    if (id == ids.end())
        ExportError(FileName, "expected the format gltf, glb, obj, stl or ply, found \"" + format + "\"");

    const TOrvModelWarningSink warn = [Warnings](const std::string& m) {
        if (Warnings) Warnings->push_back(m);
    };
    Writer writer(FileName, format, warn);
    std::unique_ptr<aiScene> scene;
    try {
        scene = writer.Build(Root);
    } catch (const fw::Exception& e) {
        if (std::string(e.what()).rfind("OrvExportModel:", 0) == 0) throw;
        ExportError(FileName, e.what());
    }
    // OBJ has no hierarchy: every mesh in the model's coordinates
    const unsigned steps = format == "obj" ? unsigned(aiProcess_PreTransformVertices) : 0u;
    std::vector<std::pair<std::string, std::string>> files;
    {
        Assimp::Exporter exporter;
        exporter.SetIOHandler(new MemoryFiles(&files)); // the exporter owns it
        if (exporter.Export(scene.get(), id->second, FileName, steps) != AI_SUCCESS)
            ExportError(FileName, std::string("the model library cannot write it: ") + exporter.GetErrorString());
    }
    // Every file written and synced before any replaces an old one, and all
    // put in place as one (a failed rename leaves every old file)
    std::vector<fw::PendingFile> staged;
    try {
        for (const auto& [path, bytes] : files) staged.emplace_back(path, bytes, "OrvExportModel");
    } catch (const fw::Exception& e) {
        // "OrvExportModel: "file": cannot create the file: reason": the reason
        const std::string m = e.what();
        const size_t at = m.find("\": ");
        ExportError(FileName, "the model library cannot write it: " + (at == std::string::npos ? m : m.substr(at + 3)));
    }
    std::vector<fw::PendingFile*> all;
    for (fw::PendingFile& f : writer.textures) all.push_back(&f);
    for (fw::PendingFile& f : staged) all.push_back(&f);
    fw::CommitTogether(all);
}
