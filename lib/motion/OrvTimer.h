// OrvTimer: the idle-driven frame timer and the performance counter.
//
// TOrvTimer delivers OnTimer ticks at a fixed period without a window-system
// timer. It runs from the application's idle processing (one handler slot,
// held by the first timer created) and measures time with the performance
// counter. An enabled timer keeps the idle processing running (Done false);
// on the real clock it also asks the application to rest until its next
// grid point (Application::RestIdleFor), so the loop waits for input or for
// the next tick instead of spinning. Ticks, lag counts and the measured rate
// are those of a spinning loop: a tick is due only after its grid point, and
// the rest ends at it. Late ticks are reported once with the number of
// intervals that passed (lagcount) and the schedule stays on a fixed grid.
//
// Timers can be chained: setting Parent attaches the timer to the root of the
// parent's chain, which drives all its children from its own idle handler.
// A second, independent facility measures elapsed time as a stack of
// Start/Stop pairs.
//
// Form description (all values are always written):
//     object OrvTimer1 : TOrvTimer {
//       Enabled = true
//       Activeonly = false
//       Intervall = 33
//       Rate = 30
//       OnTimer = OrvTimer1Timer
//     }
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Component.h"

// [SECTION] Performance counter
//
// QueryPerformanceCounter/Frequency: CLOCK_MONOTONIC in nanoseconds, frequency
// 1e9. Tests replace the clock with a counter function and a frequency of
// their own; every timer reads its frequency once at construction.
int64_t OrvPerformanceCounter();
int64_t OrvPerformanceFrequency();
// Installs a fake clock: `counter` gives the counter value, `frequency` the
// counter ticks per second (> 0). A null counter restores the real clock.
void SetOrvPerformanceClock(std::function<int64_t()> counter, int64_t frequency = 1000000000);
// No fake clock is installed.
bool OrvPerformanceClockIsReal();

// [SECTION] Frame timer

// Tick event: the timer and the number of intervals since the last tick (>= 1).
using TonTimer = std::function<void(fw::Persistent* sender, int32_t lagcount)>;

class TOrvTimer : public fw::Component {
    FW_CLASS(TOrvTimer, fw::Component)

    // Reads the frequency, starts the grid now, and takes the application's
    // idle hook when it is free: a timer runs as soon as it exists.
    explicit TOrvTimer(fw::Component* owner);
    ~TOrvTimer() override;

    // Published
    bool Enabled{};        // ticks are delivered only when true
    bool Activeonly{};     // ticks only while the application is active
    TonTimer OnTimer;

    int32_t Intervall() const { return FIntervall; }   // milliseconds
    int32_t Rate() const { return FRate; }             // ticks per second
    TOrvTimer* Parent() const { return FParent; }
    // Accepted when 0 < Value <= 3,600,000; sets Rate = round(1000 / Value).
    void setintervall(int32_t Value);
    // Accepted when 0 < Value <= 10,000; sets Intervall = round(1000 / Value).
    void setrate(int32_t Value);
    // Attaches this timer to the root of Value's chain (null detaches it).
    // Value inside this timer's own subtree: the timer leaves its parent and
    // is attached nowhere, with Parent null.
    void SetParent(TOrvTimer* Value);

    // One tick check at counter value Now. Returns true when the timer is
    // idle (disabled, or Activeonly with the application inactive).
    bool DoTimer(int64_t Now);
    // The idle handler: ticks this timer, then its children in attachment
    // order. Done becomes false while any of them runs.
    void DoIdle(fw::Persistent* Sender, bool& Done);
    // Starts the grid anew at the counter value now.
    void Reset();
    // The first counter value at which DoTimer would tick, the earliest of
    // this timer and its children (recursively) that are enabled (and, with
    // Activeonly, in an active application): one count past the grid point
    // one interval after LastTick. INT64_MAX when none would tick.
    int64_t NextTick() const;

    // Stopwatch, nesting last-in first-out.
    void Start();
    // Seconds since the most recent unmatched Start; -1.0 when there is none.
    double Stop();
    bool getisstarted() const { return !FStartStack.empty(); }
    bool IsStarted() const { return getisstarted(); }

    // Takes the application's idle hook if no handler holds it.
    void setidle();
    // Releases the idle hook if this timer holds it.
    void delidle();

    // Read access for tests and tools.
    int32_t MeasuredRate() const { return FMeasuredRate; }
    int64_t LastTick() const { return FLastTick; }
    int64_t Frequency() const { return FFrequency; }
    int64_t IntervalTicks() const { return FIntervalTicks; }
    bool IdleHooked() const { return FIdleHooked; }
    const std::vector<TOrvTimer*>& Children() const { return FChildren; }

protected:
    void Notification(fw::Component* component, fw::Operation operation) override;

private:
    void RemoveChild(TOrvTimer* child);
    void LeaveParent();

    int32_t FMeasuredRate = 0;
    int64_t FNow = 0;
    int64_t FLastTick = 0;
    int64_t FFrequency = 0;
    int64_t FRateStart = 0;
    int64_t FRateWindow = 0;
    int64_t FIntervalTicks = 0;
    int32_t FTickCount = 0;
    int32_t FIntervall = 0;
    int32_t FRate = 0;
    std::vector<int64_t> FStartStack;    // counter values pushed by Start
    TOrvTimer* FParent = nullptr;
    bool FIdleHooked = false;
    std::vector<TOrvTimer*> FChildren;
    // Cleared by the destructor: lets a tick notice that its handler freed the timer.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
