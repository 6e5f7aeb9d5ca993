// Loading tells what it skips or changes: one document per kind of warning,
// with the warning's text, and the values that survive. Saving tells what it
// cannot write (a value that is not finite), and such a value never reaches
// a document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvClass.h"
#include "OrvExchange.h"
#include "OrvGeom.h"
#include "OrvLight.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "platform/core/Component.h"
#include "platform/core/FormStream.h"
#include "support/FormRoundTrip.h"
#include "support/TempDir.h"

namespace {

class ExchangeWarnings : public ::testing::Test {
protected:
    ExchangeWarnings() {
        exchange->FileName = dir.File("scene.xml");
        exchange->OnWarning = [this](TOrvExchange* sender, const std::string& message) {
            EXPECT_EQ(sender, exchange);
            told.push_back(message);
        };
    }
    ~ExchangeWarnings() override { owner->Free(); }

    // Loads the document made of Body inside ORVGL and Objects into a new node.
    TOrvNode* Load(const std::string& Body, bool close = true) {
        orvtest::WriteFile(exchange->FileName, "<ORVGL version=\"1\">\r\n  <Objects name=\"Root\">\r\n" + Body +
                                                   (close ? "\r\n  </Objects>\r\n</ORVGL>\r\n" : ""));
        auto* node = new TOrvNode(owner);
        exchange->LoadfromFile(node);
        return node;
    }
    // The warnings with the document's path shortened to its name.
    std::vector<std::string> Warnings() const {
        std::vector<std::string> out;
        for (std::string w : exchange->Warnings()) {
            const std::string path = "\"" + exchange->FileName + "\"";
            if (const size_t at = w.find(path); at != std::string::npos) w.replace(at, path.size(), "\"scene.xml\"");
            out.push_back(w);
        }
        return out;
    }

