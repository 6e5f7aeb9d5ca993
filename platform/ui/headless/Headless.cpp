// The headless backend: windows are records of the control's size, input is
// injected into a queue, paints happen for the windows marked dirty.
#include "platform/ui/Headless.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime> // nanosleep()
#include <algorithm>
#include <deque>
#include <variant>

#include "platform/ui/Application.h"
#include "platform/ui/detail/Backend.h"

namespace fw::detail {

namespace {

class HeadlessNative;
std::vector<HeadlessNative*>& Windows() {
    static auto* w = new std::vector<HeadlessNative*>();
    return *w;
}
uint64_t g_paints = 0;
uint64_t g_waits = 0;
headless::WaitHandler& WaitHook() {
    static auto* h = new headless::WaitHandler();
    return *h;
}
std::deque<headless::ModalScript>& ModalQueue() {
    static auto* q = new std::deque<headless::ModalScript>();
    return *q;
}

// A window or widget: only a dirty flag.
class HeadlessNative final : public Native {
public:
    explicit HeadlessNative(Control& c, bool paints) : control_(c), paints_(paints) {
        if (paints_) Windows().push_back(this);
        dirty_ = paints_;   // a new window gets its first paint
    }
    ~HeadlessNative() override {
        if (paints_) {
            auto& w = Windows();
            w.erase(std::remove(w.begin(), w.end(), this), w.end());
        }
    }
    void SetBounds(int, int, int, int) override { dirty_ = paints_; }
    void SetVisible(bool) override {}
    void Invalidate() override { dirty_ = paints_; }
    bool PaintPending() const override { return dirty_; }

    Control& control_;
    bool paints_;
    bool dirty_ = false;
};

// Every ancestor and the control itself visible (a form: shown).
bool Paintable(const Control& c) {
    for (const Control* p = &c; p; p = p->Parent())
        if (!p->Visible()) return false;
    return true;
}

// [SECTION] Input queue

struct MouseMsg { int kind; TMouseButton button; TShiftState shift; int x, y; };   // 0 down, 1 up, 2 move
struct WheelMsg { TShiftState shift; int delta, x, y; };
struct KeyMsg { int kind; uint16_t key; TShiftState shift; char ch; };              // 0 down, 1 press, 2 up, 3 all three
struct MenuMsg {};
struct CloseMsg {};

// Clears the targets of queued messages when they are freed.
class Tracker : public Component {
public:
    Tracker() : Component(nullptr) {}
    void Track(Component* c) {
        FreeNotification(c);
        if (!Alive(c)) live_.push_back(c);
    }
    bool Alive(Component* c) const { return std::find(live_.begin(), live_.end(), c) != live_.end(); }
    std::vector<std::pair<Component*, std::variant<MouseMsg, WheelMsg, KeyMsg, MenuMsg, CloseMsg>>> queue;

protected:
    void Notification(Component* c, Operation op) override {
        Component::Notification(c, op);
        if (op != Operation::opRemove) return;
        for (auto& m : queue)
            if (m.first == c) m.first = nullptr;
        live_.erase(std::remove(live_.begin(), live_.end(), c), live_.end());
    }

private:
    std::vector<Component*> live_;   // tracked targets not freed yet
};
Tracker& Queue() {
    static auto* t = new Tracker();
    return *t;
}

// `call` is the injecting function that an error names.
template <class M>
void Post(const char* call, Component& target, M msg) {
    if (App().Backend() != BackendKind::Headless)
        throw Exception(std::string("headless.") + call + ": expected the headless backend, found " +
                        (App().Backend() == BackendKind::Desktop ? "the desktop backend" : "no backend chosen yet"));
    Queue().Track(&target);
    Queue().queue.emplace_back(&target, msg);
}

struct Deliver {
    Component* target;
    void operator()(const MouseMsg& m) const {
        auto& c = static_cast<Control&>(*target);
        switch (m.kind) {
        case 0: Dispatch::MouseDown(c, m.button, m.shift, m.x, m.y); break;
        case 1: Dispatch::MouseUp(c, m.button, m.shift, m.x, m.y); break;
        default: Dispatch::MouseMove(c, m.shift, m.x, m.y); break;
        }
    }
    void operator()(const WheelMsg& m) const {
        Dispatch::MouseWheel(static_cast<Control&>(*target), m.shift, m.delta, m.x, m.y);
    }
    void operator()(const KeyMsg& m) const {
        auto& c = static_cast<WinControl&>(*target);
        if (m.kind == 0 || m.kind == 3) {
            if (!c.Focused() && c.ParentForm() && &c != c.ParentForm()) c.SetFocus();
            uint16_t key = m.key;
            Dispatch::KeyDown(c, key, m.shift);
            if (m.kind == 3) {
                // The same key travels on unless a handler cleared it or freed the control.
                if (!Queue().Alive(target)) return;
                char ch = m.ch;
                if (key != 0 && ch != 0) Dispatch::KeyPress(c, ch);
                if (!Queue().Alive(target)) return;
                uint16_t up = m.key;
                Dispatch::KeyUp(c, up, m.shift);
            }
        } else if (m.kind == 1) {
            char ch = m.ch;
            Dispatch::KeyPress(c, ch);
        } else {
            uint16_t key = m.key;
            Dispatch::KeyUp(c, key, m.shift);
        }
    }
    void operator()(const MenuMsg&) const { Dispatch::MenuPick(static_cast<MenuItem&>(*target)); }
    void operator()(const CloseMsg&) const { Dispatch::CloseRequest(static_cast<Form&>(*target)); }
};

// [SECTION] Backend

class HeadlessBackend final : public Backend {
public:
    BackendKind Kind() const override { return BackendKind::Headless; }
    bool KeepsHiddenWindows() const override { return true; }

