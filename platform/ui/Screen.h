// The screen: the application's cursor table; the program's cursor
// resources (LoadCursorA); opening a document or address with the desktop's
// handler (ShellOpen, ShellExecuteA).
//
//     fw::Screen().Cursors[1] = fw::LoadCursorA(fw::HInstance, "CURHAND");
//     LWeb->SetCursor(1);
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "Control.h"

namespace fw {

// The shapes the toolkits show.
enum TCursorShape {
    csArrow, csNone, csCross, csIBeam, csSizeNESW, csSizeNS, csSizeNWSE, csSizeWE,
    csWait, csNo, csHelp, csHand, csSizeAll
};

// A cursor: its resource name and shape. Handles stay valid for the
// lifetime of the process.
struct CursorResource {
    std::string name;
    TCursorShape shape = csArrow;
};
using HCURSOR = const CursorResource*;
using HINSTANCE = void*;
constexpr HINSTANCE HInstance = nullptr;   // the program itself

// The program's cursor resources by name (case-insensitive). "CURHAND" is
// built in and shows the toolkit's hand cursor. Registering a name again
// replaces its shape.
void RegisterCursorResource(const std::string& name, TCursorShape shape);
// The cursor resource of that name; null when there is none.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);

class ScreenObject {
public:
    // The cursor table: built-in shapes under their negative TCursor values
    // (crHandPoint, crCross, ...), application cursors under positive indices.
    std::map<int, HCURSOR> Cursors;

    // The shape a control with that cursor shows: the table's entry, the
    // arrow for crDefault and for an index without an entry.
    TCursorShape ShapeOf(TCursor cursor) const;

    // Screen size in pixels (the X screen on the desktop, 1280 x 1024 headless).
    int32_t Width() const;
    int32_t Height() const;

    ScreenObject();
};

ScreenObject& Screen();

// Opens `address` (a web address or a file) with the desktop's handler:
// xdg-open is started with the address as its one argument (no shell).
// Returns false when it cannot be started or the address is empty; the
// started process is not waited for (it is reaped later).
bool ShellOpen(const std::string& address);

// ShellExecuteA with the "open" verb (or null) over ShellOpen: returns a
// value greater than 32 on success and 2 (file not found) when the opener
// cannot be started; other verbs give 31 (no association).
constexpr int SW_SHOWNORMAL = 1;
intptr_t ShellExecuteA(HWND parent, const char* verb, const char* file, const char* parameters,
                       const char* directory, int showCmd);

} // namespace fw
