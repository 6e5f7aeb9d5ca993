// Model import: the model library's scene turned into the library's
// components (see OrvModel.h for what becomes what).
//
// [SECTION] Reading the file
// [SECTION] Transformations
// [SECTION] Materials and textures
// [SECTION] Meshes
// [SECTION] Lights and cameras
// [SECTION] The model
#include <GL/gl.h> // GL_POINTS, GL_LINES, GL_TRIANGLES

#include <assimp/Importer.hpp>   // Assimp::Importer
#include <assimp/material.h>     // aiMaterial, AI_MATKEY_*
#include <assimp/postprocess.h>  // aiProcess_*
#include <assimp/scene.h>        // aiScene, aiNode, aiMesh

#include <cmath>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvModel.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvTex.h"
#include "detail/Polygons.h"
#include "platform/core/Exception.h"
#include "platform/gfx/ImageFile.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

[[noreturn]] void ImportError(const std::string& source, const std::string& reason) {
    throw fw::Exception("OrvImportModel: \"" + source + "\": " + reason);
}

// =============================================================================
// [SECTION] Transformations
// =============================================================================

// A node matrix as rotation (roXYZ, degrees), scale and translation, applied
// translation, rotation, scale (toTraRotSca). False when the matrix is not
// made of those: a projective bottom row, a shear, a zero scale.
struct TRS {
    double T[3] = {0, 0, 0};
    double R[3] = {0, 0, 0};
    double S[3] = {1, 1, 1};
};

bool Decompose(const aiMatrix4x4& M, TRS& out) {
    if (std::fabs(M.d1) > 1e-9 || std::fabs(M.d2) > 1e-9 || std::fabs(M.d3) > 1e-9 || std::fabs(M.d4 - 1) > 1e-9)
        return false;
    // Columns of the upper 3 x 3 part
    double c[3][3] = {{M.a1, M.b1, M.c1}, {M.a2, M.b2, M.c2}, {M.a3, M.b3, M.c3}};
    double s[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = std::sqrt(c[i][0] * c[i][0] + c[i][1] * c[i][1] + c[i][2] * c[i][2]);
        if (!(s[i] > 1e-12) || !std::isfinite(s[i])) return false;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const double d = c[i][0] * c[j][0] + c[i][1] * c[j][1] + c[i][2] * c[j][2];
            if (std::fabs(d) > 1e-4 * s[i] * s[j]) return false;
        }
    const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                       c[1][0] * (c[0][1] * c[2][2] - c[0][2] * c[2][1]) +
                       c[2][0] * (c[0][1] * c[1][2] - c[0][2] * c[1][1]);
    if (det < 0) s[0] = -s[0]; // a mirror: one negative scale factor
    // r[row][col] of the pure rotation
    double r[3][3];
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) r[row][col] = c[col][row] / s[col];
    // R = Rx(a) Ry(b) Rz(c): r02 = sin b, r12 = -sin a cos b, r22 = cos a cos b,
    // r01 = -cos b sin c, r00 = cos b cos c
    double a, b, cz;
    if (std::fabs(r[0][2]) < 0.9999999) {
        b = std::asin(r[0][2]);
        a = std::atan2(-r[1][2], r[2][2]);
        cz = std::atan2(-r[0][1], r[0][0]);
    } else {
        b = r[0][2] > 0 ? kPi / 2 : -kPi / 2;
        a = std::atan2(r[2][1], r[1][1]);
        cz = 0;
    }
    out.R[0] = a * kDeg;
    out.R[1] = b * kDeg;
    out.R[2] = cz * kDeg;
    for (int i = 0; i < 3; ++i) out.S[i] = s[i];
    out.T[0] = M.a4;
    out.T[1] = M.b4;
    out.T[2] = M.c4;
    for (double v : {out.T[0], out.T[1], out.T[2], out.R[0], out.R[1], out.R[2]})
        if (!std::isfinite(v)) return false;
    return true;
}

void SetTransformation(TOrvTransformation* T, const TRS& trs) {
    T->SetOrder(toTraRotSca);
    T->Rotation()->SetOrder(roXYZ);
    T->Rotation()->SetX(float(trs.R[0]));
    T->Rotation()->SetY(float(trs.R[1]));
    T->Rotation()->SetZ(float(trs.R[2]));
    T->Scale()->SetValues(float(trs.S[0]), float(trs.S[1]), float(trs.S[2]));
    T->Translation()->SetValues(float(trs.T[0]), float(trs.T[1]), float(trs.T[2]));
}

bool IsIdentity(const aiMatrix4x4& M) { return M.IsIdentity(); }

// The matrix of a node in the coordinates the model is imported into, or
// (BelowRoot) in those of its root node.
aiMatrix4x4 WorldMatrix(const aiNode* node, bool BelowRoot = false) {
    aiMatrix4x4 m;
    for (; node && (!BelowRoot || node->mParent); node = node->mParent) m = node->mTransformation * m;
    return m;
}

// =============================================================================
// [SECTION] The builder
// =============================================================================

class Builder {
public:
    Builder(const aiScene& scene, const std::string& source, const fs::path& folder, TOrvNode* scratch,
            const TOrvModelWarningSink& warn)
        : scene_(scene), source_(source), folder_(folder), owner_(scratch), warn_(warn) {}

    TOrvNode* Build();

private:
    void Warn(const std::string& what) {
        if (warn_) warn_("\"" + source_ + "\": " + what);
    }
    // Counted reductions, reported once each at the end.
    void Drop(const std::string& what, const std::string& item) {
        auto& d = dropped_[what];
        if (d.count++ < 3 && !item.empty()) d.items.push_back(item);
    }
    void ReportDropped();

