// Form descriptions: writing, reading back, references, events and errors.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Exception.h"
#include "platform/core/FormStream.h"
#include "platform/core/Set.h"

namespace {

enum Shade { shLight, shDark, shNone };
const char* const ShadeStr[] = {"shLight", "shDark", "shNone"};
enum Part { ptTop, ptLeft, ptBottom };
const char* const PartStr[] = {"ptTop", "ptLeft", "ptBottom"};

class Sub : public fw::Persistent {
    FW_CLASS(Sub, fw::Persistent)
    float level = 1.0f;
    int count = 0;
    float Level() const { return level; }
    void SetLevel(float v) { level = v; }
    int Count() const { return count; }
    void SetCount(int v) { count = v; }
    // A zero level is written by the hook, as the library's float rule does.
    void DefineProperties(fw::Filer& f) override {
        inherited::DefineProperties(f);
        f.DefineProperty("Level", nullptr, [this](fw::ValueWriter& w) { w.WriteSingle(level); }, level == 0.0f);
    }
};
FW_DEFINE_CLASS(Sub, [](fw::ClassBuilder<Sub>& b) {
    b.Single("Level", &Sub::Level, &Sub::SetLevel);
    b.Integer("Count", &Sub::Count, &Sub::SetCount, 0);
})

class Thing : public fw::Component {
    FW_CLASS(Thing, fw::Component)
    explicit Thing(fw::Component* owner) : fw::Component(owner) {}
    double size = 0;
    int width = 400;
    bool visible = true;
    Shade shade = shLight;
    fw::Set<Part> parts{ptTop};
    std::string caption;
    uint32_t color = 0;
    Thing* buddy = nullptr;
    Sub sub;
    std::function<void(Thing*)> OnPing;
    fw::Component* parent = nullptr;
    bool loadedSeen = false;
    bool wasLoadingWhileSet = false;

    double Size() const { return size; }
    void SetSize(double v) { size = v; }
    int Width() const { return width; }
    void SetWidth(int v) { width = v; wasLoadingWhileSet = IsLoading(); }
    bool Visible() const { return visible; }
    void SetVisible(bool v) { visible = v; }
    Shade GetShade() const { return shade; }
    void SetShade(Shade v) { shade = v; }
    fw::Set<Part> Parts() const { return parts; }
    void SetParts(fw::Set<Part> v) { parts = v; }
    const std::string& Caption() const { return caption; }
    void SetCaption(const std::string& v) { caption = v; }
    uint32_t Color() const { return color; }
    void SetColor(uint32_t v) { color = v; }
    Thing* Buddy() const { return buddy; }
    void SetBuddy(Thing* t) { buddy = t; }
    Sub* GetSub() { return &sub; }

    fw::Component* GetParentComponent() const override { return parent; }
    void SetParentComponent(fw::Component* p) override { parent = p; }
    void Loaded() override { inherited::Loaded(); loadedSeen = true; }
};
FW_DEFINE_CLASS(Thing, [](fw::ClassBuilder<Thing>& b) {
    b.Double("Size", &Thing::Size, &Thing::SetSize);
    b.Integer("Width", &Thing::Width, &Thing::SetWidth, 400);
    b.Boolean("Visible", &Thing::Visible, &Thing::SetVisible, true);
    b.Enum("Shade", ShadeStr, 3, &Thing::GetShade, &Thing::SetShade, shLight);
    b.Set("Parts", PartStr, 3, &Thing::Parts, &Thing::SetParts, 1);
    b.String("Caption", &Thing::Caption, &Thing::SetCaption);
    b.Color("Color", &Thing::Color, &Thing::SetColor, 0);
    b.Reference<Thing>("Buddy", &Thing::Buddy, &Thing::SetBuddy);
    b.Object("Sub", &Thing::GetSub);
    b.Event("OnPing", &Thing::OnPing);
})
FW_REGISTER_CLASS(Thing);

// The root publishes its handlers by name.
class Root : public Thing {
    FW_CLASS(Root, Thing)
    explicit Root(fw::Component* owner) : Thing(owner) {
        methods["Ping"] = std::function<void(Thing*)>([this](Thing*) { ++pings; });
        methods["WrongType"] = std::function<void(int)>([](int) {});
    }
    int pings = 0;
    std::map<std::string, std::any> methods;
    const std::any* FindMethod(std::string_view name) const override {
        auto it = methods.find(std::string(name));
        return it == methods.end() ? nullptr : &it->second;
    }
};
FW_DEFINE_CLASS_NOPROPS(Root)
FW_REGISTER_CLASS(Root);

const char* kForm = R"(# a small form
object Form1 : Root {
  Caption = "Tab\tand \"quotes\""
  Width = 300
  object First : Thing {
    Size = 6.01
    Shade = shDark
    Parts = [ptLeft, ptBottom]
    Color = 0xFFDDDD
    Buddy = Second
    OnPing = Ping
    Sub {
      Level = 0
      Count = 3
    }
    object Inner : Thing {
      Visible = false
    }
  }
  object Second : Thing {
    Buddy = Form1
  }
}
)";

