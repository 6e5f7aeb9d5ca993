// The view in a real X window (desktop backend): its frame read back from the
// X server with XGetImage, and a real mouse click sent with xdotool. Skipped
// without DISPLAY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "OrvView.h"
#include "platform/ui/Application.h"
#include "support/XServer.h"

namespace {

void Pump() { fw::App().ProcessMessages(); }

// 0xRRGGBB of a screenshot as a colour value (red in the low byte).
uint32_t ColorValue(uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

class ViewDesktop : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !x.Valid()) GTEST_FAIL() << "no DISPLAY: the desktop backend needs an X server";
        unsetenv("ORVANE_HEADLESS");
        fw::App().Initialize();
        if (fw::App().Backend() != fw::BackendKind::Desktop) GTEST_FAIL() << "the X display could not be opened";
        lock = std::make_unique<orvtest::DisplayLock>(); // the screen to ourselves: real input follows
        form = fw::MakeForm<fw::Form>(&fw::App());
        form->SetCaption("OrvView desktop test");
        form->SetBounds(60, 60, 240, 180);
        view = new TOrvView(form);
        view->SetParent(form);
        view->SetBounds(30, 20, 150, 120);   // away from the form's corner: client points differ
        view->OnRender = [this](TOrvView*) { ++renders; };
    }
    void TearDown() override {
        fw::Free(form);
        lock.reset();
    }

    // The colour value of a pixel of the view's X window, as the server holds it.
    uint32_t ServerPixel(int px, int py) {
        const orvtest::Screenshot shot = x.Capture(view->X11Window());
        if (px >= shot.width || py >= shot.height) return 0xFFFFFFFF;
        return ColorValue(shot.At(px, py));
    }
    bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
        return orvtest::XServer::PumpUntil(done, Pump, ms);
    }

    orvtest::XServer x;
    std::unique_ptr<orvtest::DisplayLock> lock;
    fw::Form* form = nullptr;
    TOrvView* view = nullptr;
    int renders = 0;
};

TEST_F(ViewDesktop, DrawsItsBackgroundIntoTheXWindow) {
    view->SetBackgroundColor(0x3060C0);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return view->Active() && renders > 0; })) << "the view never painted";
    ASSERT_NE(view->X11Window(), 0ul);
    uint32_t color = 0;
    // The window may be exposed more than once while it is mapped; the
    // colour must show in the end.
    ASSERT_TRUE(PumpUntil([&] { return (color = ServerPixel(20, 20)) == 0x3060C0u; })) << std::hex << color;

    view->SetBackgroundColor(0x00FF00);
    ASSERT_TRUE(PumpUntil([&] {
        return (color = ServerPixel(view->ClientWidth() - 5, view->ClientHeight() - 5)) == 0x00FF00u;
    })) << std::hex << color;

    // A single-buffered format on a recreated window draws too.
    view->SetDoubleBuffer(false);
    ASSERT_TRUE(view->Active());
    view->SetBackgroundColor(0x0000FF);
    ASSERT_TRUE(PumpUntil([&] { return (color = ServerPixel(10, 10)) == 0x0000FFu; })) << std::hex << color;
}

TEST_F(ViewDesktop, BeforeItsFormIsShownPicksNothingAndOpensNoWindow) {
    // On the desktop a window exists only while its form is shown: the
    // passes find no context to draw in and answer as over empty space.
    fw::Persistent* obj = form;
    EXPECT_EQ(view->GetObj(10, 10, obj), -2);
    EXPECT_EQ(obj, nullptr);
    TOrvMathVector p{};
    EXPECT_FALSE(view->GetPoint(10, 10, p));
    EXPECT_FALSE(view->Active());
    EXPECT_FALSE(form->HandleAllocated()) << "a pass must not open the form";
    EXPECT_EQ(renders, 0);
    // Once shown, the same call draws its passes.
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return view->Active() && renders > 0; }));
    const int before = renders;
    view->GetObj(10, 10, obj);
    EXPECT_EQ(renders, before + 1);   // the selection pass (nothing named: no second pass)
}

TEST_F(ViewDesktop, ReceivesARealMouseClickInClientCoordinates) {
    if (!orvtest::XServer::HaveXdotool()) GTEST_FAIL() << "xdotool is not installed";
    int downs = 0, ups = 0;
    int downX = -1, downY = -1, upX = -1, upY = -1;
    fw::TMouseButton button = fw::mbRight;
    view->OnMouseDown = [&](fw::Persistent*, fw::TMouseButton b, fw::TShiftState, int32_t x, int32_t y) {
        ++downs;
        button = b;
        downX = x;
        downY = y;
    };
    view->OnMouseUp = [&](fw::Persistent*, fw::TMouseButton, fw::TShiftState, int32_t x, int32_t y) {
        ++ups;
        upX = x;
        upY = y;
    };
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return view->Active() && renders > 0; }));
    ASSERT_TRUE(orvtest::XServer::Xdotool(
        {"mousemove", "--sync", "--window", std::to_string(view->X11Window()), "37", "29", "click", "1"}, Pump));
    ASSERT_TRUE(PumpUntil([&] { return downs > 0 && ups > 0; })) << "no click arrived";
    EXPECT_EQ(button, fw::mbLeft);
    EXPECT_EQ(downX, 37);
    EXPECT_EQ(downY, 29);
    EXPECT_EQ(upX, 37);
    EXPECT_EQ(upY, 29);
}

} // namespace
