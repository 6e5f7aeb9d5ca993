// The application object, the backend choice and the message loop.
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ui/detail/Backend.h"

namespace fw {

namespace {
detail::Backend* g_backend = nullptr;   // lives until the process ends
}

namespace detail {
Backend& CurrentBackend() {
    if (!g_backend) App().Initialize();
    return *g_backend;
}
} // namespace detail

FW_DEFINE_CLASS_NOPROPS(Application)

Application::Application(Component* owner) : Component(owner) {}

Application& Application::Instance() {
    // Never destroyed: forms still owned at exit are not torn down after the
    // toolkit's own static objects.
    static Application* app = new Application(nullptr);
    return *app;
}

void Application::Initialize() {
    if (backend_ != BackendKind::Unchosen) return;
    const char* env = std::getenv("ORVANE_HEADLESS");
    const bool forceHeadless = env && std::strcmp(env, "1") == 0;
    detail::Backend* b = forceHeadless ? nullptr : detail::CreateDesktopBackend();
    if (!b) b = detail::CreateHeadlessBackend();
    g_backend = b;
    backend_ = b->Kind();
}

void Application::SetMainForm(Form* form) {
    if (form == mainForm_) return;
    if (mainForm_ && mainForm_->Owner() != this) RemoveFreeNotification(mainForm_);
    mainForm_ = form;
    if (mainForm_ && mainForm_->Owner() != this) FreeNotification(mainForm_);
}

void Application::Notification(Component* component, Operation operation) {
    Component::Notification(component, operation);
    if (operation != Operation::opRemove) return;
    if (component == mainForm_) mainForm_ = nullptr;
    released_.erase(std::remove(released_.begin(), released_.end(), component), released_.end());
}

void Application::Release(Form* form) {
    if (!form || std::find(released_.begin(), released_.end(), form) != released_.end()) return;
    released_.push_back(form);
    if (form->Owner() != this) FreeNotification(form);
}

void Application::FreeReleased() {
    while (!released_.empty()) {
        Form* f = released_.back();
        released_.pop_back();
        const bool wasMain = f == mainForm_;
        f->Free();
        if (wasMain) terminated_ = true;
    }
}

void Application::Run() {
    Initialize();
    if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
    while (!terminated_) {
        try {
            HandleMessage();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }
}

void Application::HandleMessage() {
    FreeReleased();
    if (!detail::CurrentBackend().ProcessPending()) Idle(true);
    FreeReleased();
}

void Application::ProcessMessages() {
    FreeReleased();
    detail::CurrentBackend().ProcessPending();
    if (Headless()) Idle(false);
    FreeReleased();
}

void Application::Idle(bool mayWait) {
    ++idleCount_;
    bool done = true;
    idleRest_ = -1;
    if (OnIdle) {
        // A copy: the handler may clear or replace the slot while it runs.
        TIdleEvent handler = OnIdle;
        handler(this, done);
    }
    const double rest = idleRest_;
    idleRest_ = -1;
    if (!mayWait || terminated_) return;
    if (done) detail::CurrentBackend().WaitMessage();
    else if (rest > 0) detail::CurrentBackend().WaitMessageFor(rest);
}

void Application::RestIdleFor(double Seconds) {
    if (!(Seconds > 0)) Seconds = 0;
    if (idleRest_ < 0 || Seconds < idleRest_) idleRest_ = Seconds;
}

bool Application::Active() const {
    if (backend_ == BackendKind::Desktop) return g_backend->Active();
    return active_;
}

void Application::SetActive(bool active) {
    if (backend_ != BackendKind::Desktop) active_ = active;
}

void Application::ShowException(const std::exception& E) {
    if (OnException) {
        OnException(this, E);
        return;
    }
    MessageBox(E.what(), title_);
}

void Application::MessageBox(const std::string& text, const std::string& caption) {
    detail::CurrentBackend().ShowMessage(text, caption);
}

void Application::Shutdown() {
    FreeReleased();
    while (ComponentCount() > 0) Components(ComponentCount() - 1)->Free();
    mainForm_ = nullptr;
}

} // namespace fw
