// Shared geometry: shapes built alike and copies hold one geometry, every
// writing access path takes a private copy first (the other holders keep
// theirs exactly), writing pointers handed out keep the arrays private, and
// bounds follow each object's own geometry.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OrvAttr.h"
#include "OrvExchange.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "geometry/detail/GeometryLists.h"
#include "platform/core/Component.h"
#include "platform/gfx/Bitmap.h"
#include "support/SceneFixture.h"
#include "support/SphereDocument.h"
#include "support/TempDir.h"

namespace {

// Everything a caller can read of an object's geometry.
struct Snapshot {
    int32_t size = 0, count = 0;
    uint8_t define = 0, render = 0;
    std::vector<double> values;
    std::vector<int32_t> flags;
    std::vector<int32_t> arrays;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const TOrvPrimitiveObj& o) {
    Snapshot s;
    const TOrvPrimitivePoints& p = *o.Points();
    s.size = p.Size();
    s.count = p.Count();
    s.define = p.DefineArrays().Mask();
    s.render = p.RenderArrays().Mask();
    for (int32_t i = 0; i < p.Size(); ++i) {
        for (int32_t sel = 0; sel <= 3; ++sel)
            for (int32_t c = 0; c <= 3; ++c) s.values.push_back(p.GetValues(i, c, sel));
        s.flags.push_back(p.GetEdgeFlag(i));
        s.flags.push_back(p.GetFlag(i, pfSharedNormal) * 2 + p.GetFlag(i, pfLinkedPosition));
    }
    for (int32_t a = 0; a < o.GetPrimitiveCount(); ++a) {
        const TOrvPrimitiveArray& arr = *o.GetPrimitive(a);
        s.arrays.insert(s.arrays.end(), {-1, arr.Type(), arr.Count(), arr.Size(), arr.Enabled(), arr.Textured(),
                                         arr.Texture() != nullptr});
        for (int32_t k = 0; k < arr.Size(); ++k) s.arrays.push_back(arr.GetIndices(k));
    }
    return s;
}

// To's geometry made a value-by-value copy of From's.
void CopyValues(const TOrvPrimitiveObj& From, TOrvPrimitiveObj& To) {
    const TOrvPrimitivePoints& f = *From.Points();
    TOrvPrimitivePoints& t = *To.Points();
    t.SetSize(0);
    t.SetDefineArrays(f.DefineArrays());
    t.SetRenderArrays(f.RenderArrays());
    t.SetCount(f.Count());
    t.SetSize(f.Size());
    for (int32_t i = 0; i < f.Size(); ++i) {
        for (int32_t sel = 0; sel <= 2; ++sel) t.SetVectorUnlinked(i, sel, f.GetVector(i, sel));
        for (int32_t c = 0; c <= 3; ++c) t.SetValues(i, c, 3, f.GetValues(i, c, 3));
        t.SetEdgeFlag(i, f.GetEdgeFlag(i));
        for (int32_t bit : {pfSharedNormal, pfLinkedPosition}) t.SetFlag(i, bit, f.GetFlag(i, bit));
    }
    To.ClearPrimitives();
    for (int32_t a = 0; a < From.GetPrimitiveCount(); ++a) {
        const TOrvPrimitiveArray& src = *From.GetPrimitive(a);
        TOrvPrimitiveArray& dst = *To.GetPrimitive(To.AddPrimitiveArray(src.Type()));
        dst.SetSize(src.Size());
        for (int32_t k = 0; k < src.Size(); ++k) dst.SetIndices(k, src.GetIndices(k));
        dst.SetCount(src.Count());
        dst.SetSize(src.Size());
        dst.SetEnabled(src.Enabled());
        dst.SetTextured(src.Textured());
        dst.SetTexture(src.Texture());
    }
}

struct Edit {
    const char* name;
    std::function<void(TOrvSphere&)> apply;
};

// Every way of writing a built geometry: through the point list, through an
// array, and through the object's own operations.
const std::vector<Edit>& Edits() {
    static const std::vector<Edit> edits = {
        {"Points.SetVector", [](TOrvSphere& s) { s.Points()->SetVector(5, 0, {9, 9, 9}); }},
        {"Points.SetVector linked", [](TOrvSphere& s) { s.Points()->SetVector(0, 0, {0, 0, 3}); }},
        {"Points.SetValues", [](TOrvSphere& s) { s.Points()->SetValues(7, 1, 1, 0.5); }},
        {"Points.SetValues texture", [](TOrvSphere& s) { s.Points()->SetValues(7, 0, 2, 0.25); }},
        {"Points.SetPoint",
         [](TOrvSphere& s) {
             TOrvPointItem item;
             item.Point()->SetAsMathVector({1, 2, 3});
             s.Points()->SetPoint(3, &item);
         }},
        {"Points.Add", [](TOrvSphere& s) { s.Points()->Add(1, 2, 3); }},
        {"Points.Add list", [](TOrvSphere& s) { s.Points()->Add(s.Points()); }},
        {"Points.Delete", [](TOrvSphere& s) { s.Points()->Delete(2, 3); }},
        {"Points.ScalePoints", [](TOrvSphere& s) { s.Points()->ScalePoints(2, 2, 2); }},
        {"Points.MovePoints", [](TOrvSphere& s) { s.Points()->MovePoints(1, 0, 0); }},
        {"Points.LiftPoint", [](TOrvSphere& s) { s.Points()->LiftPoint(20, 0.5); }},
        {"Points.SetFlag", [](TOrvSphere& s) { s.Points()->SetFlag(20, pfSharedNormal, true); }},
        {"Points.SetEdgeFlag",
         [](TOrvSphere& s) {
             s.Points()->SetDefineArrays(s.Points()->DefineArrays() + TOrvArrays{daEdgeFlag});
             s.Points()->SetEdgeFlag(4, 0);
         }},
        {"Points.SetSize", [](TOrvSphere& s) { s.Points()->SetSize(50); }},
        {"Points.SetCount", [](TOrvSphere& s) { s.Points()->SetCount(130); }},
        {"Points.SetDefineArrays", [](TOrvSphere& s) { s.Points()->SetDefineArrays(TOrvArrays{daVertex}); }},
        {"Points.SetRenderArrays", [](TOrvSphere& s) { s.Points()->SetRenderArrays(TOrvArrays{daVertex}); }},
        {"Points.Assign",
         [](TOrvSphere& s) {
             TOrvPrimitivePoints other;
             other.Add(1, 1, 1);
             s.Points()->Assign(&other);
         }},
        {"Array.SetIndices", [](TOrvSphere& s) { s.GetPrimitive(0)->SetIndices(0, 5); }},
        {"Array.AddIndex", [](TOrvSphere& s) { s.GetPrimitive(1)->AddIndex(3); }},
        {"Array.Insert", [](TOrvSphere& s) { s.GetPrimitive(1)->Insert(0, 3); }},
        {"Array.Delete", [](TOrvSphere& s) { s.GetPrimitive(2)->Delete(0, 4); }},
        {"Array.SetEnabled", [](TOrvSphere& s) { s.GetPrimitive(3)->SetEnabled(false); }},
        {"Array.SetType", [](TOrvSphere& s) { s.GetPrimitive(3)->SetType(GL_TRIANGLES); }},
        {"Array.Invert", [](TOrvSphere& s) { s.GetPrimitive(0)->Invert(); }},
        {"Array.SetSize", [](TOrvSphere& s) { s.GetPrimitive(0)->SetSize(3); }},
        {"Array.SetTextured", [](TOrvSphere& s) { s.GetPrimitive(0)->SetTextured(true); }},
        {"Array.Add", [](TOrvSphere& s) { s.GetPrimitive(1)->Add(std::as_const(s).GetPrimitive(2), 1); }},
        {"AddIndex", [](TOrvSphere& s) { s.AddIndex(7); }},
        {"AddIndex to an array", [](TOrvSphere& s) { s.AddIndex(7, 4); }},
        {"AddPrimitiveArray", [](TOrvSphere& s) { s.AddPrimitiveArray(GL_POINTS); }},
        {"DeletePrimitiveArray", [](TOrvSphere& s) { s.DeletePrimitiveArray(2, 3); }},
        {"Invert", [](TOrvSphere& s) { s.Invert(); }},
        {"SetTextured", [](TOrvSphere& s) { s.SetTextured(true); }},
        {"FreePoints", [](TOrvSphere& s) { s.FreePoints(30, 2); }},
        {"FreeUnusedPoints",
         [](TOrvSphere& s) {
             s.Points()->Add(5, 5, 5);
             s.FreeUnusedPoints();
         }},
        {"CalcNormals",
         [](TOrvSphere& s) {
             s.Points()->SetVector(8, 0, {0.5, 0.5, 0.5});
             s.CalcNormals();
         }},
        {"CalcTexture",
         [](TOrvSphere& s) {
             s.TextureFlags()->SetMode(txLinearX);
             s.CalcTexture();
         }},
        {"AddPrimitiveObj itself", [](TOrvSphere& s) { s.AddPrimitiveObj(&s); }},
        {"SplitTriangle", [](TOrvSphere& s) { s.SplitTriangle(0, 1); }},
        {"Extrude", [](TOrvSphere& s) { s.Extrude(0.1, 1, false); }},
        {"SetReliefBitmap",
         [](TOrvSphere& s) {
             fw::gfx::Bitmap bmp(4, 4);
             bmp.Fill(0xFFFFFF);
             s.SetReliefBitmap(&bmp, 1, 1, 1);
         }},
        {"Init after a setter", [](TOrvSphere& s) {
             s.SetRadius(3);
             s.Init();
         }}};
    return edits;
}

class SharedGeometry : public testing::Test {
protected:
    ~SharedGeometry() override { owner->Free(); }
    fw::Component* owner_ = new fw::Component(nullptr);
    fw::Component* const& owner = owner_;
    TOrvSphere* Sphere(double radius = 1) {
        auto* s = new TOrvSphere(owner);
        s->SetRadius(radius);
        s->Init();
        return s;
    }
};

TEST_F(SharedGeometry, ShapesBuiltAlikeHoldOneGeometry) {
    TOrvSphere* a = Sphere();
    TOrvSphere* b = Sphere();
    EXPECT_TRUE(a->SharesGeometryWith(*b));
    EXPECT_TRUE(a->Points()->SharesArraysWith(*b->Points()));
    EXPECT_EQ(a->Points()->Vertices(), b->Points()->Vertices());
    EXPECT_EQ(Take(*a), Take(*b));
    EXPECT_NE(a->Points(), b->Points()); // each object keeps a point list of its own

    // Another size: own positions, but the normals, texture coordinates,
    // flags and arrays are the same values and held once.
    TOrvSphere* c = Sphere(2);
    EXPECT_FALSE(a->Points()->SharesArraysWith(*c->Points()));
    EXPECT_EQ(a->Points()->Normals(), c->Points()->Normals());
    EXPECT_EQ(a->Points()->TexCoords(), c->Points()->TexCoords());
    EXPECT_TRUE(a->SharesGeometryWith(*c));

    // Other details: nothing in common.
    auto* d = new TOrvSphere(owner);
    d->SetSlices(12);
    d->Init();
    EXPECT_FALSE(a->SharesGeometryWith(*d));
    EXPECT_NE(a->Points()->Normals(), d->Points()->Normals());
}

TEST_F(SharedGeometry, CopiesShareTheSourcesGeometry) {
    TOrvSphere* a = Sphere();
    a->SetTextured(true);
    auto* copy = new TOrvPrimitiveObj(owner);
    copy->Assign(a);
    EXPECT_TRUE(copy->SharesGeometryWith(*a));
    EXPECT_TRUE(copy->Points()->SharesArraysWith(*a->Points()));
    EXPECT_EQ(Take(*copy), Take(*a));
    EXPECT_TRUE(copy->Initialized());
}

// Each edit on one holder changes that holder exactly as it changes an
// object that shares nothing, and leaves the other holder as it was.
TEST_F(SharedGeometry, EveryWriteCopiesFirst) {
    for (const Edit& e : Edits()) {
        SCOPED_TRACE(e.name);
        TOrvSphere* edited = Sphere();
        TOrvSphere* other = Sphere();
        auto* copy = new TOrvSphere(owner);
        copy->Assign(other);
        ASSERT_TRUE(edited->SharesGeometryWith(*other));
        const Snapshot before = Take(*other);

        // The same edit on a sphere whose geometry was copied value by value
        // into fresh storage, so that it shares nothing.
        auto* alone = new TOrvSphere(owner);
        alone->Init();
        CopyValues(*edited, *alone);
        ASSERT_FALSE(alone->SharesGeometryWith(*edited));
        ASSERT_FALSE(alone->Points()->SharesArraysWith(*edited->Points()));
        ASSERT_EQ(Take(*alone), Take(*edited));

        e.apply(*edited);
        e.apply(*alone);
        EXPECT_EQ(Take(*edited), Take(*alone));
        EXPECT_NE(Take(*edited), before);
        EXPECT_EQ(Take(*other), before);
        EXPECT_EQ(Take(*copy), before);
        edited->Free();
        alone->Free();
        copy->Free();
        other->Free();
    }
}

TEST_F(SharedGeometry, AWritingPointerKeepsTheArraysPrivate) {
    TOrvSphere* a = Sphere();
    TOrvPrimitiveArray* held = a->GetPrimitive(1); // access for writing
    EXPECT_FALSE(a->SharesGeometryWith(*Sphere()));
    auto* copy = new TOrvPrimitiveObj(owner);
    copy->Assign(a);
    EXPECT_FALSE(copy->SharesGeometryWith(*a));
    const Snapshot before = Take(*copy);
    held->SetIndices(0, 99);
    EXPECT_EQ(Take(*copy), before);
    EXPECT_EQ(std::as_const(*a).GetPrimitive(1)->GetIndices(0), 99);

    // A rebuild frees the arrays the pointer was into; the new ones are shared.
    a->Init();
    EXPECT_TRUE(a->SharesGeometryWith(*Sphere()));
}

TEST_F(SharedGeometry, ThePointListStaysTheObjectsOwnAcrossBuilds) {
    TOrvSphere* a = Sphere();
    TOrvPrimitivePoints* held = a->Points();
    a->SetSlices(16);
    a->Init();
    EXPECT_EQ(held, a->Points());
    EXPECT_EQ(held->Count(), 17 * 11);
    held->SetVector(0, 0, {4, 4, 4});
    TOrvSphere* b = Sphere();
    b->SetSlices(16);
    b->Init();
    EXPECT_EQ(b->Points()->GetVector(0, 0).Z, 1.0);
}

TEST_F(SharedGeometry, BoundsFollowEachHoldersOwnGeometry) {
    TOrvSphere* a = Sphere();
    TOrvSphere* b = Sphere();
    EXPECT_DOUBLE_EQ(a->GetLocalBounds().Max.X, b->GetLocalBounds().Max.X);
    a->Points()->ScalePoints(3, 3, 3);
    a->InvalidateBounds();
    EXPECT_NEAR(a->GetLocalBounds().Max.Z, 3, 1e-12);
    EXPECT_NEAR(b->GetLocalBounds().Max.Z, 1, 1e-12);
}

// The benchmarks' sphere document loads back as the scene that was built
// (every value written with enough digits), and the loaded spheres hold one
// geometry; with distinct sizes they share all but their positions.
TEST_F(SharedGeometry, TheSphereDocumentLoadsTheBuiltSceneSharingItsGeometry) {
    orvtest::TempDir dir;
    for (bool distinct : {false, true}) {
        SCOPED_TRACE(distinct ? "distinct sizes" : "one size");
        const std::string file = dir.File(distinct ? "distinct.xml" : "spheres.xml");
        orvtest::WriteSphereDocument(file, 250, distinct);
        auto* builder = new fw::Component(owner); // the spheres' names are unique per owner
        auto* built = new TOrvNode(builder);
        orvtest::AddSpheres(builder, built, 250, distinct);
        auto* loaded = new TOrvNode(new fw::Component(owner));
        TOrvExchange exchange(nullptr);
        exchange.FileName = file;
        exchange.LoadfromFile(loaded);
        ASSERT_EQ(loaded->Count(), 250);
        for (int32_t i = 0; i < 250; ++i) {
            auto* a = dynamic_cast<TOrvSphere*>(built->Items(i));
            auto* b = dynamic_cast<TOrvSphere*>(loaded->Items(i));
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->Radius(), b->Radius());
            EXPECT_EQ(a->Transformation()->Translation()->GetAsMathVector().X,
                      b->Transformation()->Translation()->GetAsMathVector().X);
            EXPECT_EQ(a->Transformation()->Translation()->GetAsMathVector().Y,
                      b->Transformation()->Translation()->GetAsMathVector().Y);
            b->Init();
            auto* first = dynamic_cast<TOrvSphere*>(loaded->Items(0));
            if (i == 0) continue;
            EXPECT_TRUE(b->SharesGeometryWith(*first));
            EXPECT_EQ(b->Points()->SharesArraysWith(*first->Points()), !distinct);
            EXPECT_EQ(b->Points()->Normals(), first->Points()->Normals());
        }
    }
}