    void BuildNode(const aiNode* node, TOrvNode* target, const aiMatrix4x4& pending,
                   std::vector<std::tuple<const aiNode*, TOrvNode*, aiMatrix4x4>>& stack);
    TOrvPrimitiveObj* MeshObject(unsigned index, const aiMatrix4x4* bake);
    TOrvPrimitiveObj* Copy(TOrvPrimitiveObj* first);
    void CountUses();
    TOrvPrimitiveObj* BuildMesh(const aiMesh& mesh, const aiMatrix4x4* bake);
    void ApplyMaterial(TOrvPrimitiveObj* obj, unsigned index, bool hasUV);
    struct MaterialParts {
        TOrvMaterial* Material = nullptr;
        TOrvAttributes* Attributes = nullptr;
        TOrvTexture* Texture = nullptr;
        uint32_t Color = 0xFFFFFF;
        float Alpha = 1;
    };
    MaterialParts& Material(unsigned index);
    TOrvTexture* Texture(const aiString& path, const std::string& material);
    void AddLights(TOrvNode* root);
    void AddCameras();

    const aiScene& scene_;
    std::string source_;
    fs::path folder_;
    TOrvNode* owner_;
    const TOrvModelWarningSink& warn_;

    std::vector<TOrvPrimitiveObj*> meshes_;            // the first build of each mesh
    std::vector<unsigned> uses_;                       // how many nodes name each mesh
    std::map<unsigned, MaterialParts> materials_;
    std::map<std::string, TOrvTexture*> textures_;    // by resolved path or embedded index
    struct Dropped {
        int count = 0;
        std::vector<std::string> items;
    };
    std::map<std::string, Dropped> dropped_;
};

// =============================================================================
// [SECTION] Materials and textures
// =============================================================================

uint32_t ColorValue(const aiColor4D& c) {
    auto byte = [](float v) {
        if (!(v > 0)) return 0u;
        if (v >= 1) return 255u;
        return unsigned(std::nearbyint(v * 255.0f));
    };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16);
}

void SetColor(TOrvColor* target, const aiColor4D& c) {
    target->SetColor(ColorValue(c));
    target->SetAlpha(std::isfinite(c.a) ? std::clamp(c.a, 0.0f, 1.0f) : 1.0f);
}

std::string MaterialName(const aiMaterial& m, unsigned index) {
    aiString name;
    if (m.Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length > 0) return name.C_Str();
    return "#" + std::to_string(index);
}

Builder::MaterialParts& Builder::Material(unsigned index) {
    auto found = materials_.find(index);
    if (found != materials_.end()) return found->second;
    MaterialParts& parts = materials_[index];
    if (index >= scene_.mNumMaterials || !scene_.mMaterials[index]) return parts;
    const aiMaterial& m = *scene_.mMaterials[index];
    const std::string name = MaterialName(m, index);
    // The model library's stand-in for files without materials (white, with
    // a white highlight everywhere): the object keeps the scene's material
    if (name == AI_DEFAULT_MATERIAL_NAME) return parts;

    auto* mat = new TOrvMaterial(owner_);
    parts.Material = mat;
    aiColor4D c;
    aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1.0f);
    if (m.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS || m.Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS)
        diffuse = c;
    float opacity = 1;
    if (float o; m.Get(AI_MATKEY_OPACITY, o) == AI_SUCCESS && std::isfinite(o)) opacity = std::clamp(o, 0.0f, 1.0f);
    if (std::isfinite(diffuse.a)) opacity = std::min(opacity, std::clamp(diffuse.a, 0.0f, 1.0f));
    diffuse.a = opacity;
    SetColor(mat->ColorDiffuse(), diffuse);
    if (m.Get(AI_MATKEY_COLOR_AMBIENT, c) == AI_SUCCESS) SetColor(mat->ColorAmbient(), {c.r, c.g, c.b, opacity});
    // A highlight needs an exponent: shininess 0 (or none) means no highlight,
    // not OpenGL's highlight over the whole lit side
    float shininess = 0;
    if (float s; m.Get(AI_MATKEY_SHININESS, s) == AI_SUCCESS && std::isfinite(s)) shininess = s;
    if (m.Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS && shininess > 0)
        SetColor(mat->ColorSpecular(), {c.r, c.g, c.b, opacity});
    if (m.Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS) SetColor(mat->ColorEmission(), {c.r, c.g, c.b, opacity});
    mat->SetShininess(int32_t(std::nearbyint(std::clamp(shininess, 0.0f, 128.0f))));
    parts.Color = ColorValue(diffuse);
    parts.Alpha = opacity;

    // Blending and sidedness where the material says so
    int twoSided = 0;
    const bool saysSides = m.Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS;
    if (opacity < 1 || saysSides) {
        auto* attr = new TOrvAttributes(owner_);
        attr->SetLighting(true);
        attr->SetLightTwoSide(!saysSides || twoSided != 0);
        if (saysSides && !twoSided) attr->SetCullFace(cfBack);
        if (opacity < 1) attr->SetTransparency(tmAlpha);
        parts.Attributes = attr;
    }

    // The base colour image
    aiString path;
    if (m.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
        m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS)
        parts.Texture = Texture(path, name);

    // What has no counterpart here
    if (float f; m.Get(AI_MATKEY_METALLIC_FACTOR, f) == AI_SUCCESS || m.Get(AI_MATKEY_ROUGHNESS_FACTOR, f) == AI_SUCCESS)
        Drop("metallic and roughness parameters reduced to the base colour", name);
    for (int t = aiTextureType_DIFFUSE + 1; t <= aiTextureType_TRANSMISSION; ++t) {
        if (t == aiTextureType_BASE_COLOR) continue;
        if (m.GetTextureCount(aiTextureType(t)) > 0)
            Drop(std::string(aiTextureTypeToString(aiTextureType(t))) + " texture maps dropped", name);
    }
    if (m.GetTextureCount(aiTextureType_DIFFUSE) > 1) Drop("further diffuse texture layers dropped", name);
    return parts;
}

