// The scripted headless session of the demonstration: the form runs on a
// virtual clock (one timer tick per step), input is injected as a user would
// give it, frames are written as PNG files and the ball's position is printed
// once per second of timer time.
//
// Script commands, one per line ('#' starts a comment):
//   run SECONDS        let the ball move for SECONDS of timer time
//   grab               press the left button on the ball
//   drag DX DY STEPS   move the pressed mouse by DX, DY pixels in STEPS ticks
//   release            release the button (throws the ball)
//   click X Y          press and release at a window point of the view
//   menu PATH          choose a menu item, e.g. "menu Options/Show grid"
//   frame              write a frame now
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "OrvMath.h"

class TForm1;

struct SessionOptions {
    std::string outDir = "orvane-frames"; // where frames are written
    int maxFrames = -1;                    // at most this many frames; -1: no limit
    std::string script;                    // the script text; empty: the built-in one
};

// The clock the headless session runs on: timer time advances only when the
// session steps. Install it before the form (and its timer) is created.
class VirtualClock {
public:
    static constexpr int64_t kFrequency = 1000000000; // nanoseconds
    VirtualClock();   // installs it as the performance counter
    ~VirtualClock();  // restores the real clock
    void Advance(int64_t ticks) { now_ += ticks; }
private:
    int64_t now_ = kFrequency;
};

// The built-in script: five seconds of free flight, a grab, drag and throw,
// then "Low detail" and "Show grid".
extern const char* const kDefaultScript;

// Where a scene point lands in the form's view (window coordinates, y down),
// from the camera as it is set.
void WindowPointOf(TForm1& form, const TOrvMathVector& point, int& x, int& y);

// Runs the script on the form. Returns 0, or 1 after printing a plain-words
// error to `err` (a bad script line, a folder that cannot be written).
int RunSession(TForm1& form, VirtualClock& clock, const SessionOptions& options, std::ostream& out, std::ostream& err);
