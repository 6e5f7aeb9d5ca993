// The property table from the side of a class that declares one: a new shape
// with two parameters, written the way docs/ARCHITECTURE.md describes, gets
// its defaults, its form-stream entries, its scene-document entries and its
// Assign from its rows alone.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "OrvExchange.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "geometry/detail/ShapeBuilder.h"
#include "platform/core/FormStream.h"
#include "support/FormRoundTrip.h"
#include "support/TempDir.h"

namespace {

// --- The example: a flat quad Width wide (X) and Length long (Z) ------------
class TExampleQuad : public TOrvPrimitiveObj {
    FW_CLASS(TExampleQuad, TOrvPrimitiveObj)
    explicit TExampleQuad(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }
    float Width() const { return FWidth; }
    float Length() const { return FLength; }
    void SetWidth(float Value) { FWidth = Value; FInitialized = false; }
    void SetLength(float Value) { FLength = Value; FInitialized = false; }
    void InitPoints() override {
        orv::detail::PointRings points(*this, 4, false);
        for (int i = 0; i < 4; ++i)
            points.Add({(i & 1 ? 0.5 : -0.5) * FWidth, 0, (i & 2 ? 1.0 : 0.0) * FLength}, {0, 1, 0}, i & 1, i / 2, 0);
    }
    void InitPrimitives() override {
        orv::detail::RingStrips arrays(*this, 4);
        arrays.Begin(GL_TRIANGLES, 6);
        arrays.Triangle(0, 2, 1);
        arrays.Triangle(1, 2, 3);
    }

private:
    float FWidth{};
    float FLength{};
};
FW_DEFINE_CLASS(TExampleQuad, [](fw::ClassBuilder<TExampleQuad>& b) {
    using T = TExampleQuad;
    b.Single("Width", &T::Width, &T::SetWidth).Field(&T::FWidth).Default(2).ZeroEntry().Doc();
    b.Single("Length", &T::Length, &T::SetLength).Field(&T::FLength).Default(1).ZeroEntry().Doc();
})
// --- End of the example (28 lines) ------------------------------------------

class PropertyTable : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterRenderClass(TExampleQuad::StaticClass()); }
    void TearDown() override { owner->Free(); }
    fw::Component* owner = new fw::Component(nullptr);
};

TEST_F(PropertyTable, TheRowsDescribeTheClassAndGiveItsDefaults) {
    const fw::ClassInfo& info = TExampleQuad::StaticClass();
    ASSERT_EQ(info.Table().size(), 2u);
    const fw::PropInfo& width = info.Table()[0];
    EXPECT_EQ(width.name, "Width");
    EXPECT_EQ(width.kind, fw::PropKind::Single);
    EXPECT_EQ(width.docKey, "Width");
    EXPECT_EQ(width.initial, std::optional<double>(2));
    EXPECT_TRUE(width.zeroEntry && width.assigns && width.published);
    // The published properties: the primitive object's, then the table's.
    EXPECT_EQ(info.Properties().back().name, "Length");
    EXPECT_EQ(info.FindProperty("width")->DocDefault(), std::optional<double>(2));

    auto* quad = new TExampleQuad(owner);
    EXPECT_EQ(quad->Width(), 2.0f);
    EXPECT_EQ(quad->Length(), 1.0f);
    const TOrvBoundingBox box = quad->GetLocalBounds();
    ASSERT_TRUE(box.Valid);
    EXPECT_DOUBLE_EQ(box.Max.X - box.Min.X, 2.0);
    EXPECT_DOUBLE_EQ(box.Max.Z - box.Min.Z, 1.0);
}

TEST_F(PropertyTable, AFormWritesAZeroAsAnEntryOfItsOwnAndReadsItBack) {
    orvtest::FormHolder root(nullptr);
    root.SetName("Root1");
    auto* quad = new TExampleQuad(&root);
    quad->SetName("Quad1");
    quad->SetWidth(0);
    quad->SetLength(3.5f);
    {
        orvtest::FormCopy<orvtest::FormHolder> copy(root);
        // Length among the published properties, Width after them.
        const size_t length = copy.text.find("Length = 3.5"), width = copy.text.find("Width = 0");
        ASSERT_NE(length, std::string::npos) << copy.text;
        ASSERT_NE(width, std::string::npos) << copy.text;
        EXPECT_LT(length, width) << copy.text;
        auto* back = copy.Find<TExampleQuad>("Quad1");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Width(), 0.0f);
        EXPECT_EQ(back->Length(), 3.5f);
    }
}

TEST_F(PropertyTable, ADocumentLeavesOutTheDefaultsAndReadsThroughTheSetters) {
    orvtest::TempDir dir;
    auto* node = new TOrvNode(owner);
    auto* quad = new TExampleQuad(owner);
    quad->SetName("Quad1");
    quad->SetWidth(4);
    node->Insert(0, quad);
    auto* exchange = new TOrvExchange(owner);
    exchange->FileName = dir.File("quad.xml");
    exchange->NoDefaultValues = true;
    exchange->SavetoFile(node);
    const std::string doc = orvtest::ReadFile(exchange->FileName);
    EXPECT_NE(doc.find("<TEXAMPLEQUAD name=\"Quad1\" ObjectName=\"Quad1\" Width=\"4\"/>"), std::string::npos) << doc;

    auto* loaded = new TOrvNode(owner);
    exchange->LoadfromFile(loaded);
    ASSERT_EQ(loaded->Count(), 1);
    auto* back = dynamic_cast<TExampleQuad*>(loaded->Items(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 4.0f);
    EXPECT_EQ(back->Length(), 1.0f);
}

TEST_F(PropertyTable, AssignCopiesTheRowsAndTheInheritedPart) {
    auto* a = new TExampleQuad(owner);
    auto* b = new TExampleQuad(owner);
    a->SetWidth(5);
    a->SetLength(6);
    a->SetEnabled(false);
    a->Color()->SetColor(0x123456);
    b->Assign(a);
    EXPECT_EQ(b->Width(), 5.0f);
    EXPECT_EQ(b->Length(), 6.0f);
    EXPECT_FALSE(b->Enabled());
    EXPECT_EQ(b->Color()->Color(), 0x123456u);
    // Another class: only what the two share.
    auto* node = new TOrvNode(owner);
    node->SetEnabled(true);
    b->Assign(node);
    EXPECT_TRUE(b->Enabled());
    EXPECT_EQ(b->Width(), 5.0f);
}

} // namespace