TOrvTexture* Builder::Texture(const aiString& path, const std::string& material) {
    const std::string given = path.C_Str();
    if (given.empty()) return nullptr;

    /* Embedded images: "*N", or named by a file name the model holds */
    if (const aiTexture* tex = scene_.GetEmbeddedTexture(path.C_Str())) {
        const std::string key = "embedded:" + given;
        if (auto f = textures_.find(key); f != textures_.end()) return f->second;
        textures_[key] = nullptr;
        fw::gfx::Bitmap bitmap;
        try {
            if (tex->mHeight == 0) {
                bitmap = fw::gfx::DecodeImage(tex->pcData, tex->mWidth, source_ + " " + given);
            } else {
                if (uint64_t(tex->mWidth) * tex->mHeight > uint64_t(fw::gfx::kMaxImagePixels))
                    throw fw::Exception("expected at most " + std::to_string(fw::gfx::kMaxImagePixels) + " pixels");
                bitmap = fw::gfx::Bitmap(int(tex->mWidth), int(tex->mHeight), fw::gfx::pf32bit);
                for (unsigned y = 0; y < tex->mHeight; ++y) {
                    uint8_t* row = bitmap.ScanLine(int(y));
                    const aiTexel* src = tex->pcData + size_t(y) * tex->mWidth;
                    for (unsigned x = 0; x < tex->mWidth; ++x, row += 4) {
                        row[0] = src[x].b;
                        row[1] = src[x].g;
                        row[2] = src[x].r;
                        row[3] = src[x].a;
                    }
                }
            }
        } catch (const std::exception& e) {
            Warn("embedded texture " + given + " of material \"" + material + "\" not read: " + e.what());
            return nullptr;
        }
        auto* t = new TOrvTexture(owner_);
        t->SetBitmap(&bitmap);
        return textures_[key] = t;
    }

    /* A file: inside the model's folder only. A relative name that stays
       inside it is taken as it is; any other (absolute, "..", another
       machine's path) by its file name beside the model. */
    std::string name = given;
    for (char& ch : name)
        if (ch == '\\') ch = '/';
    fs::path rel = fs::path(name).lexically_normal();
    const bool inside = rel.is_relative() && !rel.empty() && *rel.begin() != "..";
    std::vector<fs::path> candidates;
    if (inside) candidates.push_back(folder_ / rel);
    if (!rel.filename().empty()) candidates.push_back(folder_ / rel.filename());
    for (const fs::path& file : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        const std::string key = "file:" + file.lexically_normal().string();
        if (auto f = textures_.find(key); f != textures_.end()) return f->second;
        textures_[key] = nullptr;
        fw::gfx::Bitmap bitmap;
        try {
            bitmap = fw::gfx::LoadImageFile(file.string());
        } catch (const std::exception& e) {
            Warn("texture \"" + given + "\" of material \"" + material + "\" not read: " + e.what());
            return nullptr;
        }
        auto* t = new TOrvTexture(owner_);
        t->SetBitmap(&bitmap);
        return textures_[key] = t;
    }
    const std::string key = "missing:" + given;
    if (!textures_.count(key)) {
        textures_[key] = nullptr;
        Warn("texture \"" + given + "\" of material \"" + material + "\" not found beside the model (drawn without it)");
    }
    return nullptr;
}

void Builder::ApplyMaterial(TOrvPrimitiveObj* obj, unsigned index, bool hasUV) {
    MaterialParts& parts = Material(index);
    if (parts.Material) obj->SetMaterial(parts.Material);
    if (parts.Attributes) obj->SetAttributes(parts.Attributes);
    obj->Color()->SetColor(parts.Color);
    obj->Color()->SetAlpha(parts.Alpha);
    if (parts.Texture) {
        if (hasUV) {
            obj->SetTexture(parts.Texture);
            obj->SetTextured(true);
        } else {
            Drop("textures of meshes without texture coordinates dropped", obj->ObjectName());
        }
    }
}

// =============================================================================
// [SECTION] Meshes
// =============================================================================

// Meshes whose every face corner has a point of its own (assimp's OBJ and STL
// readers give them so): corners whose drawn attributes are bitwise the same
// (position, normal, the first texture coordinates and vertex colours) are
// joined into one point. A mesh of shared points, or with a zero normal
// somewhere (those get computed, and joined corners would change them), is
// left as it is.
class CornerJoin {
public:
    explicit CornerJoin(const aiMesh& m)
        : pos_(m.mVertices), nrm_(m.mNormals), uv_(m.HasTextureCoords(0) ? m.mTextureCoords[0] : nullptr),
          uvBytes_(m.mNumUVComponents[0] > 2 ? 12 : 8), col_(m.HasVertexColors(0) ? m.mColors[0] : nullptr) {}

    // The mesh has what a join looks at.
    static bool Usable(const aiMesh& m) { return m.mNumVertices >= 2 && m.mVertices && m.mNormals && m.mFaces; }

