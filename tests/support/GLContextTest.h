// A test with an off-screen OpenGL context current (its own, made for each
// test) and the modelview matrix loaded with the identity. Without a context
// the test fails in SetUp: it never reports success without running.
//
//     class NodeGL : public orvtest::GLContextTest<> {};
//     TEST_F(NodeGL, ...) { ...GL calls... }
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "platform/gl/Wgl.h"

namespace orvtest {

template <int Width = 64, int Height = 64>
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.Valid()) << "no off-screen GL context";
        ASSERT_TRUE(context.MakeCurrent()) << "the off-screen GL context cannot be made current";
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    fw::gl::OffscreenContext context{Width, Height};
};

} // namespace orvtest