TEST(FormStream, ReadsValuesReferencesEventsAndNesting) {
    auto* root = new Root(nullptr);
    fw::ReadComponentText(kForm, *root);
    EXPECT_EQ(root->Name(), "Form1");
    EXPECT_EQ(root->Caption(), "Tab\tand \"quotes\"");
    EXPECT_EQ(root->width, 300);
    auto* first = dynamic_cast<Thing*>(root->FindComponent("First"));
    auto* second = dynamic_cast<Thing*>(root->FindComponent("Second"));
    auto* inner = dynamic_cast<Thing*>(root->FindComponent("Inner"));
    ASSERT_TRUE(first && second && inner);
    EXPECT_EQ(first->size, 6.01);
    EXPECT_EQ(first->shade, shDark);
    EXPECT_EQ(first->parts, (fw::Set<Part>{ptLeft, ptBottom}));
    EXPECT_EQ(first->color, 0xFFDDDDu);
    EXPECT_EQ(first->buddy, second); // a forward reference
    EXPECT_EQ(second->buddy, root);
    EXPECT_EQ(first->sub.level, 0.0f);
    EXPECT_EQ(first->sub.count, 3);
    EXPECT_EQ(inner->parent, first);
    EXPECT_EQ(inner->Owner(), root);
    EXPECT_FALSE(inner->visible);
    ASSERT_TRUE(first->OnPing);
    first->OnPing(first);
    EXPECT_EQ(root->pings, 1);
    EXPECT_TRUE(root->wasLoadingWhileSet);
    EXPECT_TRUE(first->loadedSeen);
    EXPECT_FALSE(first->IsLoading());
    EXPECT_FALSE(root->IsLoading());
    root->Free();
}

TEST(FormStream, WriteThenReadGivesTheSameText) {
    auto* root = new Root(nullptr);
    fw::ReadComponentText(kForm, *root);
    std::string text = fw::WriteComponentText(*root);
    // Defaults are left out; the zero level is written by the define-properties hook.
    EXPECT_EQ(text.find("Visible = true"), std::string::npos);
    EXPECT_NE(text.find("Level = 0"), std::string::npos);
    EXPECT_NE(text.find("OnPing = Ping"), std::string::npos);
    EXPECT_NE(text.find("Color = 0xFFDDDD"), std::string::npos);
    auto* again = new Root(nullptr);
    fw::ReadComponentText(text, *again);
    EXPECT_EQ(fw::WriteComponentText(*again), text);
    root->Free();
    again->Free();
}

TEST(FormStream, ObjectTextRoundTrip) {
    Sub s;
    s.level = 0.3f;
    s.count = 7;
    std::string text = fw::WriteObjectText(s);
    EXPECT_EQ(text, "Level = 0.3\nCount = 7\n");
    Sub t;
    fw::ReadObjectText(text, t);
    EXPECT_EQ(t.level, 0.3f);
    EXPECT_EQ(t.count, 7);
}

// An ordinal of the enumeration is read; one outside it never reaches the
// setter (this one stores whatever it gets).
TEST(FormStream, EnumerationOrdinalsOutsideTheTypeAreIgnored) {
    auto* root = new Root(nullptr);
    fw::ReadComponentText("object F : Root {\n"
                          "  object InRange : Thing {\n    Shade = 2\n  }\n"
                          "  object TooLarge : Thing {\n    Shade = 0xB\n  }\n"
                          "  object Negative : Thing {\n    Shade = -1\n  }\n"
                          "}\n",
                          *root);
    EXPECT_EQ(dynamic_cast<Thing*>(root->FindComponent("InRange"))->shade, shNone);
    EXPECT_EQ(dynamic_cast<Thing*>(root->FindComponent("TooLarge"))->shade, shLight);
    EXPECT_EQ(dynamic_cast<Thing*>(root->FindComponent("Negative"))->shade, shLight);
    root->Free();
}

// Objects nested Levels deep (the root counts), one per line, each inside
// the one before.
std::string Nested(int Levels) {
    std::string text = "object F : Root {\n";
    for (int i = 1; i < Levels; ++i) text += "object T" + std::to_string(i) + " : Thing {\n";
    for (int i = 0; i < Levels; ++i) text += "}\n";
    return text;
}