    // True when every point of the mesh is the corner of exactly one face.
    static bool OwnPoints(const aiMesh& m) {
        const unsigned n = m.mNumVertices;
        uint64_t corners = 0;
        bool inOrder = true; // the readers' usual order: corner c is point c
        for (unsigned f = 0; f < m.mNumFaces; ++f) {
            const aiFace& face = m.mFaces[f];
            for (unsigned j = 0; j < face.mNumIndices && inOrder; ++j) inOrder = face.mIndices[j] == corners + j;
            corners += face.mNumIndices;
        }
        if (corners != n) return false;
        if (inOrder) return true;
        std::vector<bool> used(n, false);
        for (unsigned f = 0; f < m.mNumFaces; ++f) {
            const aiFace& face = m.mFaces[f];
            for (unsigned j = 0; j < face.mNumIndices; ++j) {
                const unsigned i = face.mIndices[j];
                if (i >= n || used[i]) return false;
                used[i] = true;
            }
        }
        return true;
    }

    // The distinct corners among points [Begin, End): Unique gets the first
    // point of each, Map (when given, End - Begin long) each point's place in
    // Unique. The table is sized once, for all the points. False (nothing to
    // join) at a zero normal.
    bool Join(unsigned Begin, unsigned End, std::vector<uint32_t>& Unique, uint32_t* Map) const {
        const size_t count = End - Begin;
        size_t size = 16;
        while (size < 2 * count) size *= 2;
        std::vector<uint32_t> table(size);
        Unique.resize(count);
        size_t kept = 0;
        const bool whole = Join(Begin, End, table.data(), size, Unique.data(), kept, Map);
        Unique.resize(whole ? kept : 0);
        Unique.shrink_to_fit();
        return whole;
    }

