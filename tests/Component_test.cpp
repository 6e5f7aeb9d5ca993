// Owners, names and free notification of the framework's components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Exception.h"

namespace {

std::vector<std::string> g_log;

// Logs its destruction and every notification it receives.
class Logged : public fw::Component {
    FW_CLASS(Logged, fw::Component)
    Logged(fw::Component* owner, const std::string& name) : fw::Component(owner) { SetName(name); }
    ~Logged() override { g_log.push_back("~" + Name()); }
    fw::Component* ref = nullptr;

protected:
    void Notification(fw::Component* c, fw::Operation op) override {
        inherited::Notification(c, op);
        if (op == fw::Operation::opRemove) {
            g_log.push_back(Name() + " told of " + c->Name());
            if (c == ref) ref = nullptr;
        }
    }
};
FW_DEFINE_CLASS_NOPROPS(Logged)

TEST(Component, OwnerDestroysInReverseOrderAndTellsTheRest) {
    g_log.clear();
    auto* root = new Logged(nullptr, "Root");
    new Logged(root, "A");
    new Logged(root, "B");
    new Logged(root, "C");
    root->Free();
    // C goes first; A and B hear of it (while C is still whole); then B, heard by A; then A.
    std::vector<std::string> expected = {"B told of C", "A told of C", "~C", "A told of B", "~B", "~A", "~Root"};
    // The owner is told as well (it forwards to what it owns).
    std::vector<std::string> filtered;
    for (auto& s : g_log)
        if (s.rfind("Root", 0) != 0 && s != "C told of C" && s != "B told of B" && s != "A told of A")
            filtered.push_back(s);
    EXPECT_EQ(filtered, expected);
}

TEST(Component, FreeNotificationReachesComponentsOwnedElsewhere) {
    g_log.clear();
    auto* formA = new Logged(nullptr, "FormA");
    auto* formB = new Logged(nullptr, "FormB");
    auto* holder = new Logged(formA, "Holder");
    auto* target = new Logged(formB, "Target");
    holder->ref = target;
    holder->FreeNotification(target);
    target->Free();
    EXPECT_EQ(holder->ref, nullptr);
    formA->Free();
    formB->Free();
}

TEST(Component, FreeNotificationIsForgottenWhenTheHolderGoesFirst) {
    auto* formA = new Logged(nullptr, "FormA");
    auto* formB = new Logged(nullptr, "FormB");
    auto* holder = new Logged(formA, "Holder");
    auto* target = new Logged(formB, "Target");
    holder->FreeNotification(target);
    holder->Free();
    target->Free(); // must not touch the freed holder (ASan watches)
    formA->Free();
    formB->Free();
}

TEST(Component, NamesAreIdentifiersUniqueAmongSiblings) {
    auto* root = new Logged(nullptr, "Root");
    auto* a = new Logged(root, "Alpha");
    auto* b = new Logged(root, "Beta");
    EXPECT_THROW(b->SetName("ALPHA"), fw::Exception);
    EXPECT_EQ(b->Name(), "Beta");
    for (const char* bad : {"1x", "a b", "x-y", "é"}) {
        EXPECT_THROW(a->SetName(bad), fw::Exception) << bad;
        EXPECT_EQ(a->Name(), "Alpha");
    }
    a->SetName("_ok9");
    EXPECT_EQ(root->FindComponent("_OK9"), a);
    a->SetName(""); // unnamed is allowed
    EXPECT_EQ(root->FindComponent(""), nullptr);
    try {
        b->SetName("Root9 x");
    } catch (const fw::Exception& e) {
        EXPECT_STREQ(e.what(), "Component.SetName: expected an identifier or an empty name, found \"Root9 x\"");
    }
    root->Free();
}

// Takes no owner notices: what a scene component is.
class Quiet : public fw::Component {
    FW_CLASS(Quiet, fw::Component)
    explicit Quiet(fw::Component* owner, const std::string& name = "") : fw::Component(owner, false) {
        SetName(name);
    }
};
FW_DEFINE_CLASS_NOPROPS(Quiet)

TEST(Component, NamesStayUniqueAndAreFoundAmongManySiblings) {
    auto* root = new Quiet(nullptr, "Root");
    const int n = 100'000;
    for (int i = 0; i < n; ++i) new Quiet(root, "C" + std::to_string(i));
    EXPECT_EQ(root->ComponentCount(), n);
    EXPECT_EQ(root->FindComponent("c12345"), root->Components(12345));
    EXPECT_EQ(root->FindComponent("C99999"), root->Components(n - 1));
    EXPECT_EQ(root->FindComponent("C100000"), nullptr);
    fw::Component* c5 = root->FindComponent("C5");
    EXPECT_THROW(c5->SetName("c7"), fw::Exception);
    EXPECT_THROW(new Quiet(root, "C7"), fw::Exception);
    EXPECT_EQ(root->ComponentCount(), n);
    // A renamed component is found by its new name only; its old name is free.
    c5->SetName("Five");
    EXPECT_EQ(root->FindComponent("FIVE"), c5);
    EXPECT_EQ(root->FindComponent("C5"), nullptr);
    auto* again = new Quiet(root, "c5");
    EXPECT_EQ(root->FindComponent("C5"), again);
    // Freeing from the front, the middle and the back keeps the order.
    root->Components(0)->Free();
    root->FindComponent("C500")->Free();
    root->Components(root->ComponentCount() - 1)->Free();
    EXPECT_EQ(root->FindComponent("C500"), nullptr);
    EXPECT_EQ(root->ComponentCount(), n - 2);
    EXPECT_EQ(root->Components(0)->Name(), "C1");
    EXPECT_EQ(root->Components(498)->Name(), "C499");
    EXPECT_EQ(root->Components(499)->Name(), "C501");
    EXPECT_EQ(root->Components(root->ComponentCount() - 1)->Name(), "C99999");
    root->Free();
}

TEST(Component, OwnerNoticesReachOnlyTheComponentsThatTakeThem) {
    g_log.clear();
    auto* root = new Logged(nullptr, "Root");
    new Logged(root, "A");
    auto* b = new Logged(root, "B");
    b->SetOwnerNotices(false);
    new Logged(b, "C"); // below B, which takes none: still told
    auto* d = new Logged(root, "D");
    g_log.clear();
    d->Free();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Root told of D", "D told of D", "C told of D", "A told of D", "~D"}));
    // A free notification is delivered whatever the setting.
    auto* other = new Logged(nullptr, "Other");
    b->FreeNotification(other);
    b->ref = other;
    other->Free();
    EXPECT_EQ(b->ref, nullptr);
    root->Free();
}

TEST(Component, AnOwnershipChainOfAnyDepthIsFreedWithoutRecursion) {
    auto* top = new Quiet(nullptr, "Top");
    fw::Component* c = top;
    for (int i = 0; i < 300'000; ++i) c = new Quiet(c);
    top->Free(); // a recursion per level would overflow the stack here
}

TEST(Component, StateFlags) {
    auto* c = new Logged(nullptr, "C");
    EXPECT_FALSE(c->IsLoading());
    c->SetLoading(true);
    EXPECT_TRUE(c->IsLoading());
    c->Loaded();
    EXPECT_FALSE(c->IsLoading());
    EXPECT_FALSE(c->IsDesigning());
    c->Free();
}

} // namespace
