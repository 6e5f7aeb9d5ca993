// The about dialog, headless: its labels from the product information, the
// hand cursor of the web address, closing with OK, and opening the address
// with the desktop's opener (xdg-open, found through PATH).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "OrvAbout.h"
#include "OrvDefs.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Screen.h"
#include "support/TempDir.h"

namespace {

class AboutDialog : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ORVANE_HEADLESS", "1", 1);
        fw::App().Initialize();
    }
    void SetUp() override { dlg = fw::MakeForm<TAboutDialog>(&fw::App()); }
    void TearDown() override {
        fw::headless::ClearInput();
        fw::headless::ClearModalScripts();
        if (dlg) dlg->Free();
    }
    TAboutDialog* dlg = nullptr;
};

// Points PATH at one folder for the length of a test.
class PathEnv {
public:
    explicit PathEnv(const std::string& path) {
        const char* old = std::getenv("PATH");
        if (old) saved_ = old;
        setenv("PATH", path.c_str(), 1);
    }
    ~PathEnv() {
        if (saved_) setenv("PATH", saved_->c_str(), 1);
        else unsetenv("PATH");
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(AboutDialog, ShowsTheProductInformation) {
    TProductInfo& info = ProductInfo();
    EXPECT_EQ(dlg->LProduct->Caption(), info.GetName());
    EXPECT_EQ(dlg->LVersion->Caption(), "Version 3.0, Build 164");
    EXPECT_EQ(dlg->LCopyright->Caption(), info.GetCopyright());
    EXPECT_EQ(dlg->Caption(), info.GetName());
    EXPECT_EQ(dlg->LWeb->Caption(), info.GetInternetaddress());
    EXPECT_FALSE(dlg->LAddress->Caption().empty());
    EXPECT_NE(dlg->LPhone->Caption().find("Phone:"), std::string::npos);
    EXPECT_NE(dlg->LFax->Caption().find("Fax:"), std::string::npos);
    EXPECT_EQ(dlg->LInternet->Caption(), "Internet:");

    // The fixed layout: dialog border, client area 366 x 280, the logo 100 x 215.
    EXPECT_EQ(dlg->BorderStyle(), fw::bsDialog);
    EXPECT_EQ(dlg->Position(), fw::poScreenCenter);
    EXPECT_EQ(dlg->ClientWidth(), 366);
    EXPECT_EQ(dlg->ClientHeight(), 280);
    EXPECT_EQ(dlg->ProgramIcon->Picture().Width(), 100);
    EXPECT_EQ(dlg->ProgramIcon->Picture().Height(), 215);
    EXPECT_EQ(dlg->Panel1->BevelOuter(), fw::bvLowered);
    EXPECT_EQ(dlg->LProduct->Font()->Size(), 16);
    EXPECT_TRUE(dlg->LProduct->Font()->Style().Contains(fw::fsBold));
    EXPECT_EQ(dlg->LWeb->Font()->Color(), 0xFF0000u);   // blue
    EXPECT_TRUE(dlg->LWeb->Font()->Style().Contains(fw::fsUnderline));
    EXPECT_TRUE(dlg->LWeb->ShowHint());
    EXPECT_FALSE(dlg->LWeb->Hint().empty());
    EXPECT_TRUE(dlg->BtnOk->Default());
    EXPECT_EQ(dlg->BtnOk->Caption(), "OK");

}

TEST_F(AboutDialog, EveryTextFitsInEveryLanguage) {
    // The German web address is the longer one.
    const char* saved = std::getenv("LC_ALL");
    const std::string old = saved ? saved : "";
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        TAboutDialog* d = fw::MakeForm<TAboutDialog>(&fw::App());
        EXPECT_EQ(d->LWeb->Caption(), ProductInfo().GetInternetaddress());
        for (fw::Label* l : {d->LProduct, d->LVersion, d->LCopyright, d->LAddress, d->LPhone, d->LFax, d->LInternet,
                             d->LWeb}) {
            EXPECT_GT(l->Width(), 0) << locale << ": " << l->Caption();
            EXPECT_LE(l->Left() + l->Width(), d->ClientWidth()) << locale << ": " << l->Caption();
            EXPECT_LE(l->Top() + l->Height(), d->BtnOk->Top()) << locale << ": " << l->Caption();
        }
        // Below the logo's panel, or beside it.
        for (fw::Label* l : {d->LInternet, d->LWeb})
            EXPECT_TRUE(l->Top() >= d->Panel1->Top() + d->Panel1->Height() || l->Left() >= d->Panel1->Left() + d->Panel1->Width())
                << l->Caption();
        d->Free();
    }
    if (saved) setenv("LC_ALL", old.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST_F(AboutDialog, WebAddressHasTheHandCursorOfTheProgramsResource) {
    EXPECT_EQ(dlg->LWeb->Cursor(), 1);
    fw::HCURSOR hand = fw::LoadCursorA(fw::HInstance, "CURHAND");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(fw::Screen().Cursors.at(1), hand);
    EXPECT_EQ(fw::Screen().ShapeOf(1), fw::csHand);
}

TEST_F(AboutDialog, OkClosesWithTheOkResult) {
    // A click on the button, Return (the default button) and Escape (the
    // cancel button is OK too) all end with mrOk.
    const std::function<void(fw::Form&)> scripts[] = {
        [](fw::Form& f) { fw::headless::InjectClick(*static_cast<TAboutDialog&>(f).BtnOk); },
        [](fw::Form& f) { fw::headless::InjectKey(*static_cast<TAboutDialog&>(f).BtnOk, fw::VK_RETURN); },
        [](fw::Form& f) { fw::headless::InjectKey(*static_cast<TAboutDialog&>(f).BtnOk, fw::VK_ESCAPE); },
    };
    for (const auto& script : scripts) {
        dlg->SetModalResult(fw::mrNone);
        fw::headless::QueueModal(script);
        EXPECT_EQ(dlg->ShowModal(), fw::mrOk);
        EXPECT_FALSE(dlg->Visible());
    }
}

TEST_F(AboutDialog, ShowAboutDlgShowsAModalDialogAndFreesIt) {
    const int before = fw::App().ComponentCount();
    bool shown = false;
    std::string version;
    fw::headless::QueueModal([&](fw::Form& f) {
        auto* about = dynamic_cast<TAboutDialog*>(&f);
        ASSERT_NE(about, nullptr);
        shown = f.Modal() && f.Visible();
        version = about->LVersion->Caption();
        fw::headless::InjectClick(*about->BtnOk);
    });
    ShowAboutDlg();
    EXPECT_TRUE(shown);
    EXPECT_EQ(version, "Version 3.0, Build 164");
    EXPECT_EQ(fw::headless::PendingModalScripts(), 0);
    EXPECT_EQ(fw::App().ComponentCount(), before);
}

TEST_F(AboutDialog, ClickingTheAddressOpensIt) {
    // A stand-in for the desktop's opener that writes down its argument.
    orvtest::TempDir dir;
    const std::string opener = dir.File("xdg-open"), seen = dir.File("opened");
    orvtest::WriteFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + ".tmp' && mv '" + seen + ".tmp' '" + seen + "'\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    PathEnv path(dir.Path() + ":/usr/bin:/bin");

    dlg->Show();
    fw::headless::InjectClick(*dlg->LWeb);
    fw::App().ProcessMessages();
    struct stat st;
    const auto start = std::chrono::steady_clock::now();
    while (stat(seen.c_str(), &st) != 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stat(seen.c_str(), &st), 0) << "the opener was not started";
    EXPECT_EQ(orvtest::ReadFile(seen), ProductInfo().GetInternetaddress());
    EXPECT_TRUE(dlg->Visible());
}

TEST_F(AboutDialog, AFailingShellOpenIsIgnored) {
    // No opener anywhere on PATH: the click does nothing and the dialog stays.
    orvtest::TempDir empty;
    PathEnv path(empty.Path());
    ASSERT_LE(fw::ShellExecuteA(nullptr, "open", dlg->LWeb->Caption().c_str(), nullptr, nullptr, fw::SW_SHOWNORMAL), 32);
    fw::headless::QueueModal([](fw::Form& f) {
        auto& about = static_cast<TAboutDialog&>(f);
        EXPECT_NO_THROW(about.LWebClick(about.LWeb));
        fw::headless::InjectClick(*about.LWeb);
    });
    EXPECT_NO_THROW(dlg->ShowModal());
    // The modal form still had no result of its own: the script's end cancels it.
    EXPECT_EQ(dlg->ModalResult(), fw::mrCancel);
}

} // namespace