    orvtest::TempDir dir;
    fw::Component* owner = new fw::Component(nullptr);
    TOrvExchange* exchange = new TOrvExchange(owner);
    std::vector<std::string> told;
};

constexpr const char* kLoad = "TOrvExchange.LoadfromFile: \"scene.xml\", ";

TEST_F(ExchangeWarnings, EachKindOfSkippedOrChangedInputIsToldWithWhereItIs) {
    struct Case {
        const char* kind;
        std::string body;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"unknown class", "    <TORVSPHER name=\"S\" Radius=\"2\"><Color Color=\"000000FF\"/></TORVSPHER>",
         std::string(kLoad) +
             "line 3, element TORVSPHER: no class is registered under this name; the element is skipped with its "
             "contents"},
        {"unknown element", "    <TORVLINE name=\"L\">\r\n      <Colour Color=\"000000FF\"/>\r\n    </TORVLINE>",
         std::string(kLoad) +
             "line 4, element Colour: TORVLINE has no part of this name; the element is skipped with its contents"},
        {"unknown key", "    <TORVLINE name=\"L\" Lenght=\"2\"/>",
         std::string(kLoad) + "line 3, element TORVLINE, key \"Lenght\": no such key; ignored"},
        {"enumeration", "    <TORVLIGHT name=\"A\" Kind=\"lkLaser\"/>",
         std::string(kLoad) +
             "line 3, element TORVLIGHT, key \"Kind\": \"lkLaser\" is not one of lkPoint, lkDirection, lkSpot; read "
             "as lkPoint"},
        {"set member", "    <TORVBOX name=\"B\" Faces=\"bfLeft,bfSide\"/>",
         std::string(kLoad) +
             "line 3, element TORVBOX, key \"Faces\": \"bfSide\" is not one of bfFront, bfLeft, bfRight, bfBack, "
             "bfTop, bfBottom; read as bfFront"},
        {"boolean", "    <TORVLINE name=\"L\" Enabled=\"yes\"/>",
         std::string(kLoad) + "line 3, element TORVLINE, key \"Enabled\": \"yes\" is neither true nor false; the "
                              "value stays true"},
        {"not finite", "    <TORVLINE name=\"L\" Length=\"INF\"/>",
         std::string(kLoad) + "line 3, element TORVLINE, key \"Length\": \"INF\" is not a finite number; the value "
                              "stays 1"},
        {"beyond the single range",
         "    <TORVLINE name=\"L\">\r\n      <Transformation>\r\n        <Translation P=\"1e39,2,3\"/>\r\n"
         "      </Transformation>\r\n    </TORVLINE>",
         std::string(kLoad) + "line 5, element Translation, key \"P\": \"1e39\" is beyond the single-precision "
                              "range; the part stays 0"},
        {"self-closing without attributes", "    <TORVLINE/>",
         std::string(kLoad) + "line 3, element TORVLINE: the start tag is not read (a blank right before \">\", or "
                              "no parameter before \"/\"); the element is dropped with its contents"},
        {"blank before the end of the start tag", "    <TORVLINE name=\"L\" >\r\n    </TORVLINE>",
         std::string(kLoad) + "line 3, element TORVLINE: the start tag is not read (a blank right before \">\", or "
                              "no parameter before \"/\"); the element is dropped with its contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        told.clear();
        Load(c.body);
        EXPECT_EQ(Warnings(), std::vector<std::string>{c.warning});
        EXPECT_EQ(told, exchange->Warnings());
    }
}

TEST_F(ExchangeWarnings, ACutDocumentKeepsWhatWasReadAndSaysSo) {
    TOrvNode* node = Load("    <TORVLINE name=\"L\" Length=\"2\">\r\n      <Transformation>", false);
    ASSERT_EQ(node->Count(), 1);
    EXPECT_EQ(node->Items(0)->Name(), "L");
    EXPECT_EQ(Warnings(), std::vector<std::string>{"TOrvExchange.LoadfromFile: \"scene.xml\": the document ends before "
                                                   "the end tags of 4 elements; what was read is kept"});
    // The next load starts afresh, without the warnings of the last
    Load("    <TORVLINE name=\"M\"/>");
    EXPECT_TRUE(exchange->Warnings().empty());
}

TEST_F(ExchangeWarnings, RefusedValuesKeepTheirDefaultsAndTheRestIsRead) {
    TOrvNode* node = Load(
        "    <TORVLINE name=\"L\" Length=\"NAN\" Enabled=\"false\">\r\n      <Transformation>\r\n"
        "        <Translation P=\"1e39,-INF,3\"/>\r\n      </Transformation>\r\n    </TORVLINE>");
    auto* line = dynamic_cast<TOrvLine*>(node->Items(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Length(), 1.0f);
    EXPECT_FALSE(line->Enabled());
    const TOrvTranslation* t = line->Transformation()->Translation();
    EXPECT_EQ(t->X(), 0.0f);
    EXPECT_EQ(t->Y(), 0.0f);
    EXPECT_EQ(t->Z(), 3.0f);
    EXPECT_EQ(exchange->Warnings().size(), 3u);
}

// A value that is not finite is left out (a vector's part left empty) and
// told; the reload keeps the reader's own value.
TEST_F(ExchangeWarnings, ANonFiniteValueIsNeverWrittenAndReadsBackAsTheReadersValue) {
    auto* root = new TOrvNode(owner);
    auto* line = new TOrvLine(owner);
    line->SetName("L");
    root->Add(line);
    line->SetLength(std::numeric_limits<float>::infinity());
    line->Transformation()->Translation()->SetX(std::numeric_limits<float>::quiet_NaN());
    line->Transformation()->Translation()->SetY(2);
    exchange->Decimals = 17;
    exchange->SavetoFile(root);
    const std::string doc = orvtest::ReadFile(exchange->FileName);
    EXPECT_EQ(doc.find("INF"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("NAN"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("Length="), std::string::npos) << doc;
    EXPECT_NE(doc.find("<Translation P=\",2,0\"/>"), std::string::npos) << doc;
    // In document order: the line's own parameters before its child elements.
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"TOrvExchange.SavetoFile: \"scene.xml\", element TORVLINE, key \"Length\": a "
                                        "value that is not a finite number is not written; a reader keeps its own "
                                        "value",
                                        "TOrvExchange.SavetoFile: \"scene.xml\", element Translation, key \"P\": a "
                                        "value that is not a finite number is not written; a reader keeps its own "
                                        "value"}));

    auto* back = new TOrvNode(owner);
    exchange->LoadfromFile(back);
    EXPECT_TRUE(exchange->Warnings().empty());
    auto* reread = dynamic_cast<TOrvLine*>(back->Items(0));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->Length(), 1.0f);
    EXPECT_EQ(reread->Transformation()->Translation()->X(), 0.0f);
    EXPECT_EQ(reread->Transformation()->Translation()->Y(), 2.0f);
}

// Form descriptions tell what they read but did not take.
TEST(FormWarnings, AValueTheSetterRefusesOrAnOrdinalOutsideItsTypeIsTold) {
    struct Case {
        const char* entry;
        std::string warning;
    };
    const Case cases[] = {
        {"Radius = -2", "ReadComponentText: line 3: Ball.Radius = -2 was not taken; the value is 1"},
        {"Slices = 0", "ReadComponentText: line 3: Ball.Slices = 0 was not taken; the value is 1"},
        {"Mode = 5", "ReadComponentText: line 3: Ball.Mode = 5 is no value of its type (0 to 1); ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto* root = new orvtest::FormHolder(nullptr);
        std::vector<std::string> warnings;
        fw::ReadComponentText(std::string("object Root1 : FormHolder {\n  object Ball : TOrvSphere {\n    ") + c.entry +
                                  "\n  }\n}\n",
                              *root, warnings);
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        root->Free();
    }
}

} // namespace
