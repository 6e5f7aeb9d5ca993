// The scene-exchange engine: document framing and layout, the default rule,
// number text, value conversions, dispatch of elements to objects when
// reading, safe handling of quotes and file names from documents, and broken
// input. A small persistent item class of the test's own writes and reads its
// keys through the engine's operations.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "OrvClass.h"
#include "OrvComp.h"
#include "OrvDefs.h"
#include "OrvExchange.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "platform/core/Exception.h"
#include "support/SceneFixture.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kFaceStr[] = {"fA", "fB", "fC"};

// A vector property element: key "P" (default 0,0,0).
class TTestProp : public TOrvProperty {
    FW_CLASS(TTestProp, TOrvProperty)
public:
    TOrvMathVector P;
    void WriteComp(TOrvExchange& x, const std::string& name) override {
        x.StartTag(name);
        WriteValues(x);
        x.EndTag();
    }
    void WriteValues(TOrvExchange& x) override { x.addtag("P", P, ZEROVEC); }
    void ReadValues(TOrvExchange& x) override { P = x.getvalue("P", P); }
};
FW_DEFINE_CLASS_NOPROPS(TTestProp)

// An item with one key of every kind, a child element "Offset", nested items
// ("ITEM") and one key ("Late") written after its children.
class TTestItem : public TOrvComponent {
    FW_CLASS(TTestItem, TOrvComponent)
public:
    explicit TTestItem(fw::Component* owner) : TOrvComponent(owner) {}
    int32_t Count = 10;
    float Size = 1.0f;
    bool Flag = false;
    int32_t Mode = 0;           // TOrvQuality
    TOrvSet Faces;
    std::string Label;
    uint32_t Color = 0x00FFFFFF;
    double Late = 0;
    TTestProp Offset;
    std::vector<TTestItem*> Items;

    void WriteComp(TOrvExchange& x, const std::string& tagName) override {
        x.StartTag(tagName);
        WriteValues(x);
        x.EndTag();
    }
    void WriteValues(TOrvExchange& x) override {
        x.addtag("name", Name(), std::string());
        x.addtag("Count", Count, 10);
        x.addtag("Size", Size, 1.0);
        x.addtag("Flag", Flag, false);
        x.addtag("Mode", Mode, TOrvQualityStr, 2);
        x.addtag("Faces", Faces, kFaceStr, 2);
        x.addtag("Label", Label, std::string());
        x.addtag("Color", TOrvExchange::int2hex(static_cast<int32_t>(Color)), std::string("00FFFFFF"));
        Offset.WriteComp(x, "Offset");
        for (TTestItem* i : Items) i->WriteComp(x, "ITEM");
        x.addtag("Late", Late, 0);
    }
    void ReadValues(TOrvExchange& x) override {
        try {
            SetName(x.getvalue("name", Name()).AsString());
        } catch (const fw::Exception&) {
        }
        Count = x.getvalue("Count", Count).AsInteger();
        Size = x.getvalue("Size", Size).AsSingle();
        Flag = x.getvalue("Flag", Flag).AsBoolean();
        Mode = x.getenums("Mode", TOrvQualityStr, 2);
        Faces.reset();
        x.getvalue("Faces", Faces, kFaceStr, 2);
        Label = x.getvalue("Label", Label).AsString();
        Color = static_cast<uint32_t>(TOrvExchange::hex2int(x.getvalue("Color", std::string("00FFFFFF")).AsString()));
        Late = x.getvalue("Late", Late).AsDouble();
    }
    fw::Persistent* ReadComp(TOrvExchange& x, TXMLTag* tag) override {
        if (tag->Name == "Offset") {
            Offset.ReadValues(x);
            return &Offset;
        }
        if (tag->Name == "ITEM" || tag->Name == "TTestItem") {
            auto* i = new TTestItem(this);
            Items.push_back(i);
            i->ReadValues(x);
            return i;
        }
        return nullptr;
    }
};
FW_DEFINE_CLASS_NOPROPS(TTestItem)

