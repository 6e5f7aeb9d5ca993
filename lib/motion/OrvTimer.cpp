#include "OrvTimer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>      // clock_gettime()

#include "platform/ui/Application.h"

// [SECTION] Performance counter

namespace {

struct PerformanceClock {
    std::function<int64_t()> counter;   // null: CLOCK_MONOTONIC
    int64_t frequency = 1000000000;
};

PerformanceClock& Clock() {
    static PerformanceClock clock;
    return clock;
}

int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Round to nearest, ties to even, of a / b for b > 0 in 64-bit integers.
int64_t RoundDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    int64_t r = a % b;
    if (r < 0) { r += b; --q; }
    // compare 2r with b without overflow
    if (r > b - r || (r == b - r && (q & 1) != 0)) ++q;
    return q;
}

} // namespace

int64_t OrvPerformanceCounter() {
    const PerformanceClock& c = Clock();
    return c.counter ? c.counter() : MonotonicNanoseconds();
}

int64_t OrvPerformanceFrequency() { return Clock().frequency; }

bool OrvPerformanceClockIsReal() { return !Clock().counter; }

void SetOrvPerformanceClock(std::function<int64_t()> counter, int64_t frequency) {
    PerformanceClock& c = Clock();
    if (counter) {
        c.counter = std::move(counter);
        c.frequency = frequency > 0 ? frequency : 1000000000;
    } else {
        c.counter = nullptr;
        c.frequency = 1000000000;
    }
}

// [SECTION] Frame timer

// No declared defaults: the form stream writes every value. A timer has
// no Assign (the framework's rule raises). Rate follows
// from Intervall (its setter derives it), so it has no row default.
FW_DEFINE_CLASS(TOrvTimer, [](fw::ClassBuilder<TOrvTimer>& b) {
    using T = TOrvTimer;
    b.Boolean("Enabled", [](const T& t) { return t.Enabled; }, [](T& t, bool v) { t.Enabled = v; })
        .Field(&T::Enabled).Default(true).NoAssign();
    b.Boolean("Activeonly", [](const T& t) { return t.Activeonly; }, [](T& t, bool v) { t.Activeonly = v; })
        .Field(&T::Activeonly).Default(false).NoAssign();
    b.Integer("Intervall", &T::Intervall, &T::setintervall).Default(1000).InitsSetter();
    b.Integer("Rate", &T::Rate, &T::setrate);
    b.Event("OnTimer", &T::OnTimer);
    b.Reference<T>("Parent", &T::Parent, &T::SetParent);
})
FW_REGISTRATION(RegisterOrvTimer) { fw::RegisterClass(TOrvTimer::StaticClass()); }

TOrvTimer::TOrvTimer(fw::Component* owner) : fw::Component(owner) {
    FFrequency = OrvPerformanceFrequency();
    FMeasuredRate = 0;
    FRateStart = 0;
    fw::InitFields(*this, StaticClass());   // Intervall through its setter, after the frequency
    FRateWindow = RoundDiv(FFrequency * 1000, 1000);
    FLastTick = OrvPerformanceCounter();
    setidle();
}

TOrvTimer::~TOrvTimer() {
    *FAlive = false;
    delidle();
    LeaveParent();
    // The children stay; they no longer refer to this timer.
    for (TOrvTimer* child : FChildren) {
        child->FParent = nullptr;
        child->RemoveFreeNotification(this);
    }
    FChildren.clear();
}

void TOrvTimer::setintervall(int32_t Value) {
    if (Value <= 0 || Value > 3600000) return;
    FIntervall = Value;
    FRate = static_cast<int32_t>(std::nearbyint(1000.0 / Value));
    FIntervalTicks = RoundDiv(int64_t(Value) * FFrequency, 1000);
}

void TOrvTimer::setrate(int32_t Value) {
    if (Value <= 0 || Value > 10000) return;
    FRate = Value;
    FIntervall = static_cast<int32_t>(std::nearbyint(1000.0 / Value));
    FIntervalTicks = RoundDiv(FFrequency, Value);
}

