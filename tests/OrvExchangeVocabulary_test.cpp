// The scene-document vocabulary: every class of the library written into a
// document and read back, a folder of stored documents that must load,
// bitmap files kept beside the document, malformed numbers and unknown
// elements.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvClass.h"
#include "OrvExchange.h"
#include "OrvGeom.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "OrvPrimClasses.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "OrvView.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "support/TempDir.h"

namespace {

class Vocabulary : public testing::Test {
protected:
    orvtest::TempDir dir;
    fw::Component owner{nullptr};
    fw::Component sceneOwner{nullptr}; // the built scenes, apart from the loaded ones

    // Saves Node to Path with the settings every test uses.
    void Save(TOrvNode* node, const std::string& path) {
        TOrvExchange x(nullptr);
        x.NoDefaultValues = true;
        x.Decimals = 7;
        x.FileName = path;
        x.SavetoFile(node);
    }
    TOrvNode* Load(const std::string& path) {
        auto* node = new TOrvNode(&owner);
        TOrvExchange x(nullptr);
        x.FileName = path;
        x.LoadfromFile(node);
        return node;
    }
    TOrvNode* LoadText(const std::string& text) {
        const std::string path = dir.File("doc.xml");
        orvtest::WriteFile(path, "<ORVGL version=\"1\">\r\n  <Objects>\r\n" + text + "\r\n  </Objects>\r\n</ORVGL>\r\n");
        return Load(path);
    }
    template <class T>
    T* Make(TOrvNode* node, const std::string& name) {
        auto* item = new T(&owner);
        item->SetName(name);
        node->Add(item);
        return item;
    }
};

// A scene holding every persistent class, none at its defaults.
TOrvNode* BuildScene(fw::Component* owner, const std::string& prefix) {
    auto* root = new TOrvNode(owner);
    root->SetName(prefix + "Root");
    auto add = [&](auto* item, const std::string& name) {
        item->SetName(prefix + name);
        root->Add(item);
        return item;
    };
    auto* light = add(new TOrvLight(owner), "Light");
    light->SetKind(lkSpot);
    light->SetCutOff(30);
    light->SetID(idLight3);
    light->ColorDiffuse()->SetColor(0x00112233);
    light->Direction()->SetAsMathVector({0, -1, 0});
    light->Transformation()->Translation()->SetAsMathVector({0.5f, 0.7f, 1.5f});
    auto* mat = add(new TOrvMaterial(owner), "Material");
    mat->SetFace(mfBack);
    mat->SetShininess(40);
    mat->ColorDiffuse()->SetColor(0x000000FF);
    mat->ColorEmission()->SetAlpha(0.25f);
    auto* attr = add(new TOrvAttributes(owner), "Attributes");
    attr->SetLighting(true);
    attr->SetCullFace(cfBack);
    attr->SetLineWidth(2.5f);
    attr->SetTransparency(tmAlpha);
    attr->ColorAmbient()->SetColor(0x00404040);
    auto* fog = add(new TOrvFog(owner), "Fog");
    fog->SetMode(fmLinear);
    fog->SetDensity(0.5f);
    fog->SetEndDepth(12);
    fog->Color()->SetColor(0x00808080);
    add(new TOrvPoint(owner), "Point")->SetObjectID(7);
    add(new TOrvLine(owner), "Line")->SetLength(3);
    auto* tri = add(new TOrvTriangle(owner), "Triangle");
    tri->SetBase(2);
    tri->SetHeight(0.125f);
    auto* rect = add(new TOrvRectangle(owner), "Rectangle");
    rect->SetWidth(4);
    rect->SetDetX(3);
    rect->Color()->SetColor(0x0000FF00);
    rect->TextureFlags()->SetParamVec(nullptr);
    rect->Transformation()->Rotation()->SetAsMathVector({90, 0, 0});
    rect->Transformation()->Rotation()->SetOrder(roZYX);
    rect->Transformation()->Scale()->SetAsMathVector({2, 2, 2});
    rect->Transformation()->SetOrder(toScaRotTra);
    auto* sphere = add(new TOrvSphere(owner), "Sphere");
    sphere->SetMode(smRegular);
    sphere->SetRadius(0.3);
    sphere->SetSlices(32);
    auto* cyl = add(new TOrvCylinder(owner), "Cylinder");
    cyl->SetTopRadius(0.5);
    cyl->SetClosed(true);
    auto* disc = add(new TOrvDisc(owner), "Disc");
    disc->SetInnerRadius(0.25);
    disc->SetSweepAngle(90);
    auto* torus = add(new TOrvTorus(owner), "Torus");
    torus->SetThickness(0.4);
    torus->SetStacks(12);
    auto* box = add(new TOrvBox(owner), "Box");
    box->SetFaces(TBoxFaces{bfLeft, bfRight});
    box->SetDetail(2, 5);
    box->SetDepth(4);
    add(new TOrvTexture(owner), "EmptyTexture");
    auto* tex = add(new TOrvTexture(owner), "Texture");
    tex->SetMode(tmDecal);
    tex->BlendColor()->SetColor(0x00010203);
    fw::gfx::Bitmap bmp;
    bmp.SetSize(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) bmp.SetPixel(x, y, static_cast<fw::gfx::ColorValue>(0x10 * x + 0x1000 * y));
    tex->SetBitmap(&bmp);
    auto* inner = add(new TOrvNode(owner), "Inner");
    auto* innerMat = new TOrvMaterial(owner);
    innerMat->SetName(prefix + "InnerMaterial");
    innerMat->ColorSpecular()->SetColor(0x00ABCDEF);
    inner->Add(innerMat);
    return root;
}

TEST_F(Vocabulary, AWholeSceneReadsBackAndWritesTheSameText) {
    std::filesystem::create_directories(dir.File("one"));
    std::filesystem::create_directories(dir.File("two"));
    const std::string first = dir.File("one/scene.xml"), second = dir.File("two/scene.xml");
    Save(BuildScene(&sceneOwner, "A"), first);

    // The bitmap lies beside the document; the empty texture drew a name too
    EXPECT_FALSE(std::filesystem::exists(dir.File("one/scene0.bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("one/scene1.bmp")));

    TOrvNode* loaded = Load(first);
    loaded->SetName("ARoot"); // the values of "Objects" itself are not read
    Save(loaded, second);
    EXPECT_EQ(orvtest::ReadFile(first), orvtest::ReadFile(second));

    // Order, classes and the values that matter
    const char* classes[] = {"TOrvLight",    "TOrvMaterial", "TOrvAttributes", "TOrvFog",   "TOrvPoint",
                             "TOrvLine",     "TOrvTriangle", "TOrvRectangle",  "TOrvSphere", "TOrvCylinder",
                             "TOrvDisc",     "TOrvTorus",    "TOrvBox",        "TOrvTexture", "TOrvTexture",
                             "TOrvNode"};
    ASSERT_EQ(loaded->Count(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(loaded->Items(i)->ClassName(), classes[i]) << i;
        EXPECT_EQ(loaded->Items(i)->Owner(), loaded) << i;
    }
    auto* light = dynamic_cast<TOrvLight*>(loaded->Items(0));
    EXPECT_EQ(light->ID(), idLight3);
    EXPECT_EQ(light->Kind(), lkSpot);
    EXPECT_FLOAT_EQ(light->CutOff(), 30);
    EXPECT_EQ(light->ColorDiffuse()->Color(), 0x00112233u);
    EXPECT_FLOAT_EQ(light->Transformation()->Translation()->Z(), 1.5f);
    EXPECT_EQ(dynamic_cast<TOrvMaterial*>(loaded->Items(1))->ColorDiffuse()->Color(), 0x000000FFu);
    auto* rect = dynamic_cast<TOrvRectangle*>(loaded->Items(7));
    EXPECT_EQ(rect->DetailX(), 3);
    EXPECT_EQ(rect->Transformation()->Rotation()->Order(), roZYX);
    EXPECT_EQ(rect->Transformation()->Order(), toScaRotTra);
    EXPECT_EQ(dynamic_cast<TOrvSphere*>(loaded->Items(8))->Mode(), smRegular);
    EXPECT_TRUE(dynamic_cast<TOrvBox*>(loaded->Items(12))->Faces() == (TBoxFaces{bfLeft, bfRight}));
    EXPECT_TRUE(dynamic_cast<TOrvTexture*>(loaded->Items(13))->Bitmap()->Empty());
    auto* tex = dynamic_cast<TOrvTexture*>(loaded->Items(14));
    EXPECT_EQ(tex->Bitmap()->Width(), 4);
    EXPECT_EQ(tex->Bitmap()->Pixel(3, 1), 0x1030u);
    auto* inner = dynamic_cast<TOrvNode*>(loaded->Items(15));
    ASSERT_EQ(inner->Count(), 1);
    EXPECT_EQ(inner->Items(0)->Name(), "AInnerMaterial");
    EXPECT_EQ(dynamic_cast<TOrvMaterial*>(inner->Items(0))->ColorSpecular()->Color(), 0x00ABCDEFu);
}

// A document written with every default present reads back to the same scene.
TEST_F(Vocabulary, ADocumentWithEveryDefaultReadsBackTheSameScene) {
    std::filesystem::create_directories(dir.File("one"));
    std::filesystem::create_directories(dir.File("two"));
    std::filesystem::create_directories(dir.File("full"));
    TOrvNode* scene = BuildScene(&sceneOwner, "B");
    Save(scene, dir.File("one/scene.xml"));
    {
        TOrvExchange x(nullptr);
        x.Decimals = 7;
        x.FileName = dir.File("full/scene.xml");
        x.SavetoFile(scene);
    }
    const std::string full = orvtest::ReadFile(dir.File("full/scene.xml"));
    EXPECT_NE(full.find("Enabled=\"true\" Cached=\"false\""), std::string::npos);
    TOrvNode* loaded = Load(dir.File("full/scene.xml"));
    loaded->SetName("BRoot");
    Save(loaded, dir.File("two/scene.xml"));
    EXPECT_EQ(orvtest::ReadFile(dir.File("one/scene.xml")), orvtest::ReadFile(dir.File("two/scene.xml")));
}

TEST_F(Vocabulary, ElementLayoutFollowsTheWriteOrder) {
    auto* node = new TOrvNode(&owner);
    auto* light = Make<TOrvLight>(node, "L");
    light->SetKind(lkSpot);
    light->SetCutOff(45);
    auto* sphere = Make<TOrvSphere>(node, "S");
    sphere->SetSlices(12);
    auto* attr = Make<TOrvAttributes>(node, "At");
    (void)attr;
    Save(node, dir.File("s.xml"));
    const std::string text = orvtest::ReadFile(dir.File("s.xml"));
    EXPECT_NE(text.find("<TORVLIGHT name=\"L\" CutOff=\"45\" Kind=\"lkSpot\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<TORVSPHERE slices=\"12\" name=\"S\" ObjectName=\"S\"/>"), std::string::npos) << text;
    // Enumerations are measured against ordinal 0, not the declared defaults
    EXPECT_NE(text.find("<TORVATTRIBUTES name=\"At\" LineStipple=\"lsSolid\" PerspectiveCorrection=\"quDontCare\" "
                        "PolygonMode=\"pmFill\" ShadeModel=\"smSmooth\">"),
              std::string::npos)
        << text;
}

TEST_F(Vocabulary, PartialColoursReadTheWritersDefaults) {
    TOrvNode* node = LoadText("<TORVMATERIAL name=\"M\"><Diffuse Alpha=\"0.5\"/><Specular Color=\"000000FF\"/>"
                              "</TORVMATERIAL>");
    ASSERT_EQ(node->Count(), 1);
    auto* mat = dynamic_cast<TOrvMaterial*>(node->Items(0));
    EXPECT_EQ(mat->ColorDiffuse()->Color(), 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(mat->ColorDiffuse()->Alpha(), 0.5f);
    EXPECT_EQ(mat->ColorSpecular()->Color(), 0x000000FFu);
    EXPECT_FLOAT_EQ(mat->ColorSpecular()->Alpha(), 1.0f);
}

// "Mode" is read without the setter's recomputing of Slices, and "slices"
// and "stacks" without the smRegular coupling of one to the other.
TEST_F(Vocabulary, ReadingASphereKeyChangesOnlyWhatItNames) {
    TOrvNode* node = LoadText("<TORVSPHERE name=\"S\" Mode=\"smRegular\"/>"
                              "<TORVSPHERE name=\"T\" slices=\"13\" stacks=\"8\" Mode=\"smRegular\"/>");
    ASSERT_EQ(node->Count(), 2);
    const struct {
        int32_t slices, stacks;
    } expected[] = {{10, 10}, {13, 8}};
    for (int i = 0; i < 2; ++i) {
        auto* s = dynamic_cast<TOrvSphere*>(node->Items(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Mode(), smRegular) << i;
        EXPECT_EQ(s->Slices(), expected[i].slices) << i;
        EXPECT_EQ(s->Stacks(), expected[i].stacks) << i;
    }
}

TEST_F(Vocabulary, UnknownElementsAndKeysAreIgnored) {
    TOrvNode* node = LoadText("<TORVNOTHING name=\"X\"><TORVLIGHT name=\"Hidden\"/></TORVNOTHING>"
                              "<TORVLIGHT name=\"L\" Bogus=\"1\"><Sparkle/><Ambient Color=\"00000000\"/></TORVLIGHT>");
    ASSERT_EQ(node->Count(), 1);
    EXPECT_EQ(node->Items(0)->Name(), "L");
    EXPECT_EQ(dynamic_cast<TOrvLight*>(node->Items(0))->ColorAmbient()->Color(), 0u);
}

TEST_F(Vocabulary, ADuplicateOrInvalidNameKeepsTheOldOne) {
    TOrvNode* node = LoadText("<TORVLINE name=\"Same\"/><TORVLINE name=\"Same\"/><TORVLINE name=\"not valid\"/>");
    ASSERT_EQ(node->Count(), 3);
    EXPECT_EQ(node->Items(0)->Name(), "Same");
    EXPECT_NE(node->Items(1)->Name(), "Same");
    EXPECT_NE(node->Items(2)->Name(), "not valid");
}

TEST_F(Vocabulary, MalformedNumbersRaiseConvertErrorNamingTheText) {
    const char* cases[] = {"<TORVLINE Length=\"1.2.3\"/>", "<TORVRECTANGLE DetailX=\"1.2.3\"/>",
                           "<TORVLIGHT><Direction P=\"0,1.2.3,0\"/></TORVLIGHT>"};
    for (const char* doc : cases) {
        try {
            LoadText(doc);
            ADD_FAILURE() << doc;
        } catch (const fw::ConvertError& e) {
            EXPECT_NE(std::string(e.what()).find("1.2.3"), std::string::npos) << e.what();
        }
    }
}

TEST_F(Vocabulary, BitmapFilesOutsideTheFolderOrMissingKeepTheBitmap) {
    orvtest::WriteFile(dir.File("outside.bmp"), "not read");
    std::filesystem::create_directories(dir.File("sub"));
    for (const char* name : {"missing.bmp", "../outside.bmp", "/etc/passwd"}) {
        const std::string path = dir.File("sub/doc.xml");
        orvtest::WriteFile(path, std::string("<ORVGL>\r\n<Objects>\r\n<TORVTEXTURE Bitmap=\"") + name +
                                     "\"/>\r\n</Objects>\r\n</ORVGL>\r\n");
        TOrvNode* node = Load(path);
        ASSERT_EQ(node->Count(), 1) << name;
        EXPECT_TRUE(dynamic_cast<TOrvTexture*>(node->Items(0))->Bitmap()->Empty()) << name;
    }
}

// An unreadable bitmap leaves its texture without one; the load goes on with
// the elements after it, and the exchange keeps a warning naming the file,
// the line and the element (and raises OnWarning). The next load starts
// without warnings.
TEST_F(Vocabulary, AnUnreadableBitmapWarnsAndTheLoadGoesOn) {
    orvtest::WriteFile(dir.File("broken.bmp"), "BM not really a bitmap");
    fw::gfx::Bitmap good;
    good.SetSize(4, 2);
    good.SaveToFile(dir.File("good.bmp"));
    const std::string path = dir.File("doc.xml");
    orvtest::WriteFile(path, "<ORVGL>\r\n<Objects>\r\n<TORVTEXTURE name=\"Broken\" Bitmap=\"broken.bmp\"/>\r\n"
                             "<TORVLINE name=\"After\"/>\r\n<TORVTEXTURE name=\"Good\" Bitmap=\"good.bmp\"/>\r\n"
                             "</Objects>\r\n</ORVGL>\r\n");
    auto* node = new TOrvNode(&owner);
    TOrvExchange x(nullptr);
    x.FileName = path;
    std::vector<std::string> told;
    x.OnWarning = [&](TOrvExchange* sender, const std::string& m) {
        EXPECT_EQ(sender, &x);
        told.push_back(m);
    };
    x.LoadfromFile(node);
    ASSERT_EQ(node->Count(), 3);
    EXPECT_TRUE(dynamic_cast<TOrvTexture*>(node->Items(0))->Bitmap()->Empty());
    EXPECT_EQ(node->Items(1)->Name(), "After");
    EXPECT_EQ(dynamic_cast<TOrvTexture*>(node->Items(2))->Bitmap()->Width(), 4);
    ASSERT_EQ(x.Warnings().size(), 1u);
    EXPECT_EQ(told, x.Warnings());
    for (const char* part : {"broken.bmp", "line 3", "element TORVTEXTURE", "\"Bitmap\""})
        EXPECT_NE(x.Warnings()[0].find(part), std::string::npos) << part << " in " << x.Warnings()[0];

    orvtest::WriteFile(path, "<ORVGL>\r\n<Objects/>\r\n</ORVGL>\r\n");
    x.LoadfromFile(node);
    EXPECT_TRUE(x.Warnings().empty());
    x.AddWarning("left over");
    x.FileName = dir.File("saved.xml");
    x.SavetoFile(node);
    EXPECT_TRUE(x.Warnings().empty());
}

TEST_F(Vocabulary, ACameraWritesItsNameAndTransformation) {
    TOrvPerspectiveCamera cam(&owner);
    cam.SetName("Cam");
    cam.Transformation()->Translation()->SetAsMathVector({1, 2, 3});
    TOrvExchange x(nullptr);
    x.NoDefaultValues = true;
    x.FileName = dir.File("cam.xml");
    x.SaveObj(&cam);
    x.SavetoFile(nullptr);
    const std::string text = orvtest::ReadFile(dir.File("cam.xml"));
    EXPECT_NE(text.find("<TOrvPerspectiveCamera name=\"Cam\">\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<Translation P=\"1,2,3\"/>"), std::string::npos) << text;
}

// Hands the elements "Item" and "Axes" to the two property objects no class
// of the library writes into a document.
class THolder : public TOrvProperty {
    FW_CLASS(THolder, TOrvProperty)
public:
    TOrvPointItem Item;
    TOrvCoordinates Axes;
    TOrvTexture* Tex = nullptr;
    fw::Persistent* ReadComp(TOrvExchange& x, TXMLTag* tag) override {
        if (Tex && tag->Name == "Tex") {
            Tex->ReadValues(x);
            return Tex;
        }
        TOrvProperty* part = tag->Name == "Item" ? static_cast<TOrvProperty*>(&Item)
                             : tag->Name == "Axes" ? static_cast<TOrvProperty*>(&Axes) : nullptr;
        if (part) part->ReadValues(x);
        return part;
    }
};
FW_DEFINE_CLASS_NOPROPS(THolder)

TEST_F(Vocabulary, PointItemsAndAxesWriteAndReadTheirKeys) {
    THolder out;
    out.Item.Point()->SetAsMathVector({1, 2, 3});
    out.Item.Normal()->SetAsMathVector({0, 0, 1});
    out.Item.SetEdgeFlag(false);
    out.Item.SetFlags(5);
    out.Item.Color()->SetColor(0x000000FF);
    out.Axes.SetVisible(true);
    out.Axes.SetColor(1, 0x00123456);
    TOrvExchange x(nullptr);
    x.NoDefaultValues = true;
    x.FileName = dir.File("props.xml");
    x.StartTag("ORVGL");
    x.StartTag("Objects");
    out.Item.WriteComp(x, "Item");
    out.Axes.WriteComp(x, "Axes");
    const std::string text = x.DocumentText();
    EXPECT_NE(text.find("<Item P=\"1,2,3\" N=\"0,0,1\" E=\"false\" F=\"5\" Color=\"000000FF\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Axes Visible=\"true\" ColorY=\"00123456\"/>"), std::string::npos) << text;
    x.EndTag();
    x.EndTag();
    orvtest::WriteFile(dir.File("props.xml"), x.DocumentText());

    THolder in;
    TOrvExchange r(nullptr);
    r.FileName = dir.File("props.xml");
    r.LoadfromFile(&in);
    EXPECT_FLOAT_EQ(in.Item.Point()->Z(), 3);
    EXPECT_FLOAT_EQ(in.Item.Normal()->Z(), 1);
    EXPECT_FALSE(in.Item.EdgeFlag());
    EXPECT_EQ(in.Item.Flags(), 5);
    EXPECT_EQ(in.Item.Color()->Color(), 0x000000FFu);
    EXPECT_TRUE(in.Axes.Visible());
    EXPECT_EQ(in.Axes.ColorY(), 0x00123456u);
    EXPECT_EQ(in.Axes.ColorX(), 0x000000FFu);
}

TEST_F(Vocabulary, ATextureLoadsOnlyABitmapFileThatLiesInTheDocumentsFolder) {
    fw::gfx::Bitmap small, big;
    small.SetSize(2, 2);
    big.SetSize(4, 2);
    std::filesystem::create_directories(dir.File("sub"));
    big.SaveToFile(dir.File("outside.bmp"));
    big.SaveToFile(dir.File("sub/good.bmp"));
    const struct {
        const char* name;
        int width;
    } cases[] = {{"missing.bmp", 2}, {"../outside.bmp", 2}, {"good.bmp", 4}};
    for (const auto& c : cases) {
        TOrvTexture tex(&owner);
        tex.SetBitmap(&small);
        THolder holder;
        holder.Tex = &tex;
        orvtest::WriteFile(dir.File("sub/tex.xml"), std::string("<ORVGL>\r\n<Objects>\r\n<Tex Bitmap=\"") + c.name +
                                                        "\"/>\r\n</Objects>\r\n</ORVGL>\r\n");
        TOrvExchange r(nullptr);
        r.FileName = dir.File("sub/tex.xml");
        r.LoadfromFile(&holder);
        EXPECT_EQ(tex.Bitmap()->Width(), c.width) << c.name;
    }
}

// Every stored document loads, and a second write of what was read equals
// the first.
TEST_F(Vocabulary, EveryStoredSceneLoads) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ORVANE_SOURCE_DIR) + "/tests/data/scenes")) {
        if (entry.path().extension() != ".xml") continue;
        ++count;
        TOrvNode* node = nullptr;
        ASSERT_NO_THROW(node = Load(entry.path().string())) << entry.path();
        EXPECT_GT(node->Count(), 0) << entry.path();
        std::filesystem::create_directories(dir.File("one"));
        std::filesystem::create_directories(dir.File("two"));
        Save(node, dir.File("one/s.xml"));
        TOrvNode* again = Load(dir.File("one/s.xml"));
        Save(again, dir.File("two/s.xml"));
        EXPECT_EQ(orvtest::ReadFile(dir.File("one/s.xml")), orvtest::ReadFile(dir.File("two/s.xml"))) << entry.path();
    }
    EXPECT_GE(count, 3);
}

} // namespace
