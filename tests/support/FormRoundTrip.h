// Round trips through form text: components written with WriteComponentText
// and read back with ReadComponentText into a new root, and single
// persistent objects through their object text.
//
// In a fixture, a root (named Root1) whose components a test creates:
//
//     class LightStream : public orvtest::FormRoundTripTest {};
//     TEST_F(LightStream, ...) {
//         auto* light = new TOrvLight(root);
//         light->SetName("OrvLight1");
//         TOrvLight* back = RoundTrip<TOrvLight>("OrvLight1");   // text holds the form
//         EXPECT_EQ(Rewritten(), text);                          // again writes the same text
//     }
//
// Anywhere else, a copy of a root the test built (a FormHolder, or a root of
// any other class), and an object copied into another:
//
//     orvtest::FormHolder a(nullptr);
//     ...
//     orvtest::FormCopy<orvtest::FormHolder> b(a);
//     auto* box = b.Find<TOrvBox>("Box1");
//     EXPECT_EQ(b.Rewritten(), b.text);
//
//     const std::string text = orvtest::CopyObjectText(scale, scale2);
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Component.h"
#include "platform/core/FormStream.h"

namespace orvtest {

// A component with nothing of its own, to stand as the root of a form
// description in tests ("object Form1 : FormHolder { ... }").
class FormHolder : public fw::Component {
    FW_CLASS(FormHolder, fw::Component)
    explicit FormHolder(fw::Component* owner) : fw::Component(owner) {}
};
inline FW_DEFINE_CLASS_NOPROPS(FormHolder)

class FormRoundTripTest : public ::testing::Test {
protected:
    FormRoundTripTest() { root->SetName("Root1"); }
    void TearDown() override {
        root->Free();
        if (again) again->Free();
    }
    // Writes root as form text (kept in text), reads it into again and
    // returns again's component called Name as a T (null when there is none).
    template <class T>
    T* RoundTrip(const std::string& Name) {
        text = fw::WriteComponentText(*root);
        again = new fw::Component(nullptr);
        fw::ReadComponentText(text, *again);
        return dynamic_cast<T*>(again->FindComponent(Name));
    }
    // The form text of again, after a RoundTrip.
    std::string Rewritten() { return fw::WriteComponentText(*again); }

    fw::Component* root = new fw::Component(nullptr);
    fw::Component* again = nullptr;
    std::string text;
};

// A copy of From through its form text: From written (text), read into a
// new ownerless Holder (copy), which the FormCopy frees. Into gives the new
// root where it is not made with new Holder(nullptr) (a form made with
// fw::MakeForm).
template <class Holder>
class FormCopy {
public:
    explicit FormCopy(fw::Component& From) : FormCopy(From, new Holder(nullptr)) {}
    FormCopy(fw::Component& From, Holder* Into) : text(fw::WriteComponentText(From)), copy(*Into) {
        try {
            fw::ReadComponentText(text, copy);
        } catch (...) {
            copy.Free();
            throw;
        }
    }
    FormCopy(const FormCopy&) = delete;
    FormCopy& operator=(const FormCopy&) = delete;
    ~FormCopy() { copy.Free(); }

    template <class T>
    T* Find(const std::string& Name) {
        return dynamic_cast<T*>(copy.FindComponent(Name));
    }
    std::string Rewritten() { return fw::WriteComponentText(copy); }

    const std::string text;
    Holder& copy;
};

// Writes From as object text (published values and defined entries), reads
// that text into Into and returns it.
inline std::string CopyObjectText(fw::Persistent& From, fw::Persistent& Into) {
    std::string text = fw::WriteObjectText(From);
    fw::ReadObjectText(text, Into);
    return text;
}

} // namespace orvtest
