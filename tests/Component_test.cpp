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
        EXPECT_STREQ(e.what(), "\"Root9 x\" is not a valid component name");
    }
    root->Free();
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
