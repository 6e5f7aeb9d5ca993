// File dialogs: the user chooses a file to open or a name to save under.
//
//     fw::OpenDialog dlg(form);
//     dlg.SetTitle("Open scene");
//     dlg.SetFilter("Scene documents (*.xml)|*.xml|All files (*)|*");
//     if (dlg.Execute()) Load(dlg.FileName());
//
// Filter: pairs of a description and its patterns, all separated by '|';
// several patterns of one pair are separated by ';' ("*.xml;*.XML").
// Desktop: the toolkit's file chooser, modal; Execute returns when the user
// has chosen (true, FileName set) or cancelled (false, FileName kept).
// Headless: Execute takes the next answer queued with
// fw::headless::QueueFileDialog (see Headless.h) and answers false without one.
#pragma once
#include <string>

#include "platform/core/Component.h"

namespace fw {

// Published: Title (""), Filter (""), FileName (""), InitialDir ("").
class FileDialog : public Component {
    FW_CLASS(FileDialog, Component)

    explicit FileDialog(Component* owner);

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& v) { title_ = v; }
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& v) { filter_ = v; }
    // The chosen file; set before Execute, the name the dialog starts with.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& v) { fileName_ = v; }
    // The folder the dialog starts in (when FileName names none).
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& v) { initialDir_ = v; }

    // Whether the dialog asks for a name to save under (a file that does not
    // exist yet may be named).
    virtual bool ForSaving() const = 0;
    // Shows the dialog; true when the user chose a file (FileName holds it).
    bool Execute();

private:
    std::string title_, filter_, fileName_, initialDir_;
};

// Chooses an existing file.
class OpenDialog : public FileDialog {
    FW_CLASS(OpenDialog, FileDialog)
    explicit OpenDialog(Component* owner) : FileDialog(owner) {}
    bool ForSaving() const override { return false; }
};

// Chooses a name to save under. Published: DefaultExt ("", without the dot:
// added to a chosen name that has no extension).
class SaveDialog : public FileDialog {
    FW_CLASS(SaveDialog, FileDialog)
    explicit SaveDialog(Component* owner) : FileDialog(owner) {}
    bool ForSaving() const override { return true; }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& v) { defaultExt_ = v; }

private:
    std::string defaultExt_;
};

} // namespace fw