// A node whose document is its name and its test items, one ObjStep each.
class TTestNode : public TOrvNode {
    FW_CLASS(TTestNode, TOrvNode)
public:
    explicit TTestNode(fw::Component* owner) : TOrvNode(owner) {}
    std::vector<TTestItem*> Children;
    void WriteComp(TOrvExchange& x, const std::string& tagName) override {
        x.StartTag(tagName);
        x.addtag("name", Name(), std::string());
        for (TTestItem* c : Children) {
            c->WriteComp(x, "ITEM");
            x.ObjStep();
        }
        x.EndTag();
    }
    fw::Persistent* ReadComp(TOrvExchange& x, TXMLTag* tag) override {
        if (tag->Name != "ITEM") return nullptr;
        auto* c = new TTestItem(this);
        Children.push_back(c);
        c->ReadValues(x);
        return c;
    }
};
FW_DEFINE_CLASS_NOPROPS(TTestNode)

// Owns every component of one test.
struct Form {
    fw::Component* owner = new fw::Component(nullptr);
    ~Form() { owner->Free(); }
    TTestNode* Node(const std::string& name = "Root") {
        auto* n = new TTestNode(owner);
        if (!name.empty()) n->SetName(name);
        return n;
    }
    static TTestItem* Item(TTestNode* n, const std::string& name) {
        auto* i = new TTestItem(n);
        i->SetName(name);
        n->Children.push_back(i);
        return i;
    }
};

std::string Head(const std::string& params) {
    return "<ORVGL version=\"" + ProductInfo().GetVersionString() + "\" program=\"" + ProductInfo().GetName() +
           "\"" + params;
}

class Exchange : public ::testing::Test {
protected:
    orvtest::TempDir dir;
    Form form;
    TOrvExchange* x = new TOrvExchange(form.owner);
    void SetUp() override { x->FileName = dir.File("scene.xml"); }
    std::string Save(fw::Persistent* node) {
        x->SavetoFile(node);
        return orvtest::ReadFile(x->FileName);
    }
    void LoadText(const std::string& text, fw::Persistent* target) {
        orvtest::WriteFile(x->FileName, text);
        x->LoadfromFile(target);
    }
    // A populated item: every key away from its default.
    TTestNode* Sample() { return Sample(form); }
    static TTestNode* Sample(Form& f) {
        TTestNode* n = f.Node();
        TTestItem* a = Form::Item(n, "A");
        a->Count = 3;
        a->Size = 0.5f;
        a->Flag = true;
        a->Mode = quNicest;
        a->Faces.set(0).set(2);
        a->Label = "hi";
        a->Color = 0x000000FF;
        a->Offset.P = {1, 2.5, -3};
        a->Late = 180;
        auto* sub = new TTestItem(a);
        sub->SetName("S");
        a->Items.push_back(sub);
        Form::Item(n, "B");
        return n;
    }
};

// [SECTION] Framing and layout

TEST_F(Exchange, WritesTheFramingWithEveryKeyAndInPlaceParameters) {
    x->FileDescription = "demo";
    const std::string text = Save(Sample());
    const std::string defaults = " Count=\"10\" Size=\"1\" Flag=\"false\" Mode=\"quFastest\" Faces=\"\" Label=\"\""
                                 " Color=\"00FFFFFF\" Late=\"0\">\r\n";
    const std::string expected =
        Head(" description=\"demo\">\r\n") +
        "  <Objects name=\"Root\">\r\n"
        "    <ITEM name=\"A\" Count=\"3\" Size=\"0.5\" Flag=\"true\" Mode=\"quNicest\" Faces=\"fA,fC\" Label=\"hi\""
        " Color=\"000000FF\" Late=\"1.8E2\">\r\n"
        "      <Offset P=\"1,2.5,-3\"/>\r\n"
        "      <ITEM name=\"S\"" + defaults +
        "        <Offset P=\"0,0,0\"/>\r\n"
        "      </ITEM>\r\n"
        "    </ITEM>\r\n"
        "    <ITEM name=\"B\"" + defaults +
        "      <Offset P=\"0,0,0\"/>\r\n"
        "    </ITEM>\r\n"
        "  </Objects>\r\n"
        "</ORVGL>\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(x->State(), stReady);
    EXPECT_EQ(x->GetDepth(), 0);
    EXPECT_TRUE(x->DocumentText().empty());
}