    // Worth joining: windows of consecutive points spread over the mesh
    // (neighbouring faces come one after another in files) lose one point in
    // eight or more. Curved STL surfaces, whose corners carry the face
    // normal, rarely join and are left alone; small meshes are taken whole.
    // The windows' table is on the stack: a mesh left as it is allocates
    // nothing here.
    bool Pays(unsigned n) const {
        constexpr unsigned kWindow = 1024, kWindows = 4;
        if (n <= kWindow * kWindows) {
            std::vector<uint32_t> unique;
            return Join(0, n, unique, nullptr) && (n - unique.size()) * 8 >= n;
        }
        uint32_t table[2 * kWindow], unique[kWindow];
        uint64_t sampled = 0, kept = 0;
        for (unsigned w = 0; w < kWindows; ++w) {
            const unsigned begin = unsigned(uint64_t(n - kWindow) * w / (kWindows - 1));
            size_t k = 0;
            if (!Join(begin, begin + kWindow, table, 2 * kWindow, unique, k, nullptr)) return false;
            sampled += kWindow, kept += k;
        }
        return (sampled - kept) * 8 >= sampled;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    // Join into a table of Size (a power of two, at least twice the points)
    // and Unique (room for every point); Kept the points in Unique.
    bool Join(unsigned Begin, unsigned End, uint32_t* Table, size_t Size, uint32_t* Unique, size_t& Kept,
              uint32_t* Map) const {
        std::fill(Table, Table + Size, kEmpty); // places in Unique
        const size_t mask = Size - 1;
        Kept = 0;
        for (unsigned i = Begin; i < End; ++i) {
            if (!(nrm_[i].SquareLength() >= 1e-12f)) return false;
            size_t slot = Hash(i) & mask;
            for (;;) {
                uint32_t& at = Table[slot];
                if (at == kEmpty) {
                    at = uint32_t(Kept);
                    Unique[Kept++] = i;
                    break;
                }
                if (Same(Unique[at], i)) break;
                slot = (slot + 1) & mask;
            }
            if (Map) Map[i - Begin] = Table[slot];
        }
        return true;
    }

    static uint64_t Mix(uint64_t h, const void* p, size_t bytes) {
        uint32_t w[4];
        std::memcpy(w, p, bytes);
        for (size_t k = 0; k < bytes / 4; ++k) h = (h ^ w[k]) * 0x9E3779B97F4A7C15ull;
        return h;
    }
    uint64_t Hash(unsigned i) const {
        uint64_t h = Mix(0x243F6A8885A308D3ull, &pos_[i], 12);
        h = Mix(h, &nrm_[i], 12);
        if (uv_) h = Mix(h, &uv_[i], uvBytes_);
        if (col_) h = Mix(h, &col_[i], 16);
        return h ^ (h >> 31);
    }
    bool Same(unsigned a, unsigned b) const {
        return std::memcmp(&pos_[a], &pos_[b], 12) == 0 && std::memcmp(&nrm_[a], &nrm_[b], 12) == 0 &&
               (!uv_ || std::memcmp(&uv_[a], &uv_[b], uvBytes_) == 0) &&
               (!col_ || std::memcmp(&col_[a], &col_[b], 16) == 0);
    }

    const aiVector3D* pos_;
    const aiVector3D* nrm_;
    const aiVector3D* uv_;
    size_t uvBytes_;
    const aiColor4D* col_;
};

TOrvPrimitiveObj* Builder::BuildMesh(const aiMesh& mesh, const aiMatrix4x4* bake) {
    const std::string name = mesh.mName.length ? mesh.mName.C_Str() : "";
    const unsigned n = mesh.mNumVertices;
    if (!mesh.mVertices && n > 0) ImportError(source_, "mesh \"" + name + "\" has no positions");
    if (uint64_t(n) > uint64_t(INT32_MAX) / 4) ImportError(source_, "mesh \"" + name + "\" has more points than a point list holds");

    /* Corners joined where each has a point of its own: point i of the
       object is source[i] of the mesh, face index j becomes remap[j] */
    std::vector<uint32_t> source, remap;
    // The sample first: it is cheap, the check of every face is not
    if (CornerJoin::Usable(mesh)) {
        const CornerJoin join(mesh);
        if (join.Pays(n) && CornerJoin::OwnPoints(mesh)) {
            remap.resize(n);
            if (!join.Join(0, n, source, remap.data())) source = {}, remap = {};
        }
    }
    const bool joined = !remap.empty();
    const unsigned count = joined ? unsigned(source.size()) : n;

    auto* obj = new TOrvPrimitiveObj(owner_);
    obj->SetObjectName(name);
    TOrvPrimitivePoints* points = obj->Points();
    const bool hasUV = mesh.HasTextureCoords(0);
    const bool hasColor = mesh.HasVertexColors(0);
    TOrvArrays arrays{daVertex, daNormal};
    if (hasUV) arrays.Include(daTexture);
    if (hasColor) arrays.Include(daColor);
    points->SetDefineArrays(arrays);
    TOrvArrays render{daVertex, daNormal};
    if (hasColor) render.Include(daColor);
    points->SetRenderArrays(render);
    points->SetCount(int32_t(count));

    /* Points, in bulk; a baked matrix moves the positions and turns the normals.
       From(i) is the mesh's point for the object's point i */
    bool lostNormals = !mesh.mNormals;
    aiMatrix3x3 normalMatrix;
    if (bake) normalMatrix = aiMatrix3x3(*bake).Inverse().Transpose();
    auto fill = [&](auto from) {
        for (unsigned i = 0; i < count; ++i) {
            aiVector3D p = mesh.mVertices[from(i)];
            if (bake) p = *bake * p;
            points->SetVectorUnlinked(int32_t(i), 0, {p.x, p.y, p.z});
            aiVector3D nv(0, 0, 1);
            if (mesh.mNormals) {
                nv = mesh.mNormals[from(i)];
                if (bake) nv = (normalMatrix * nv).NormalizeSafe();
                if (!std::isfinite(nv.x) || !std::isfinite(nv.y) || !std::isfinite(nv.z)) nv = aiVector3D(0, 0, 1);
                else if (nv.SquareLength() < 1e-12f) lostNormals = true;
            }
            points->SetVectorUnlinked(int32_t(i), 1, {nv.x, nv.y, nv.z});
        }
        if (hasUV)
            for (unsigned i = 0; i < count; ++i) {
                const aiVector3D& t = mesh.mTextureCoords[0][from(i)];
                points->SetVectorUnlinked(int32_t(i), 2, {t.x, t.y, mesh.mNumUVComponents[0] > 2 ? t.z : 0.0});
            }
        if (hasColor)
            for (unsigned i = 0; i < count; ++i) {
                const aiColor4D& c = mesh.mColors[0][from(i)];
                points->SetValues(int32_t(i), 0, 3, c.r);
                points->SetValues(int32_t(i), 1, 3, c.g);
                points->SetValues(int32_t(i), 2, 3, c.b);
                points->SetValues(int32_t(i), 3, 3, c.a);
            }
    };
    if (joined) fill([&](unsigned i) { return source[i]; });
    else fill([](unsigned i) { return i; });
    if (hasColor) obj->SetColorAsMaterial(cmAmbientDiffuse);

    /* Faces by kind: points, lines, triangles (polygons split here) */
    uint64_t counts[3] = {0, 0, 0};
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const unsigned k = mesh.mFaces[f].mNumIndices;
        if (k == 1) counts[0] += 1;
        else if (k == 2) counts[1] += 2;
        else if (k >= 3) counts[2] += 3 * uint64_t(k - 2);
    }
    for (uint64_t c : counts)
        if (c > uint64_t(INT32_MAX)) ImportError(source_, "mesh \"" + name + "\" has more faces than an array holds");
    ApplyMaterial(obj, mesh.mMaterialIndex, hasUV);
    const int32_t modes[3] = {GL_POINTS, GL_LINES, GL_TRIANGLES};
    std::vector<int32_t> split;
    for (int kind = 2; kind >= 0; --kind) { // triangles first
        if (counts[kind] == 0) continue;
        TOrvPrimitiveArray* array = obj->GetPrimitive(obj->AddPrimitiveArray(modes[kind]));
        array->SetCount(int32_t(counts[kind]));
        int32_t at = 0;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            const unsigned k = face.mNumIndices;
            if ((kind == 0 && k != 1) || (kind == 1 && k != 2) || (kind == 2 && k < 3)) continue;
            for (unsigned j = 0; j < k; ++j)
                if (face.mIndices[j] >= n)
                    ImportError(source_, "mesh \"" + name + "\" has a face with a point that does not exist");
            if (k <= 3) {
                for (unsigned j = 0; j < k; ++j) {
                    const unsigned v = face.mIndices[j];
                    array->SetIndices(at++, int32_t(joined ? remap[v] : v));
                }
            } else {
                split.clear();
                orv::detail::SplitPolygon(mesh.mVertices, face.mIndices, k, split);
                for (int32_t v : split) array->SetIndices(at++, joined ? int32_t(remap[size_t(v)]) : v);
            }
        }
    }

    /* What the object cannot carry */
    if (mesh.HasBones()) Drop("skin weights dropped (meshes drawn in their bind pose)", name);
    if (mesh.mNumAnimMeshes > 0) Drop("morph targets dropped", name);
    if (mesh.GetNumUVChannels() > 1) Drop("texture coordinate sets after the first dropped", name);
    if (mesh.GetNumColorChannels() > 1) Drop("colour sets after the first dropped", name);

    // Files that give zero normals (STL's "facet normal 0 0 0") get them computed
    if (lostNormals && counts[2] > 0) obj->CalcNormals();
    obj->SetInitialized(true);
    return obj;
}