TEST(FormStream, NestingUpToTheLimitReadsAndWritesAndDeeperIsRefusedNamingTheLine) {
    auto* root = new Root(nullptr);
    fw::ReadComponentText(Nested(fw::MaxFormNesting), *root);
    ASSERT_EQ(root->ComponentCount(), fw::MaxFormNesting - 1);
    auto* deepest = dynamic_cast<Thing*>(root->FindComponent("T" + std::to_string(fw::MaxFormNesting - 1)));
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->GetParentComponent(), root->FindComponent("T" + std::to_string(fw::MaxFormNesting - 2)));
    // Written back with the same nesting, and read again.
    const std::string text = fw::WriteComponentText(*root);
    auto* again = new Root(nullptr);
    fw::ReadComponentText(text, *again);
    EXPECT_EQ(fw::WriteComponentText(*again), text);
    again->Free();
    root->Free();

    auto* refused = new Root(nullptr);
    try {
        fw::ReadComponentText(Nested(fw::MaxFormNesting + 1), *refused);
        ADD_FAILURE() << "accepted";
    } catch (const fw::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("line " + std::to_string(fw::MaxFormNesting + 1) +
                                             ": expected objects nested at most " +
                                             std::to_string(fw::MaxFormNesting) + " levels deep"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(refused->ComponentCount(), 0);
    // Blocks inside an object have the same limit.
    std::string blocks = "object F : Root {\n";
    for (int i = 0; i <= fw::MaxFormNesting; ++i) blocks += "Sub {\n";
    try {
        fw::ReadComponentText(blocks, *refused);
        ADD_FAILURE() << "accepted";
    } catch (const fw::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("line " + std::to_string(fw::MaxFormNesting + 2) + ": expected blocks"),
                  std::string::npos)
            << e.what();
    }
    refused->Free();
}

struct BadCase {
    const char* name;
    const char* text;
    const char* message; // part of the message
};

class FormStreamErrors : public testing::TestWithParam<BadCase> {};

TEST_P(FormStreamErrors, RaiseANamedErrorAndLeaveNoLoadingFlag) {
    auto* root = new Root(nullptr);
    try {
        fw::ReadComponentText(GetParam().text, *root);
        ADD_FAILURE() << "accepted";
    } catch (const fw::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(root->IsLoading());
    for (fw::Component* c : root->OwnedComponents()) EXPECT_FALSE(c->IsLoading());
    root->Free();
}

const BadCase kBad[] = {
    {"unknown_class", "object F : Root {\n object X : Nothing {\n }\n}", "line 2: class Nothing is not registered"},
    {"unknown_property", "object F : Root {\n  Bogus = 1\n}", "line 2: property Bogus does not exist in Root"},
    {"bad_number", "object F : Root {\n  Size = 1,5\n}", "\"1,5\" is not a valid floating point value"},
    {"integer_beyond_32_bits", "object F : Root {\n  Width = 99999999999\n}",
     "line 2: Width expects a 32-bit integer but found 99999999999"},
    {"single_beyond_its_range", "object F : Root {\n  Sub {\n    Level = 2e39\n  }\n}",
     "line 3: Level expects a finite single-precision number but found 2e39"},
    {"infinite_double", "object F : Root {\n  Size = -inf\n}", "line 2: Size expects a finite number but found -inf"},
    {"bad_enum", "object F : Root {\n  Shade = shPurple\n}", "\"shPurple\" is not a value of Shade"},
    {"unknown_reference", "object F : Root {\n  Buddy = Nobody\n}", "component Nobody for Buddy does not exist"},
    {"unknown_handler", "object F : Root {\n  OnPing = Nope\n}", "handler Nope for OnPing is not published"},
    {"wrong_handler_type", "object F : Root {\n  OnPing = WrongType\n}", "Root.OnPing: expected a handler of the event's type"},
    {"unterminated", "object F : Root {\n  Caption = \"abc\n}", "unterminated string"},
    {"missing_brace", "object F : Root {\n  Width = 1\n", "missing \"}\""},
    {"wrong_root_class", "object F : Sub {\n}", "not of a Root"},
    {"string_for_int", "object F : Root {\n  Width = \"wide\"\n}", "Width expects an integer"},
    {"described_twice", "object F : Root {\n object A : Thing {\n }\n object B : Thing {\n  object A : Thing {\n  }\n }\n}",
     "line 5: A is described twice"},
    {"duplicate_child", "object F : Root {\n object A : Thing {\n }\n object A : Root {\n }\n}", "A is a Thing, not a Root"},
    {"invalid_name", "object F : Root {\n object 9x : Thing {\n }\n}", "line 2"},
};
INSTANTIATE_TEST_SUITE_P(Malformed, FormStreamErrors, testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
