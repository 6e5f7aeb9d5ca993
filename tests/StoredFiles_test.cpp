// Stored files as the writers write them and as the readers read them: the
// scene documents of tests/data, the demonstration's form, and a document and
// a form of every published class at its defaults, with every property set
// to a value of its own and with every number at 0 (the case the form
// stream writes after the published properties). Each is compared with what
// tests/data/stored/ recorded: the written bytes, and a listing of the
// objects read back (every published property through its getter, sub-objects
// and a node's items nested), so that a change of the property plumbing
// shows as a changed byte or value.
//
// ORVANE_RECORD_STORED=1 writes the recordings instead (after a deliberate
// change of the stored format only).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MainForm.h"
#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvCntrl.h"
#include "OrvExchange.h"
#include "OrvGeom.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "OrvTimer.h"
#include "OrvView.h"
#include "XMLParser.h"
#include "platform/core/FormStream.h"
#include "platform/core/Text.h"
#include "platform/ui/Application.h"
#include "support/FormRoundTrip.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStored = fs::path(ORVANE_SOURCE_DIR) / "tests" / "data" / "stored";

bool Recording() {
    const char* v = std::getenv("ORVANE_RECORD_STORED");
    return v && *v && std::string(v) != "0";
}

// Compares Text with the recording Name (or records it).
void Expect(const std::string& Name, const std::string& Text) {
    const fs::path file = kStored / Name;
    if (Recording()) {
        fs::create_directories(kStored);
        orvtest::WriteFile(file.string(), Text);
        return;
    }
    ASSERT_TRUE(fs::exists(file)) << "no recording " << file << " (ORVANE_RECORD_STORED=1 records)";
    EXPECT_EQ(orvtest::ReadFile(file.string()), Text) << "differs from " << file;
}

// ---------------------------------------------------------------------------
// The listing of objects: every published property through its getter
// ---------------------------------------------------------------------------

std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void List(std::ostream& out, fw::Persistent& Object, const std::string& Indent);

void ListProperties(std::ostream& out, fw::Persistent& Object, const std::string& Indent) {
    for (const fw::PropInfo& p : Object.ClassType().Properties()) {
        out << Indent << p.name << " = ";
        switch (p.kind) {
        case fw::PropKind::Single:
        case fw::PropKind::Double: out << Number(p.getFloat(Object)) << "\n"; break;
        case fw::PropKind::Integer:
        case fw::PropKind::Boolean:
        case fw::PropKind::Enum:
        case fw::PropKind::Set:
        case fw::PropKind::Color: out << p.getInt(Object) << "\n"; break;
        case fw::PropKind::String: out << '"' << p.getString(Object) << "\"\n"; break;
        case fw::PropKind::Component: {
            fw::Component* c = p.getComponent(Object);
            out << (c ? c->Name() : std::string("nil")) << "\n";
            break;
        }
        case fw::PropKind::Event: out << (p.eventAssigned(Object) ? "assigned" : "unassigned") << "\n"; break;
        case fw::PropKind::Object: {
            fw::Persistent* sub = p.getObject(Object);
            if (!sub) {
                out << "nil\n";
                break;
            }
            out << "\n";
            List(out, *sub, Indent + "  ");
            break;
        }
        }
    }
}

void List(std::ostream& out, fw::Persistent& Object, const std::string& Indent) {
    out << Indent << Object.ClassName();
    if (auto* c = dynamic_cast<fw::Component*>(&Object)) out << " " << c->Name();
    out << "\n";
    ListProperties(out, Object, Indent + "  ");
    if (auto* node = dynamic_cast<TOrvNode*>(&Object))
        for (int32_t i = 0; i < node->Count(); ++i) {
            out << Indent << "  item " << i << ":\n";
            if (node->Items(i)) List(out, *node->Items(i), Indent + "    ");
        }
    if (auto* c = dynamic_cast<fw::Component*>(&Object))
        for (int i = 0; i < c->ComponentCount(); ++i)
            if (!dynamic_cast<TOrvNode*>(&Object) || !dynamic_cast<TOrvRender*>(c->Components(i))) {
                out << Indent << "  owns:\n";
                List(out, *c->Components(i), Indent + "    ");
            }
}

