// The wrappers __wrap_glName of every function in gl_functions.inc, and the
// recorder they report to.
#include "support/GLRecorder.h"

#include <GL/gl.h>

#include <algorithm>
#include <charconv> // std::to_chars(): shortest exact number text
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace orvtest {

namespace {

struct State {
    bool recording = false;
    std::vector<GLCall> calls;
};

State& TheState() {
    static State state;
    return state;
}

struct EnumName {
    uint32_t value;
    const char* name;
};

constexpr EnumName kEnumNames[] = {
#include "support/gl_enum_names.inc"
};

const char* FindEnumName(uint32_t value) {
    auto it = std::lower_bound(std::begin(kEnumNames), std::end(kEnumNames), value,
                               [](const EnumName& e, uint32_t v) { return e.value < v; });
    return it != std::end(kEnumNames) && it->value == value ? it->name : nullptr;
}

std::string Hex(uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

template <class F>
std::string NumberText(F value) {
    if (value == 0) return "0"; // also -0
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "?";
    return std::string(buf, end);
}

// An integer argument as double, back to an integer without undefined conversions.
int64_t ToInt(double value) {
    if (!(value >= -9.2e18 && value <= 9.2e18)) return 0;
    return static_cast<int64_t>(value);
}

uint32_t ToU32(double value) { return static_cast<uint32_t>(ToInt(value)); }

std::string IntText(double value) { return std::to_string(ToInt(value)); }

// Generic enumerations: 0 is GL_NONE, other small values are numbers.
std::string EnumText(uint32_t value) {
    if (value == 0) return "GL_NONE";
    if (value < 0x100) return std::to_string(value);
    if (const char* n = FindEnumName(value)) return n;
    return Hex(value, 4);
}

std::string PrimitiveText(uint32_t value) {
    static const char* const names[] = {"GL_POINTS",         "GL_LINES",     "GL_LINE_LOOP", "GL_LINE_STRIP",
                                        "GL_TRIANGLES",      "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN",
                                        "GL_QUADS",          "GL_QUAD_STRIP", "GL_POLYGON"};
    if (value < 10) return names[value];
    return EnumText(value);
}

std::string BlendText(uint32_t value) {
    if (value == 0) return "GL_ZERO";
    if (value == 1) return "GL_ONE";
    return EnumText(value);
}

// A mask as the names of its bits in the order of the table, joined by " | ";
// bits the table does not name are added in hex.
template <size_t N>
std::string BitsText(uint32_t mask, const EnumName (&bits)[N]) {
    if (mask == 0) return "0";
    std::string s;
    uint32_t rest = mask;
    for (const EnumName& b : bits)
        if (mask & b.value) {
            if (!s.empty()) s += " | ";
            s += b.name;
            rest &= ~b.value;
        }
    if (rest) {
        if (!s.empty()) s += " | ";
        s += Hex(rest, 4);
    }
    return s;
}

// Clear and attribute masks: the bit names in ascending order, joined by " | ".
std::string MaskText(uint32_t mask) {
    static const EnumName bits[] = {
        {GL_CURRENT_BIT, "GL_CURRENT_BIT"},         {GL_POINT_BIT, "GL_POINT_BIT"},
        {GL_LINE_BIT, "GL_LINE_BIT"},               {GL_POLYGON_BIT, "GL_POLYGON_BIT"},
        {GL_POLYGON_STIPPLE_BIT, "GL_POLYGON_STIPPLE_BIT"}, {GL_PIXEL_MODE_BIT, "GL_PIXEL_MODE_BIT"},
        {GL_LIGHTING_BIT, "GL_LIGHTING_BIT"},       {GL_FOG_BIT, "GL_FOG_BIT"},
        {GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"}, {GL_ACCUM_BUFFER_BIT, "GL_ACCUM_BUFFER_BIT"},
        {GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT"}, {GL_VIEWPORT_BIT, "GL_VIEWPORT_BIT"},
        {GL_TRANSFORM_BIT, "GL_TRANSFORM_BIT"},     {GL_ENABLE_BIT, "GL_ENABLE_BIT"},
        {GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"}, {GL_HINT_BIT, "GL_HINT_BIT"},
        {GL_EVAL_BIT, "GL_EVAL_BIT"},               {GL_LIST_BIT, "GL_LIST_BIT"},
        {GL_TEXTURE_BIT, "GL_TEXTURE_BIT"},         {GL_SCISSOR_BIT, "GL_SCISSOR_BIT"},
    };
    if (mask == GL_ALL_ATTRIB_BITS) return "GL_ALL_ATTRIB_BITS";
    return BitsText(mask, bits);
}

// Client attribute masks, named as the attribute masks are.
std::string ClientMaskText(uint32_t mask) {
    static const EnumName bits[] = {
        {GL_CLIENT_PIXEL_STORE_BIT, "GL_CLIENT_PIXEL_STORE_BIT"},
        {GL_CLIENT_VERTEX_ARRAY_BIT, "GL_CLIENT_VERTEX_ARRAY_BIT"},
    };
    if (mask == GL_CLIENT_ALL_ATTRIB_BITS) return "GL_CLIENT_ALL_ATTRIB_BITS";
    return BitsText(mask, bits);
}

// Parameter names whose value is an enumeration (the E and G kinds).
bool TakesEnumValue(uint32_t pname) {
    switch (pname) {
    case GL_FOG_MODE:
    case GL_TEXTURE_ENV_MODE:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_GEN_MODE:
    case GL_LIGHT_MODEL_COLOR_CONTROL:
        return true;
    default:
        return false;
    }
}

// How many values a "?" array holds for the parameter name before it.
int CountForName(uint32_t pname) {
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_FOG_COLOR:
    case GL_TEXTURE_ENV_COLOR:
    case GL_TEXTURE_BORDER_COLOR:
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE:
        return 4;
    case GL_SPOT_DIRECTION:
    case GL_COLOR_INDEXES:
        return 3;
    default:
        return 1;
    }
}

} // namespace

namespace detail {

struct Arg {
    double num = 0;
    const void* ptr = nullptr;
};

// Formats and stores one call; kinds are described in gl_functions.inc.
void Record(const char* name, const char* kinds, const Arg* args, size_t count) {
    GLCall call;
    call.name = name;
    std::string text = std::string(name) + "(";
    const char* k = kinds;
    for (size_t i = 0; i < count; ++i) {
        const Arg& a = args[i];
        const char kind = *k ? *k++ : 'd';
        const uint32_t u = ToU32(a.num);
        const double previous = i > 0 ? args[i - 1].num : 0;
        const uint32_t pname = ToU32(previous);
        std::string part;
        switch (kind) {
        case 'f': part = NumberText(static_cast<float>(a.num)); break;
        case 'd': part = NumberText(a.num); break;
        case 'i':
        case 'u': part = IntText(a.num); break;
        case 'b': part = a.num != 0 ? "GL_TRUE" : "GL_FALSE"; break;
        case 'e': part = EnumText(u); break;
        case 'm': part = PrimitiveText(u); break;
        case 'k': part = BlendText(u); break;
        case 'a': part = MaskText(u); break;
        case 'c': part = ClientMaskText(u); break;
        case 'x': part = Hex(u, 4); break;
        case 'E': part = TakesEnumValue(pname) ? EnumText(u) : IntText(a.num); break;
        case 'G':
            part = TakesEnumValue(pname) ? EnumText(u)
                                                                   : NumberText(static_cast<float>(a.num));
            break;
        case 'N': part = u >= 0x100 && FindEnumName(u) ? FindEnumName(u) : IntText(a.num); break;
        case 'p': part = a.ptr ? "ptr" : "null"; break;
        case 'F':
        case 'D':
        case 'I':
        case 'U': {
            int n = 1;
            if (*k == '?') {
                n = CountForName(pname);
                ++k;
            } else if (*k == 'n') {
                n = static_cast<int>(std::clamp<int64_t>(ToInt(previous), 0, 256));
                ++k;
            } else if (*k >= '0' && *k <= '9') {
                n = 0;
                while (*k >= '0' && *k <= '9') n = n * 10 + (*k++ - '0');
            }
            if (!a.ptr) {
                part = "null";
                break;
            }
            part = "{";
            for (int j = 0; j < n; ++j) {
                double v = 0;
                std::string t;
                switch (kind) {
                case 'F': v = static_cast<const GLfloat*>(a.ptr)[j]; t = NumberText(static_cast<float>(v)); break;
                case 'D': v = static_cast<const GLdouble*>(a.ptr)[j]; t = NumberText(v); break;
                case 'I': v = static_cast<const GLint*>(a.ptr)[j]; t = IntText(v); break;
                default: v = static_cast<const GLuint*>(a.ptr)[j]; t = IntText(v); break;
                }
                call.args.push_back(v);
                if (j) part += ", ";
                part += t;
            }
            part += "}";
            if (i) text += ", ";
            text += part;
            continue;
        }
        default: part = NumberText(a.num); break;
        }
        call.args.push_back(a.ptr ? static_cast<double>(reinterpret_cast<uintptr_t>(a.ptr)) : a.num);
        if (i) text += ", ";
        text += part;
    }
    text += ")";
    call.text = std::move(text);
    TheState().calls.push_back(std::move(call));
}

template <class T>
Arg MakeArg(T v) {
    if constexpr (std::is_pointer_v<T>) return {0, static_cast<const void*>(v)};
    else return {static_cast<double>(v), nullptr};
}

// Called as Recorder{"glName", "kinds"}(arguments...).
struct Recorder {
    const char* name;
    const char* kinds;
    template <class... A>
    void operator()(A... a) const {
        const Arg args[] = {MakeArg(a)..., Arg{}};
        Record(name, kinds, args, sizeof...(A));
    }
};

inline bool Recording() { return TheState().recording; }

} // namespace detail

void GLRecorder::Start() { TheState().recording = true; }
void GLRecorder::Stop() { TheState().recording = false; }
void GLRecorder::Clear() { TheState().calls.clear(); }
bool GLRecorder::IsRecording() { return TheState().recording; }
const std::vector<GLCall>& GLRecorder::Calls() { return TheState().calls; }

std::vector<std::string> GLRecorder::Texts() {
    std::vector<std::string> out;
    for (const GLCall& c : TheState().calls) out.push_back(c.text);
    return out;
}

namespace {
bool NamedIn(const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

std::vector<std::string> GLRecorder::Texts(std::initializer_list<std::string_view> only) {
    std::vector<std::string> out;
    for (const GLCall& c : TheState().calls)
        if (NamedIn(c.name, only)) out.push_back(c.text);
    return out;
}

std::vector<std::string> GLRecorder::TextsExcept(std::initializer_list<std::string_view> names) {
    std::vector<std::string> out;
    for (const GLCall& c : TheState().calls)
        if (!NamedIn(c.name, names)) out.push_back(c.text);
    return out;
}

std::vector<GLCall> GLRecorder::Filter(std::initializer_list<std::string_view> only) {
    std::vector<GLCall> out;
    for (const GLCall& c : TheState().calls)
        if (NamedIn(c.name, only)) out.push_back(c);
    return out;
}

size_t GLRecorder::Count(std::string_view name) {
    return static_cast<size_t>(std::count_if(TheState().calls.begin(), TheState().calls.end(),
                                             [&](const GLCall& c) { return c.name == name; }));
}

ScopedGLRecording::ScopedGLRecording() {
    GLRecorder::Clear();
    GLRecorder::Start();
}

ScopedGLRecording::~ScopedGLRecording() { GLRecorder::Stop(); }

std::string GLEnumName(uint32_t value) {
    if (const char* n = FindEnumName(value)) return n;
    return Hex(value, 4);
}

} // namespace orvtest

// =============================================================================
// [SECTION] The wrappers
// =============================================================================

#define GLFN(ret, name, params, args, kinds)                                   \
    extern "C" ret __real_##name params;                                       \
    extern "C" ret __wrap_##name params;                                       \
    extern "C" ret __wrap_##name params {                                      \
        if (orvtest::detail::Recording()) orvtest::detail::Recorder{#name, kinds} args; \
        return __real_##name args;                                             \
    }
#include "support/gl_functions.inc"
#undef GLFN

// Named by the tests' link options (-Wl,--undefined) so that this object, and
// with it every wrapper, is linked into each test even when the test itself
// calls no GL function.
extern "C" void orvtest_gl_recorder_anchor() {}