// Drawing, bounds and picking only read: the spheres still hold one geometry
// after frames on both draw paths and a selection pass.
TEST(SharedGeometryDrawing, DrawingKeepsTheGeometryShared) {
    orvtest::SceneFixture scene(32, 32);
    ASSERT_TRUE(scene.Active());
    auto* a = new TOrvSphere(scene.Owner());
    auto* b = new TOrvSphere(scene.Owner());
    b->SetDrawPath(dpPerArray);
    b->Transformation()->Translation()->SetX(0.5f);
    scene.OnScene = [&](TOrvView* v) {
        a->Render(v);
        b->Render(v);
    };
    scene.Frame();
    scene.Pass(dmSelection);
    scene.Frame();
    EXPECT_TRUE(a->GetBounds().Valid);
    EXPECT_TRUE(a->SharesGeometryWith(*b));
    EXPECT_TRUE(a->Points()->SharesArraysWith(*b->Points()));
    scene.OnScene = nullptr;
}

// --- Geometry lists ------------------------------------------------------------

// Cached spheres on a grid, drawn lit, with the geometry lists of their
// display lists shared or compiled inline.
class GeometryLists : public testing::Test {
protected:
    orvtest::SceneFixture scene{64, 64};
    TOrvNode* root = new TOrvNode(scene.Owner());
    std::vector<TOrvSphere*> spheres;