std::string Listing(fw::Persistent& Object) {
    std::ostringstream out;
    List(out, Object, "");
    return out.str();
}

// ---------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------

// Node saved to a document in Dir, NoDefaultValues as given: the bytes.
std::string Save(TOrvNode& Node, const orvtest::TempDir& Dir, bool NoDefaults, const std::string& Name = "saved.xml") {
    auto* exchange = new TOrvExchange(nullptr);
    exchange->FileName = Dir.File(Name);
    exchange->NoDefaultValues = NoDefaults;
    exchange->SavetoFile(&Node);
    exchange->Free();
    return orvtest::ReadFile(Dir.File(Name));
}

// The document File loaded into a new node: its listing and the warnings.
std::string LoadListing(const std::string& File) {
    auto* owner = new fw::Component(nullptr);
    auto* node = new TOrvNode(owner);
    node->SetName("Loaded");
    auto* exchange = new TOrvExchange(owner);
    exchange->FileName = File;
    std::string text;
    try {
        exchange->LoadfromFile(node);
        text = Listing(*node);
    } catch (const std::exception& e) {
        text = std::string("raised: ") + e.what() + "\n";
    }
    for (const std::string& w : exchange->Warnings()) text += "warning: " + w + "\n";
    owner->Free();
    // The messages name the document by its path: recorded by its file name
    const std::string path = "\"" + File + "\"";
    const std::string name = "\"" + fs::path(File).filename().string() + "\"";
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
        text.replace(at, path.size(), name);
    return text;
}

class StoredFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ORVANE_HEADLESS", "1", 1);
        fw::App().Initialize();
    }
};

TEST_F(StoredFiles, TheStoredScenesReadAndWriteAsRecorded) {
    const fs::path scenes = fs::path(ORVANE_SOURCE_DIR) / "tests" / "data" / "scenes";
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(scenes))
        if (e.path().extension() == ".xml") files.push_back(e.path());
    files.push_back(fs::path(ORVANE_SOURCE_DIR) / "tests" / "data" / "xml" / "scene.xml");
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 4u);
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string stem = f.parent_path().filename().string() + "_" + f.stem().string();
        Expect(stem + ".read.txt", LoadListing(f.string()));

        // Loaded and saved again (both with and without the default rule),
        // and the saved document read back.
        orvtest::TempDir dir;
        for (const fs::directory_entry& e : fs::directory_iterator(f.parent_path()))
            fs::copy_file(e.path(), dir.File(e.path().filename().string()));
        auto* owner = new fw::Component(nullptr);
        auto* node = new TOrvNode(owner);
        auto* exchange = new TOrvExchange(owner);
        exchange->FileName = dir.File(f.filename().string());
        exchange->LoadfromFile(node);
        for (bool noDefaults : {false, true}) {
            const std::string name = stem + (noDefaults ? ".saved-nodefaults.xml" : ".saved.xml");
            Expect(name, Save(*node, dir, noDefaults, name));
            if (!noDefaults) Expect(stem + ".saved.read.txt", LoadListing(dir.File(name)));
        }
        owner->Free();
    }
}

TEST_F(StoredFiles, TheDemonstrationsFormWritesAndReadsAsRecorded) {
    TForm1* form = fw::MakeForm<TForm1>(&fw::App());
    const std::string text = fw::WriteComponentText(*form);
    Expect("demo_Form1.form", text);
    Expect("demo_Form1.read.txt", Listing(*form));
    form->Free();
}

// ---------------------------------------------------------------------------
// Every published class
// ---------------------------------------------------------------------------

// The published components of the library.
const fw::ClassInfo& (*const kClasses[])() = {
    &TOrvNode::StaticClass,          &TOrvObject::StaticClass,        &TOrvPoint::StaticClass,
    &TOrvLine::StaticClass,          &TOrvTriangle::StaticClass,      &TOrvRectangle::StaticClass,
    &TOrvSphere::StaticClass,        &TOrvCylinder::StaticClass,      &TOrvDisc::StaticClass,
    &TOrvTorus::StaticClass,         &TOrvBox::StaticClass,           &TOrvLight::StaticClass,
    &TOrvMaterial::StaticClass,      &TOrvAttributes::StaticClass,    &TOrvFog::StaticClass,
    &TOrvTexture::StaticClass,       &TOrvPerspectiveCamera::StaticClass,
    &TOrvOrthographicCamera::StaticClass, &TOrvCarController::StaticClass,
    &TOrvPersonController::StaticClass,   &TOrvMouseController::StaticClass,
    &TOrvPresentationController::StaticClass, &TOrvTimer::StaticClass,
    &TOrvExchange::StaticClass,      &TXMLParser::StaticClass,        &TOrvView::StaticClass,
};