TEST_F(Exchange, NoDefaultValuesLeavesOutDefaultsAndEmptyElements) {
    x->NoDefaultValues = true;
    EXPECT_EQ(Save(Sample()),
              Head(">\r\n") +
                  "  <Objects name=\"Root\">\r\n"
                  "    <ITEM name=\"A\" Count=\"3\" Size=\"0.5\" Flag=\"true\" Mode=\"quNicest\" Faces=\"fA,fC\""
                  " Label=\"hi\" Color=\"000000FF\" Late=\"1.8E2\">\r\n"
                  "      <Offset P=\"1,2.5,-3\"/>\r\n"
                  "      <ITEM name=\"S\"/>\r\n"
                  "    </ITEM>\r\n"
                  "    <ITEM name=\"B\"/>\r\n"
                  "  </Objects>\r\n"
                  "</ORVGL>\r\n");

    // An element left empty goes with its line and counts as no child:
    // nameless node without items, so ORVGL itself closes on its start tag
    TTestNode* bare = form.Node("");
    EXPECT_EQ(Save(bare), Head("/>\r\n"));
}

TEST_F(Exchange, ParamNewLineStartsEveryFurtherParameterOnALine) {
    x->ParamNewLine = true;
    x->NoDefaultValues = true;
    TTestNode* n = form.Node();
    TTestItem* a = Form::Item(n, "A");
    a->Count = 2;
    a->Flag = true;
    EXPECT_EQ(Save(n), "<ORVGL version=\"" + ProductInfo().GetVersionString() + "\"\r\n program=\"" +
                           ProductInfo().GetName() + "\">\r\n"
                           "  <Objects name=\"Root\">\r\n"
                           "    <ITEM name=\"A\"\r\n Count=\"2\"\r\n Flag=\"true\"/>\r\n"
                           "  </Objects>\r\n"
                           "</ORVGL>\r\n");
}

TEST_F(Exchange, SaveObjWritesEachComponentUnderObjects) {
    x->NoDefaultValues = true;
    TTestNode* n = form.Node();
    TTestItem* a = Form::Item(n, "A");
    TTestItem* b = Form::Item(n, "B");
    b->Count = 7;
    x->SaveObj(a);
    x->SaveObj(b);
    EXPECT_EQ(x->State(), stSaveObj);
    x->SavetoFile(nullptr);
    EXPECT_EQ(orvtest::ReadFile(x->FileName), Head(">\r\n") +
                                                  "  <Objects>\r\n"
                                                  "    <TTestItem name=\"A\"/>\r\n"
                                                  "    <TTestItem name=\"B\" Count=\"7\"/>\r\n"
                                                  "  </Objects>\r\n"
                                                  "</ORVGL>\r\n");
    EXPECT_EQ(x->State(), stReady);

    // Loading reaches the receiving object through "Objects"
    TTestItem* target = new TTestItem(form.owner);
    x->LoadfromFile(target);
    ASSERT_EQ(target->Items.size(), 2u);
    EXPECT_EQ(target->Items[1]->Name(), "B");
    EXPECT_EQ(target->Items[1]->Count, 7);
}

TEST_F(Exchange, ElementOperationsWithoutAnOpenElementRaise) {
    EXPECT_THROW(x->EndTag(), fw::Exception);
    EXPECT_THROW(x->addtag("k", TOrvVariant(1), TOrvVariant(0)), fw::Exception);
    EXPECT_THROW(x->addvalue("text"), fw::Exception);
    x->StartTag("a");
    x->addvalue("t<");
    x->EndTag();
    EXPECT_EQ(x->DocumentText(), "<a>t&lt;\r\n</a>\r\n");
}

TEST_F(Exchange, NothingHappensWithoutAFileName) {
    x->FileName.clear();
    x->SavetoFile(Sample());
    x->SaveObj(form.Node("N2"));
    EXPECT_EQ(x->State(), stReady);
    EXPECT_TRUE(x->DocumentText().empty());
    EXPECT_THROW(x->LoadfromFile(form.Node("N3")), fw::Exception);
    EXPECT_EQ(x->State(), stReady);
}

TEST_F(Exchange, AFailedStoreLeavesTheEngineReadyForTheNextSave) {
    x->FileName = dir.File("missing-folder/scene.xml");
    EXPECT_THROW(x->SavetoFile(Sample()), fw::Exception);
    EXPECT_EQ(x->State(), stReady);
    EXPECT_EQ(x->GetDepth(), 0);
    x->FileName = dir.File("scene.xml");
    EXPECT_NE(Save(form.Node("Again")).find("<Objects name=\"Again\"/>"), std::string::npos);
}