    ~GeometryLists() override {
        OrvSetSharedGeometryLists(true);
        scene.OnScene = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(scene.Active());
        auto* lit = new TOrvAttributes(scene.Owner());
        lit->SetLighting(true);
        for (int i = 0; i < 9; ++i) {
            auto* s = new TOrvSphere(scene.Owner());
            s->SetRadius(0.2);
            s->Transformation()->Translation()->SetAsMathVector({(i % 3 - 1) * 0.5, (i / 3 - 1) * 0.5, 0});
            s->Color()->SetColor(0x204080 + 0x101010 * i);
            s->SetColorAsMaterial(cmAmbientDiffuse);
            if (i == 0) s->SetAttributes(lit);
            s->SetCached(true);
            root->Add(s);
            spheres.push_back(s);
        }
        scene.OnScene = [this](TOrvView* v) {
            static const float pos[4] = {0.3f, 0.5f, 1.0f, 0.0f};
            glEnable(GL_LIGHT0);
            glLightfv(GL_LIGHT0, GL_POSITION, pos);
            glEnable(GL_DEPTH_TEST);
            root->Render(v);
        };
    }
    // The frame that compiles the lists, then the one that replays them.
    orvtest::Pixels Picture() {
        const orvtest::Pixels compiled = scene.Snapshot();
        const orvtest::Pixels replayed = scene.Snapshot();
        EXPECT_EQ(compiled.data, replayed.data);
        return replayed;
    }
    // The picture of the same scene with every list inline (none shared).
    orvtest::Pixels InlinePicture() {
        DropLists();
        OrvSetSharedGeometryLists(false);
        orvtest::Pixels p = Picture();
        DropLists();
        OrvSetSharedGeometryLists(true);
        return p;
    }
    void DropLists() {
        for (TOrvSphere* s : spheres) s->ClearCache();
        root->ClearCache();
    }
    // Whether Name is a display list of the shared space.
    bool IsList(uint32_t Name) {
        scene.View()->SetCurrent(true);
        const bool is = glIsList(Name);
        scene.View()->SetCurrent(false);
        return is;
    }
    static std::vector<uint32_t> Live() { return orv::detail::LiveGeometryLists(); }
};

