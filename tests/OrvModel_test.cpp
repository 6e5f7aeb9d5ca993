// Model import and export: pictures of imported models against the same
// scenes built in code, export/import round trips, the warnings and the
// errors. Every model is made here: OBJ, PLY, STL and Collada written as
// text, glTF and GLB exported from scenes built in code.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvBounds.h"
#include "OrvCam.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvModel.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageFile.h"
#include "support/SceneFixture.h"
#include "support/TempDir.h"

namespace {

using orvtest::Pixels;
using orvtest::SceneFixture;
using orvtest::TempDir;
using orvtest::WriteFile;

// The largest difference of any channel between two pictures of one size.
int MaxDifference(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.data.size(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int(a.data[i]) - int(b.data[i])));
    return worst;
}

double Distance(const TOrvMathVector& a, const TOrvMathVector& b) {
    return std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) + (a.Z - b.Z) * (a.Z - b.Z));
}

// A lit scene: lighting on, and a directional light from +z unless the
// scene brings its own.
class ModelScene {
public:
    explicit ModelScene(int w = 64, int h = 64) : scene_(w, h) {
        attr_ = new TOrvAttributes(scene_.Owner());
        attr_->SetLighting(true);
        light_ = new TOrvLight(scene_.Owner());
        light_->SetKind(lkDirection);
    }
    bool OwnLight = true;
    Pixels Picture(TOrvRender* root) {
        scene_.OnScene = [&](TOrvView* v) {
            attr_->Render(v);
            if (OwnLight) light_->Render(v);
            root->Render(v);
        };
        Pixels p = scene_.Snapshot();
        scene_.OnScene = nullptr;
        return p;
    }
    fw::Component* Owner() const { return scene_.Owner(); }
    SceneFixture& Fixture() { return scene_; }

private:
    SceneFixture scene_;
    TOrvAttributes* attr_;
    TOrvLight* light_;
};

// A primitive object filled in code and marked built.
TOrvPrimitiveObj* HandObject(fw::Component* owner, const std::vector<TOrvMathVector>& points,
                             const std::vector<TOrvMathVector>& normals, const std::vector<int32_t>& triangles) {
    auto* obj = new TOrvPrimitiveObj(owner);
    TOrvPrimitivePoints* p = obj->Points();
    p->SetDefineArrays({daVertex, daNormal, daTexture, daColor});
    p->SetCount(int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        p->SetVectorUnlinked(int32_t(i), 0, points[i]);
        p->SetVectorUnlinked(int32_t(i), 1, normals[i % normals.size()]);
    }
    TOrvPrimitiveArray* a = obj->GetPrimitive(obj->AddPrimitiveArray(GL_TRIANGLES));
    for (int32_t i : triangles) a->AddIndex(i);
    obj->SetInitialized(true);
    return obj;
}

// A 4 x 4 texture of four coloured quarters.
fw::gfx::Bitmap Quarters() {
    fw::gfx::Bitmap b(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) b.SetPixel(x, y, x < 2 ? (y < 2 ? 0x0000FF : 0x00FF00) : (y < 2 ? 0xFF0000 : 0xFFFFFF));
    return b;
}

// The first primitive object a node owns (what an import made first).
TOrvPrimitiveObj* FirstObject(TOrvNode* node) {
    for (fw::Component* c : node->OwnedComponents())
        if (auto* o = dynamic_cast<TOrvPrimitiveObj*>(c)) return o;
    return nullptr;
}

const std::vector<TOrvMathVector> kSquare = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
const std::vector<int32_t> kSquareFaces = {0, 1, 2, 0, 2, 3};

// =============================================================================
// Formats
// =============================================================================

TEST(OrvModelFormats, ListsTheReadersAndTheWriters) {
    std::vector<std::string> read;
    for (const TOrvModelFormat& f : OrvModelImportFormats()) {
        EXPECT_EQ(f.Extension[0], '.');
        EXPECT_FALSE(f.Description.empty());
        read.push_back(f.Extension);
    }
    for (const char* ext : {".obj", ".stl", ".ply", ".gltf", ".glb", ".dae", ".3ds", ".fbx"})
        EXPECT_NE(std::find(read.begin(), read.end(), ext), read.end()) << ext;
    EXPECT_EQ(std::find(read.begin(), read.end(), ".xml"), read.end());
    std::vector<std::string> written;
    for (const TOrvModelFormat& f : OrvModelExportFormats()) written.push_back(f.Extension);
    EXPECT_EQ(written, (std::vector<std::string>{".gltf", ".glb", ".obj", ".stl", ".ply"}));
}

