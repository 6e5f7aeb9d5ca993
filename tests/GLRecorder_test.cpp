// The GL call recorder: recorded calls still reach Mesa, calls made while it
// is off are forwarded unrecorded, and the texts name enumerations and show
// the arrays a call reads.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/Wgl.h"
#include "support/GLContextTest.h"
#include "support/GLRecorder.h"

namespace {

using Texts = std::vector<std::string>;
using orvtest::GLRecorder;
using orvtest::ScopedGLRecording;

class GLRecorderTest : public orvtest::GLContextTest<8, 8> {
protected:
    void TearDown() override {
        GLRecorder::Stop();
        GLRecorder::Clear();
    }
    static uint32_t PixelAt(int x, int y) {
        uint8_t rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0] | rgba[1] << 8 | rgba[2] << 16 | static_cast<uint32_t>(rgba[3]) << 24;
    }
};

TEST_F(GLRecorderTest, RecordedCallsAreForwarded) {
    {
        ScopedGLRecording rec;
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        EXPECT_EQ(rec.Texts(), (Texts{"glClearColor(1, 0, 0, 1)", "glClear(GL_COLOR_BUFFER_BIT)", "glFinish()"}));
        EXPECT_EQ(rec.Calls()[0].args, (std::vector<double>{1, 0, 0, 1}));
    }
    EXPECT_FALSE(GLRecorder::IsRecording());
    EXPECT_EQ(PixelAt(3, 3), 0xFF0000FFu);
    float cc[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, cc);
    EXPECT_EQ(cc[0], 1.0f);
}

TEST_F(GLRecorderTest, CallsWhileOffAreForwardedUnrecorded) {
    GLRecorder::Clear();
    GLRecorder::Start();
    glEnable(GL_DEPTH_TEST);
    GLRecorder::Stop();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(GLRecorder::Texts(), Texts{"glEnable(GL_DEPTH_TEST)"});
    EXPECT_EQ(PixelAt(0, 0), 0xFF00FF00u);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST);
    // Start keeps what was recorded; Clear forgets it.
    GLRecorder::Start();
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(GLRecorder::Count("glEnable"), 1u);
    EXPECT_EQ(GLRecorder::Count("glDisable"), 1u);
    GLRecorder::Clear();
    EXPECT_TRUE(GLRecorder::Calls().empty());
}

TEST_F(GLRecorderTest, TextsOfTheKindsOfArguments) {
    const GLfloat diffuse[4] = {1, 0.5f, 0.25f, 1};
    const GLfloat spot[3] = {0, 0, -1};
    const GLfloat shininess = 64;
    GLdouble m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1};
    GLuint tex = 0;
    ScopedGLRecording rec;
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, spot);
    glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 45);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineStipple(1, 0xF0F0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPopAttrib();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, 0.2f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(m);
    glLoadIdentity();
    glTranslatef(-0.0f, 0.1f, 1e-8f);
    glBegin(GL_QUAD_STRIP);
    glEnd();
    glVertexPointer(3, GL_DOUBLE, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, 0);
    glDeleteTextures(1, &tex);
    glEnable(GL_LIGHT0 + 8); // not a value GL names
    glDisable(GL_LIGHT0 + 8);
    glGetError();
    EXPECT_EQ(rec.Texts(), (Texts{
                               "glLightfv(GL_LIGHT1, GL_DIFFUSE, {1, 0.5, 0.25, 1})",
                               "glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, {0, 0, -1})",
                               "glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 45)",
                               "glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, {64})",
                               "glBlendFunc(GL_ONE, GL_ZERO)",
                               "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
                               "glLineStipple(1, 0xF0F0)",
                               "glPushAttrib(GL_ALL_ATTRIB_BITS)",
                               "glPopAttrib()",
                               "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
                               "glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE)",
                               "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)",
                               "glFogi(GL_FOG_MODE, GL_EXP2)",
                               "glFogf(GL_FOG_DENSITY, 0.2)",
                               "glPixelStorei(GL_UNPACK_ALIGNMENT, 1)",
                               "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                               "glMatrixMode(GL_MODELVIEW)",
                               "glLoadMatrixd({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1})",
                               "glLoadIdentity()",
                               "glTranslatef(0, 0.1, 1e-08)",
                               "glBegin(GL_QUAD_STRIP)",
                               "glEnd()",
                               "glVertexPointer(3, GL_DOUBLE, 0, null)",
                               "glDrawArrays(GL_TRIANGLES, 0, 0)",
                               "glDeleteTextures(1, {0})",
                               "glEnable(0x4008)",
                               "glDisable(0x4008)",
                               "glGetError()",
                           }));
    // An array contributes its values to the arguments.
    EXPECT_EQ(rec.Calls()[0].args, (std::vector<double>{GL_LIGHT1, GL_DIFFUSE, 1, 0.5, 0.25, 1}));
    EXPECT_EQ(orvtest::GLEnumName(GL_LIGHTING), "GL_LIGHTING");
    EXPECT_EQ(orvtest::GLEnumName(0x4008), "0x4008");
    glGetError(); // the invalid light above
}

TEST_F(GLRecorderTest, FiltersByName) {
    ScopedGLRecording rec;
    glPushMatrix();
    glTranslatef(1, 2, 3);
    glRotatef(90, 0, 0, 1);
    glPopMatrix();
    EXPECT_EQ(rec.Texts({"glTranslatef", "glRotatef"}), (Texts{"glTranslatef(1, 2, 3)", "glRotatef(90, 0, 0, 1)"}));
    EXPECT_EQ(rec.TextsExcept({"glPushMatrix", "glPopMatrix"}), rec.Texts({"glTranslatef", "glRotatef"}));
    const std::vector<orvtest::GLCall> rotations = GLRecorder::Filter({"glRotatef"});
    ASSERT_EQ(rotations.size(), 1u);
    EXPECT_EQ(rotations[0].name, "glRotatef");
    EXPECT_EQ(rotations[0].args, (std::vector<double>{90, 0, 0, 1}));
    EXPECT_EQ(rec.Count("glPopMatrix"), 1u);
    EXPECT_EQ(rec.Count("glScalef"), 0u);
}

// Client attribute masks are named as such, and the GLU calls are recorded
// (and forwarded) like GL calls.
TEST_F(GLRecorderTest, ClientAttributesAndGLUCalls) {
    GLint viewport[4] = {0, 0, 8, 8};
    GLdouble projection[16] = {};
    {
        ScopedGLRecording rec;
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPopClientAttrib();
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glPopClientAttrib();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPerspective(90, 2, 1, 3);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        gluPickMatrix(4, 4, 2, 2, viewport);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        EXPECT_EQ(rec.Texts({"glPushClientAttrib", "glPopClientAttrib", "gluPerspective", "gluPickMatrix"}),
                  (Texts{"glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT)", "glPopClientAttrib()",
                         "glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS)", "glPopClientAttrib()",
                         "gluPerspective(90, 2, 1, 3)", "gluPickMatrix(4, 4, 2, 2, {0, 0, 8, 8})"}));
    }
    EXPECT_NEAR(projection[0], 0.5, 1e-12); // cot(45 degrees) / aspect 2
    EXPECT_NEAR(projection[5], 1, 1e-12);
}

} // namespace
