// The frame timer on a fake performance counter: interval and rate rounding,
// the strict tick comparison, the fixed grid with lag counts, the idle hook,
// parent chains, the measured rate and the stopwatch.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OrvTimer.h"
#include "platform/ui/Application.h"
#include "support/FormRoundTrip.h"

namespace {

constexpr int64_t kGHz = 1000000000;

class TimerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ORVANE_HEADLESS", "1", 1);
        fw::App().Initialize();
    }
    void SetUp() override {
        ASSERT_FALSE(fw::App().OnIdle) << "a previous test left the idle hook taken";
        UseClock(kGHz);
        owner = std::make_unique<fw::Component>(nullptr);
    }
    void TearDown() override {
        owner.reset();
        fw::App().SetActive(true);
        fw::App().OnIdle = nullptr;
        SetOrvPerformanceClock(nullptr);
    }
    void UseClock(int64_t frequency) {
        SetOrvPerformanceClock([this] { return now; }, frequency);
    }
    TOrvTimer* NewTimer(const char* name, std::vector<std::string>* log = nullptr) {
        auto* t = new TOrvTimer(owner.get());
        t->SetName(name);
        if (log)
            t->OnTimer = [log, name](fw::Persistent*, int32_t lag) {
                log->push_back(std::string(name) + ":" + std::to_string(lag));
            };
        return t;
    }
    // The application's idle processing, once.
    bool Idle() {
        bool done = true;
        if (fw::App().OnIdle) fw::App().OnIdle(&fw::App(), done);
        return done;
    }

    int64_t now = 5 * kGHz;
    std::unique_ptr<fw::Component> owner;
};

// =============================================================================
// Interval and rate
// =============================================================================

struct PeriodCase {
    const char* name;
    int64_t frequency;
    bool byRate;          // setrate instead of setintervall
    int32_t value;
    int32_t intervall, rate;
    int64_t ticks;        // IntervalTicks afterwards
};

