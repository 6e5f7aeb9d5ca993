// File dialogs on the headless backend: answers come from the queue a script
// fills; the default extension joins a name without one; a form description
// creates the dialogs by class name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/FormStream.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Headless.h"

namespace {

using namespace fw;

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ORVANE_HEADLESS", "1", 1);
        App().Initialize();
        headless::ClearFileDialogs();
        form = MakeForm<Form>(&App());
    }
    void TearDown() override {
        form->Free();
        headless::ClearFileDialogs();
    }
    Form* form = nullptr;
};

TEST_F(FileDialogs, QueuedAnswersChooseOrCancelInOrder) {
    OpenDialog open(form);
    open.SetFileName("start.xml");
    const uint64_t shown = headless::FileDialogCount();
    headless::QueueFileDialog("/data/a.xml");
    headless::QueueFileDialog("");
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName(), "/data/a.xml");
    EXPECT_FALSE(open.Execute());           // an empty answer cancels
    EXPECT_EQ(open.FileName(), "/data/a.xml");  // and keeps the name
    EXPECT_FALSE(open.Execute());           // no answer queued: cancelled
    EXPECT_EQ(headless::FileDialogCount(), shown + 3);
    EXPECT_EQ(headless::PendingFileDialogs(), 0);
}

TEST_F(FileDialogs, SavingAddsTheDefaultExtensionToANameWithoutOne) {
    SaveDialog save(form);
    save.SetDefaultExt("png");
    struct Case { const char* answer; const char* file; } cases[] = {
        {"/out/shot", "/out/shot.png"},
        {"/out/shot.jpeg", "/out/shot.jpeg"},
        {"/out.d/shot", "/out.d/shot.png"},   // a dot in a folder is no extension
        {"shot", "shot.png"},
    };
    for (const Case& c : cases) {
        headless::QueueFileDialog(c.answer);
        ASSERT_TRUE(save.Execute()) << c.answer;
        EXPECT_EQ(save.FileName(), c.file);
    }
    OpenDialog open(form);
    EXPECT_FALSE(open.ForSaving());
    EXPECT_TRUE(save.ForSaving());
}

TEST_F(FileDialogs, AFormDescriptionCreatesThemByClassName) {
    ReadComponentText("object F : Form {\n"
                      "  object OpenDialog1 : OpenDialog {\n    Title = \"Open scene\"\n    Filter = \"Scenes (*.xml)|*.xml\"\n  }\n"
                      "  object SaveDialog1 : SaveDialog {\n    DefaultExt = \"xml\"\n  }\n"
                      "}\n",
                      *form);
    auto* open = form->FindChild<OpenDialog>("OpenDialog1");
    EXPECT_EQ(open->Title(), "Open scene");
    EXPECT_EQ(open->Filter(), "Scenes (*.xml)|*.xml");
    EXPECT_EQ(form->FindChild<SaveDialog>("SaveDialog1")->DefaultExt(), "xml");
}

} // namespace
