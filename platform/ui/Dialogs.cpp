#include "platform/ui/Dialogs.h"

#include "platform/ui/Application.h"
#include "platform/ui/detail/FileDialog.h"

namespace fw {

FW_DEFINE_CLASS(FileDialog, [](ClassBuilder<FileDialog>& b) {
    b.String("Title", &FileDialog::Title, &FileDialog::SetTitle);
    b.String("Filter", &FileDialog::Filter, &FileDialog::SetFilter);
    b.String("FileName", &FileDialog::FileName, &FileDialog::SetFileName);
    b.String("InitialDir", &FileDialog::InitialDir, &FileDialog::SetInitialDir);
})
FW_DEFINE_CLASS_NOPROPS(OpenDialog)
FW_DEFINE_CLASS(SaveDialog, [](ClassBuilder<SaveDialog>& b) {
    b.String("DefaultExt", &SaveDialog::DefaultExt, &SaveDialog::SetDefaultExt);
})
FW_REGISTER_CLASS(OpenDialog);
FW_REGISTER_CLASS(SaveDialog);

FileDialog::FileDialog(Component* owner) : Component(owner) {}

bool FileDialog::Execute() {
    Application& app = App();
    app.Initialize();
    std::string file;
    const bool chosen = app.Headless() ? detail::HeadlessFileDialog(*this, file) : detail::DesktopFileDialog(*this, file);
    if (!chosen || file.empty()) return false;
    if (auto* save = dynamic_cast<const SaveDialog*>(this); save && !save->DefaultExt().empty()) {
        const size_t slash = file.find_last_of('/');
        const size_t dot = file.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) file += "." + save->DefaultExt();
    }
    fileName_ = file;
    return true;
}

} // namespace fw
