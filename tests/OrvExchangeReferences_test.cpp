// Keeping a scene whole: with WriteReferences an object's attributes and
// material travel by name (with the components outside the saved tree), and
// with 17 digits every value reads back exactly, so the reloaded scene
// renders the same picture. A default save keeps neither, as the format
// defines it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvExchange.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "support/SceneFixture.h"
#include "support/TempDir.h"

namespace {

class ExchangeReferences : public ::testing::Test {
protected:
    ExchangeReferences() {
        fw::Component* owner = scene.Owner();
        root = new TOrvNode(owner);
        root->SetName("Root");
        auto* light = new TOrvLight(owner);
        light->SetName("Sun");
        light->Transformation()->Translation()->SetAsMathVector({2, 3, 6});
        root->Add(light);
        // Attributes and material: components of the form, not items of the tree
        auto* attributes = new TOrvAttributes(owner);
        attributes->SetName("Lit");
        attributes->SetLighting(true);
        auto* material = new TOrvMaterial(owner);
        material->SetName("Red");
        material->ColorDiffuse()->SetColor(0x000000FF);
        ball = new TOrvSphere(owner);
        ball->SetName("Ball");
        ball->SetAttributes(attributes);
        ball->SetMaterial(material);
        ball->Transformation()->Translation()->SetAsMathVector({0.0625, 0, -4.75});
        root->Add(ball);
        exchange = new TOrvExchange(owner);
        exchange->FileName = dir.File("scene.xml");
    }

    // Root's picture, then the picture of the document loaded into a new node.
    void RenderBoth(orvtest::Pixels& saved, orvtest::Pixels& loaded, TOrvNode*& back) {
        scene.OnScene = [this](TOrvView* v) { root->Render(v); };
        saved = scene.Snapshot();
        back = new TOrvNode(scene.Owner());
        exchange->LoadfromFile(back);
        scene.OnScene = [&back](TOrvView* v) { back->Render(v); };
        loaded = scene.Snapshot();
        scene.OnScene = nullptr;
    }

    // The document loaded into a new node draws root's lit picture, pixel for
    // pixel, and loading warned of nothing. Answers the node loaded into.
    TOrvNode* ExpectTheSamePictureReloaded() {
        orvtest::Pixels saved, loaded;
        TOrvNode* back = nullptr;
        RenderBoth(saved, loaded, back);
        EXPECT_TRUE(exchange->Warnings().empty()) << exchange->Warnings().front();
        EXPECT_GT(saved.CountLit(), 100);
        EXPECT_EQ(loaded.data, saved.data);
        return back;
    }