TEST(OrvModelFormats, TellsModelFilesByExtension) {
    const struct {
        const char* name;
        bool model, exportable;
    } cases[] = {{"a/chair.obj", true, true}, {"CHAIR.GLB", true, true}, {"x.dae", true, false},
                 {"scene.xml", false, false}, {"noextension", false, false}, {"x.fbx", true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(OrvIsModelFile(c.name), c.model) << c.name;
        EXPECT_EQ(OrvIsModelExportFile(c.name), c.exportable) << c.name;
    }
}

// =============================================================================
// Pictures: imported against built in code
// =============================================================================

TEST(OrvModelImport, TexturedObjWithMaterialLooksLikeTheSceneBuiltInCode) {
    TempDir dir;
    WriteFile(dir.File("quarters.png"), fw::gfx::EncodePng(Quarters()));
    WriteFile(dir.File("square.mtl"), "newmtl paint\nKa 0.1 0.0 0.0\nKd 0.8 0.6 0.4\nKs 0.5 0.5 0.5\nNs 20\n"
                                      "map_Kd quarters.png\n");
    WriteFile(dir.File("square.obj"), "mtllib square.mtl\n"
                                      "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
                                      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                      "usemtl paint\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
    ModelScene scene;
    auto* imported = new TOrvNode(scene.Owner());
    std::vector<std::string> warnings;
    OrvImportModel(dir.File("square.obj"), imported, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    auto* mat = new TOrvMaterial(scene.Owner());
    TOrvColor c;
    c.SetParams({0.1f, 0, 0, 1});
    mat->ColorAmbient()->Assign(&c);
    c.SetParams({0.8f, 0.6f, 0.4f, 1});
    mat->ColorDiffuse()->Assign(&c);
    c.SetParams({0.5f, 0.5f, 0.5f, 1});
    mat->ColorSpecular()->Assign(&c);
    mat->SetShininess(20);
    auto* tex = new TOrvTexture(scene.Owner());
    const fw::gfx::Bitmap quarters = Quarters();
    tex->SetBitmap(&quarters);
    TOrvPrimitiveObj* obj = HandObject(scene.Owner(), kSquare, {{0, 0, 1}}, kSquareFaces);
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) obj->Points()->SetVectorUnlinked(i, 2, {uv[i][0], uv[i][1], 0});
    obj->SetMaterial(mat);
    obj->SetTexture(tex);
    obj->SetTextured(true);

    const Pixels want = scene.Picture(obj);
    const Pixels got = scene.Picture(imported);
    EXPECT_LE(MaxDifference(want, got), 1);
    // The picture is textured and lit: green bottom left, blue top right
    EXPECT_GT(got.At(20, 20).g, got.At(20, 20).r + 40);
    EXPECT_GT(got.At(44, 44).b, got.At(44, 44).g + 40);
    EXPECT_GT(got.CountLit(), 500);
}

TEST(OrvModelImport, PlyVertexColoursLookLikeTheSceneBuiltInCode) {
    TempDir dir;
    WriteFile(dir.File("colours.ply"), "ply\nformat ascii 1.0\nelement vertex 4\n"
                                       "property float x\nproperty float y\nproperty float z\n"
                                       "property float nx\nproperty float ny\nproperty float nz\n"
                                       "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                       "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
                                       "-0.5 -0.5 0 0 0 1 255 0 0\n0.5 -0.5 0 0 0 1 0 255 0\n"
                                       "0.5 0.5 0 0 0 1 0 0 255\n-0.5 0.5 0 0 0 1 255 255 255\n"
                                       "3 0 1 2\n3 0 2 3\n");
    ModelScene scene;
    auto* imported = new TOrvNode(scene.Owner());
    OrvImportModel(dir.File("colours.ply"), imported);

    TOrvPrimitiveObj* obj = HandObject(scene.Owner(), kSquare, {{0, 0, 1}}, kSquareFaces);
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) obj->Points()->SetValues(i, k, 3, colours[i][k]);
    for (int i = 0; i < 4; ++i) obj->Points()->SetValues(i, 3, 3, 1);
    obj->Points()->SetRenderArrays({daVertex, daNormal, daColor});
    obj->SetColorAsMaterial(cmAmbientDiffuse);
    // The material the reader gives a file without one
    ASSERT_NE(FirstObject(imported), nullptr);
    auto* mat = new TOrvMaterial(scene.Owner());
    if (FirstObject(imported)->Material()) mat->Assign(FirstObject(imported)->Material());
    obj->SetMaterial(mat);

    const Pixels want = scene.Picture(obj);
    const Pixels pic = scene.Picture(imported);
    EXPECT_LE(MaxDifference(want, pic), 1);
    // The corners differ: colours, not one material
    const orvtest::RGBA a = pic.At(18, 18), b = pic.At(46, 18);
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 100);
}

TEST(OrvModelImport, StlWithoutNormalsGetsFaceNormals) {
    TempDir dir;
    WriteFile(dir.File("tri.stl"), "solid t\nfacet normal 0 0 0\nouter loop\n"
                                   "vertex -0.5 -0.5 0\nvertex 0.5 -0.5 0\nvertex 0 0.5 0\n"
                                   "endloop\nendfacet\nendsolid t\n");
    ModelScene scene;
    auto* imported = new TOrvNode(scene.Owner());
    OrvImportModel(dir.File("tri.stl"), imported);
    TOrvPrimitiveObj* obj = HandObject(scene.Owner(), {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0}}, {{0, 0, 1}},
                                       {0, 1, 2});
    ASSERT_NE(FirstObject(imported), nullptr);
    EXPECT_EQ(FirstObject(imported)->Material(), nullptr);
    const Pixels pic = scene.Picture(imported);
    EXPECT_LE(MaxDifference(scene.Picture(obj), pic), 1);
    EXPECT_GT(pic.CountLit(), 300);
}

