// Nodes (linked and indirect children, flags, cycles, notifications,
// rendering, change propagation), objects (colour, naming, assignment,
// colour material, picking names) and the render-class registry; streaming
// of a scene through a form description.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "OrvView.h"
#include "scene/detail/PickNames.h"
#include "platform/core/Exception.h"
#include "platform/core/FormStream.h"
#include "platform/gl/Wgl.h"
#include "support/FormRoundTrip.h"
#include "support/GLContextTest.h"
#include "support/GLRecorder.h"
#include "support/SceneFixture.h"

namespace {

using Texts = std::vector<std::string>;

// A leaf that logs its renders by name.
class Leaf : public TOrvRender {
public:
    Leaf(fw::Component* owner, std::string tag, std::vector<std::string>* log = nullptr)
        : TOrvRender(owner), tag(std::move(tag)), log(log) {}
    std::string tag;
    std::vector<std::string>* log;
    void DoRender(TOrvCustomView*) override {
        if (log) log->push_back(tag);
    }
};

// The children of a node as "A- B+" (+ for an indirect child).
std::string Layout(const TOrvNode& node) {
    std::string s;
    for (int i = 0; i < node.Count(); ++i) {
        auto* leaf = dynamic_cast<Leaf*>(node.Items(i));
        if (!s.empty()) s += ' ';
        s += leaf ? leaf->tag : std::string("?");
        s += node.Indirect(i) ? '+' : '-';
    }
    return s;
}

std::string ThrownMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const fw::Exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

} // namespace

// --- Node lists -------------------------------------------------------------------

TEST(NodeList, AddingToAnotherNodeMovesTheChild) {
    TOrvNode a(nullptr), b(nullptr);
    Leaf x(nullptr, "X");
    EXPECT_EQ(a.Add(&x), 0);
    EXPECT_EQ(b.Add(&x), 0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(x.Node(), &b);
    // Re-adding to its own node moves it to the end.
    Leaf y(nullptr, "Y");
    b.Add(&y);
    EXPECT_EQ(b.Add(&x), 1);
    EXPECT_EQ(Layout(b), "Y- X-");
    b.Insert(0, &x);
    EXPECT_EQ(Layout(b), "X- Y-");
}

TEST(NodeList, IndirectChildRendersFromBothNodesAndKeepsItsLink) {
    TOrvNode a(nullptr), b(nullptr);
    std::vector<std::string> log;
    Leaf x(nullptr, "X", &log), y(nullptr, "Y", &log);
    a.Add(&x);
    b.Add(&y);
    EXPECT_EQ(b.AddIndirect(&x), 1);
    EXPECT_EQ(x.Node(), &a);
    a.Render(nullptr);
    b.Render(nullptr);
    EXPECT_EQ(log, (Texts{"X", "Y", "X"}));
    // x's changes reach its own node only.
    int aChanges = 0, bChanges = 0;
    a.OnChange = [&](fw::Persistent*) { ++aChanges; };
    b.OnChange = [&](fw::Persistent*) { ++bChanges; };
    x.SetEnabled(false);
    EXPECT_EQ(aChanges, 1);
    EXPECT_EQ(bChanges, 0);
    // Removing it from the indirect node leaves the link.
    EXPECT_EQ(b.Remove(&x), 1);
    EXPECT_EQ(x.Node(), &a);
    EXPECT_EQ(a.IndexOf(&x), 0);
}

TEST(NodeList, RemoveOfAnAbsentItemAnswersMinusOneAndStillNotifies) {
    std::vector<std::pair<fw::Component*, fw::Operation>> told;
    TOrvNode a(nullptr);
    Leaf x(nullptr, "X"), y(nullptr, "Y");
    a.Add(&x);
    a.OnItemNotification = [&](fw::Component* c, fw::Operation op) { told.push_back({c, op}); };
    EXPECT_EQ(a.Remove(&y), -1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, &y);
    EXPECT_EQ(told[0].second, fw::Operation::opRemove);
    EXPECT_EQ(a.Count(), 1);
    // A present item: removed, unlinked, told once.
    told.clear();
    EXPECT_EQ(a.Remove(&x), 0);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(x.Node(), nullptr);
    // Insertions are told too.
    told.clear();
    a.Add(&y);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second, fw::Operation::opInsert);
}