TOrvPrimitiveObj* Builder::MeshObject(unsigned index, const aiMatrix4x4* bake) {
    if (index >= scene_.mNumMeshes || !scene_.mMeshes[index])
        ImportError(source_, "a node refers to mesh " + std::to_string(index) + ", which does not exist");
    if (bake) return BuildMesh(*scene_.mMeshes[index], bake);
    if (meshes_.size() < scene_.mNumMeshes) meshes_.resize(scene_.mNumMeshes, nullptr);
    TOrvPrimitiveObj*& first = meshes_[index];
    if (!first) {
        first = BuildMesh(*scene_.mMeshes[index], nullptr);
        if (uses_.size() > index && uses_[index] > 1) {
            // Filled through writing access, the arrays are the object's own;
            // a copy holds them in a form its copies can share
            TOrvPrimitiveObj* built = first;
            first = Copy(built);
            first->SetObjectName(built->ObjectName());
            built->Free();
        }
        return first;
    }
    return Copy(first);
}

TOrvPrimitiveObj* Builder::Copy(TOrvPrimitiveObj* first) {
    // A copy that shares the geometry (Assign), with the state references
    // Assign leaves out
    auto* copy = new TOrvPrimitiveObj(owner_);
    copy->Assign(first);
    copy->SetMaterial(first->Material());
    copy->SetAttributes(first->Attributes());
    copy->SetColorAsMaterial(first->ColorAsMaterial());
    return copy;
}

// =============================================================================
// [SECTION] The model
// =============================================================================

void Builder::BuildNode(const aiNode* node, TOrvNode* target, const aiMatrix4x4& pending,
                        std::vector<std::tuple<const aiNode*, TOrvNode*, aiMatrix4x4>>& stack) {
    const aiMatrix4x4 m = pending * node->mTransformation;
    aiMatrix4x4 passOn; // identity
    const aiMatrix4x4* bake = nullptr;
    TRS trs;
    if (IsIdentity(m)) {
    } else if (Decompose(m, trs)) {
        SetTransformation(target->Transformation(), trs);
    } else {
        // Not a rotation, scale and translation: into the points
        const std::string name = node->mName.length ? node->mName.C_Str() : "(unnamed)";
        Warn("the matrix of node \"" + name + "\" is not a rotation, scale and translation: baked into its points");
        bake = &m;
        passOn = m;
    }
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        TOrvPrimitiveObj* obj = MeshObject(node->mMeshes[i], bake);
        if (obj->ObjectName().empty() && node->mName.length) obj->SetObjectName(node->mName.C_Str());
        target->Add(obj);
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        const aiNode* child = node->mChildren[i];
        if (!child) continue;
        auto* n = new TOrvNode(owner_);
        target->Add(n);
        stack.emplace_back(child, n, passOn);
    }
}

void Builder::ReportDropped() {
    for (const auto& [what, d] : dropped_) {
        std::string items;
        for (const std::string& item : d.items) items += (items.empty() ? "" : ", ") + ("\"" + item + "\"");
        if (d.count > int(d.items.size()) && !items.empty()) items += ", ...";
        Warn(what + (items.empty() ? "" : " (" + items + ")"));
    }
}

void Builder::CountUses() {
    uses_.assign(scene_.mNumMeshes, 0);
    std::vector<const aiNode*> nodes{scene_.mRootNode};
    while (!nodes.empty()) {
        const aiNode* node = nodes.back();
        nodes.pop_back();
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] < scene_.mNumMeshes) ++uses_[node->mMeshes[i]];
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            if (node->mChildren[i]) nodes.push_back(node->mChildren[i]);
    }
}

TOrvNode* Builder::Build() {
    if (!scene_.mRootNode) ImportError(source_, "the model has no root node");
    CountUses();
    auto* root = new TOrvNode(owner_);
    std::vector<std::tuple<const aiNode*, TOrvNode*, aiMatrix4x4>> stack;
    stack.emplace_back(scene_.mRootNode, root, aiMatrix4x4());
    while (!stack.empty()) {
        auto [node, target, pending] = stack.back();
        stack.pop_back();
        BuildNode(node, target, pending, stack);
    }
    AddLights(root);
    AddCameras();
    if (scene_.mNumAnimations > 0)
        Warn(std::to_string(scene_.mNumAnimations) + " animation" + (scene_.mNumAnimations > 1 ? "s" : "") +
             " dropped (drawn as it stands)");
    ReportDropped();
    return root;
}

// =============================================================================
// [SECTION] Lights and cameras
// =============================================================================

aiColor4D Clamped(const aiColor3D& c) {
    auto f = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    return {f(c.r), f(c.g), f(c.b), 1.0f};
}