    orvtest::SceneFixture scene{64, 48};
    orvtest::TempDir dir;
    TOrvNode* root = nullptr;
    TOrvSphere* ball = nullptr;
    TOrvExchange* exchange = nullptr;
};

TEST_F(ExchangeReferences, AReloadRendersTheSamePictureWithReferencesAndAllDigits) {
    ASSERT_TRUE(scene.Active());
    exchange->WriteReferences = true;
    exchange->Decimals = 17;
    exchange->SavetoFile(root);
    const std::string doc = orvtest::ReadFile(exchange->FileName);
    EXPECT_NE(doc.find("Attributes=\"Lit\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("Material=\"Red\""), std::string::npos) << doc;
    const size_t refs = doc.find("  <References>");
    ASSERT_NE(refs, std::string::npos) << doc;
    EXPECT_GT(refs, doc.find("  </Objects>"));
    EXPECT_NE(doc.find("<TORVATTRIBUTES name=\"Lit\"", refs), std::string::npos) << doc;
    EXPECT_NE(doc.find("<TORVMATERIAL name=\"Red\"", refs), std::string::npos) << doc;

    TOrvNode* back = ExpectTheSamePictureReloaded();

    // The referenced components belong to the node loaded into, not its items
    ASSERT_EQ(back->Count(), 2);
    auto* ball2 = dynamic_cast<TOrvSphere*>(back->Items(1));
    ASSERT_NE(ball2, nullptr);
    ASSERT_NE(ball2->Attributes(), nullptr);
    EXPECT_EQ(ball2->Attributes()->Name(), "Lit");
    EXPECT_EQ(ball2->Attributes()->Owner(), back);
    EXPECT_EQ(ball2->Transformation()->Translation()->Z(), -4.75f);
    EXPECT_EQ(ball2->Transformation()->Translation()->X(), 0.0625f);
}

// The format's own save: no references, two significant digits. The reload
// draws the ball unlit and in its own colour, 4.75 away as 4.8.
TEST_F(ExchangeReferences, ADefaultSaveKeepsNoReferencesAndTwoDigits) {
    ASSERT_TRUE(scene.Active());
    exchange->SavetoFile(root);
    const std::string doc = orvtest::ReadFile(exchange->FileName);
    EXPECT_EQ(doc.find("Attributes="), std::string::npos) << doc;
    EXPECT_EQ(doc.find("References"), std::string::npos) << doc;
    EXPECT_NE(doc.find("P=\"0.062,0,-4.8\""), std::string::npos) << doc;
    orvtest::Pixels saved, loaded;
    TOrvNode* back = nullptr;
    RenderBoth(saved, loaded, back);
    EXPECT_NE(loaded.data, saved.data);
    auto* ball2 = dynamic_cast<TOrvSphere*>(back->Items(1));
    ASSERT_NE(ball2, nullptr);
    EXPECT_EQ(ball2->Attributes(), nullptr);
    EXPECT_EQ(ball2->Transformation()->Translation()->Z(), -4.8f);
}

// A document built with SaveObj keeps them the same way: the components
// referred to that were not saved themselves follow "Objects". Attributes
// saved after the ball are written once, among the objects.
TEST_F(ExchangeReferences, ASaveObjDocumentKeepsItsReferencesToo) {
    ASSERT_TRUE(scene.Active());
    fw::Component* attributes = ball->Attributes();
    for (const bool attributesToo : {false, true}) {
        SCOPED_TRACE(attributesToo ? "the attributes saved too" : "the light and the ball saved");
        exchange->WriteReferences = true;
        exchange->Decimals = 17;
        exchange->SaveObj(root->Items(0));
        exchange->SaveObj(ball);
        if (attributesToo) exchange->SaveObj(attributes);
        exchange->SavetoFile(nullptr);
        const std::string doc = orvtest::ReadFile(exchange->FileName);
        const size_t refs = doc.find("  <References>");
        ASSERT_NE(refs, std::string::npos) << doc;
        EXPECT_EQ(refs, doc.find("  </Objects>\r\n") + 14) << doc;
        EXPECT_NE(doc.find("<TOrvSphere "), std::string::npos) << doc;
        EXPECT_NE(doc.find("Attributes=\"Lit\""), std::string::npos) << doc;
        EXPECT_NE(doc.find("<TORVMATERIAL name=\"Red\"", refs), std::string::npos) << doc;
        EXPECT_EQ(doc.find("name=\"Lit\""), doc.rfind("name=\"Lit\"")) << doc;
        const size_t lit = doc.find(attributesToo ? "<TOrvAttributes name=\"Lit\"" : "<TORVATTRIBUTES name=\"Lit\"");
        EXPECT_NE(lit, std::string::npos) << doc;
        EXPECT_EQ(lit < refs, attributesToo) << doc;

        TOrvNode* back = ExpectTheSamePictureReloaded();
        ASSERT_EQ(back->Count(), attributesToo ? 3 : 2);
        auto* ball2 = dynamic_cast<TOrvSphere*>(back->Items(1));
        ASSERT_NE(ball2, nullptr);
        ASSERT_NE(ball2->Attributes(), nullptr);
        ASSERT_NE(ball2->Material(), nullptr);
        EXPECT_EQ(ball2->Material()->Name(), "Red");
        if (attributesToo) {
            EXPECT_EQ(ball2->Attributes(), back->Items(2));
        }
    }
}

// Without the option a SaveObj document is the format's own, byte for byte
// as it always was: no reference, no "References"; the reload is unlit.
TEST_F(ExchangeReferences, ADefaultSaveObjDocumentKeepsNoReferences) {
    ASSERT_TRUE(scene.Active());
    exchange->NoDefaultValues = true;
    exchange->SaveObj(root->Items(0));
    exchange->SaveObj(ball);
    exchange->SavetoFile(nullptr);
    const std::string doc = orvtest::ReadFile(exchange->FileName);
    const std::string objects = doc.substr(doc.find("\r\n") + 2);
    EXPECT_EQ(objects, "  <Objects>\r\n"
                       "    <TOrvLight name=\"Sun\">\r\n"
                       "      <Transformation>\r\n"
                       "        <Translation P=\"2,3,6\"/>\r\n"
                       "      </Transformation>\r\n"
                       "      <Ambient Color=\"00000000\"/>\r\n"
                       "      <Direction P=\"0,0,1\"/>\r\n"
                       "    </TOrvLight>\r\n"
                       "    <TOrvSphere name=\"Ball\" ObjectName=\"Ball\">\r\n"
                       "      <Transformation>\r\n"
                       "        <Translation P=\"0.062,0,-4.8\"/>\r\n"
                       "      </Transformation>\r\n"
                       "    </TOrvSphere>\r\n"
                       "  </Objects>\r\n"
                       "</ORVGL>\r\n");
    orvtest::Pixels saved, loaded;
    TOrvNode* back = nullptr;
    RenderBoth(saved, loaded, back);
    EXPECT_NE(loaded.data, saved.data);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(dynamic_cast<TOrvSphere*>(back->Items(1))->Attributes(), nullptr);
}

TEST_F(ExchangeReferences, AReferenceToNoComponentOfTheDocumentIsToldAndStaysEmpty) {
    orvtest::WriteFile(exchange->FileName,
                       "<ORVGL>\r\n  <Objects>\r\n    <TORVSPHERE name=\"B\" Material=\"Gone\" Attributes=\"nil\"/>\r\n"
                       "  </Objects>\r\n</ORVGL>\r\n");
    auto* back = new TOrvNode(scene.Owner());
    exchange->LoadfromFile(back);
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(dynamic_cast<TOrvObject*>(back->Items(0))->Material(), nullptr);
    ASSERT_EQ(exchange->Warnings().size(), 1u);
    EXPECT_EQ(exchange->Warnings()[0], "TOrvExchange.LoadfromFile: \"" + exchange->FileName +
                                           "\", line 3, element TORVSPHERE, key \"Material\": no component named "
                                           "\"Gone\" in the document; the reference stays empty");
}

// References create scene components only: a camera, a view or a timer
// named there is skipped and told.
TEST_F(ExchangeReferences, OnlySceneComponentsAreCreatedFromReferences) {
    orvtest::WriteFile(exchange->FileName,
                       "<ORVGL>\r\n  <Objects>\r\n  </Objects>\r\n  <References>\r\n"
                       "    <TORVPERSPECTIVECAMERA name=\"C\"/>\r\n    <TORVMATERIAL name=\"M\"/>\r\n"
                       "  </References>\r\n</ORVGL>\r\n");
    auto* back = new TOrvNode(scene.Owner());
    exchange->LoadfromFile(back);
    EXPECT_EQ(back->Count(), 0);
    ASSERT_EQ(back->ComponentCount(), 1);
    EXPECT_EQ(back->Components(0)->ClassName(), "TOrvMaterial");
    ASSERT_EQ(exchange->Warnings().size(), 1u);
    EXPECT_NE(exchange->Warnings()[0].find("line 5, element TORVPERSPECTIVECAMERA: References has no part of this name"),
              std::string::npos)
        << exchange->Warnings()[0];
}

} // namespace