// Many children, some of them also held indirectly (twice in the list), and
// a few null entries, taken out in a scrambled order: after every step each
// child is found at its first entry, exactly as a scan of the list finds it.
TEST(NodeList, EntriesStayFoundWhileManyLeaveInAnyOrder) {
    fw::Component owner(nullptr);
    TOrvNode node(nullptr);
    std::vector<Leaf*> leaves;
    for (int i = 0; i < 600; ++i) {
        leaves.push_back(new Leaf(&owner, "L" + std::to_string(i)));
        node.Add(leaves.back());
        if (i % 7 == 0) node.AddIndirect(leaves.back());
        if (i % 50 == 0) node.AddIndirect(nullptr);
    }
    const auto firstEntry = [&](TOrvRender* item) {
        for (int i = 0; i < node.Count(); ++i)
            if (node.Items(i) == item) return i;
        return -1;
    };
    uint32_t seed = 12345;
    std::vector<Leaf*> left = leaves;
    while (!left.empty()) {
        seed = seed * 1664525u + 1013904223u;
        const size_t k = (seed >> 8) % left.size();
        Leaf* gone = left[k];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
        if (k % 2) gone->Free(); // leaves every entry
        else {
            node.Remove(gone);   // its first entry only
            node.Remove(gone);
        }
        ASSERT_EQ(node.IndexOf(gone), -1);
        for (Leaf* l : left) ASSERT_EQ(node.IndexOf(l), firstEntry(l)) << l->tag;
    }
    EXPECT_EQ(node.Count(), 12); // the null entries
    EXPECT_EQ(node.IndexOf(nullptr), firstEntry(nullptr));
}

// Each case starts from A- B+ C- D+ (B and D added indirectly).
struct FlagCase {
    const char* name;
    std::function<void(TOrvNode&, Leaf&)> op; // the Leaf is X, not in the node
    const char* expected;
};

class NodeFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(NodeFlags, EachChildKeepsItsFlag) {
    TOrvNode node(nullptr), elsewhere(nullptr);
    Leaf a(nullptr, "A"), b(nullptr, "B"), c(nullptr, "C"), d(nullptr, "D"), x(nullptr, "X");
    elsewhere.Add(&b);
    elsewhere.Add(&d);
    node.Add(&a);
    node.AddIndirect(&b);
    node.Add(&c);
    node.AddIndirect(&d);
    ASSERT_EQ(Layout(node), "A- B+ C- D+");
    GetParam().op(node, x);
    EXPECT_EQ(Layout(node), GetParam().expected);
    // Indirect children stay linked where they were.
    EXPECT_EQ(b.Node(), &elsewhere);
    EXPECT_EQ(d.Node(), &elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, NodeFlags,
    ::testing::Values(
        FlagCase{"Insert0", [](TOrvNode& n, Leaf& x) { n.Insert(0, &x); }, "X- A- B+ C- D+"},
        FlagCase{"Insert2", [](TOrvNode& n, Leaf& x) { n.Insert(2, &x); }, "A- B+ X- C- D+"},
        FlagCase{"Add", [](TOrvNode& n, Leaf& x) { n.Add(&x); }, "A- B+ C- D+ X-"},
        FlagCase{"AddIndirect", [](TOrvNode& n, Leaf& x) { n.AddIndirect(&x); }, "A- B+ C- D+ X+"},
        FlagCase{"Move3To0", [](TOrvNode& n, Leaf&) { n.Move(3, 0); }, "D+ A- B+ C-"},
        FlagCase{"Move0To3", [](TOrvNode& n, Leaf&) { n.Move(0, 3); }, "B+ C- D+ A-"},
        FlagCase{"Move1ToBeyondEnd", [](TOrvNode& n, Leaf&) { n.Move(1, 99); }, "A- C- D+ B+"},
        FlagCase{"Move2ToBeforeStart", [](TOrvNode& n, Leaf&) { n.Move(2, -5); }, "C- A- B+ D+"},
        FlagCase{"Exchange0And3", [](TOrvNode& n, Leaf&) { n.Exchange(0, 3); }, "D+ B+ C- A-"},
        FlagCase{"Delete1", [](TOrvNode& n, Leaf&) { n.Delete(1); }, "A- C- D+"},
        FlagCase{"RemoveLinked", [](TOrvNode& n, Leaf&) { n.Remove(n.Items(2)); }, "A- B+ D+"},
        FlagCase{"SetItems", [](TOrvNode& n, Leaf& x) { n.SetItems(1, &x); }, "A- X+ C- D+"}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST(NodeList, IndexErrorsRaiseAndChangeNothing) {
    TOrvNode node(nullptr);
    Leaf a(nullptr, "A");
    node.Add(&a);
    EXPECT_THROW(node.Items(1), fw::Exception);
    EXPECT_THROW(node.Delete(-1), fw::Exception);
    EXPECT_THROW(node.Exchange(0, 1), fw::Exception);
    EXPECT_THROW(node.Move(1, 0), fw::Exception);
    EXPECT_THROW(node.Insert(2, new Leaf(&node, "B")), fw::Exception);
    EXPECT_EQ(ThrownMessage([&] { node.Items(5); }), "TOrvNode.Items: expected an index in 0..0, found 5");
    EXPECT_THROW(node.Add(nullptr), fw::Exception);
    EXPECT_EQ(Layout(node), "A-");
}

TEST(NodeList, LinksThatWouldMakeACycleAreRefused) {
    TOrvNode a(nullptr), b(nullptr), c(nullptr);
    a.SetName("Outer");
    c.SetName("Inner");
    // The node itself, by every way in.
    for (auto link : std::vector<std::function<void()>>{[&] { a.Add(&a); }, [&] { a.Insert(0, &a); },
                                                          [&] { a.AddIndirect(&a); }, [&] { a.SetNode(&a); }}) {
        EXPECT_EQ(ThrownMessage(link), "Can not create a link to myself.");
        EXPECT_EQ(a.Count(), 0);
        EXPECT_EQ(a.Node(), nullptr);
    }
    // Longer cycles: Outer > b > Inner, then Inner > Outer.
    a.Add(&b);
    b.Add(&c);
    EXPECT_EQ(ThrownMessage([&] { c.Add(&a); }),
              "TOrvNode.Insert: expected an item that Inner is not already below, found Outer (linking it into "
              "Inner would make a cycle)");
    EXPECT_THROW(c.AddIndirect(&a), fw::Exception);
    EXPECT_THROW(c.AddIndirect(&b), fw::Exception);
    // Through SetNode: b stays where it was.
    EXPECT_THROW(b.SetNode(&c), fw::Exception);
    EXPECT_EQ(b.Node(), &a);
    EXPECT_EQ(a.IndexOf(&b), 0);
    EXPECT_EQ(c.Count(), 0);
    // Through an indirect path, and through SetItems.
    TOrvNode d(nullptr);
    c.AddIndirect(&d);
    EXPECT_THROW(d.Add(&a), fw::Exception);
    Leaf leaf(nullptr, "L");
    d.AddIndirect(&leaf);
    EXPECT_THROW(d.SetItems(0, &a), fw::Exception);
    EXPECT_EQ(d.Items(0), &leaf);
    // Sharing without a cycle is fine.
    TOrvNode e(nullptr);
    e.AddIndirect(&c);
    e.AddIndirect(&b);
    EXPECT_EQ(e.CountAllItems(), 2); // d's leaf through c, and again through b > c
}

TEST(NodeList, FreedIndirectChildLeavesEveryNodeThatReferencesIt) {
    std::vector<fw::Component*> told;
    fw::Component form(nullptr);
    TOrvNode a(nullptr), b(nullptr), c(nullptr);
    auto* x = new Leaf(&form, "X");
    auto* y = new Leaf(nullptr, "Y");
    a.Add(x);
    b.AddIndirect(x);
    b.AddIndirect(y);
    c.AddIndirect(x);
    c.AddIndirect(x);
    b.OnItemNotification = [&](fw::Component* comp, fw::Operation) { told.push_back(comp); };
    x->Free();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(Layout(b), "Y+");
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(told, (std::vector<fw::Component*>{x}));
    // Rendering afterwards touches nothing freed.
    b.Render(nullptr);
    c.Render(nullptr);
    y->Free();
    EXPECT_EQ(b.Count(), 0);
}

// Every reference a scene component holds is dropped when the component it
// refers to is freed, wherever the holder is owned: beside it, by another
// owner, below a sibling, or by none.
TEST(NodeList, FreedComponentsAreForgottenByEveryHolder) {
    struct Holdee {
        const char* name;
        std::function<TOrvRender*(fw::Component*)> make;
        std::function<void(TOrvSphere&, TOrvNode&, TOrvRender*)> hold;
        std::function<bool(TOrvSphere&, TOrvNode&)> held;
    };
    const Holdee holdees[] = {
        {"material", [](fw::Component* o) { return new TOrvMaterial(o); },
         [](TOrvSphere& s, TOrvNode&, TOrvRender* r) { s.SetMaterial(r); },
         [](TOrvSphere& s, TOrvNode&) { return s.Material() != nullptr; }},
        {"attributes", [](fw::Component* o) { return new TOrvAttributes(o); },
         [](TOrvSphere& s, TOrvNode&, TOrvRender* r) { s.SetAttributes(r); },
         [](TOrvSphere& s, TOrvNode&) { return s.Attributes() != nullptr; }},
        {"texture", [](fw::Component* o) { return new TOrvTexture(o); },
         [](TOrvSphere& s, TOrvNode&, TOrvRender* r) { s.SetTexture(static_cast<TOrvTexture*>(r)); },
         [](TOrvSphere& s, TOrvNode&) { return s.Texture() != nullptr; }},
        {"linking node", [](fw::Component* o) { return new TOrvNode(o); },
         [](TOrvSphere& s, TOrvNode&, TOrvRender* r) { static_cast<TOrvNode*>(r)->Add(&s); },
         [](TOrvSphere& s, TOrvNode&) { return s.Node() != nullptr; }},
        {"indirect child", [](fw::Component* o) { return new TOrvSphere(o); },
         [](TOrvSphere&, TOrvNode& n, TOrvRender* r) { n.AddIndirect(r); },
         [](TOrvSphere&, TOrvNode& n) { return n.Count() != 0; }},
    };
    enum Place { Sibling, OtherOwner, BelowASibling, NoOwner };
    for (const Holdee& h : holdees) {
        for (Place place : {Sibling, OtherOwner, BelowASibling, NoOwner}) {
            SCOPED_TRACE(std::string(h.name) + " held from place " + std::to_string(place));
            auto* formA = new fw::Component(nullptr);
            auto* formB = new fw::Component(nullptr);
            auto* group = new TOrvNode(formA);
            fw::Component* holderOwner = place == Sibling      ? formA
                                         : place == OtherOwner ? formB
                                         : place == BelowASibling ? static_cast<fw::Component*>(group)
                                                                  : nullptr;
            auto* holder = new TOrvSphere(holderOwner);
            auto* holderNode = new TOrvNode(holderOwner);
            TOrvRender* target = h.make(formA);
            h.hold(*holder, *holderNode, target);
            ASSERT_TRUE(h.held(*holder, *holderNode));
            target->Free();
            EXPECT_FALSE(h.held(*holder, *holderNode));
            holderNode->Render(nullptr); // touches nothing freed
            if (!holderOwner) {
                holder->Free();
                holderNode->Free();
            }
            formA->Free();
            formB->Free();
        }
    }
}

TEST(NodeList, FreeingANodeUnlinksItsChildrenAndTellsFirst) {
    auto* node = new TOrvNode(nullptr);
    Leaf a(nullptr, "A"), b(nullptr, "B");
    node->Add(&a);
    node->AddIndirect(&b);
    std::vector<std::pair<fw::Component*, fw::Operation>> told;
    node->OnItemNotification = [&](fw::Component* c, fw::Operation op) { told.push_back({c, op}); };
    node->Free();
    EXPECT_EQ(a.Node(), nullptr);
    EXPECT_FALSE(static_cast<bool>(a.OnChange));
    ASSERT_GE(told.size(), 1u);
    EXPECT_EQ(told[0].first, node);
    EXPECT_EQ(told[0].second, fw::Operation::opRemove);
}

TEST(NodeList, ClearUnlinksEveryChild) {
    TOrvNode node(nullptr), other(nullptr);
    Leaf a(nullptr, "A"), b(nullptr, "B"), c(nullptr, "C");
    node.Add(&a);
    node.AddIndirect(&b);
    other.Add(&b);
    node.Add(&c);
    node.Clear();
    EXPECT_EQ(node.Count(), 0);
    EXPECT_EQ(a.Node(), nullptr);
    EXPECT_EQ(c.Node(), nullptr);
    EXPECT_EQ(b.Node(), &other);
}

// --- Node rendering and change propagation -------------------------------------

namespace {
class NodeGL : public orvtest::GLContextTest<> {};
} // namespace

TEST_F(NodeGL, ChildrenRenderInOrderInsideTheNodesTransformation) {
    TOrvNode node(nullptr);
    std::vector<std::string> log;
    Leaf a(nullptr, "A", &log), b(nullptr, "B", &log);
    node.Transformation()->Translation()->SetX(1);
    b.Transformation()->Translation()->SetY(2);
    node.Add(&a);
    node.Add(&b);
    node.AddIndirect(nullptr); // skipped
    orvtest::ScopedGLRecording rec;
    node.Render(nullptr);
    EXPECT_EQ(rec.Texts(), (Texts{"glPushMatrix()", "glTranslatef(1, 0, 0)", "glPushMatrix()", "glPopMatrix()",
                                  "glPushMatrix()", "glTranslatef(0, 2, 0)", "glPopMatrix()", "glPopMatrix()"}));
    EXPECT_EQ(log, (Texts{"A", "B"}));
}

TEST_F(NodeGL, OnRenderReplacesTheChildren) {
    TOrvNode node(nullptr);
    std::vector<std::string> log;
    Leaf a(nullptr, "A", &log), b(nullptr, "B", &log);
    node.Add(&a);
    node.Add(&b);
    int calls = 0;
    node.OnRender = [&](TOrvCustomView*) { ++calls; };
    node.Render(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.empty());
    node.OnRender = [&](TOrvCustomView* v) { node.RenderItems(v); };
    node.Render(nullptr);
    EXPECT_EQ(log, (Texts{"A", "B"}));
}

TEST(NodeTree, CountAllItemsCountsLeavesOnly) {
    TOrvNode root(nullptr), empty(nullptr), sub(nullptr);
    Leaf a(nullptr, "A"), b(nullptr, "B"), c(nullptr, "C");
    root.Add(&a);
    root.Add(&empty);
    root.Add(&b);
    EXPECT_EQ(root.CountAllItems(), 2);
    sub.Add(&c);
    root.AddIndirect(&sub);
    EXPECT_EQ(root.CountAllItems(), 3);
}

// A chain of nodes Levels deep (the top node and Levels - 1 nodes below it),
// each owned by the one above, as a scene document makes it.
TOrvNode* NodeChain(int Levels, TOrvNode** Bottom) {
    auto* top = new TOrvNode(nullptr);
    TOrvNode* n = top;
    for (int i = 1; i < Levels; ++i) {
        auto* child = new TOrvNode(n);
        n->Add(child);
        n = child;
    }
    *Bottom = n;
    return top;
}

TEST(NodeTree, LinksPastTheDepthLimitAreRefused) {
    TOrvNode* bottom = nullptr;
    TOrvNode* top = NodeChain(OrvMaxNodeDepth, &bottom);
    // The bottom node is OrvMaxNodeDepth - 1 levels down: one more level fits.
    auto* leaf = new Leaf(bottom, "L");
    bottom->Add(leaf);
    EXPECT_EQ(top->NestingDepth(), OrvMaxNodeDepth);
    EXPECT_EQ(top->CountAllItems(), 1);
    Leaf extra(nullptr, "X");
    TOrvNode deeper(nullptr);
    const std::string limit = "expected a scene at most " + std::to_string(OrvMaxNodeDepth) + " levels deep";
    for (auto& [call, op] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"TOrvNode.Insert", [&] { deeper.Add(&extra); bottom->Add(&deeper); }},
             {"TOrvNode.AddIndirect", [&] { bottom->AddIndirect(&deeper); }},
             {"TOrvNode.SetItems", [&] { bottom->SetItems(0, &deeper); }}}) {
        const std::string message = ThrownMessage(op);
        EXPECT_NE(message.find(call + ": " + limit), std::string::npos) << message;
        EXPECT_NE(message.find("found " + std::to_string(OrvMaxNodeDepth + 1) + " levels"), std::string::npos)
            << message;
        EXPECT_EQ(bottom->Count(), 1);
        EXPECT_EQ(bottom->Items(0), leaf);
    }
    // A subtree linked from above counts with all its levels.
    TOrvNode* subBottom = nullptr;
    TOrvNode* sub = NodeChain(4, &subBottom); // three levels below sub
    TOrvNode* mid = bottom;
    for (int i = 0; i < 2; ++i) mid = dynamic_cast<TOrvNode*>(mid->Node());
    EXPECT_NE(ThrownMessage([&] { mid->Add(sub); }).find(limit), std::string::npos);
    sub->Free();
    // A change at the bottom reaches the top; the top renders; freeing the
    // chain from its top needs no stack of its depth.
    int changes = 0;
    top->OnChange = [&](fw::Persistent*) { ++changes; };
    leaf->SetEnabled(false);
    EXPECT_EQ(changes, 1);
    leaf->SetEnabled(true);
    std::vector<std::string> rendered;
    leaf->log = &rendered;
    top->Render(nullptr);
    EXPECT_EQ(rendered, Texts{"L"});
    top->Free();
}

// Indirect children added before their own children can still make a scene
// deeper than the limit: rendering and saving it raise instead of running
// out of stack.
TEST(NodeTree, RenderingAScenePastTheLimitRaises) {
    TOrvNode* bottom = nullptr;
    TOrvNode* top = NodeChain(OrvMaxNodeDepth - 1, &bottom);
    TOrvNode holder(nullptr), inner(nullptr);
    bottom->AddIndirect(&holder); // level limit - 1
    holder.Add(&inner);           // holder is not linked below: accepted
    Leaf leaf(nullptr, "L");
    inner.Add(&leaf);             // now limit + 1 levels through the indirect entry
    EXPECT_NE(ThrownMessage([&] { top->Render(nullptr); }).find("TOrvNode.RenderItems: expected a scene at most"),
              std::string::npos);
    // Afterwards rendering starts from level 0 again.
    Leaf other(nullptr, "O");
    TOrvNode flat(nullptr);
    flat.Add(&other);
    flat.Render(nullptr);
    bottom->Remove(&holder);
    top->Free();
}

TEST(NodeTree, ALeafChangeReachesTheRoot) {
    TOrvNode root(nullptr), sub(nullptr);
    Leaf a(nullptr, "A");
    root.Add(&sub);
    sub.Add(&a);
    std::vector<fw::Persistent*> senders;
    root.OnChange = [&](fw::Persistent* s) { senders.push_back(s); };
    a.Transformation()->Rotation()->SetX(10);
    EXPECT_EQ(senders, (std::vector<fw::Persistent*>{&root}));
    // Unlinked, it reaches nobody.
    sub.Remove(&a);
    a.SetEnabled(false);
    EXPECT_EQ(senders.size(), 1u);
}

// --- Objects ------------------------------------------------------------------------

TEST(Object, Defaults) {
    TOrvObject o(nullptr);
    EXPECT_EQ(o.ObjectName(), "");
    EXPECT_EQ(o.ObjectID(), -1);
    EXPECT_EQ(o.Color()->Color(), 0xFFFFFFu);
    EXPECT_FLOAT_EQ(o.Color()->Alpha(), 1.0f);
    EXPECT_EQ(o.Attributes(), nullptr);
    EXPECT_EQ(o.Material(), nullptr);
    EXPECT_EQ(o.ColorAsMaterial(), cmNone);
    EXPECT_TRUE(o.Enabled());
}

TEST(Object, ObjectNameFollowsTheNameUntilItDiffers) {
    fw::Component form(nullptr);
    auto* o = new TOrvObject(&form);
    o->SetName("Ball");
    EXPECT_EQ(o->ObjectName(), "Ball");
    o->SetName("Ball2");
    EXPECT_EQ(o->ObjectName(), "Ball2");
    o->SetObjectName("The ball");
    o->SetName("Ball3");
    EXPECT_EQ(o->ObjectName(), "The ball");
    // While the owner loads, the name read comes with its own ObjectName.
    auto* p = new TOrvObject(&form);
    form.SetLoading(true);
    p->SetName("Floor");
    form.SetLoading(false);
    EXPECT_EQ(p->ObjectName(), "");
    // A refused name changes neither.
    EXPECT_THROW(o->SetName("Ball2 x"), fw::Exception);
    EXPECT_EQ(o->Name(), "Ball3");
    EXPECT_EQ(o->ObjectName(), "The ball");
}

TEST(Object, ColourChangesNotifyAndAssignCopiesTheObjectValues) {
    TOrvObject a(nullptr), b(nullptr);
    int changes = 0;
    a.OnChange = [&](fw::Persistent* s) {
        EXPECT_EQ(s, &a);
        ++changes;
    };
    a.Color()->SetColor(0x123456);
    EXPECT_EQ(changes, 1);
    TOrvColor c;
    c.SetColor(0x00FF00);
    c.SetAlpha(0.5f);
    a.SetColor(&c);
    EXPECT_EQ(a.Color()->Color(), 0x00FF00u);
    EXPECT_FLOAT_EQ(a.Color()->Alpha(), 0.5f);
    a.SetColor(nullptr);
    EXPECT_EQ(a.Color()->Color(), 0x00FF00u);

    b.SetObjectName("B");
    b.SetObjectID(7);
    b.Color()->SetColor(0x0000FF);
    b.SetColorAsMaterial(cmDiffuse);
    b.SetEnabled(false);
    a.Assign(&b);
    EXPECT_EQ(a.ObjectName(), "B");
    EXPECT_EQ(a.ObjectID(), 7);
    EXPECT_EQ(a.Color()->Color(), 0x0000FFu);
    EXPECT_FALSE(a.Enabled());
    EXPECT_EQ(a.ColorAsMaterial(), cmNone);
    TOrvNode node(nullptr);
    EXPECT_NO_THROW(a.Assign(&node)); // a render component, not an object
    EXPECT_EQ(a.ObjectName(), "B");
}

TEST(Object, AttributesAndMaterialTakeOnlyTheirClasses) {
    TOrvObject o(nullptr);
    TOrvNode node(nullptr);
    node.SetName("Node1");
    EXPECT_EQ(ThrownMessage([&] { o.SetAttributes(&node); }),
              "TOrvObject.SetAttributes: expected a TOrvAttributes, found Node1 of class TOrvNode");
    EXPECT_THROW(o.SetMaterial(&node), fw::Exception);
    EXPECT_EQ(o.Attributes(), nullptr);
    EXPECT_EQ(o.Material(), nullptr);
    EXPECT_NO_THROW(o.SetMaterial(nullptr));
}

TEST_F(NodeGL, ColourThenAttributesThenMaterialAndFreedOnesAreForgotten) {
    fw::Component form(nullptr);
    auto* attrs = new TOrvAttributes(&form);
    auto* mat = new TOrvMaterial(nullptr); // owned elsewhere: free notification
    TOrvObject o(nullptr);
    o.SetAttributes(attrs);
    o.SetMaterial(mat);
    EXPECT_EQ(o.Attributes(), attrs);
    EXPECT_EQ(o.Material(), mat);

    // What each issues alone, to find it in the object's calls.
    auto alone = [](TOrvRender* r) {
        SetLastRenderedAttributes(nullptr);
        SetLastRenderedMaterial(nullptr);
        orvtest::ScopedGLRecording rec;
        r->Render(nullptr);
        return rec.Texts();
    };
    const Texts a = alone(attrs), m = alone(mat);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(m.empty());
    SetLastRenderedAttributes(nullptr);
    SetLastRenderedMaterial(nullptr);
    Texts expected{"glPushMatrix()", "glColor4fv({1, 1, 1, 1})"};
    expected.insert(expected.end(), a.begin(), a.end());
    expected.insert(expected.end(), m.begin(), m.end());
    expected.push_back("glPopMatrix()");
    {
        orvtest::ScopedGLRecording rec;
        o.Render(nullptr);
        EXPECT_EQ(rec.Texts(), expected);
    }

    attrs->Free();
    mat->Free();
    EXPECT_EQ(o.Attributes(), nullptr);
    EXPECT_EQ(o.Material(), nullptr);
    orvtest::ScopedGLRecording rec;
    o.Render(nullptr);
    EXPECT_EQ(rec.Texts(), (Texts{"glPushMatrix()", "glColor4fv({1, 1, 1, 1})", "glPopMatrix()"}));
}

struct ColorMaterialCase {
    TOrvColorAsMaterial value;
    const char* parameter;
};

class ObjectColorMaterial : public NodeGL, public ::testing::WithParamInterface<ColorMaterialCase> {};

TEST_P(ObjectColorMaterial, DrivesTheMaterialParameterAroundTheObject) {
    TOrvObject o(nullptr);
    o.Color()->SetColor(0x0080FF);
    o.Color()->SetAlpha(0.5f);
    o.SetColorAsMaterial(GetParam().value);
    orvtest::ScopedGLRecording rec;
    o.Render(nullptr);
    Texts expected{"glPushMatrix()", "glColor4fv({1, " + std::string("0.5019608") + ", 0, 0.5})"};
    const std::string p = GetParam().parameter;
    if (!p.empty()) {
        expected.push_back("glEnable(GL_COLOR_MATERIAL)");
        expected.push_back("glColorMaterial(GL_FRONT_AND_BACK, " + p + ")");
    }
    expected.push_back("glPopMatrix()");
    if (!p.empty()) expected.push_back("glDisable(GL_COLOR_MATERIAL)");
    EXPECT_EQ(rec.Texts(), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ObjectColorMaterial,
                         ::testing::Values(ColorMaterialCase{cmNone, ""}, ColorMaterialCase{cmAmbient, "GL_AMBIENT"},
                                           ColorMaterialCase{cmDiffuse, "GL_DIFFUSE"},
                                           ColorMaterialCase{cmSpecular, "GL_SPECULAR"},
                                           ColorMaterialCase{cmEmission, "GL_EMISSION"},
                                           ColorMaterialCase{cmAmbientDiffuse, "GL_AMBIENT_AND_DIFFUSE"}),
                         [](const ::testing::TestParamInfo<ColorMaterialCase>& info) {
                             return std::string(TOrvColorAsMaterialStr[info.param.value]);
                         });

namespace {
// A view whose pass kind a test can set.
class PassView : public TOrvView {
public:
    explicit PassView(fw::Component* owner) : TOrvView(owner) {}
    using TOrvView::SetDrawMode;
};
} // namespace

TEST_F(NodeGL, ObjectsPushANameOfTheirOwnInPickingPassesOnly) {
    PassView view(nullptr);
    TOrvNode node(nullptr);
    TOrvObject a(nullptr), b(nullptr);
    node.Add(&a);
    node.Add(&b);
    std::vector<fw::Persistent*> handedTo;
    view.OnNextID = [&](fw::Persistent* obj, int32_t num) {
        EXPECT_EQ(num, -1);
        handedTo.push_back(obj);
    };
    for (TOrvDrawMode mode : {dmWindow, dmBitmap, dmSelection, dmPick, dmNothing}) {
        SCOPED_TRACE(TOrvDrawModeStr[mode]);
        view.SetDrawMode(mode);
        view.LastID = 0;
        handedTo.clear();
        orvtest::ScopedGLRecording rec;
        node.Render(&view);
        const bool picking = mode >= dmSelection;
        EXPECT_EQ(rec.Texts({"glPushName", "glPopName"}),
                  picking ? (Texts{"glPushName(1)", "glPopName()", "glPushName(2)", "glPopName()"}) : Texts{});
        EXPECT_EQ(handedTo, picking ? (std::vector<fw::Persistent*>{&a, &b}) : std::vector<fw::Persistent*>{});
        // The name encloses the whole object, matrix included.
        if (picking) {
            EXPECT_EQ(rec.Texts()[2], "glPushName(1)");
        }
    }
    // A suppression (inside a cached component in a picking pass) hides them.
    view.SetDrawMode(dmSelection);
    {
        TOrvPickNameSuppression suppress;
        orvtest::ScopedGLRecording rec;
        node.Render(&view);
        EXPECT_EQ(rec.Count("glPushName"), 0u);
    }
    view.SetDrawMode(dmWindow);
}

// --- Registry -------------------------------------------------------------------------

namespace {
class TTestShape : public TOrvObject {
    FW_CLASS(TTestShape, TOrvObject)
    explicit TTestShape(fw::Component* owner) : TOrvObject(owner) {}
};
FW_DEFINE_CLASS_NOPROPS(TTestShape)
} // namespace

TEST(RenderClassRegistry, NodeIsRegisteredAndDuplicatesChangeNothing) {
    EXPECT_EQ(GetRenderClass("TOrvNode"), &TOrvNode::StaticClass());
    EXPECT_EQ(GetRenderClass("torvNODE"), &TOrvNode::StaticClass());
    EXPECT_EQ(GetRenderClass("TOrvNoSuchClass"), nullptr);
    EXPECT_EQ(fw::FindClass("TOrvNode"), &TOrvNode::StaticClass());

    fw::StringList before;
    GetRenderClassList(before);
    EXPECT_GE(before.IndexOf("TOrvNode"), 0);
    EXPECT_NO_THROW(RegisterRenderClass(TOrvNode::StaticClass()));
    // Another class whose name differs only in case is a duplicate too.
    static const fw::ClassInfo upper("TORVNODE", &TOrvRender::StaticClass(), nullptr, true);
    EXPECT_NO_THROW(RegisterRenderClass(upper));
    fw::StringList after;
    GetRenderClassList(after);
    EXPECT_EQ(after.Count(), before.Count());
    EXPECT_EQ(GetRenderClass("TORVNODE"), &TOrvNode::StaticClass());

    // A new class: in the list, with its class, and in the streaming registry.
    RegisterRenderClass(TTestShape::StaticClass());
    GetRenderClassList(after);
    ASSERT_EQ(after.Count(), before.Count() + 1);
    const int i = after.IndexOf("TTestShape");
    ASSERT_GE(i, 0);
    EXPECT_EQ(after.Objects(i), &TTestShape::StaticClass());
    EXPECT_EQ(fw::FindClass("ttestshape"), &TTestShape::StaticClass());
}

// --- Streaming ------------------------------------------------------------------------

TEST(SceneStreaming, NodeChildrenObjectAndViewRoundTrip) {
    orvtest::FormHolder a(nullptr);
    a.SetName("Form1");
    auto* camera = new TOrvPerspectiveCamera(&a);
    camera->SetName("Camera1");
    auto* view = new TOrvView(&a);
    view->SetName("View1");
    view->SetCamera(camera);
    auto* root = new TOrvNode(&a);
    root->SetName("Root");
    root->Transformation()->Scale()->SetValues(2, 2, 2);
    auto* sub = new TOrvNode(&a);
    sub->SetName("Sub");
    sub->SetNode(root);
    auto* ball = new TOrvObject(&a);
    ball->SetName("Ball");
    ball->SetObjectName("The ball");
    ball->Color()->SetColor(0x0000FF);
    ball->Color()->SetAlpha(0);
    ball->SetProjectionEnabled(true);
    ball->SetEnabled(false);
    ball->Transformation()->Translation()->SetValues(0, 1, 0);
    ball->SetNode(sub);
    auto* floor = new TOrvObject(&a);
    floor->SetName("Floor");
    floor->SetNode(root);
    orvtest::FormCopy<orvtest::FormHolder> b(a);
    const std::string& text = b.text;
    EXPECT_NE(text.find("Node = Sub"), std::string::npos) << text;

    auto* view2 = b.Find<TOrvView>("View1");
    auto* root2 = b.Find<TOrvNode>("Root");
    auto* sub2 = b.Find<TOrvNode>("Sub");
    auto* ball2 = b.Find<TOrvObject>("Ball");
    auto* floor2 = b.Find<TOrvObject>("Floor");
    ASSERT_TRUE(view2 && root2 && sub2 && ball2 && floor2);
    EXPECT_EQ(view2->Camera(), b.copy.FindComponent("Camera1"));
    ASSERT_EQ(root2->Count(), 2);
    EXPECT_EQ(root2->Items(0), sub2);
    EXPECT_EQ(root2->Items(1), floor2);
    ASSERT_EQ(sub2->Count(), 1);
    EXPECT_EQ(sub2->Items(0), ball2);
    EXPECT_EQ(ball2->Node(), sub2);
    EXPECT_FLOAT_EQ(root2->Transformation()->Scale()->Y(), 2);
    EXPECT_EQ(ball2->ObjectName(), "The ball");
    EXPECT_EQ(floor2->ObjectName(), "Floor");
    EXPECT_EQ(ball2->Color()->Color(), 0x0000FFu);
    EXPECT_FLOAT_EQ(ball2->Color()->Alpha(), 0);
    EXPECT_TRUE(ball2->ProjectionEnabled());
    EXPECT_NE(ball2->RenderMatrix(), nullptr);
    EXPECT_FALSE(ball2->Enabled());
    EXPECT_FLOAT_EQ(ball2->Transformation()->Translation()->Y(), 1);
    EXPECT_EQ(b.Rewritten(), text);
    // A change of the ball read back reaches the root read back.
    int changes = 0;
    root2->OnChange = [&](fw::Persistent*) { ++changes; };
    ball2->Color()->SetColor(0x00FF00);
    EXPECT_EQ(changes, 1);
}