// Two nodes instancing one mesh, a point light, in a Z-up file: upright, lit
// by the file's light, the mesh built twice.
const char* kZUpCollada = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_lights><light id="lamp" name="lamp"><technique_common><point><color>1 1 1</color></point></technique_common></light></library_lights>
  <library_geometries><geometry id="post" name="post"><mesh>
    <source id="post-pos"><float_array id="post-pos-a" count="12">-0.1 0 -0.5 0.1 0 -0.5 0.1 0 0.5 -0.1 0 0.5</float_array>
      <technique_common><accessor source="#post-pos-a" count="4" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <source id="post-nrm"><float_array id="post-nrm-a" count="3">0 -1 0</float_array>
      <technique_common><accessor source="#post-nrm-a" count="1" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <vertices id="post-vtx"><input semantic="POSITION" source="#post-pos"/></vertices>
    <triangles count="2"><input semantic="VERTEX" source="#post-vtx" offset="0"/><input semantic="NORMAL" source="#post-nrm" offset="1"/>
      <p>0 0 1 0 2 0 0 0 2 0 3 0</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene">
    <node id="lampnode" name="lampnode"><translate>0 -3 1</translate><instance_light url="#lamp"/></node>
    <node id="left" name="left"><translate>-0.4 0 0</translate><instance_geometry url="#post"/></node>
    <node id="right" name="right"><translate>0.4 0 0</translate><instance_geometry url="#post"/></node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";

TEST(OrvModelImport, ZUpColladaWithSharedMeshAndLightIsUprightAndLit) {
    TempDir dir;
    WriteFile(dir.File("posts.dae"), kZUpCollada);
    ModelScene scene;
    scene.OwnLight = false;
    auto* imported = new TOrvNode(scene.Owner());
    std::vector<std::string> warnings;
    OrvImportModel(dir.File("posts.dae"), imported, &warnings);

    // The file's light, and the one mesh built for each node
    int lights = 0;
    std::vector<const TOrvPrimitiveObj*> objects;
    const TOrvMaterial* material = nullptr;
    for (fw::Component* c : imported->OwnedComponents()) {
        if (auto* l = dynamic_cast<TOrvLight*>(c)) {
            ++lights;
            EXPECT_EQ(l->Kind(), lkPoint);
        }
        if (auto* o = dynamic_cast<TOrvPrimitiveObj*>(c)) {
            objects.push_back(o);
            material = dynamic_cast<TOrvMaterial*>(o->Material());
        }
    }
    EXPECT_EQ(lights, 1);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(objects[0]->SharesGeometryWith(*objects[1]));
    EXPECT_EQ(material, nullptr); // the file has none

    // The same in Y-up, built in code
    auto* root = new TOrvNode(scene.Owner());
    auto* light = new TOrvLight(scene.Owner());
    light->Transformation()->Translation()->SetValues(0, 1, 3);
    root->Add(light);
    for (float x : {-0.4f, 0.4f}) {
        auto* node = new TOrvNode(scene.Owner());
        node->Transformation()->Translation()->SetValues(x, 0, 0);
        TOrvPrimitiveObj* post =
            HandObject(scene.Owner(), {{-0.1, -0.5, 0}, {0.1, -0.5, 0}, {0.1, 0.5, 0}, {-0.1, 0.5, 0}}, {{0, 0, 1}},
                       kSquareFaces);
        node->Add(post);
        root->Add(node);
    }
    const Pixels want = scene.Picture(root);
    const Pixels got = scene.Picture(imported);
    EXPECT_LE(MaxDifference(want, got), 1);
    // Upright: a post is taller than wide, and lit
    int top = 64, bottom = -1, left = 64, right = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            if (got.At(x, y).r > 32) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    EXPECT_GT(bottom - top, 3 * (right - left));
    EXPECT_GT(got.At(16, 32).r, 64);
}