TEST_F(Exchange, ProgressCountsWrittenObjectsAgainstTheLeaves) {
    TTestNode* n = Sample();
    n->Add(new TOrvMaterial(n)); // two leaves for the total
    n->Add(new TOrvMaterial(n));
    std::vector<double> seen;
    x->OnSProgress = [&](double f) { seen.push_back(f); };
    Save(n);
    EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0}));
}

// [SECTION] Reading

TEST_F(Exchange, WriteReadWriteGivesTheSameText) {
    for (bool noDefaults : {false, true}) {
        SCOPED_TRACE(noDefaults);
        x->NoDefaultValues = noDefaults;
        x->Decimals = 8;
        x->FileDescription = "round trip";
        Form srcForm, dstForm;
        TTestNode* src = Sample(srcForm);
        src->Children[0]->Label = "say \"hi\" a/b > c & d\r\nx";
        src->Children[0]->Size = 0.7f;
        const std::string first = Save(src);
        EXPECT_NE(first.find("Label=\"say &quot;hi&quot; a&#47;b &gt; c &amp; d&#13;&#10;x\""), std::string::npos);

        x->FileDescription.clear();
        TTestNode* dst = dstForm.Node(noDefaults ? "Root2" : "Root3");
        x->LoadfromFile(dst);
        EXPECT_EQ(x->State(), stReady);
        EXPECT_EQ(x->FileDescription, "round trip");
        EXPECT_EQ(dst->Name(), noDefaults ? "Root2" : "Root3"); // the values of "Objects" are not read
        ASSERT_EQ(dst->Children.size(), 2u);
        const TTestItem& a = *dst->Children[0];
        EXPECT_EQ(a.Name(), "A");
        EXPECT_EQ(a.Count, 3);
        EXPECT_EQ(a.Size, 0.7f);
        EXPECT_TRUE(a.Flag);
        EXPECT_EQ(a.Mode, quNicest);
        EXPECT_EQ(a.Faces.to_ulong(), 5u);
        EXPECT_EQ(a.Label, src->Children[0]->Label);
        EXPECT_EQ(a.Color, 0x000000FFu);
        EXPECT_EQ(a.Offset.P.Y, 2.5);
        EXPECT_EQ(a.Late, 180);
        ASSERT_EQ(a.Items.size(), 1u);
        EXPECT_EQ(a.Items[0]->Name(), "S");

        dst->SetName("Root");
        EXPECT_EQ(Save(dst), first);
    }
}

TEST_F(Exchange, MissingKeysKeepCurrentValuesAndEnumsAndColoursTheirDefaults) {
    TTestNode* n = form.Node();
    TTestItem* a = Form::Item(n, "Old");
    a->Count = 5;
    a->Mode = quNicest;
    a->Color = 0x123456;
    a->Faces.set(1);
    LoadText("<ORVGL><Objects><ITEM Flag=\"yes\"/></Objects></ORVGL>", n);
    ASSERT_EQ(n->Children.size(), 2u);
    TTestItem* b = n->Children[1];
    EXPECT_EQ(b->Count, 10);             // the new item's own value
    EXPECT_FALSE(b->Flag);               // neither "true" nor "false": the default
    EXPECT_EQ(b->Mode, 0);
    EXPECT_EQ(b->Color, 0x00FFFFFFu);
    EXPECT_TRUE(b->Faces.none());        // a missing set adds nothing
}

TEST_F(Exchange, UnknownElementsAreSkippedWithEverythingInside) {
    TTestNode* n = form.Node();
    LoadText("<?xml version=\"1.0\"?>\r\n<Other x=\"1\"><Pre/>\r\n<Objects name=\"X\">\r\n"
             "<Unknown a=\"1\"><ITEM name=\"Hidden\"/></Unknown>\r\n"
             "<ITEM name=\"Seen\"><Stranger><Offset P=\"9,9,9\"/></Stranger><Offset P=\"1,1,1\"/></ITEM>\r\n"
             "</Objects></Other>\r\n",
             n);
    ASSERT_EQ(n->Children.size(), 1u);
    EXPECT_EQ(n->Children[0]->Name(), "Seen");
    EXPECT_EQ(n->Children[0]->Offset.P.X, 1);
    EXPECT_EQ(n->Name(), "Root");
}