class TimerPeriod : public TimerTest, public testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerPeriod, IntervallAndRateDescribeOnePeriod) {
    const PeriodCase& c = GetParam();
    UseClock(c.frequency);
    TOrvTimer* t = NewTimer("T");
    if (c.byRate) t->setrate(c.value);
    else t->setintervall(c.value);
    EXPECT_EQ(t->Intervall(), c.intervall);
    EXPECT_EQ(t->Rate(), c.rate);
    EXPECT_EQ(t->IntervalTicks(), c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, TimerPeriod,
    testing::Values(
        PeriodCase{"intervall33", kGHz, false, 33, 33, 30, 33000000},
        PeriodCase{"rate30", kGHz, true, 30, 33, 30, 33333333},
        PeriodCase{"rate3", kGHz, true, 3, 333, 3, 333333333},
        PeriodCase{"intervall2000_rate_half_to_even", kGHz, false, 2000, 2000, 0, 2000000000},
        PeriodCase{"intervall400_rate_2_5_to_even", kGHz, false, 400, 400, 2, 400000000},
        PeriodCase{"intervall_max", kGHz, false, 3600000, 3600000, 0, 3600000 * int64_t(1000000)},
        PeriodCase{"rate_max", kGHz, true, 10000, 0, 10000, 100000},
        PeriodCase{"odd_frequency_intervall", 3579545, false, 33, 33, 30, 118125},   // 118124.985
        PeriodCase{"odd_frequency_rate", 3579545, true, 30, 33, 30, 119318},        // 119318.17
        PeriodCase{"ticks_half_to_even_down", 500, false, 5, 5, 200, 2},            // 2.5
        PeriodCase{"ticks_half_to_even_up", 500, false, 3, 3, 333, 2},              // 1.5
        PeriodCase{"rate_ticks_half_to_even", 1000, true, 16, 62, 16, 62}),         // 62.5
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerTest, OutOfRangeValuesLeaveThePeriod) {
    TOrvTimer* t = NewTimer("T");
    t->setrate(30);
    for (int32_t bad : {0, -1, -1000, 3600001}) t->setintervall(bad);
    for (int32_t bad : {0, -5, 10001}) t->setrate(bad);
    EXPECT_EQ(t->Intervall(), 33);
    EXPECT_EQ(t->Rate(), 30);
    EXPECT_EQ(t->IntervalTicks(), kGHz / 30);
}

TEST_F(TimerTest, ANewTimerRunsAtOnePerSecondFromNow) {
    TOrvTimer* t = NewTimer("T");
    EXPECT_TRUE(t->Enabled);
    EXPECT_FALSE(t->Activeonly);
    EXPECT_EQ(t->Intervall(), 1000);
    EXPECT_EQ(t->Rate(), 1);
    EXPECT_EQ(t->Frequency(), kGHz);
    EXPECT_EQ(t->LastTick(), now);
    EXPECT_EQ(t->Parent(), nullptr);
    EXPECT_TRUE(t->IdleHooked());
    EXPECT_EQ(t->MeasuredRate(), 0);
}

TEST_F(TimerTest, TheValueStreamedLastDecidesThePeriod) {
    fw::Component root(nullptr);
    root.SetName("Root");
    TOrvTimer* t = new TOrvTimer(&root);
    t->SetName("OrvTimer1");
    t->setintervall(33);
    t->setrate(30);
    orvtest::FormCopy<fw::Component> copy(root);
    const std::string& text = copy.text;
    for (const char* key : {"Enabled = true", "Activeonly = false", "Intervall = 33", "Rate = 30"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    EXPECT_LT(text.find("Intervall"), text.find("Rate"));

    auto* r = copy.Find<TOrvTimer>("OrvTimer1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Intervall(), 33);
    EXPECT_EQ(r->IntervalTicks(), kGHz / 30) << "Rate came last";
}

// =============================================================================
// Ticks on the grid
// =============================================================================

TEST_F(TimerTest, TicksOnlyWhenMoreThanOneIntervalPassed) {
    std::vector<std::string> log;
    TOrvTimer* t = NewTimer("T", &log);
    t->setrate(30);
    const int64_t t0 = now, p = kGHz / 30;
    EXPECT_FALSE(t->DoTimer(t0 + p)) << "a running timer is not idle";
    EXPECT_TRUE(log.empty()) << "exactly one interval does not tick";
    EXPECT_FALSE(t->DoTimer(t0 + p + 1));
    EXPECT_EQ(log, (std::vector<std::string>{"T:1"}));
    EXPECT_EQ(t->LastTick(), t0 + p) << "the grid point, not the moment of the call";
}

TEST_F(TimerTest, ALateTickReportsTheLagAndKeepsTheGrid) {
    std::vector<std::string> log;
    TOrvTimer* t = NewTimer("T", &log);
    t->setrate(30);
    const int64_t t0 = now, p = kGHz / 30;   // 33,333,333 ns
    t->DoTimer(t0 + 100000000);              // an idle gap of 100 ms
    EXPECT_EQ(log, (std::vector<std::string>{"T:3"}));
    EXPECT_EQ(t->LastTick(), t0 + 3 * p);
    t->DoTimer(t0 + 4 * p);                  // exactly one interval after the grid point
    EXPECT_EQ(log.size(), 1u);
    t->DoTimer(t0 + 4 * p + 1);
    EXPECT_EQ(log, (std::vector<std::string>{"T:3", "T:1"}));
    EXPECT_EQ(t->LastTick(), t0 + 4 * p);
}

TEST_F(TimerTest, DisabledOrInactiveTimersLeaveDoneAlone) {
    std::vector<std::string> log;
    TOrvTimer* t = NewTimer("T", &log);
    t->setrate(30);
    now += kGHz;
    EXPECT_FALSE(Idle()) << "a running timer keeps the idle processing spinning";
    ASSERT_EQ(log.size(), 1u);

    t->Enabled = false;
    now += kGHz;
    EXPECT_TRUE(Idle());
    bool done = false;
    t->DoIdle(nullptr, done);
    EXPECT_FALSE(done) << "an idle timer leaves Done as it was";

    t->Enabled = true;
    t->Activeonly = true;
    fw::App().SetActive(false);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(log.size(), 1u);
    fw::App().SetActive(true);
    EXPECT_FALSE(Idle());
    // The pause is reported at once: one second at 30 per second.
    EXPECT_EQ(log.back(), "T:30");
}

TEST_F(TimerTest, ResetStartsTheGridAgain) {
    std::vector<std::string> log;
    TOrvTimer* t = NewTimer("T", &log);
    t->setrate(30);
    t->Enabled = false;
    now += 10 * kGHz;
    Idle();
    t->Enabled = true;
    t->Reset();
    Idle();
    EXPECT_TRUE(log.empty());
    now += kGHz / 30 + 1;
    Idle();
    EXPECT_EQ(log, (std::vector<std::string>{"T:1"}));
}

TEST_F(TimerTest, MeasuredRateIsRefreshedAboutOnceASecond) {
    TOrvTimer* t = NewTimer("T");
    t->setrate(30);
    Idle();   // the first call closes a window at once (it started at 0)
    EXPECT_EQ(t->MeasuredRate(), 0);
    const int64_t step = kGHz / 30 + 1;
    for (int i = 0; i < 31; ++i) {
        now += step;
        Idle();
    }
    EXPECT_EQ(t->MeasuredRate(), 30);
    t->setrate(10);
    for (int i = 0; i < 11; ++i) {
        now += kGHz / 10 + 1;
        Idle();
    }
    EXPECT_NEAR(t->MeasuredRate(), 10, 1);
}

TEST_F(TimerTest, AHandlerMayFreeItsOwnTimer) {
    TOrvTimer* t = NewTimer("T");
    TOrvTimer* child = NewTimer("C");
    child->SetParent(t);
    int ticks = 0;
    t->OnTimer = [&](fw::Persistent* sender, int32_t) {
        ++ticks;
        static_cast<TOrvTimer*>(sender)->Free();
    };
    now += 2 * kGHz;
    Idle();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(owner->FindComponent("T"), nullptr);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_FALSE(fw::App().OnIdle);
}

// =============================================================================
// Idle hook and parents
// =============================================================================

TEST_F(TimerTest, TheFirstTimerHoldsTheIdleHookAndDrivesItsChildren) {
    std::vector<std::string> log;
    TOrvTimer* a = NewTimer("A", &log);
    TOrvTimer* b = NewTimer("B", &log);
    EXPECT_TRUE(a->IdleHooked());
    EXPECT_FALSE(b->IdleHooked());
    now += 2 * kGHz;
    Idle();
    EXPECT_EQ(log, (std::vector<std::string>{"A:2"})) << "B gets no ticks while A holds the slot";

    log.clear();
    b->SetParent(a);
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(a->Children(), (std::vector<TOrvTimer*>{b}));
    now += 2 * kGHz;
    Idle();
    EXPECT_EQ(log, (std::vector<std::string>{"A:2", "B:4"}));

    // b->delidle() does not take A's hook away.
    b->delidle();
    EXPECT_TRUE(fw::App().OnIdle);
    a->Free();
    EXPECT_FALSE(fw::App().OnIdle) << "the holder releases the hook when it goes";
    EXPECT_EQ(b->Parent(), nullptr) << "a freed parent is forgotten";
    EXPECT_FALSE(b->IdleHooked()) << "and nobody drives the child any more";
}

// The next tick of a chain: the earliest of its running members, one count
// past a grid point; none while nothing runs.
TEST_F(TimerTest, NextTickIsTheEarliestRunningMemberOfTheChain) {
    TOrvTimer* a = NewTimer("A");
    TOrvTimer* b = NewTimer("B");
    a->setrate(30);
    b->setrate(100);
    EXPECT_EQ(a->NextTick(), a->LastTick() + a->IntervalTicks() + 1);
    b->SetParent(a);
    now += kGHz / 1000;
    b->Reset(); // B's grid starts later, but its interval is shorter
    EXPECT_EQ(a->NextTick(), b->LastTick() + b->IntervalTicks() + 1);
    a->Enabled = false;
    EXPECT_EQ(a->NextTick(), b->LastTick() + b->IntervalTicks() + 1) << "a disabled parent still drives its child";
    b->Activeonly = true;
    fw::App().SetActive(false);
    EXPECT_EQ(a->NextTick(), INT64_MAX);
    // Exactly at the answer DoTimer ticks; one count earlier it does not.
    fw::App().SetActive(true);
    std::vector<std::string> log;
    b->OnTimer = [&](fw::Persistent*, int32_t lag) { log.push_back("B:" + std::to_string(lag)); };
    b->DoTimer(a->NextTick() - 1);
    EXPECT_TRUE(log.empty());
    b->DoTimer(a->NextTick());
    EXPECT_EQ(log, (std::vector<std::string>{"B:1"}));
}

// On the real clock the loop rests until the next tick instead of running
// the idle processing over and over; the ticks keep their rate and grid.
TEST_F(TimerTest, OnTheRealClockTheLoopRestsBetweenTicks) {
    SetOrvPerformanceClock(nullptr);
    TOrvTimer* t = NewTimer("T");
    t->setrate(50);
    int ticks = 0, lags = 0;
    t->OnTimer = [&](fw::Persistent*, int32_t lag) {
        ++ticks;
        lags += lag;
        if (ticks == 20) fw::App().Terminate();
    };
    const uint64_t idle0 = fw::App().IdleCount();
    const int64_t start = OrvPerformanceCounter();
    fw::App().Run();
    fw::App().ResetTerminated();
    const double seconds = double(OrvPerformanceCounter() - start) / double(OrvPerformanceFrequency());
    EXPECT_EQ(ticks, 20);
    EXPECT_NEAR(seconds, 0.4, 0.1);
    EXPECT_LE(lags - ticks, 2) << "intervals missed";
    // About one idle call per tick (a spinning loop makes thousands).
    EXPECT_LT(fw::App().IdleCount() - idle0, 200u);
}

TEST_F(TimerTest, AttachingToAChainMemberAttachesToItsRoot) {
    TOrvTimer* a = NewTimer("A");
    TOrvTimer* b = NewTimer("B");
    TOrvTimer* c = NewTimer("C");
    b->SetParent(a);
    c->SetParent(b);
    EXPECT_EQ(c->Parent(), a);
    EXPECT_EQ(a->Children(), (std::vector<TOrvTimer*>{b, c}));
    EXPECT_TRUE(b->Children().empty());

    // Moving to another chain leaves the old parent's list.
    TOrvTimer* x = NewTimer("X");
    c->SetParent(x);
    EXPECT_EQ(c->Parent(), x);
    EXPECT_EQ(a->Children(), (std::vector<TOrvTimer*>{b}));

    c->SetParent(c);
    EXPECT_EQ(c->Parent(), x) << "a timer is not its own parent";
    c->SetParent(nullptr);
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_TRUE(x->Children().empty());
    EXPECT_FALSE(c->IdleHooked()) << "leaving a parent does not take the hook";
}

TEST_F(TimerTest, AParentInsideTheOwnSubtreeLeavesTheTimerAttachedNowhere) {
    std::vector<std::string> log;
    TOrvTimer* root = NewTimer("R", &log);
    TOrvTimer* a = NewTimer("A", &log);
    TOrvTimer* b = NewTimer("B", &log);
    TOrvTimer* x = NewTimer("X", &log);
    // X takes A (with its child B) under it: X is attached to root.
    b->SetParent(a);
    x->SetParent(root);
    a->SetParent(x);   // attaches to root, the chain's root
    ASSERT_EQ(a->Parent(), root);
    ASSERT_EQ(b->Parent(), a);

    a->SetParent(b);   // b lies below a
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(root->Children(), (std::vector<TOrvTimer*>{x}));
    EXPECT_EQ(a->Children(), (std::vector<TOrvTimer*>{b}));

    now += 2 * kGHz;
    Idle();
    EXPECT_EQ(log, (std::vector<std::string>{"R:2", "X:2"})) << "A and B are driven by nobody";

    // A chain below a chain is driven recursively.
    log.clear();
    a->SetParent(x);
    now += 2 * kGHz;
    Idle();
    EXPECT_EQ(log, (std::vector<std::string>{"R:2", "X:2", "A:4", "B:4"}));
}

TEST_F(TimerTest, AFreedChildLeavesItsParent) {
    TOrvTimer* a = NewTimer("A");
    TOrvTimer* b = NewTimer("B");
    TOrvTimer* c = NewTimer("C");
    b->SetParent(a);
    c->SetParent(a);
    b->Free();
    EXPECT_EQ(a->Children(), (std::vector<TOrvTimer*>{c}));
    now += 2 * kGHz;
    Idle();   // drives c only, without touching b
}

// =============================================================================
// Stopwatch
// =============================================================================

TEST_F(TimerTest, StartsAndStopsNestLastInFirstOut) {
    TOrvTimer* t = NewTimer("T");
    EXPECT_EQ(t->Stop(), -1.0);
    EXPECT_FALSE(t->IsStarted());
    now = 1 * kGHz;
    t->Start();
    now = 3 * kGHz;
    t->Start();
    EXPECT_TRUE(t->IsStarted());
    now = 3 * kGHz + kGHz / 4;
    EXPECT_DOUBLE_EQ(t->Stop(), 0.25);
    now = 6 * kGHz;
    EXPECT_DOUBLE_EQ(t->Stop(), 5.0);
    EXPECT_FALSE(t->IsStarted());
    EXPECT_EQ(t->Stop(), -1.0);
}

TEST_F(TimerTest, AStopAcrossTheLow32BitsWrapMeasuresCorrectly) {
    UseClock(1000);
    TOrvTimer* t = NewTimer("T");
    now = 0xFFFFFFF0LL;
    t->Start();
    now = 0x100000010LL;
    EXPECT_DOUBLE_EQ(t->Stop(), 0.032);
}

} // namespace