TEST(OrvModelImport, CamerasBecomeCamerasWithTheViewOfTheirNode) {
    std::string doc = kZUpCollada;
    const std::string camera = R"(<library_cameras><camera id="cam" name="cam"><optics><technique_common>
      <perspective><xfov>60</xfov><aspect_ratio>1</aspect_ratio><znear>0.5</znear><zfar>50</zfar></perspective>
      </technique_common></optics></camera></library_cameras>
  )";
    doc.insert(doc.find("<library_geometries>"), camera);
    doc.insert(doc.find("  </visual_scene>"),
               R"(    <node id="eye" name="eye"><translate>0 -5 0</translate><rotate>1 0 0 90</rotate><instance_camera url="#cam"/></node>
)");
    TempDir dir;
    WriteFile(dir.File("camera.dae"), doc);
    TOrvNode into(nullptr);
    OrvImportModel(dir.File("camera.dae"), &into);
    TOrvPerspectiveCamera* cam = nullptr;
    for (fw::Component* c : into.OwnedComponents())
        if (auto* p = dynamic_cast<TOrvPerspectiveCamera*>(c)) cam = p;
    ASSERT_NE(cam, nullptr);
    EXPECT_NEAR(cam->ViewAngle(), 60, 0.01);
    EXPECT_NEAR(cam->ViewNear(), 0.5, 1e-6);
    EXPECT_NEAR(cam->ViewFar(), 50, 1e-4);
    // Z-up: the eye 5 units in front of the posts (at +z in Y-up), looking at them
    const TOrvMatrix16 view = OrvTransformMatrix(*cam->Transformation());
    const TOrvMathVector origin = OrvTransformPoint(view, {0, 0, 0});
    EXPECT_NEAR(origin.X, 0, 1e-4);
    EXPECT_NEAR(origin.Y, 0, 1e-4);
    EXPECT_NEAR(origin.Z, -5, 1e-4);
    const TOrvMathVector up = OrvTransformPoint(view, {0, 1, 0});
    EXPECT_NEAR(up.Y, 1, 1e-4);
    while (into.ComponentCount() > 0) into.Components(into.ComponentCount() - 1)->Free();
}

TEST(OrvModelImport, ConcavePolygonsSplitIntoTrianglesInsideThem) {
    // An arrow pointing up: six points, the notch at (0, 0.2) makes it concave
    TempDir dir;
    WriteFile(dir.File("arrow.obj"), "v 0 1 0\nv -1 0 0\nv -0.3 0 0\nv 0 0.2 0\nv 0.3 0 0\nv 1 0 0\nf 1 2 3 4 5 6\n");
    TOrvNode into(nullptr);
    OrvImportModel(dir.File("arrow.obj"), &into);
    TOrvPrimitiveObj* obj = FirstObject(&into);
    ASSERT_NE(obj, nullptr);
    const TOrvPrimitiveArray* a = obj->GetPrimitive(0);
    ASSERT_EQ(a->Type(), GL_TRIANGLES);
    ASSERT_EQ(a->Count(), 12);
    double area = 0;
    for (int32_t t = 0; t < 4; ++t) {
        const TOrvMathVector p = obj->Points()->GetVector(a->GetIndices(3 * t), 0);
        const TOrvMathVector q = obj->Points()->GetVector(a->GetIndices(3 * t + 1), 0);
        const TOrvMathVector r = obj->Points()->GetVector(a->GetIndices(3 * t + 2), 0);
        const double twice = (q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X);
        EXPECT_GT(twice, 0) << "triangle " << t << " turned over";
        area += twice / 2;
    }
    EXPECT_NEAR(area, 1.0 - 0.06, 1e-6); // the triangle of area 1 less the notch
    while (into.ComponentCount() > 0) into.Components(into.ComponentCount() - 1)->Free();
}

// =============================================================================
// Joined corners: OBJ gives every face corner a point of its own
// =============================================================================

// An OBJ of triangles whose corners name positions, texture coordinates
// (none when vt is empty) and normals by index, from 0.
struct ObjCorners {
    const char* what;
    std::vector<TOrvMathVector> v, vt, vn;
    std::vector<std::array<int, 3>> corners; // v, vt, vn; three a triangle
    int32_t points;                          // the distinct triplets
    std::string Text() const {
        std::ostringstream out;
        for (const auto& p : v) out << "v " << p.X << " " << p.Y << " " << p.Z << "\n";
        for (const auto& t : vt) out << "vt " << t.X << " " << t.Y << "\n";
        for (const auto& n : vn) out << "vn " << n.X << " " << n.Y << " " << n.Z << "\n";
        for (size_t c = 0; c < corners.size(); ++c) {
            const auto& k = corners[c];
            out << (c % 3 == 0 ? "f" : "") << " " << k[0] + 1 << "/";
            if (!vt.empty()) out << k[1] + 1;
            out << "/" << k[2] + 1 << (c % 3 == 2 ? "\n" : "");
        }
        return out.str();
    }
};

