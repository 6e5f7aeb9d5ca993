// The GL call recorder: every GL entry point listed in gl_functions.inc is
// wrapped at link time (-Wl,--wrap) in the tests and benchmarks. While
// recording is on, each call made from code linked into the executable (the
// library, the platform layer, the test itself) is recorded with its
// arguments and then forwarded to the real GL; while it is off, calls are only
// forwarded. The GLU functions the library calls are wrapped too; the GL
// calls GLU makes in turn happen inside the shared GLU library and are not
// seen. The test GLRecorder.WrapsEveryGLFunctionTheLibraryCalls fails when
// the library calls a GL or GLU function the list lacks.
//
// Texts of calls: "glTranslatef(0, 0, -4)", "glEnable(GL_LIGHTING)",
// "glLightfv(GL_LIGHT0, GL_DIFFUSE, {1, 1, 1, 1})", "glMultMatrixd({1, 0, ...})",
// "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE)",
// "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)", "glLineStipple(1, 0xF0F0)",
// "glVertexPointer(3, GL_DOUBLE, 0, ptr)".
// Numbers are written in their shortest exact form (floats as floats, -0 as
// 0); enumerations by name (an unknown value in hex); arrays the call reads
// are written as {…} with their values; other pointers as "ptr" or "null".
//
//     orvtest::ScopedGLRecording rec;
//     transformation.Execute();
//     EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glTranslatef(0, 0, -4)"}));
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvtest {

struct GLCall {
    std::string name;          // "glTranslatef"
    std::vector<double> args;  // the arguments in order; an array the call reads contributes its
                               // values, any other pointer its address
    std::string text;          // "glTranslatef(0, 0, -4)"
};

class GLRecorder {
public:
    static void Start();            // records from now on (what was recorded stays)
    static void Stop();             // forwards without recording from now on
    static void Clear();            // forgets what was recorded
    static bool IsRecording();

    static const std::vector<GLCall>& Calls();
    // The recorded calls as text: all of them, only those of the named
    // functions, or all but those of the named functions.
    static std::vector<std::string> Texts();
    static std::vector<std::string> Texts(std::initializer_list<std::string_view> only);
    static std::vector<std::string> TextsExcept(std::initializer_list<std::string_view> names);
    // The recorded calls of the named functions.
    static std::vector<GLCall> Filter(std::initializer_list<std::string_view> only);
    static size_t Count(std::string_view name);
};

// Clears and starts recording on construction, stops on destruction.
class ScopedGLRecording {
public:
    ScopedGLRecording();
    ~ScopedGLRecording();
    ScopedGLRecording(const ScopedGLRecording&) = delete;
    ScopedGLRecording& operator=(const ScopedGLRecording&) = delete;

    const std::vector<GLCall>& Calls() const { return GLRecorder::Calls(); }
    std::vector<std::string> Texts() const { return GLRecorder::Texts(); }
    std::vector<std::string> Texts(std::initializer_list<std::string_view> only) const {
        return GLRecorder::Texts(only);
    }
    std::vector<std::string> TextsExcept(std::initializer_list<std::string_view> names) const {
        return GLRecorder::TextsExcept(names);
    }
    size_t Count(std::string_view name) const { return GLRecorder::Count(name); }
};

// The name the recorder writes for a GL enumeration value ("GL_LIGHTING"),
// or the value in hex ("0x4008") when it has none.
std::string GLEnumName(uint32_t value);

} // namespace orvtest