void Builder::AddLights(TOrvNode* root) {
    int32_t next = 0;
    for (unsigned i = 0; i < scene_.mNumLights; ++i) {
        const aiLight* l = scene_.mLights[i];
        if (!l) continue;
        const std::string name = l->mName.C_Str();
        TLightKind kind;
        switch (l->mType) {
        case aiLightSource_POINT: kind = lkPoint; break;
        case aiLightSource_DIRECTIONAL: kind = lkDirection; break;
        case aiLightSource_SPOT: kind = lkSpot; break;
        default: Drop("area and ambient lights dropped", name); continue;
        }
        if (next >= 8) {
            Drop("lights past the eighth dropped", name);
            continue;
        }
        const aiNode* node = scene_.mRootNode->FindNode(l->mName);
        // Placed at the start of the model's root node
        aiMatrix4x4 world = node ? WorldMatrix(node, true) : aiMatrix4x4();
        aiMatrix4x4 at;
        aiMatrix4x4::Translation(l->mPosition, at);
        world = world * at;
        auto* light = new TOrvLight(owner_);
        light->SetID(TLightID(next++));
        light->SetKind(kind);
        TRS trs;
        if (Decompose(world, trs)) SetTransformation(light->Transformation(), trs);
        else {
            trs = TRS();
            trs.T[0] = world.a4, trs.T[1] = world.b4, trs.T[2] = world.c4;
            SetTransformation(light->Transformation(), trs);
            Drop("light placements that are not a rotation, scale and translation kept as their position", name);
        }
        aiVector3D d = l->mDirection;
        if (kind == lkDirection) d = -d; // OpenGL's directional position points towards the light
        d.NormalizeSafe();
        if (std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && d.SquareLength() > 0) {
            TOrvDirection dir;
            dir.SetValues(d.x, d.y, d.z);
            light->SetDirection(&dir);
        }
        TOrvColor c;
        SetColor(&c, Clamped(l->mColorDiffuse));
        light->SetDiffuse(&c);
        SetColor(&c, Clamped(l->mColorSpecular));
        light->SetSpecular(&c);
        SetColor(&c, Clamped(l->mColorAmbient));
        light->SetAmbient(&c);
        if (kind == lkSpot && std::isfinite(l->mAngleOuterCone)) light->SetCutOff(float(l->mAngleOuterCone * kDeg));
        root->Insert(next - 1, light);
    }
}

void Builder::AddCameras() {
    for (unsigned i = 0; i < scene_.mNumCameras; ++i) {
        const aiCamera* c = scene_.mCameras[i];
        if (!c) continue;
        const std::string name = c->mName.C_Str();
        const aiNode* node = scene_.mRootNode->FindNode(c->mName);
        // The camera's frame in its node (OpenGL's: looking down -z, y up),
        // carried into the model's coordinates; the view is its inverse
        aiVector3D f = c->mLookAt, up = c->mUp;
        f.NormalizeSafe();
        aiVector3D r = f ^ up;
        r.NormalizeSafe();
        const aiVector3D u = r ^ f;
        const aiMatrix4x4 frame(r.x, u.x, -f.x, c->mPosition.x, r.y, u.y, -f.y, c->mPosition.y, r.z, u.z, -f.z,
                                c->mPosition.z, 0, 0, 0, 1);
        const aiMatrix4x4 world = (node ? WorldMatrix(node) : aiMatrix4x4()) * frame;
        const aiMatrix4x4 view = aiMatrix4x4(world).Inverse();
        TRS trs;
        if (!Decompose(view, trs)) {
            Drop("cameras whose placement is not a rotation and translation dropped", name);
            continue;
        }
        TOrvCamera* cam;
        if (c->mOrthographicWidth > 0) {
            auto* o = new TOrvOrthographicCamera(owner_);
            const float aspect = c->mAspect > 0 ? c->mAspect : 1.0f;
            o->SetViewWidth(2 * c->mOrthographicWidth);
            o->SetViewHeight(2 * c->mOrthographicWidth / aspect);
            cam = o;
        } else {
            auto* p = new TOrvPerspectiveCamera(owner_);
            // assimp's readers give the whole horizontal angle (its header
            // speaks of half of it)
            const double half = c->mHorizontalFOV / 2;
            const double vertical = c->mAspect > 0 ? 2 * std::atan(std::tan(half) / c->mAspect) : 2 * half;
            if (std::isfinite(vertical)) p->SetViewAngle(float(vertical * kDeg));
            cam = p;
        }
        if (c->mClipPlaneNear > 0 && std::isfinite(c->mClipPlaneNear)) cam->SetViewNear(c->mClipPlaneNear);
        if (c->mClipPlaneFar > c->mClipPlaneNear && std::isfinite(c->mClipPlaneFar)) cam->SetViewFar(c->mClipPlaneFar);
        SetTransformation(cam->Transformation(), trs);
    }
}

// =============================================================================
// [SECTION] Reading the file
// =============================================================================

uint32_t Le32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // the machines this runs on are little-endian, as GLB is
}