TEST_F(GeometryLists, CachedEqualSpheresShareOneGeometryList) {
    const orvtest::Pixels unshared = InlinePicture();
    EXPECT_TRUE(Live().empty());
    const orvtest::Pixels shared = Picture();
    EXPECT_GT(shared.CountLit(), 500);
    EXPECT_EQ(shared.data, unshared.data);
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_TRUE(IsList(Live()[0]));
    std::vector<uint32_t> lists;
    for (TOrvSphere* s : spheres) {
        ASSERT_NE(s->CacheList(), 0u);
        EXPECT_EQ(s->SharedListsCalled(), 1u);
        EXPECT_TRUE(IsList(s->CacheList()));
        lists.push_back(s->CacheList());
    }
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(std::unique(lists.begin(), lists.end()), lists.end()); // one list per sphere

    // Freeing everything leaves no list behind, with the view's context
    // current or not.
    const uint32_t geometry = Live()[0];
    spheres.back()->Free();
    spheres.pop_back();
    scene.View()->SetCurrent(true);
    for (TOrvSphere* s : spheres) s->Free();
    scene.View()->SetCurrent(false);
    spheres.clear();
    EXPECT_TRUE(Live().empty());
    EXPECT_EQ(orv::detail::PendingGeometryListDeletions(), 0u);
    EXPECT_FALSE(IsList(geometry));
    for (uint32_t l : lists) EXPECT_FALSE(IsList(l));
}

