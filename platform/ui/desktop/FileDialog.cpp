// The desktop file dialog: FLTK's own file chooser, run modally.
#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/fl_ask.H>

#include <string>
#include <sys/stat.h>


#include "platform/ui/Dialogs.h"
#include "platform/ui/detail/FileDialog.h"

namespace fw::detail {

namespace {

// "Scene documents (*.xml)|*.xml|All files (*)|*" to the chooser's
// "Scene documents (*.xml)\tAll files (*)": each description with its
// patterns in parentheses ("{*.a,*.b}" for several), tab-separated.
std::string ChooserFilter(const std::string& filter) {
    std::string out;
    size_t pos = 0;
    while (pos < filter.size()) {
        size_t bar = filter.find('|', pos);
        const std::string name = filter.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        std::string patterns;
        if (bar != std::string::npos) {
            const size_t next = filter.find('|', bar + 1);
            patterns = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
            pos = next == std::string::npos ? filter.size() : next + 1;
        } else {
            pos = filter.size();
        }
        if (patterns.find(';') != std::string::npos) {
            std::string braced = "{";
            for (char c : patterns) braced += c == ';' ? ',' : c;
            patterns = braced + "}";
        }
        std::string label = name.substr(0, name.find('('));
        while (!label.empty() && label.back() == ' ') label.pop_back();
        if (!out.empty()) out += '\t';
        out += label + " (" + (patterns.empty() ? "*" : patterns) + ")";
    }
    return out;
}

bool Exists(const std::string& file) {
    struct stat st{};
    return stat(file.c_str(), &st) == 0;
}

} // namespace

bool DesktopFileDialog(const FileDialog& dialog, std::string& File) {
    const std::string filter = ChooserFilter(dialog.Filter());
    // The chooser starts in a folder (the file name's, else InitialDir, else
    // the current one) and offers the file name in it.
    const std::string& name = dialog.FileName();
    const size_t slash = name.find_last_of('/');
    std::string dir = slash != std::string::npos ? name.substr(0, slash + 1)
                      : dialog.InitialDir().empty() ? std::string(".")
                                                    : dialog.InitialDir();
    const int type = dialog.ForSaving() ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE;
    Fl_File_Chooser chooser(dir.c_str(), filter.empty() ? nullptr : filter.c_str(), type,
                            dialog.Title().empty() ? (dialog.ForSaving() ? "Save as" : "Open") : dialog.Title().c_str());
    chooser.preview(0);
    if (!name.empty()) chooser.value(name.c_str());
    for (;;) {
        chooser.show();
        while (chooser.shown()) Fl::wait();
        const char* chosen = chooser.value();
        if (!chosen || !*chosen) return false;
        File = chosen;
        if (!dialog.ForSaving() || !Exists(File)) return true;
        // Saving over a file that exists: ask first.
        fl_message_title(chooser.label());
        if (fl_choice("\"%s\" exists already.\nReplace it?", "Cancel", "Replace", nullptr, File.c_str()) == 1) return true;
    }
}

} // namespace fw::detail