// A cube of 8 positions and 6 face normals, two triangles a side, seen
// from outside counter-clockwise.
ObjCorners Cube() {
    ObjCorners c{"cube", {}, {}, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, {}, 24};
    for (int i = 0; i < 8; ++i) c.v.push_back({i & 1 ? 0.4 : -0.4, i & 2 ? 0.4 : -0.4, i & 4 ? 0.4 : -0.4});
    const int sides[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (int s = 0; s < 6; ++s)
        for (int k : {0, 1, 2, 0, 2, 3}) c.corners.push_back({sides[s][k], 0, s});
    return c;
}

// A 3 x 3 grid of shared points, each with its own texture coordinates and
// normal (a smooth surface).
ObjCorners SmoothGrid() {
    ObjCorners c{"smooth grid", {}, {}, {}, {}, 9};
    const TOrvMathVector normals[9] = {{0, 0, 1},   {0, 1, 0},   {1, 0, 0},   {0, 0.6, 0.8}, {0.6, 0, 0.8},
                                       {0.8, 0, 0.6}, {0, 0.8, 0.6}, {0.6, 0.8, 0}, {0.8, 0.6, 0}};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            c.v.push_back({i * 0.5 - 0.5, j * 0.5 - 0.5, i == 1 && j == 1 ? 0.25 : 0});
            c.vt.push_back({i * 0.5, j * 0.5, 0});
            c.vn.push_back(normals[3 * j + i]);
        }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int a = 3 * j + i, quad[4] = {a, a + 1, a + 4, a + 3};
            for (int k : {0, 1, 2, 0, 2, 3}) c.corners.push_back({quad[k], quad[k], quad[k]});
        }
    return c;
}

// Two squares sharing an edge, each with texture coordinates of its own: the
// corners on the edge differ only in those (a seam) and stay apart.
ObjCorners Seam() {
    ObjCorners c{"seam",
                 {{-1, -0.5, 0}, {0, -0.5, 0}, {0, 0.5, 0}, {-1, 0.5, 0}, {1, -0.5, 0}, {1, 0.5, 0}},
                 {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                 {{0, 0, 1}},
                 {},
                 8};
    const int squares[2][4] = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    for (int s = 0; s < 2; ++s)
        for (int k : {0, 1, 2, 0, 2, 3}) c.corners.push_back({squares[s][k], 4 * s + k, 0});
    return c;
}

TEST(OrvModelImport, ObjCornersWithTheSameAttributesAreJoined) {
    TempDir dir;
    for (const ObjCorners& c : {Cube(), SmoothGrid(), Seam()}) {
        SCOPED_TRACE(c.what);
        WriteFile(dir.File("m.obj"), c.Text());
        TOrvNode into(nullptr);
        OrvImportModel(dir.File("m.obj"), &into);
        TOrvPrimitiveObj* obj = FirstObject(&into);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->Points()->Count(), c.points);
        // Every corner keeps what the file gives it
        const TOrvPrimitiveArray* a = obj->GetPrimitive(0);
        ASSERT_EQ(a->Type(), GL_TRIANGLES);
        ASSERT_EQ(a->Count(), int32_t(c.corners.size()));
        for (size_t k = 0; k < c.corners.size(); ++k) {
            const int32_t p = a->GetIndices(int32_t(k));
            ASSERT_TRUE(p >= 0 && p < obj->Points()->Count());
            const auto& want = c.corners[k];
            const TOrvMathVector pos = obj->Points()->GetVector(p, 0), nrm = obj->Points()->GetVector(p, 1);
            EXPECT_NEAR(Distance(pos, c.v[size_t(want[0])]), 0, 1e-6) << "corner " << k;
            EXPECT_NEAR(Distance(nrm, c.vn[size_t(want[2])]), 0, 1e-6) << "corner " << k;
            if (!c.vt.empty()) {
                EXPECT_NEAR(Distance(obj->Points()->GetVector(p, 2), c.vt[size_t(want[1])]), 0, 1e-6) << "corner " << k;
            }
        }
        while (into.ComponentCount() > 0) into.Components(into.ComponentCount() - 1)->Free();
    }
}

TEST(OrvModelImport, JoinedObjCubeDrawsAsOnePointACorner) {
    // The cube turned to show three sides, against the same cube built in
    // code with a point for each of its 36 corners
    TempDir dir;
    const ObjCorners cube = Cube();
    WriteFile(dir.File("cube.obj"), cube.Text());
    ModelScene scene;
    auto* imported = new TOrvNode(scene.Owner());
    OrvImportModel(dir.File("cube.obj"), imported);
    std::vector<TOrvMathVector> points, normals;
    std::vector<int32_t> triangles;
    for (const auto& k : cube.corners) {
        triangles.push_back(int32_t(points.size()));
        points.push_back(cube.v[size_t(k[0])]);
        normals.push_back(cube.vn[size_t(k[2])]);
    }
    auto* built = new TOrvNode(scene.Owner());
    built->Add(HandObject(scene.Owner(), points, normals, triangles));
    for (TOrvNode* n : {imported, built}) {
        n->Transformation()->Rotation()->SetX(30);
        n->Transformation()->Rotation()->SetY(40);
    }
    const Pixels got = scene.Picture(imported);
    EXPECT_LE(MaxDifference(scene.Picture(built), got), 1);
    EXPECT_GT(got.CountLit(), 500);
}

