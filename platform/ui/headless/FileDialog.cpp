// The headless file dialog: answers come from a queue that a script or a
// test fills (fw::headless::QueueFileDialog).
#include <deque>
#include <string>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Headless.h"
#include "platform/ui/detail/FileDialog.h"

namespace fw {

namespace {
std::deque<std::string>& Answers() {
    static auto* q = new std::deque<std::string>();
    return *q;
}
uint64_t g_shown = 0;
} // namespace

namespace headless {
void QueueFileDialog(const std::string& answer) { Answers().push_back(answer); }
int PendingFileDialogs() { return int(Answers().size()); }
void ClearFileDialogs() { Answers().clear(); }
uint64_t FileDialogCount() { return g_shown; }
} // namespace headless

namespace detail {
bool HeadlessFileDialog(const FileDialog&, std::string& File) {
    ++g_shown;
    if (Answers().empty()) return false;
    File = Answers().front();
    Answers().pop_front();
    return !File.empty();
}
} // namespace detail

} // namespace fw