    std::unique_ptr<Native> CreateWindow(WinControl& control, const TCreateParams&) override {
        return std::make_unique<HeadlessNative>(control, dynamic_cast<CustomControl*>(&control) != nullptr);
    }
    std::unique_ptr<Native> CreateWidget(Control& control) override {
        return std::make_unique<HeadlessNative>(control, false);
    }

    bool ProcessPending() override {
        bool any = false;
        // Input, in order; a handler may inject more, which is delivered too.
        auto& q = Queue().queue;
        while (!q.empty()) {
            auto msg = q.front();
            q.erase(q.begin());
            any = true;
            if (msg.first) std::visit(Deliver{msg.first}, msg.second);
        }
        // Paints, once per dirty window; a paint may free or create windows.
        std::vector<HeadlessNative*> dirty;
        for (HeadlessNative* w : Windows())
            if (w->dirty_ && Paintable(w->control_)) dirty.push_back(w);
        for (HeadlessNative* w : dirty) {
            auto& all = Windows();
            if (std::find(all.begin(), all.end(), w) == all.end() || !w->dirty_) continue;
            w->dirty_ = false;
            ++g_paints;
            any = true;
            Dispatch::Paint(static_cast<CustomControl&>(w->control_));
        }
        return any;
    }

    // Nothing arrives by itself headless: the rest is slept, unless input or
    // a paint is pending already (the idle handler may have asked for one).
    void WaitMessageFor(double Seconds) override {
        if (!Queue().queue.empty()) return;
        for (HeadlessNative* w : Windows())
            if (w->dirty_ && Paintable(w->control_)) return;
        const auto ns = static_cast<long long>(std::min(Seconds, 1.0) * 1e9);
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }

    void WaitMessage() override {
        ++g_waits;
        headless::WaitHandler h = WaitHook();
        if (h) h();
        else App().Terminate();
    }

    void ShowMessage(const std::string& text, const std::string& caption) override {
        if (caption.empty()) std::fprintf(stderr, "%s\n", text.c_str());
        else std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }

    void RunModal(Form& form) override {
        auto& q = ModalQueue();
        if (!q.empty()) {
            headless::ModalScript script = std::move(q.front());
            q.pop_front();
            if (script) script(form);
        }
        ProcessPending();
    }

    bool Active() const override { return App().Active(); }
    void ScreenSize(int& w, int& h) const override {
        w = 1280;
        h = 1024;
    }
    // Without glyph metrics: 0.6 of the size per character (0.65 bold), 1.25 of the size high.
    void MeasureText(const std::string& text, const ControlFont& font, int& w, int& h) override {
        const double per = font.Style().Contains(fsBold) ? 0.65 : 0.6;
        w = static_cast<int>(std::ceil(per * font.Size() * double(text.size())));
        h = static_cast<int>(std::ceil(1.25 * font.Size()));
    }
};

} // namespace

Backend* CreateHeadlessBackend() { return new HeadlessBackend(); }

} // namespace fw::detail

namespace fw::headless {

using namespace fw::detail;

void InjectMouseDown(Control& control, TMouseButton button, TShiftState shift, int x, int y) {
    Post("InjectMouseDown", control, MouseMsg{0, button, shift, x, y});
}
void InjectMouseUp(Control& control, TMouseButton button, TShiftState shift, int x, int y) {
    Post("InjectMouseUp", control, MouseMsg{1, button, shift, x, y});
}
void InjectMouseMove(Control& control, TShiftState shift, int x, int y) {
    Post("InjectMouseMove", control, MouseMsg{2, mbLeft, shift, x, y});
}
void InjectMouseWheel(Control& control, TShiftState shift, int delta, int x, int y) {
    Post("InjectMouseWheel", control, WheelMsg{shift, delta, x, y});
}
void InjectClick(Control& control, int x, int y) {
    InjectMouseDown(control, mbLeft, {}, x, y);
    InjectMouseUp(control, mbLeft, {}, x, y);
}
void InjectKeyDown(WinControl& control, uint16_t key, TShiftState shift) {
    Post("InjectKeyDown", control, KeyMsg{0, key, shift, 0});
}
void InjectKeyUp(WinControl& control, uint16_t key, TShiftState shift) {
    Post("InjectKeyUp", control, KeyMsg{2, key, shift, 0});
}
void InjectKeyPress(WinControl& control, char ch) { Post("InjectKeyPress", control, KeyMsg{1, 0, {}, ch}); }
void InjectKey(WinControl& control, uint16_t key, TShiftState shift, char ch) {
    Post("InjectKey", control, KeyMsg{3, key, shift, ch});
}
void ClickMenuItem(MenuItem& item) { Post("ClickMenuItem", item, MenuMsg{}); }
void InjectClose(Form& form) { Post("InjectClose", form, CloseMsg{}); }

int PendingInput() { return static_cast<int>(Queue().queue.size()); }
void ClearInput() { Queue().queue.clear(); }

void QueueModal(ModalScript script) { ModalQueue().push_back(std::move(script)); }
int PendingModalScripts() { return static_cast<int>(ModalQueue().size()); }
void ClearModalScripts() { ModalQueue().clear(); }

WaitHandler SetWaitHandler(WaitHandler handler) {
    WaitHandler old = std::move(WaitHook());
    WaitHook() = std::move(handler);
    return old;
}
uint64_t WaitCount() { return g_waits; }
uint64_t PaintCount() { return g_paints; }

} // namespace fw::headless
