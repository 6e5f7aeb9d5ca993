// Driving forms without a display: input injection, modal scripts and the
// wait hook of the headless backend (ORVANE_HEADLESS=1 or no X display).
//
// Injected input is queued and delivered by the next
// Application::ProcessMessages / HandleMessage through the same dispatch as
// toolkit events: the control's MouseDown / KeyDown / ... operations, clicks,
// double clicks, focus, the default and cancel buttons. Coordinates are
// client coordinates of the control the input is aimed at.
//
//     fw::headless::InjectMouseDown(*view, fw::mbLeft, {}, 10, 20);
//     fw::headless::InjectMouseUp(*view, fw::mbLeft, {}, 10, 20);
//     fw::App().ProcessMessages();   // input, then paints, then idle once
//
// The functions raise Exception when the application does not run headless.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/Forms.h"

namespace fw::headless {

// Mouse input. The pressed button joins the shift state of a press (ssLeft,
// ssRight, ssMiddle), as the toolkit reports it. A press and a release of
// the left button on the same control, inside it, make a click; Shift may
// carry ssDouble for a double click's second press (DblClick, then MouseDown).
void InjectMouseDown(Control& control, TMouseButton button, TShiftState shift, int x, int y);
void InjectMouseUp(Control& control, TMouseButton button, TShiftState shift, int x, int y);
void InjectMouseMove(Control& control, TShiftState shift, int x, int y);
// delta: 120 per notch, positive away from the user.
void InjectMouseWheel(Control& control, TShiftState shift, int delta, int x, int y);
// Press and release of the left button at (x, y).
void InjectClick(Control& control, int x = 1, int y = 1);

// Key input to a windowed control (it becomes the focused control of its
// form): KeyDown with the virtual-key code, then KeyPress with `ch` when
// ch != 0 and the key was not cleared, then KeyUp.
void InjectKey(WinControl& control, uint16_t key, TShiftState shift = {}, char ch = 0);
void InjectKeyDown(WinControl& control, uint16_t key, TShiftState shift = {});
void InjectKeyUp(WinControl& control, uint16_t key, TShiftState shift = {});
void InjectKeyPress(WinControl& control, char ch);

// Chooses a menu item as the user would (only enabled items react).
void ClickMenuItem(MenuItem& item);
// Asks the form to close as the window's close button does.
void InjectClose(Form& form);

// Injected messages not delivered yet.
int PendingInput();
// Drops all queued input (for example between tests).
void ClearInput();

// Modal forms. ShowModal never waits headless: it shows the form, takes the
// next script from this queue (first in, first out) and runs it with the
// form, delivers the input the script injected, then hides the form and
// returns its ModalResult, mrCancel when it is still mrNone. Without a
// queued script the form closes at once with mrCancel.
using ModalScript = std::function<void(Form& form)>;
void QueueModal(ModalScript script);
int PendingModalScripts();
void ClearModalScripts();

// File dialogs (Dialogs.h). Execute takes the next answer from this queue
// (first in, first out): a file name is chosen, an empty answer cancels.
// Without a queued answer the dialog is cancelled.
void QueueFileDialog(const std::string& answer);
int PendingFileDialogs();
void ClearFileDialogs();
// The number of file dialogs shown so far.
uint64_t FileDialogCount();

// What HandleMessage does when the idle handler left Done true and nothing
// is pending: headless nothing can arrive by itself, so the wait handler is
// called; it may inject input, change state or call Terminate. Without one
// the wait terminates the application (a loop that would never wake up
// ends instead of hanging). Returns the previous handler.
using WaitHandler = std::function<void()>;
WaitHandler SetWaitHandler(WaitHandler handler);
// The number of waits so far.
uint64_t WaitCount();

// Paints headless so far (every Paint call the backend made).
uint64_t PaintCount();

} // namespace fw::headless
