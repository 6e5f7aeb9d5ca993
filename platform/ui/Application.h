// The application object: one per process, reached through
// fw::Application::Instance() (or fw::App()).
//
// Initialize() chooses the backend once: desktop (FLTK on X11) when an X
// display can be opened, headless when none can or when the environment
// variable ORVANE_HEADLESS is "1". Everything that needs a backend
// initialises the application on first use, so calling Initialize() first is
// only needed to fix the moment.
//
// The message loop. HandleMessage() processes the pending messages (toolkit
// events, or injected input headless) and paints; when there were none it
// runs the idle processing: Done starts true, the one OnIdle handler may set
// it false, and with Done still true the application waits for the next
// message (Fl::wait on the desktop; headless it calls the wait handler, see
// Headless.h). With Done false it returns at once, so Run() calls the idle
// handler again straight away, unless the handler asked for a rest
// (RestIdleFor): then it waits for the next message, but no longer than the
// rest (headless, where no message can arrive, it sleeps), and returns.
// Run() repeats HandleMessage() until Terminate() or until the main form
// closes.
#pragma once
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../core/Component.h"

namespace fw {

class Form;

// The idle event: Done true (the default) lets the application wait for
// the next message; false asks to be called again at once.
using TIdleEvent = std::function<void(Persistent* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(Persistent* Sender, const std::exception& E)>;

enum class BackendKind { Unchosen, Desktop, Headless };

class Application : public Component {
    FW_CLASS(Application, Component)

    static Application& Instance();

    // Chooses the backend (once; later calls do nothing).
    void Initialize();
    BackendKind Backend() const { return backend_; }
    bool Headless() const { return backend_ == BackendKind::Headless; }

    // Creates a form of class T owned by the application, raises its
    // OnCreate (Form::AfterConstruction) and makes it the main form when
    // there is none yet. Returns it.
    template <class T, class... Args>
    T* CreateForm(Args&&... args);
    Form* MainForm() const { return mainForm_; }
    void SetMainForm(Form* form);

    // Shows the main form (when it is not shown yet) and runs the message
    // loop until Terminate() or the main form closes. Exceptions that escape
    // a handler are shown with ShowException and the loop goes on.
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Clears the terminated flag, so that a test can run the loop again.
    void ResetTerminated() { terminated_ = false; }

    // Processes what is pending and returns without waiting. Desktop: the
    // toolkit's pending events and redraws (Fl::check). Headless: delivers
    // the injected input, paints the controls marked for painting, then
    // runs the idle handler once.
    void ProcessMessages();
    // One step of the loop (see the top of this file).
    void HandleMessage();

    // The idle handler: one slot. A component that takes it checks that it
    // is empty first and clears it only when it holds it.
    TIdleEvent OnIdle;
    // Called from the idle handler when it leaves Done false only because it
    // must run again at a known time: the loop may wait for messages for up
    // to Seconds before the next idle call instead of calling it at once.
    // The shortest request of one idle call counts; 0 or less, or no request,
    // keeps the loop spinning. ProcessMessages never waits.
    void RestIdleFor(double Seconds);
    // When set, ShowException calls it instead of showing the message.
    TExceptionEvent OnException;

    // The application is the active one: on the desktop one of its windows
    // has the input focus; headless the value set with SetActive (true at start).
    bool Active() const;
    void SetActive(bool active);   // headless only; ignored on the desktop

    // Shows the message of an exception: a modal message box on the desktop,
    // a line on standard error headless.
    void ShowException(const std::exception& E);
    // Shows a message modally (desktop) or writes it to standard error (headless).
    void MessageBox(const std::string& text, const std::string& caption = {});

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // The number of times the idle processing ran (for tests and statistics).
    uint64_t IdleCount() const { return idleCount_; }

    // Frees every component the application owns (its forms), last created
    // first. A program calls it before it returns from main; the application
    // object itself lives until the process ends.
    void Shutdown();

protected:
    void Notification(Component* component, Operation operation) override;

private:
    explicit Application(Component* owner);
    friend class Form;
    void Idle(bool mayWait);
    void Release(Form* form);     // frees the form before the next message
    void FreeReleased();
    std::vector<Form*> released_;

    BackendKind backend_ = BackendKind::Unchosen;
    Form* mainForm_ = nullptr;
    bool terminated_ = false;
    bool active_ = true;
    uint64_t idleCount_ = 0;
    double idleRest_ = -1; // seconds, during an idle call; < 0: none asked
    std::string title_;
};

inline Application& App() { return Application::Instance(); }

// Creates a form of class T with the given owner and raises its OnCreate
// (Form::AfterConstruction); the way to create dialogs that are not the main form.
template <class T, class... Args>
T* MakeForm(Component* owner, Args&&... args);

} // namespace fw

#include "Forms.h"

namespace fw {

template <class T, class... Args>
T* MakeForm(Component* owner, Args&&... args) {
    static_assert(std::is_base_of_v<Form, T>, "MakeForm creates forms");
    T* form = new T(owner, std::forward<Args>(args)...);
    try {
        form->AfterConstruction();
    } catch (...) {
        form->Free();
        throw;
    }
    return form;
}

template <class T, class... Args>
T* Application::CreateForm(Args&&... args) {
    T* form = MakeForm<T>(this, std::forward<Args>(args)...);
    if (!mainForm_) SetMainForm(form);
    return form;
}

} // namespace fw
