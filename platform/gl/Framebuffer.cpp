// Frame buffer objects through the GL 3.0 entry points, looked up in EGL.
#include "platform/gl/Framebuffer.h"

#include <EGL/egl.h>   // eglGetProcAddress()
#include <GL/gl.h>
#include <GL/glext.h>  // the frame buffer object names and entry-point types

#include <algorithm>
#include <cstring>

#include "platform/gl/Wgl.h"
#include "platform/gl/detail/ReadBack.h"

namespace fw::gl {

namespace {

struct Entries {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVPROC GetRenderbufferParameteriv = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    bool complete = false;
};

template <class F>
void Look(F& entry, const char* name) {
    entry = reinterpret_cast<F>(eglGetProcAddress(name));
}

const Entries& Gl() {
    static const Entries e = [] {
        Entries r;
        Look(r.GenFramebuffers, "glGenFramebuffers");
        Look(r.DeleteFramebuffers, "glDeleteFramebuffers");
        Look(r.BindFramebuffer, "glBindFramebuffer");
        Look(r.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
        Look(r.CheckFramebufferStatus, "glCheckFramebufferStatus");
        Look(r.GenRenderbuffers, "glGenRenderbuffers");
        Look(r.DeleteRenderbuffers, "glDeleteRenderbuffers");
        Look(r.BindRenderbuffer, "glBindRenderbuffer");
        Look(r.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        Look(r.GetRenderbufferParameteriv, "glGetRenderbufferParameteriv");
        Look(r.BlitFramebuffer, "glBlitFramebuffer");
        r.complete = r.GenFramebuffers && r.DeleteFramebuffers && r.BindFramebuffer && r.FramebufferRenderbuffer &&
                     r.CheckFramebufferStatus && r.GenRenderbuffers && r.DeleteRenderbuffers && r.BindRenderbuffer &&
                     r.RenderbufferStorageMultisample && r.GetRenderbufferParameteriv && r.BlitFramebuffer;
        return r;
    }();
    return e;
}

// The driver names the entry points even where the context cannot use them:
// frame buffer objects need GL 3.0 or the extension.
bool Usable() {
    if (!wglGetCurrentContext() || !Gl().complete) return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && version[0] >= '3' && version[0] <= '9') return true;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return ext && std::strstr(ext, "GL_ARB_framebuffer_object") != nullptr;
}

// A renderbuffer of the format with Samples (0 single), bound to nothing after.
unsigned MakeRenderbuffer(GLenum Format, int Width, int Height, int Samples, int& Got) {
    const Entries& g = Gl();
    GLuint name = 0;
    g.GenRenderbuffers(1, &name);
    g.BindRenderbuffer(GL_RENDERBUFFER, name);
    g.RenderbufferStorageMultisample(GL_RENDERBUFFER, Samples, Format, Width, Height);
    GLint samples = 0;
    g.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    Got = samples;
    g.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

} // namespace

int Framebuffer::MaxSamples() {
    if (!Usable()) return 0;
    GLint v = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &v);
    return std::max(0, int(v));
}

int Framebuffer::MaxSize() {
    if (!Usable()) return 0;
    GLint rb = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::max(0, std::min({int(rb), int(viewport[0]), int(viewport[1])}));
}

Framebuffer::Framebuffer(int Width, int Height, int Samples) : width_(Width), height_(Height) {
    if (!Usable() || Samples < 0 || Samples > MaxSamples()) return;
    const int maxSize = MaxSize();
    if (Width < 1 || Height < 1 || Width > maxSize || Height > maxSize) return;
    const Entries& g = Gl();
    while (glGetError() != GL_NO_ERROR) {}   // only this constructor's errors count below

    /* The buffer drawn into: colour and depth-stencil of one sample count */
    int gotColour = 0, gotDepth = 0;
    colour_ = MakeRenderbuffer(GL_RGBA8, Width, Height, Samples, gotColour);
    depth_ = MakeRenderbuffer(GL_DEPTH24_STENCIL8, Width, Height, Samples, gotDepth);
    samples_ = gotColour;
    g.GenFramebuffers(1, &draw_);
    g.BindFramebuffer(GL_FRAMEBUFFER, draw_);
    g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    bool ok = gotColour == gotDepth && g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    /* A single-sample copy to resolve into before reading */
    if (ok && samples_ > 0) {
        int got = 0;
        resolveColour_ = MakeRenderbuffer(GL_RGBA8, Width, Height, 0, got);
        g.GenFramebuffers(1, &resolve_);
        g.BindFramebuffer(GL_FRAMEBUFFER, resolve_);
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColour_);
        ok = g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // Out of memory shows as an error of the storage calls.
    ok = ok && glGetError() == GL_NO_ERROR;
    g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    valid_ = ok;
}

Framebuffer::~Framebuffer() {
    if (!Gl().complete || !wglGetCurrentContext()) return;   // nothing was made, or the context is gone
    const Entries& g = Gl();
    const GLuint fbs[2] = {draw_, resolve_};
    const GLuint rbs[3] = {colour_, depth_, resolveColour_};
    if (draw_ || resolve_) g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint f : fbs)
        if (f) g.DeleteFramebuffers(1, &f);
    for (GLuint r : rbs)
        if (r) g.DeleteRenderbuffers(1, &r);
}

void Framebuffer::Bind() {
    if (valid_) Gl().BindFramebuffer(GL_FRAMEBUFFER, draw_);
}

void Framebuffer::Unbind() {
    if (Gl().complete && wglGetCurrentContext()) Gl().BindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool Framebuffer::ReadPixels(std::vector<uint8_t>& Bgra) {
    if (!valid_) return false;
    const Entries& g = Gl();
    GLuint source = draw_;
    if (samples_ > 0) {
        /* Resolve: every pixel the mean of its samples */
        g.BindFramebuffer(GL_READ_FRAMEBUFFER, draw_);
        g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_);
        g.BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolve_;
    }
    g.BindFramebuffer(GL_FRAMEBUFFER, source);
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> bottomUp(row * size_t(height_));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    detail::ReadBgraRows(0, 0, width_, height_, bottomUp.data());
    g.BindFramebuffer(GL_FRAMEBUFFER, draw_);
    Bgra.resize(bottomUp.size());
    for (int y = 0; y < height_; ++y)
        std::memcpy(Bgra.data() + size_t(y) * row, bottomUp.data() + size_t(height_ - 1 - y) * row, row);
    return true;
}

} // namespace fw::gl