// Input the model library's readers cannot cope with (they never finish,
// run past the data, or allocate what the file only claims), refused before
// they see it. Head is the start of the file (its first megabyte where it has
// one), Total its size; PlyByName says the name or the hint asks for PLY.
void RefuseKnownFaults(const char* head, size_t n, uint64_t Total, bool PlyByName, const std::string& source) {
    // GLB: the lengths of the file and of its chunks must lie within it
    if (n >= 12 && std::memcmp(head, "glTF", 4) == 0) {
        const uint64_t length = Le32(head + 8);
        if (length > Total || length < 12)
            ImportError(source, "GLB header: expected a length within the file's " + std::to_string(Total) +
                                    " bytes, found " + std::to_string(length));
        uint64_t chunk = 12;
        while (chunk + 8 <= length && chunk + 8 <= n) {
            const uint64_t size = Le32(head + chunk);
            if (size > length - chunk - 8)
                ImportError(source, "GLB chunk at byte " + std::to_string(chunk) + ": expected a length within the file, "
                                    "found " + std::to_string(size));
            chunk += 8 + size;
        }
    }
    size_t at = 0;
    while (at < n && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
    const bool ply = PlyByName || (n - at >= 3 && std::memcmp(head + at, "ply", 3) == 0);
    // The PLY reader runs past the end of the data, or loops, on headers it
    // cannot follow: the header is checked line by line up to "end_header"
    if (!ply) return;
    static const char* const kTypes[] = {"char",  "uchar",  "short",  "ushort",  "int",     "uint",
                                         "float", "double", "int8",   "uint8",   "int16",   "uint16",
                                         "int32", "uint32", "float32", "float64"};
    auto isType = [](const std::string& t) {
        return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* k) { return t == k; });
    };
    const std::string_view text(head, n);
    size_t pos = at, line = 0;
    while (pos < text.size()) {
        ++line;
        const size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) break;
        std::string_view l = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        for (char c : l)
            if (static_cast<unsigned char>(c) < 32 && c != '\t')
                ImportError(source, "PLY header line " + std::to_string(line) + ": expected text, found a control character");
        std::vector<std::string> words;
        for (size_t i = 0; i < l.size();) {
            while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
            size_t j = i;
            while (j < l.size() && l[j] != ' ' && l[j] != '\t') ++j;
            if (j > i) words.emplace_back(l.substr(i, j - i));
            i = j;
        }
        if (words.empty()) continue;
        const std::string& w = words[0];
        bool ok = true;
        if (line == 1) ok = w == "ply" && words.size() == 1;
        else if (w == "end_header") return;
        else if (w == "comment" || w == "obj_info") ok = true;
        else if (w == "format") ok = words.size() == 3;
        else if (w == "element") ok = words.size() == 3 && words[2].find_first_not_of("0123456789") == std::string::npos;
        else if (w == "property" && words.size() == 5 && words[1] == "list") ok = isType(words[2]) && isType(words[3]);
        else if (w == "property") ok = words.size() == 3 && isType(words[1]);
        else ok = false;
        if (!ok) ImportError(source, "PLY header line " + std::to_string(line) + ": expected ply, format, comment, "
                                     "element NAME COUNT, property TYPE NAME or end_header, found \"" +
                                     std::string(l.substr(0, 60)) + "\"");
    }
    ImportError(source, "expected a PLY header ending in a line \"end_header\", found none");
}

bool NamesPly(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ply";
}

void Import(Assimp::Importer& importer, const aiScene* scene, const std::string& source, const fs::path& folder,
            TOrvNode* Into, const TOrvModelWarningSink& warn) {
    if (!scene) {
        std::string reason = importer.GetErrorString();
        if (reason.empty()) reason = "the model library refuses it";
        ImportError(source, reason);
    }
    if (!scene->mRootNode || (scene->mNumMeshes == 0 && scene->mNumLights == 0 && scene->mNumCameras == 0))
        ImportError(source, "expected meshes, lights or cameras, found none");

    /* Built aside, moved over once whole */
    TOrvNode* scratch = new TOrvNode(nullptr);
    try {
        Builder builder(*scene, source, folder, scratch, warn);
        TOrvNode* root = builder.Build();
        importer.FreeScene(); // the model library's copy goes before the move
        Into->Add(root);      // raises (nothing changed) past the depth limit
        std::vector<fw::Component*> owned = scratch->OwnedComponents();
        for (fw::Component* c : owned)
            if (c) Into->InsertComponent(c);
    } catch (const fw::Exception& e) {
        scratch->Free();
        const std::string what = e.what();
        if (what.rfind("OrvImportModel:", 0) == 0) throw;
        ImportError(source, what);
    } catch (...) {
        scratch->Free();
        throw;
    }
    scratch->Free();
}

} // namespace

void OrvImportModel(const std::string& FileName, TOrvNode* Into, const TOrvModelWarningSink& Warn) {
    if (!Into) ImportError(FileName, "expected a node to import into, found none");
    std::error_code ec;
    const auto status = fs::status(FileName, ec);
    if (ec || !fs::exists(status)) ImportError(FileName, "no such file");
    if (fs::is_directory(status)) ImportError(FileName, "is a folder, not a model file");
    {
        std::ifstream in(FileName, std::ios::binary);
        if (!in) ImportError(FileName, "cannot be read (no permission)");
        std::string head(1 << 20, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(size_t(in.gcount()));
        std::error_code sizeError;
        const uint64_t total = fs::file_size(FileName, sizeError);
        RefuseKnownFaults(head.data(), head.size(), sizeError ? head.size() : total, NamesPly(FileName), FileName);
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(FileName, OrvModelImportSteps());
    Import(importer, scene, FileName, fs::path(FileName).parent_path(), Into, Warn);
}

void OrvImportModel(const std::string& FileName, TOrvNode* Into, std::vector<std::string>* Warnings) {
    OrvImportModel(FileName, Into, TOrvModelWarningSink([Warnings](const std::string& m) {
                       if (Warnings) Warnings->push_back(m);
                   }));
}

void OrvImportModelFromMemory(const void* Data, size_t Size, const std::string& FormatHint, TOrvNode* Into,
                              const std::string& SourceName, std::vector<std::string>* Warnings) {
    if (!Into) ImportError(SourceName, "expected a node to import into, found none");
    if (!Data || Size == 0) ImportError(SourceName, "expected model data, found none");
    if (Size > size_t(UINT32_MAX)) ImportError(SourceName, "expected model data below 4 GB");
    RefuseKnownFaults(static_cast<const char*>(Data), std::min(Size, size_t(1) << 20), Size,
                      NamesPly("x." + FormatHint) || NamesPly(SourceName), SourceName);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(Data, Size, OrvModelImportSteps(), FormatHint.c_str());
    const TOrvModelWarningSink warn = [Warnings](const std::string& m) {
        if (Warnings) Warnings->push_back(m);
    };
    Import(importer, scene, SourceName, fs::path("."), Into, warn);
}