// A cached node compiles its children's draws into its list: the spheres
// inside it share one geometry list too, held by the node alone.
TEST_F(GeometryLists, ACachedNodeOfEqualSpheresHoldsOneGeometryList) {
    for (TOrvSphere* s : spheres) s->SetCached(false);
    TOrvNode* inner = new TOrvNode(scene.Owner()); // through a nested node, one sphere cached itself
    root->Remove(spheres[4]);
    inner->Add(spheres[4]);
    spheres[4]->SetCached(true);
    root->Add(inner);
    root->SetCached(true);
    const orvtest::Pixels unshared = InlinePicture();
    const orvtest::Pixels shared = Picture();
    EXPECT_EQ(shared.data, unshared.data);
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(root->SharedListsCalled(), 1u);
    EXPECT_EQ(spheres[4]->CacheList(), 0u); // drawn into the node's list
    const uint32_t geometry = Live()[0];
    root->SetCached(false);
    EXPECT_TRUE(Live().empty());
    EXPECT_FALSE(IsList(geometry));
}

// An edit after the compile: the edited sphere keeps its old picture until
// its list is dropped, then gets a geometry list of its own; the others keep
// theirs and their pictures.
TEST_F(GeometryLists, AnEditedSphereGetsItsOwnGeometryList) {
    const orvtest::Pixels before = Picture();
    ASSERT_EQ(Live().size(), 1u);
    const uint32_t common = Live()[0];
    TOrvSphere* edited = spheres[4];
    edited->Points()->ScalePoints(1.5, 0.5, 1.5);
    EXPECT_EQ(Picture().data, before.data); // a cached leaf's own edits wait for its list
    edited->ClearCache();
    const orvtest::Pixels after = Picture();
    EXPECT_NE(after.data, before.data);
    std::vector<uint32_t> live = Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_NE(std::find(live.begin(), live.end(), common), live.end());
    for (TOrvSphere* s : spheres) EXPECT_EQ(s->SharedListsCalled(), 1u);

    // Dropping every other list keeps the edited sphere's own one alone.
    for (TOrvSphere* s : spheres)
        if (s != edited) s->ClearCache();
    EXPECT_FALSE(IsList(common));
    live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_NE(live[0], common);
    EXPECT_EQ(Picture().data, after.data);
    EXPECT_EQ(InlinePicture().data, after.data);
}

