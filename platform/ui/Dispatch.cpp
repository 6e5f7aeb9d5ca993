// The one way input reaches controls, for toolkit events and injected ones
// alike: focus, clicks, double clicks, dialog keys, then the control's own
// virtual operations (which raise the events).
#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/detail/Backend.h"

namespace fw::detail {

namespace {

// Watches one component: gone() turns true when it is freed.
class Watch : public Component {
public:
    explicit Watch(Component* target) : Component(nullptr), target_(target) { FreeNotification(target); }
    ~Watch() override {
        if (target_) RemoveFreeNotification(target_);
    }
    bool Gone() const { return target_ == nullptr; }

protected:
    void Notification(Component* c, Operation op) override {
        Component::Notification(c, op);
        if (op == Operation::opRemove && c == target_) target_ = nullptr;
    }

private:
    Component* target_;
};

TShiftState WithButton(TShiftState shift, TMouseButton button) {
    switch (button) {
    case mbLeft: return shift.Include(ssLeft);
    case mbRight: return shift.Include(ssRight);
    case mbMiddle: return shift.Include(ssMiddle);
    }
    return shift;
}

} // namespace

void ControlAccess::SetBoundsFromToolkit(Control& c, int x, int y, int w, int h) { c.SetBounds(x, y, w, h); }

void Dispatch::MouseDown(Control& c, TMouseButton button, TShiftState shift, int x, int y) {
    if (!c.Enabled()) return;
    Watch watch(&c);
    auto* w = dynamic_cast<WinControl*>(&c);
    if (w && !dynamic_cast<Form*>(w) && w->CanFocus() && !w->Focused()) {
        if (Form* f = w->ParentForm()) f->SetActiveControl(w);
        if (watch.Gone()) return;
    }
    shift = WithButton(shift, button);
    if (button == mbLeft) c.pressed_ = true;
    if (shift.Contains(ssDouble)) {
        c.DblClick();
        if (watch.Gone()) return;
    }
    c.MouseDown(button, shift, x, y);
}

void Dispatch::MouseUp(Control& c, TMouseButton button, TShiftState shift, int x, int y) {
    Watch watch(&c);
    if (button == mbLeft && c.pressed_) {
        c.pressed_ = false;
        if (c.Enabled() && x >= 0 && y >= 0 && x < c.ClientWidth() && y < c.ClientHeight()) {
            c.Click();
            if (watch.Gone()) return;
        }
    }
    if (!c.Enabled()) return;
    c.MouseUp(button, shift, x, y);
}

void Dispatch::MouseMove(Control& c, TShiftState shift, int x, int y) {
    if (!c.Enabled()) return;
    c.MouseMove(shift, x, y);
}

bool Dispatch::MouseWheel(Control& c, TShiftState shift, int delta, int x, int y) {
    if (!c.Enabled()) return false;
    return c.MouseWheel(shift, delta, TPoint{x, y});
}

void Dispatch::KeyDown(WinControl& c, uint16_t& key, TShiftState shift) {
    if (!c.Enabled()) return;
    Watch watch(&c);
    Form* form = c.ParentForm();
    Watch formWatch(form);
    c.KeyDown(key, shift);
    if (watch.Gone() || formWatch.Gone() || !form || form == &c) return;
    if ((key == VK_RETURN || key == VK_ESCAPE) && form->DialogKey(key)) key = 0;
}

void Dispatch::KeyPress(WinControl& c, char& ch) {
    if (!c.Enabled()) return;
    c.KeyPress(ch);
}

void Dispatch::KeyUp(WinControl& c, uint16_t& key, TShiftState shift) {
    if (!c.Enabled()) return;
    c.KeyUp(key, shift);
}

void Dispatch::Paint(CustomControl& c) { c.Paint(); }

void Dispatch::CloseRequest(Form& f) { f.Close(); }

bool Dispatch::AcceptsDrop(Form& f) { return bool(f.OnDropFiles); }

namespace {
// "%2F" and the like back to their bytes; a bad escape stays as it is.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
} // namespace

void Dispatch::DropText(Form& f, const std::string& text) {
    if (!f.OnDropFiles) return;
    std::vector<std::string> files;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;   // comments of a URI list
        if (line.rfind("file://", 0) == 0) {
            const size_t path = line.find('/', 7);   // after an optional host
            if (path == std::string::npos) continue;
            line = PercentDecoded(line.substr(path));
        }
        files.push_back(line);
    }
    if (!files.empty()) f.OnDropFiles(&f, files);
}

void Dispatch::MenuPick(MenuItem& item) {
    for (MenuItem* i = &item; i; i = i->ParentItem())
        if (!i->Enabled() || !i->Visible()) return;
    item.Click();
}

void Dispatch::NativeResized(WinControl& c, int x, int y, int w, int h) { c.SetBounds(x, y, w, h); }

void Dispatch::FocusChanged(WinControl* newFocus) {
    if (!newFocus) return;
    if (Form* f = newFocus->ParentForm()) f->SetActiveControl(newFocus == f ? nullptr : newFocus);
}

} // namespace fw::detail
