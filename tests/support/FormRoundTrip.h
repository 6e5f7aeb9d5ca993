// Form-description round trips of components: a root (named Root1) whose
// components a test creates, written as form text and read back into a new
// root.
//
//     class LightStream : public orvtest::FormRoundTripTest {};
//     TEST_F(LightStream, ...) {
//         auto* light = new TOrvLight(root);
//         light->SetName("OrvLight1");
//         TOrvLight* back = RoundTrip<TOrvLight>("OrvLight1");   // text holds the form
//     }
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Component.h"
#include "platform/core/FormStream.h"

namespace orvtest {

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

    fw::Component* root = new fw::Component(nullptr);
    fw::Component* again = nullptr;
    std::string text;
};

} // namespace orvtest

namespace orvtest {

// A copy of From through its form text: From written (text), read into a
// new Holder (copy), which the copy owns.
//
//     orvtest::FormCopy<ShapeForm> b(a);
//     auto* box = b.Find<TOrvBox>("Box1");
//     EXPECT_EQ(b.Rewritten(), b.text);              // the copy writes the same text
template <class Holder>
struct FormCopy {
    explicit FormCopy(fw::Component& From) : text(fw::WriteComponentText(From)) { fw::ReadComponentText(text, copy); }
    template <class T>
    T* Find(const std::string& Name) {
        return dynamic_cast<T*>(copy.FindComponent(Name));
    }
    std::string Rewritten() { return fw::WriteComponentText(copy); }

    const std::string text;
    Holder copy{nullptr};
};

} // namespace orvtest