// The error names the document, the line of the start tag, the element, the
// key and the text (of a vector, the part that does not convert).
TEST_F(Exchange, MalformedNumbersRaiseConvertErrorNamingWhereAndWhat) {
    struct Case { const char* element; const char* key; const char* text; const char* line; };
    const Case cases[] = {{"ITEM", "Count", "1.5", "line 3"},      {"ITEM", "Count", "abc", "line 3"},
                          {"ITEM", "Count", "99999999999", "line 3"}, {"ITEM", "Size", "1,5", "line 3"},
                          {"ITEM", "Size", "1e60", "line 3"},       {"ITEM", "Late", "0x", "line 3"},
                          {"Offset", "P", "1,x,3", "line 4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TTestNode* n = form.Node("");
        const std::string item = std::string(c.element) == "ITEM"
                                     ? std::string("<ITEM name=\"Z\" ") + c.key + "=\"" + c.text + "\"/>"
                                     : std::string("<ITEM name=\"Z\">\r\n<Offset ") + c.key + "=\"" + c.text + "\"/></ITEM>";
        try {
            LoadText("<ORVGL>\r\n<Objects>\r\n" + item + "\r\n</Objects></ORVGL>", n);
            ADD_FAILURE() << "no ConvertError";
        } catch (const fw::ConvertError& e) {
            const std::string m = e.what();
            for (const std::string& part : {"\"" + x->FileName + "\"", std::string(c.line),
                                            std::string("element ") + c.element, std::string("key \"") + c.key + "\"",
                                            std::string("\"") + (c.key[0] == 'P' ? "x" : c.text) + "\""})
                EXPECT_NE(m.find(part), std::string::npos) << part << " in " << m;
        }
        EXPECT_EQ(x->State(), stReady);
    }
    // The engine saves and loads again afterwards
    EXPECT_NE(Save(Sample()).find("name=\"A\""), std::string::npos);
}

// Neither an ORVGL nor an Objects element: no scene document, whatever the
// file holds; the target gets nothing.
TEST_F(Exchange, AFileWithoutASceneDocumentRaisesNamingIt) {
    for (const char* text : {"", "just text\r\n", "<html><body><ITEM name=\"A\"/></body></html>", "\x89PNG\r\n"}) {
        SCOPED_TRACE(text);
        TTestNode* n = form.Node("");
        try {
            LoadText(text, n);
            ADD_FAILURE() << "accepted";
        } catch (const fw::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + x->FileName + "\""), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("ORVGL"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(n->Children.empty());
        EXPECT_EQ(x->State(), stReady);
    }
}

// Every byte of a value survives writing and reading, and the written
// document is well-formed XML 1.0 for xmllint.
TEST_F(Exchange, EveryByteOfAValueRoundTripsInAWellFormedDocument) {
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    Form srcForm, dstForm;
    TTestNode* src = Sample(srcForm);
    src->Children[0]->Label = bytes;
    x->FileDescription = bytes.substr(1) + '\0';
    const std::string doc = Save(src);
    for (unsigned char c : doc) ASSERT_TRUE(c < 0x80 && (c >= 0x20 || c == '\r' || c == '\n')) << int(c);
    EXPECT_NE(doc.find("&#57345;"), std::string::npos);   // 0x01
    const std::string log = dir.File("xmllint.log");
    const int status = std::system(("xmllint --noout '" + x->FileName + "' >'" + log + "' 2>&1").c_str());
    EXPECT_EQ(status, 0) << orvtest::ReadFile(log);

    x->FileDescription.clear();
    TTestNode* dst = dstForm.Node("");
    x->LoadfromFile(dst);
    ASSERT_EQ(dst->Children.size(), 2u);
    EXPECT_EQ(dst->Children[0]->Label, bytes);
    EXPECT_EQ(x->FileDescription, bytes.substr(1) + '\0');
}

TEST_F(Exchange, TruncatedAndGarbageDocumentsDoNotCrash) {
    x->NoDefaultValues = false;
    const std::string doc = Save(Sample());
    for (size_t len = 0; len < doc.size(); len += 3) {
        Form f;
        TTestNode* n = f.Node();
        try {
            LoadText(doc.substr(0, len), n);
        } catch (const fw::Exception&) {
            // a number cut in the middle may still parse, a cut "1.8E" does
            // not; a cut before the root's start tag is complete leaves no
            // scene document
        }
        EXPECT_EQ(x->State(), stReady);
    }
    std::mt19937 rng(7);
    const std::string alphabet = "<>/\"= !?-ITEMObjectsORVGLOffset,.0123456789\r\n";
    for (int round = 0; round < 200; ++round) {
        std::string junk;
        for (int i = 0; i < 200; ++i) junk += alphabet[rng() % alphabet.size()];
        Form f;
        try {
            LoadText("<ORVGL><Objects>" + junk, f.Node());
        } catch (const fw::ConvertError&) {
        }
    }
    // Objects of an unfinished load are not reached by the next one, even
    // through surplus end tags
    {
        Form f;
        LoadText("<ORVGL><Objects><ITEM name=\"A\"><ITEM name=\"B\">", f.Node());
    }
    TTestNode* n = form.Node("Next");
    LoadText("</ITEM></ITEM></Objects></ORVGL><ORVGL><Objects><ITEM name=\"C\" Count=\"4\"/>", n);
    ASSERT_EQ(n->Children.size(), 1u);
    EXPECT_EQ(n->Children[0]->Count, 4);
}

// [SECTION] Numbers and value conversions

TEST(ExchangeNumbers, GeneralNumberFormat) {
    struct Case { double v; int decimals; const char* text; };
    const Case cases[] = {
        {180, 0, "1.8E2"}, {0.7f, 0, "0.7"}, {180, 3, "180"}, {0.7f, 15, "0.699999988079071"},
        {5e-5, 6, "5E-5"}, {0, 6, "0"}, {-0.0, 6, "0"}, {-1.5, 6, "-1.5"}, {45, 2, "45"}, {0.5, 0, "0.5"},
        {9.99, 2, "10"}, {0.0001, 6, "0.0001"}, {0.00001234, 3, "1.23E-5"}, {123456, 3, "1.23E5"},
        {123456, 6, "123456"}, {1234567, 6, "1.23457E6"}, {1e300, 15, "1E300"}, {1e300, 18, "1.00000000000000005E300"}, {-2.5e-7, 2, "-2.5E-7"},
    };
    for (const Case& c : cases) EXPECT_EQ(OrvFloatToText(c.v, c.decimals), c.text) << c.v << " / " << c.decimals;
}

TEST(ExchangeNumbers, DotUnderAGermanNumericLocale) {
    orvtest::TempDir locdir;
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Build the locale for this test when the system has none
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + locdir.Path() + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", locdir.Path().c_str(), 1);
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const bool german = std::string(probe) == "1,5";

    orvtest::TempDir dir;
    Form form;
    auto* x = new TOrvExchange(form.owner);
    x->FileName = dir.File("de.xml");
    x->Decimals = 6;
    TTestNode* n = form.Node();
    TTestItem* a = Form::Item(n, "A");
    a->Size = 0.25f;
    a->Offset.P = {1.5, -0.125, 2};
    x->SavetoFile(n);
    const std::string text = orvtest::ReadFile(x->FileName);
    TTestNode* m = form.Node("M");
    x->LoadfromFile(m);

    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LOCPATH");
    if (!german) GTEST_SKIP() << "no German numeric locale could be made here";
    EXPECT_NE(text.find("Size=\"0.25\""), std::string::npos) << text;
    EXPECT_NE(text.find("P=\"1.5,-0.125,2\""), std::string::npos) << text;
    ASSERT_EQ(m->Children.size(), 1u);
    EXPECT_EQ(m->Children[0]->Size, 0.25f);
    EXPECT_EQ(m->Children[0]->Offset.P.Y, -0.125);
}

TEST(ExchangeValues, DefaultComparison) {
    struct Case { TOrvVariant v, d; bool same; };
    const Case cases[] = {
        {0.2f, 0.2, true},            // single against a floating default: four places
        {1.00004, 1.0, true},
        {1.0001, 1.0, false},
        {0.2f, TOrvVariant(0), false},
        {1.0f, TOrvVariant(1), true}, // against an integer default: exactly
        {1.5, TOrvVariant(1), false},
        {TOrvVariant(3), TOrvVariant(int16_t(3)), true},
        {true, true, true},
        {false, TOrvVariant(0), false},
        {"a", "a", true},
        {"a", "A", false},
        {"1", TOrvVariant(1), false},
        {TOrvVariant(), TOrvVariant(), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(OrvSameValue(cases[i].v, cases[i].d), cases[i].same) << "case " << i;
}

TEST(ExchangeValues, TextToValues) {
    Form form;
    auto* x = new TOrvExchange(form.owner);
    const TOrvMathVector d{7, 8, 9};
    struct VCase { const char* s; TOrvMathVector v; };
    const VCase vcases[] = {{"1,,3", {1, 8, 3}}, {"1,2", {1, 8, 2}}, {"", {7, 8, 9}}, {"1,2,3", {1, 2, 3}},
                            {",,", {7, 8, 9}}, {"4", {7, 8, 4}}};
    for (const VCase& c : vcases) {
        const TOrvMathVector r = x->Strto(c.s, d);
        EXPECT_TRUE(r.X == c.v.X && r.Y == c.v.Y && r.Z == c.v.Z) << c.s;
    }
    EXPECT_THROW(x->Strto("1,a,3", d), fw::ConvertError);

    EXPECT_EQ(x->Strto("42", TOrvVariant(0)).AsInteger(), 42);
    EXPECT_EQ(x->Strto("42", TOrvVariant(0)).Kind(), TOrvVariant::vkInteger);
    EXPECT_THROW(x->Strto("40000", TOrvVariant(int16_t(0))), fw::ConvertError);
    EXPECT_THROW(x->Strto("256", TOrvVariant(uint8_t(0))), fw::ConvertError);
    EXPECT_EQ(x->Strto("-1.25", TOrvVariant(0.0f)).AsDouble(), -1.25);
    EXPECT_EQ(x->Strto("nan", TOrvVariant(3.0)).AsDouble(), 3.0);   // no NaN reaches a property
    EXPECT_EQ(x->Strto("-inf", TOrvVariant(3.0)).AsDouble(), 3.0);
    EXPECT_TRUE(x->Strto("true", TOrvVariant(false)).AsBoolean());
    EXPECT_TRUE(x->Strto("TRUE", TOrvVariant(true)).AsBoolean());
    EXPECT_FALSE(x->Strto("TRUE", TOrvVariant(false)).AsBoolean());
    EXPECT_EQ(x->Strto("x", TOrvVariant()).Kind(), TOrvVariant::vkEmpty);

    EXPECT_EQ(TOrvExchange::getenumv("quNicest", TOrvQualityStr, 2), 1);
    EXPECT_EQ(TOrvExchange::getenumv("qunicest", TOrvQualityStr, 2), 0);
    EXPECT_EQ(TOrvExchange::getenumv("quDontCare", TOrvQualityStr, 1), 0); // beyond Last

    struct HCase { const char* s; int32_t v; };
    const HCase hcases[] = {{"000000FF", 255}, {"00ffffff", 0xFFFFFF}, {"", 0}, {"12G4", -1},
                            {"FFFFFFFF", -1}, {"80000005", INT32_MIN + 5}, {"100000001", 1}};
    for (const HCase& c : hcases) EXPECT_EQ(TOrvExchange::hex2int(c.s), c.v) << c.s;
    EXPECT_EQ(TOrvExchange::int2hex(255), "000000FF");
    EXPECT_EQ(TOrvExchange::int2hex(-2), "FFFFFFFE");
    EXPECT_EQ(TOrvExchange::hex2int(TOrvExchange::int2hex(INT32_MIN)), INT32_MIN);
}

TEST_F(Exchange, SetsAndEnumerationsByName) {
    TTestNode* n = form.Node();
    LoadText("<ORVGL><Objects><ITEM Faces=\"fC,fB\" Mode=\"quDontCare\"/><ITEM Faces=\"fB,nope,\" Mode=\"bad\"/>"
             "</Objects></ORVGL>",
             n);
    ASSERT_EQ(n->Children.size(), 2u);
    EXPECT_EQ(n->Children[0]->Faces.to_ulong(), 6u);
    EXPECT_EQ(n->Children[0]->Mode, quDontCare);
    EXPECT_EQ(n->Children[1]->Faces.to_ulong(), 3u); // an unknown name adds ordinal 0
    EXPECT_EQ(n->Children[1]->Mode, 0);
}

// [SECTION] Files beside the document

TEST_F(Exchange, GeneratedFileNamesAndDocumentPaths) {
    x->FileName = "some/dir/scene.v2.xml";
    EXPECT_EQ(x->GetAFilename("bmp"), "scene.v20.bmp");
    EXPECT_EQ(x->GetAFilename("bmp"), "scene.v21.bmp");
    x->clear();
    EXPECT_EQ(x->GetAFilename("bmp"), "scene.v20.bmp");
    x->FileName = "plain";
    EXPECT_EQ(x->GetAFilename("bmp"), "plain1.bmp");

    x->FileName = "some/dir/scene.xml";
    struct Case { const char* name; const char* path; };
    const Case cases[] = {{"scene0.bmp", "some/dir/scene0.bmp"}, {"tex/a.bmp", "some/dir/tex/a.bmp"},
                          {"tex\\a.bmp", "some/dir/tex/a.bmp"}, {"", ""}, {"../a.bmp", ""},
                          {"tex/../../a.bmp", ""}, {"..\\a.bmp", ""}, {"/etc/passwd", ""},
                          {"C:\\a.bmp", ""}, {"..a.bmp", "some/dir/..a.bmp"}};
    for (const Case& c : cases) EXPECT_EQ(x->DocumentFile(c.name), c.path) << c.name;
    x->FileName = "scene.xml";
    EXPECT_EQ(x->DocumentFile("scene0.bmp"), "scene0.bmp");
}

// [SECTION] Sizes and depth

TEST(ExchangePositions, StartTagOffsetsPastFourGigabytes) {
    const size_t lineStart = 5'000'000'000u; // past 2^32, and so past 2^31
    const TOrvTagPositions at = OrvStartTagPositions(lineStart, 3, 9);
    EXPECT_EQ(at.StartPos, lineStart + 7); // six blanks and "<"
    EXPECT_EQ(at.NameEnd, lineStart + 16);
    EXPECT_EQ(at.ParamPos, at.NameEnd);
    EXPECT_EQ(at.ValuePos, at.NameEnd + 2);
    EXPECT_EQ(OrvTagLineStart(at.StartPos, 3), lineStart);
    // The tag keeps them exactly.
    TXMLTag t;
    t.StartPos = at.StartPos;
    t.ValuePos = at.ValuePos;
    EXPECT_EQ(t.StartPos - lineStart, 7u);
    EXPECT_EQ(t.ValuePos, size_t{5'000'000'018u});
}

// A document of Levels nested nodes below Objects, each on its own line
// (the first on line 3).
std::string NestedDocument(int Levels) {
    std::string d = Head(">\r\n") + "  <Objects>\r\n";
    for (int i = 0; i < Levels; ++i) d += "<TORVNODE name=\"N" + std::to_string(i + 1) + "\">\r\n";
    for (int i = 0; i < Levels; ++i) d += "</TORVNODE>\r\n";
    return d + "  </Objects>\r\n</ORVGL>\r\n";
}

TEST_F(Exchange, ADocumentAtTheDepthLimitLoadsRendersSavesAndReloadsAndOneDeeperIsRefused) {
    auto* node = new TOrvNode(form.owner);
    LoadText(NestedDocument(OrvMaxNodeDepth), node);
    EXPECT_EQ(node->NestingDepth(), OrvMaxNodeDepth);
    orvtest::SceneFixture scene(16, 16);
    EXPECT_TRUE(scene.Render(node));
    const std::string saved = Save(node);
    auto* back = new TOrvNode(form.owner);
    x->LoadfromFile(back);
    EXPECT_EQ(back->NestingDepth(), OrvMaxNodeDepth);
    EXPECT_EQ(Save(back), saved);
    back->Free();
    node->Free();

    auto* refused = new TOrvNode(form.owner);
    try {
        LoadText(NestedDocument(OrvMaxNodeDepth + 1), refused);
        ADD_FAILURE() << "accepted";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "TOrvExchange.LoadfromFile: \"" + x->FileName + "\", line " +
                                             std::to_string(OrvMaxNodeDepth + 3) +
                                             ", element TORVNODE: expected a scene at most " +
                                             std::to_string(OrvMaxNodeDepth) + " levels deep, found TORVNODE at level " +
                                             std::to_string(OrvMaxNodeDepth + 1));
    }
    EXPECT_EQ(x->State(), stReady);
    // What was read up to there stays, within the limit.
    EXPECT_EQ(refused->NestingDepth(), OrvMaxNodeDepth);
    refused->Free();
}

} // namespace