// Lists that would not hold geometry alone keep their draws inline: textured
// objects, the line and point polygon modes, the per-array path.
TEST_F(GeometryLists, OnlyGeometryOnlyDrawsShare) {
    auto* bitmap = new TOrvTexture(scene.Owner());
    bitmap->Bitmap()->SetSize(2, 2);
    for (int i = 0; i < 4; ++i) bitmap->Bitmap()->SetPixel(i % 2, i / 2, 0xFFFFFF);
    struct Case {
        const char* name;
        std::function<void(TOrvSphere*)> apply;
    };
    auto* lines = new TOrvAttributes(scene.Owner());
    lines->SetPolygonMode(pmLine);
    auto* points = new TOrvAttributes(scene.Owner());
    points->SetPolygonMode(pmPoint);
    const Case cases[] = {
        {"textured", [&](TOrvSphere* s) {
             s->SetTexture(bitmap);
             s->SetTextured(true);
         }},
        {"line mode", [&](TOrvSphere* s) { s->SetAttributes(lines); }},
        {"point mode", [&](TOrvSphere* s) { s->SetAttributes(points); }},
        {"per-array path", [&](TOrvSphere* s) { s->SetDrawPath(dpPerArray); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropLists();
        auto* s = new TOrvSphere(scene.Owner());
        s->SetRadius(0.2);
        c.apply(s);
        s->SetCached(true);
        scene.OnScene = [&](TOrvView* v) { s->Render(v); };
        const orvtest::Pixels shared = Picture();
        EXPECT_GT(shared.CountLit(), 20);
        EXPECT_EQ(s->SharedListsCalled(), 0u);
        EXPECT_TRUE(Live().empty());
        s->ClearCache();
        OrvSetSharedGeometryLists(false);
        EXPECT_EQ(Picture().data, shared.data);
        OrvSetSharedGeometryLists(true);
        s->Free();
    }
}

// Picking passes draw cached objects directly (never their lists): GetObj
// and the selection pass answer as with inline lists.
TEST_F(GeometryLists, PickingAnswersAsWithoutLists) {
    auto answers = [&] {
        std::vector<std::string> out;
        for (int y = 4; y < 64; y += 8)
            for (int x = 4; x < 64; x += 8) {
                fw::Persistent* obj = nullptr;
                const int32_t num = scene.View()->GetObj(x, y, obj);
                const auto at = std::find(spheres.begin(), spheres.end(), obj);
                TOrvSelectionList list;
                scene.View()->GetSelection(x, y, &list);
                out.push_back(std::to_string(num) + " " + std::to_string(at - spheres.begin()) + " " +
                              std::to_string(list.Count()));
            }
        return out;
    };
    OrvSetSharedGeometryLists(false);
    Picture();
    const std::vector<std::string> inlined = answers();
    OrvSetSharedGeometryLists(true);
    DropLists();
    Picture();
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(answers(), inlined);
    EXPECT_EQ(Live().size(), 1u);
    int hits = 0;
    for (const std::string& a : inlined) hits += a.find(" 9 ") == std::string::npos;
    EXPECT_GT(hits, 10);
}

} // namespace