bool TOrvTimer::DoTimer(int64_t Now) {
    if (!Enabled) return true;
    if (Activeonly && !fw::Application::Instance().Active()) return true;

    // Tick when more than one interval has passed since the last grid point.
    const int64_t elapsed = Now - FLastTick;
    if (FIntervalTicks > 0 && elapsed > FIntervalTicks) {
        ++FTickCount;
        if (OnTimer) {
            // Copies, so that a handler that frees the timer runs to its end.
            std::shared_ptr<bool> alive = FAlive;
            TonTimer handler = OnTimer;
            handler(this, static_cast<int32_t>(elapsed / FIntervalTicks));
            if (!*alive) return false;   // the handler freed the timer
        }
        FLastTick = Now - (elapsed % FIntervalTicks);
    }

    // Measured rate, over windows of about one second.
    const int64_t window = Now - FRateStart;
    if (window > FRateWindow) {
        FMeasuredRate = static_cast<int32_t>(
            std::nearbyint(double(FTickCount) / double(window) * double(FFrequency)));
        FTickCount = 0;
        FRateStart = Now;
    }
    return false;
}

void TOrvTimer::DoIdle(fw::Persistent* /*Sender*/, bool& Done) {
    std::shared_ptr<bool> alive = FAlive;
    FNow = OrvPerformanceCounter();
    const bool idle = DoTimer(FNow);
    Done = idle && Done;
    if (!*alive) return;
    // Children in attachment order; the list may change while they run.
    for (size_t i = 0; i < FChildren.size(); ++i) {
        FChildren[i]->DoIdle(this, Done);
        if (!*alive) return;
    }
    // A running timer asks for a rest until its own next tick (its children
    // ask for theirs); the application takes the shortest. A fake clock does
    // not move while the loop waits: no rest then.
    if (!idle && OrvPerformanceClockIsReal()) {
        const int64_t due = NextTick();
        if (due != INT64_MAX)
            fw::Application::Instance().RestIdleFor(double(due - OrvPerformanceCounter()) / double(FFrequency));
    }
}

int64_t TOrvTimer::NextTick() const {
    int64_t next = INT64_MAX;
    const bool running = Enabled && (!Activeonly || fw::Application::Instance().Active());
    if (running && FIntervalTicks > 0) next = FLastTick + FIntervalTicks + 1;
    for (const TOrvTimer* child : FChildren) next = std::min(next, child->NextTick());
    return next;
}

void TOrvTimer::Reset() { FLastTick = OrvPerformanceCounter(); }

void TOrvTimer::Start() { FStartStack.push_back(OrvPerformanceCounter()); }

double TOrvTimer::Stop() {
    if (FStartStack.empty()) return -1.0;
    const int64_t now = OrvPerformanceCounter();
    const int64_t start = FStartStack.back();
    FStartStack.pop_back();
    return double(now - start) / double(FFrequency);
}

void TOrvTimer::setidle() {
    fw::Application& app = fw::Application::Instance();
    if (app.OnIdle) return;
    app.OnIdle = [this](fw::Persistent* sender, bool& done) { DoIdle(sender, done); };
    FIdleHooked = true;
}

void TOrvTimer::delidle() {
    if (!FIdleHooked) return;
    fw::Application::Instance().OnIdle = nullptr;
    FIdleHooked = false;
}

void TOrvTimer::RemoveChild(TOrvTimer* child) {
    FChildren.erase(std::remove(FChildren.begin(), FChildren.end(), child), FChildren.end());
}

void TOrvTimer::LeaveParent() {
    if (!FParent) return;
    FParent->RemoveChild(this);
    RemoveFreeNotification(FParent);
    FParent = nullptr;
}

void TOrvTimer::SetParent(TOrvTimer* Value) {
    if (!Value) {
        LeaveParent();
        return;
    }
    if (Value == this) return;

    // Anchor: the root of Value's chain, or the child of this timer on the
    // path up from Value when this timer is one of Value's ancestors.
    TOrvTimer* anchor = Value;
    while (anchor->FParent != this && anchor->FParent != nullptr) anchor = anchor->FParent;

    LeaveParent();
    if (anchor->FParent == this) return;   // inside this timer's subtree: attached nowhere

    delidle();
    anchor->FChildren.push_back(this);
    anchor->setidle();
    FParent = anchor;
    FreeNotification(anchor);
}

void TOrvTimer::Notification(fw::Component* component, fw::Operation operation) {
    inherited::Notification(component, operation);
    if (operation != fw::Operation::opRemove || !component) return;
    if (component == FParent) FParent = nullptr;   // no longer driven
    if (auto* t = dynamic_cast<TOrvTimer*>(component)) RemoveChild(t);
}