TEST(OrvModelImport, ATruncatedPlyFaceDoesNotAbortTheProcess) {
    // Found by fuzz/model_import: the last face announces two points and has
    // one; the model library's own triangulation aborts the process on it.
    TempDir dir;
    WriteFile(dir.File("two.ply"), "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                                   "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                                   "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                                   "0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0 255 255 2 2 2 3\n");
    TOrvNode into(nullptr);
    OrvImportModel(dir.File("two.ply"), &into);
    TOrvPrimitiveObj* obj = FirstObject(&into);
    ASSERT_NE(obj, nullptr);
    for (int32_t i = 0; i < obj->GetPrimitiveCount(); ++i)
        EXPECT_TRUE(obj->GetPrimitive(i)->IndicesWithin(obj->Points()->Count()));
    while (into.ComponentCount() > 0) into.Components(into.ComponentCount() - 1)->Free();
}

TEST(OrvModelImport, ShearIsBakedIntoThePointsWithAWarning) {
    TempDir dir;
    std::string doc = kZUpCollada;
    doc.replace(doc.find("<translate>-0.4 0 0</translate>"), std::string("<translate>-0.4 0 0</translate>").size(),
                "<matrix>1 0 0.5 -0.4 0 1 0 0 0 0 1 0 0 0 0 1</matrix>");
    WriteFile(dir.File("shear.dae"), doc);
    TOrvNode into(nullptr);
    std::vector<std::string> warnings;
    OrvImportModel(dir.File("shear.dae"), &into, &warnings);
    const auto baked = std::find_if(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("node \"left\"") != std::string::npos && w.find("baked") != std::string::npos;
    });
    ASSERT_NE(baked, warnings.end());
    EXPECT_NE(baked->find("shear.dae"), std::string::npos);
    // The baked post leans: its top corners moved along x by half the height
    bool leaning = false;
    for (fw::Component* c : into.OwnedComponents())
        if (auto* o = dynamic_cast<TOrvPrimitiveObj*>(c)) {
            const TOrvBoundingBox box = OrvPointsBounds(*o->Points());
            if (box.Size().X > 0.5) leaning = true;
        }
    EXPECT_TRUE(leaning);
    while (into.ComponentCount() > 0) into.Components(into.ComponentCount() - 1)->Free();
}

// =============================================================================
// Round trips: exported from code, imported again
// =============================================================================

// A hierarchy: a textured square turned and moved, a smaller copy of it, and
// a vertex-coloured triangle; materials on all. What a format carries: OBJ
// keeps vertex colours only when every mesh has them, PLY keeps no
// materials (only the coloured triangle, moved by a node).
enum class Parts { All, NoColours, ColoursOnly };
struct CodeScene {
    TOrvNode* Root;
    explicit CodeScene(fw::Component* owner, Parts parts = Parts::All) {
        Root = new TOrvNode(owner);
        if (parts != Parts::ColoursOnly) Squares(owner);
        if (parts == Parts::NoColours) return;
        TOrvPrimitiveObj* tri = HandObject(owner, {{0.2, 0.2, 0.1}, {0.8, 0.2, 0.1}, {0.5, 0.8, 0.1}}, {{0, 0, 1}},
                                           {0, 1, 2});
        const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k) tri->Points()->SetValues(i, k, 3, colours[i][k]);
        tri->Points()->SetRenderArrays({daVertex, daNormal, daColor});
        tri->SetColorAsMaterial(cmAmbientDiffuse);
        tri->SetMaterial(new TOrvMaterial(owner));
        auto* at = new TOrvNode(owner);
        at->Transformation()->Translation()->SetValues(-0.3f, -0.5f, 0);
        at->Add(tri);
        Root->Add(at);
    }
    void Squares(fw::Component* owner) {
        auto* mat = new TOrvMaterial(owner);
        TOrvColor c;
        c.SetParams({0.9f, 0.7f, 0.3f, 1});
        mat->ColorDiffuse()->Assign(&c);
        auto* tex = new TOrvTexture(owner);
        const fw::gfx::Bitmap q = Quarters();
        tex->SetBitmap(&q);
        auto* a = new TOrvNode(owner);
        a->Transformation()->SetOrder(toTraRotSca);
        a->Transformation()->Translation()->SetValues(-0.3f, 0.2f, 0);
        a->Transformation()->Rotation()->SetValues(0, 0, 30);
        Root->Add(a);
        for (int i = 0; i < 2; ++i) {
            TOrvPrimitiveObj* sq = HandObject(owner, kSquare, {{0, 0, 1}}, kSquareFaces);
            const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; ++k) sq->Points()->SetVectorUnlinked(k, 2, {uv[k][0], uv[k][1], 0});
            sq->SetMaterial(mat);
            sq->SetTexture(tex);
            sq->SetTextured(true);
            if (i == 0) a->Add(sq);
            else {
                auto* b = new TOrvNode(owner);
                b->Transformation()->SetOrder(toTraRotSca);
                b->Transformation()->Translation()->SetValues(0.5f, -0.4f, 0);
                b->Transformation()->Scale()->SetValues(0.5f, 0.5f, 1);
                b->Add(sq);
                a->Add(b);
            }
        }
    }
};

class OrvModelRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(OrvModelRoundTrip, GivesTheSamePicture) {
    const std::string ext = GetParam();
    TempDir dir;
    ModelScene scene;
    CodeScene code(scene.Owner(), ext == "obj" ? Parts::NoColours : ext == "ply" ? Parts::ColoursOnly : Parts::All);
    const std::string file = dir.File("scene." + ext);
    std::vector<std::string> warnings;
    OrvExportModel(code.Root, file, "", &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    auto* imported = new TOrvNode(scene.Owner());
    std::vector<std::string> importWarnings;
    OrvImportModel(file, imported, &importWarnings);
    const Pixels want = scene.Picture(code.Root);
    const Pixels got = scene.Picture(imported);
    EXPECT_GT(want.CountLit(), 150);
    EXPECT_LE(MaxDifference(want, got), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, OrvModelRoundTrip, ::testing::Values("gltf", "glb", "obj", "ply"),
                         [](const auto& info) { return std::string(info.param); });

TEST(OrvModelRoundTrip, StlKeepsTheTrianglesAndTheirPlaces) {
    TempDir dir;
    TOrvNode root(nullptr);
    auto* node = new TOrvNode(&root);
    node->Transformation()->Translation()->SetValues(1, 2, 3);
    root.Add(node);
    auto* box = new TOrvBox(&root);
    node->Add(box);
    OrvExportModel(&root, dir.File("box.stl"));
    TOrvNode back(nullptr);
    OrvImportModel(dir.File("box.stl"), &back);
    const TOrvBoundingBox want = root.GetBounds();
    const TOrvBoundingBox got = back.GetBounds();
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(want.Corner(i).X, got.Corner(i).X, 1e-5);
        EXPECT_NEAR(want.Corner(i).Y, got.Corner(i).Y, 1e-5);
        EXPECT_NEAR(want.Corner(i).Z, got.Corner(i).Z, 1e-5);
    }
    for (TOrvNode* n : {&root, &back})
        while (n->ComponentCount() > 0) n->Components(n->ComponentCount() - 1)->Free();
}

TEST(OrvModelImport, GlbWithEmbeddedTextureReadsTheImage) {
    TempDir dir;
    ModelScene scene;
    CodeScene code(scene.Owner());
    OrvExportModel(code.Root, dir.File("scene.glb"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("scene_tex0.png"))); // inside the GLB
    auto* imported = new TOrvNode(scene.Owner());
    std::vector<std::string> warnings;
    OrvImportModel(dir.File("scene.glb"), imported, &warnings);
    // glTF materials are metallic-roughness ones: reduced to the base colour
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("metallic and roughness parameters reduced to the base colour"), std::string::npos)
        << warnings[0];
    const TOrvTexture* tex = nullptr;
    for (fw::Component* c : imported->OwnedComponents())
        if (auto* t = dynamic_cast<TOrvTexture*>(c)) tex = t;
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(tex->Bitmap()->Width(), 4);
    EXPECT_EQ(tex->Bitmap()->Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(tex->Bitmap()->Pixel(3, 3), 0xFFFFFFu);
}

// =============================================================================
// Warnings and errors
// =============================================================================

TEST(OrvModelImport, MissingTextureIsAWarningNamingFileAndTexture) {
    TempDir dir;
    WriteFile(dir.File("m.mtl"), "newmtl paint\nKd 1 0 0\nmap_Kd ../../elsewhere/wood.png\n");
    WriteFile(dir.File("m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                 "usemtl paint\nf 1/1 2/2 3/3\n");
    TOrvNode into(nullptr);
    std::vector<std::string> warnings;
    OrvImportModel(dir.File("m.obj"), &into, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("m.obj"), std::string::npos);
    EXPECT_NE(warnings[0].find("wood.png"), std::string::npos);
    EXPECT_NE(warnings[0].find("not found"), std::string::npos);
    EXPECT_EQ(into.Count(), 1);
    while (into.ComponentCount() > 0) into.Components(into.ComponentCount() - 1)->Free();
}

TEST(OrvModelImport, BadFilesRaiseNamingFileAndReasonAndLeaveTheNodeAlone) {
    TempDir dir;
    WriteFile(dir.File("garbage.xyz"), std::string(200, '\x07'));
    std::string stl(84, '\0');
    stl[80] = 10; // ten triangles announced, none there
    WriteFile(dir.File("short.stl"), stl);
    WriteFile(dir.File("short.ply"), "ply\nformat binary_little_endian 1.0\nelement vertex 100\n"
                                     "property float x\nproperty float y\nproperty float z\n"
                                     "element face 10\nproperty list uchar int vertex_indices\nend_header\n"
                                     "\x01\x02\x03");
    WriteFile(dir.File("broken.gltf"), "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [ {");
    WriteFile(dir.File("badindex.obj"), "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
    // A PLY header without its end (the model library's reader would not stop)
    WriteFile(dir.File("endless.ply"), "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n0\n");
    WriteFile(dir.File("endless2.ply"), "ply\nformat ascii 1.0\nelement vertex 1\nproperty float xend_header\n0\n");
    const auto glb = [](uint32_t length, uint32_t chunk) {
        std::string b = "glTF";
        for (uint32_t v : {2u, length, chunk, 0x4E4F534Au}) b.append(reinterpret_cast<const char*>(&v), 4);
        return b + "{}  ";
    };
    WriteFile(dir.File("long.glb"), glb(4096, 4));
    WriteFile(dir.File("chunk.glb"), glb(24, 1000000));
    WriteFile(dir.File("cr.ply"), "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\rend_header\n0\n");
    std::filesystem::create_directory(dir.File("folder.obj"));
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {dir.File("absent.obj"), "no such file"},   {dir.File("folder.obj"), "folder"},
        {dir.File("garbage.xyz"), "garbage.xyz\":"}, {dir.File("short.stl"), "short.stl\":"},
        {dir.File("short.ply"), "short.ply\":"},     {dir.File("broken.gltf"), "broken.gltf\":"},
        {dir.File("badindex.obj"), "badindex.obj\":"},
        {dir.File("endless.ply"), "PLY header line 5: expected ply, format, comment, element NAME COUNT, "
                                  "property TYPE NAME or end_header, found \"0\""},
        {dir.File("endless2.ply"), "PLY header line 5:"},
        {dir.File("cr.ply"), "PLY header line 4: expected text, found a control character"},
        {dir.File("long.glb"), "GLB header: expected a length within the file's 24 bytes, found 4096"},
        {dir.File("chunk.glb"), "GLB chunk at byte 12: expected a length within the file, found 1000000"},
    };
    for (const auto& c : cases) {
        TOrvNode into(nullptr);
        auto* keep = new TOrvNode(&into);
        into.Add(keep);
        try {
            OrvImportModel(c.file, &into);
            ADD_FAILURE() << c.file << " was imported";
        } catch (const fw::Exception& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("OrvImportModel: \"" + c.file + "\": ", 0), 0u) << m;
            EXPECT_NE(m.find(c.reason), std::string::npos) << m;
            EXPECT_GT(m.size(), ("OrvImportModel: \"" + c.file + "\": ").size() + 4) << m;
        }
        EXPECT_EQ(into.Count(), 1) << c.file;
        EXPECT_EQ(into.ComponentCount(), 1) << c.file;
        keep->Free();
    }
}

TEST(OrvModelExport, RefusesUnknownFormatsAndEmptyScenes) {
    TempDir dir;
    TOrvNode root(nullptr);
    const auto message = [&](const std::string& file, const std::string& format) {
        try {
            OrvExportModel(&root, file, format);
        } catch (const fw::Exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(dir.File("a.obj"), ""),
              "OrvExportModel: \"" + dir.File("a.obj") +
                  "\": nothing to write: no enabled primitive object with points and faces");
    auto* box = new TOrvBox(&root);
    root.Add(box);
    EXPECT_EQ(message(dir.File("a.dae"), ""), "OrvExportModel: \"" + dir.File("a.dae") +
                                                  "\": expected the format gltf, glb, obj, stl or ply, found \"dae\"");
    EXPECT_NE(message(dir.File("no/such/folder/a.stl"), "").find("cannot write it"), std::string::npos);
    box->Free();
}

TEST(OrvModelExport, ObjWarnsWhenSomeMeshesHaveColoursAndOthersNot) {
    TempDir dir;
    fw::Component owner(nullptr);
    CodeScene code(&owner);
    std::vector<std::string> warnings;
    OrvExportModel(code.Root, dir.File("mixed.obj"), "", &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "\"" + dir.File("mixed.obj") +
                               "\": vertex colours not written: OBJ keeps them only when every mesh has them");
    EXPECT_TRUE(std::filesystem::exists(dir.File("mixed.mtl")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("mixed_tex0.png")));
}

// =============================================================================
// The component
// =============================================================================

TEST(OrvModelComponent, LoadsIntoItsNodeAndReportsWarnings) {
    TempDir dir;
    WriteFile(dir.File("m.mtl"), "newmtl paint\nKd 1 0 0\nmap_Kd gone.png\n");
    WriteFile(dir.File("m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                 "usemtl paint\nf 1/1 2/2 3/3\n");
    fw::Component owner(nullptr);
    auto* model = new TOrvModel(&owner);
    try {
        model->Load();
        ADD_FAILURE() << "loaded without a node";
    } catch (const fw::Exception& e) {
        EXPECT_STREQ(e.what(), "TOrvModel.Load: expected a node to load into, found none");
    }
    auto* node = new TOrvNode(&owner);
    model->SetNode(node);
    model->FileName = dir.File("m.obj");
    std::vector<std::string> seen;
    model->OnWarning = [&](TOrvModel* sender, const std::string& m) {
        EXPECT_EQ(sender, model);
        seen.push_back(m);
    };
    model->Load();
    EXPECT_EQ(node->Count(), 1);
    ASSERT_EQ(model->Warnings().size(), 1u);
    EXPECT_EQ(seen, model->Warnings());
    node->Free();
    EXPECT_EQ(model->Node(), nullptr);
    EXPECT_NE(fw::FindClass("TOrvModel"), nullptr);
}

} // namespace
