// The backends' file dialogs (private to platform/ui): each answers true with
// File set to the chosen file, false when cancelled.
#pragma once
#include <string>

namespace fw { class FileDialog; }

namespace fw::detail {

bool DesktopFileDialog(const FileDialog& dialog, std::string& File);
bool HeadlessFileDialog(const FileDialog& dialog, std::string& File);

} // namespace fw::detail