enum class Values { Defaults, Own, Zeros };

// Sets every number, flag, name and string of Object (and of its sub-objects)
// to a value of its own, or to 0. Setters that refuse a value keep theirs.
void SetValues(fw::Persistent& Object, Values How, int Depth = 0) {
    int index = 0;
    for (const fw::PropInfo& p : Object.ClassType().Properties()) {
        ++index;
        const bool own = How == Values::Own;
        try {
            switch (p.kind) {
            case fw::PropKind::Single:
            case fw::PropKind::Double: p.setFloat(Object, own ? 0.25 + 0.125 * index + Depth : 0.0); break;
            case fw::PropKind::Integer: p.setInt(Object, own ? 2 + index : 0); break;
            case fw::PropKind::Boolean: p.setInt(Object, own ? !p.getInt(Object) : 0); break;
            case fw::PropKind::Enum: p.setInt(Object, own ? p.nameCount - 1 : 0); break;
            case fw::PropKind::Set: p.setInt(Object, own ? 0x5 : 0); break;
            case fw::PropKind::Color: p.setInt(Object, own ? 0x00123456 + index : 0); break;
            case fw::PropKind::String:
                if (!fw::SameText(p.name, "Name")) p.setString(Object, own ? "text" + std::to_string(index) : "");
                break;
            case fw::PropKind::Object:
                if (fw::Persistent* sub = p.getObject(Object)) SetValues(*sub, How, Depth + 1);
                break;
            case fw::PropKind::Component:
            case fw::PropKind::Event: break;
            }
        } catch (const std::exception&) {
            // The setter refused the value: the old one stays, as recorded.
        }
    }
}

TEST_F(StoredFiles, EveryPublishedClassWritesAndReadsAsRecorded) {
    for (const auto& classOf : kClasses) {
        const fw::ClassInfo* info = &classOf();
        const std::string name = info->Name();
        for (Values how : {Values::Defaults, Values::Own, Values::Zeros}) {
            const std::string variant = how == Values::Defaults ? "defaults" : how == Values::Own ? "values" : "zeros";
            const std::string stem = "class_" + name + "_" + variant;
            SCOPED_TRACE(stem);

            // As a form: written, and read back into a new root.
            auto* root = new orvtest::FormHolder(nullptr);
            root->SetName("Root1");
            auto* object = dynamic_cast<fw::Component*>(info->Create(root));
            ASSERT_NE(object, nullptr);
            object->SetName("Object1");
            SetValues(*object, how);
            {
                orvtest::FormCopy<orvtest::FormHolder> copy(*root);
                Expect(stem + ".form", copy.text);
                Expect(stem + ".form.read.txt", Listing(copy.copy));
                // A written form reads back without a warning: every value is taken
                {
                    std::vector<std::string> warnings;
                    auto* again = new orvtest::FormHolder(nullptr);
                    fw::ReadComponentText(copy.text, *again, warnings);
                    again->Free();
                    EXPECT_EQ(warnings, std::vector<std::string>{}) << copy.text;
                }
                // Every value that differs from what a new object holds is written
                fw::Component* back = copy.copy.FindComponent("Object1");
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(Listing(*back), Listing(*object)) << copy.text;
            }

            // As a document: the object as the item of a node, saved with
            // and without the default rule, and the document read back.
            if (auto* render = dynamic_cast<TOrvRender*>(object)) {
                orvtest::TempDir dir;
                auto* node = new TOrvNode(root);
                node->SetName("Node1");
                node->Insert(0, render);
                for (bool noDefaults : {false, true}) {
                    const std::string file = stem + (noDefaults ? ".nodefaults.xml" : ".xml");
                    Expect(file, Save(*node, dir, noDefaults, file));
                    Expect(file + ".read.txt", LoadListing(dir.File(file)));
                }
            }
            root->Free();
        }
    }
}

} // namespace
