#include "OrvAbout.h"

#include <algorithm>
#include <cmath>

#include "OrvDefs.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

FW_DEFINE_CLASS_NOPROPS(TAboutDialog)
FW_REGISTRATION(RegisterOrvAbout) { fw::RegisterClass(TAboutDialog::StaticClass()); }

namespace {
constexpr int kLogoWidth = 100, kLogoHeight = 215;

fw::Label* MakeLabel(fw::Form* form, int left, int top, const std::string& caption) {
    auto* l = new fw::Label(form);
    l->SetParent(form);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetCaption(caption);
    return l;
}
} // namespace

// A lit sphere over a vertical gradient, with the product's initial below.
void DrawProductLogo(fw::gfx::Bitmap& bmp) {
    bmp.SetPixelFormat(fw::gfx::pf24bit);
    bmp.SetSize(kLogoWidth, kLogoHeight);
    const double cx = 50, cy = 70, r = 38;
    for (int y = 0; y < kLogoHeight; ++y)
        for (int x = 0; x < kLogoWidth; ++x) {
            double t = double(y) / (kLogoHeight - 1);
            int red = int(20 + 30 * t), green = int(30 + 60 * t), blue = int(90 + 120 * t);
            double dx = (x - cx) / r, dy = (y - cy) / r, d2 = dx * dx + dy * dy;
            if (d2 <= 1.0) {
                // Diffuse light from the upper left, plus a highlight.
                double nz = std::sqrt(1.0 - d2);
                double light = std::max(0.0, (-0.5 * dx - 0.5 * dy + 0.7 * nz) / 1.0247);
                double spec = std::pow(std::max(0.0, light), 24.0);
                red = std::min(255, int(60 + 180 * light + 120 * spec));
                green = std::min(255, int(20 + 60 * light + 120 * spec));
                blue = std::min(255, int(20 + 60 * light + 120 * spec));
            }
            // The letter O: a ring under the ball.
            double ox = (x - 50) / 22.0, oy = (y - 165) / 28.0, o = std::sqrt(ox * ox + oy * oy);
            if (o > 0.72 && o < 1.0) red = green = blue = 235;
            bmp.SetPixel(x, y, uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16);
        }
}

TAboutDialog::TAboutDialog(fw::Component* AOwner) : fw::Form(AOwner) {
    SetBorderStyle(fw::bsDialog);
    SetPosition(fw::poScreenCenter);
    SetClientWidth(366);
    SetClientHeight(280);

    Panel1 = new fw::Panel(this);
    Panel1->SetParent(this);
    Panel1->SetBounds(8, 8, 104, 219);
    Panel1->SetBevelOuter(fw::bvLowered);
    ProgramIcon = new fw::Image(this);
    ProgramIcon->SetParent(Panel1);
    ProgramIcon->SetBounds(2, 2, kLogoWidth, kLogoHeight);
    ProgramIcon->SetStretch(true);
    DrawProductLogo(ProgramIcon->Picture());

    LProduct = MakeLabel(this, 124, 12, "");
    LProduct->Font()->SetSize(16);
    LProduct->Font()->SetStyle(fw::TFontStyles{fw::fsBold});
    LVersion = MakeLabel(this, 124, 42, "");
    LCopyright = MakeLabel(this, 124, 62, "");
    Bevel1 = new fw::Bevel(this);
    Bevel1->SetParent(this);
    Bevel1->SetBounds(124, 88, 234, 2);
    Bevel1->SetShape(fw::bsTopLine);
    // Three lines in a box of their own (a word-wrapped label keeps its size).
    LAddress = MakeLabel(this, 124, 100, "");
    LAddress->SetWordWrap(true);
    LAddress->SetBounds(124, 100, 234, 48);
    LAddress->SetCaption("The Orvane developers\nExample Street 1\n12345 Example City");
    LPhone = MakeLabel(this, 124, 156, "Phone: +00 000 000000");
    LFax = MakeLabel(this, 124, 174, "Fax: +00 000 000001");
    // The web address has the dialog's whole width, below the logo: the
    // longer of the two addresses does not fit beside it.
    LInternet = MakeLabel(this, 8, 232, "Internet:");
    LWeb = MakeLabel(this, LInternet->Left() + LInternet->Width() + 6, 232, "");
    LWeb->Font()->SetColor(0xFF0000); // blue
    LWeb->Font()->SetStyle(fw::TFontStyles{fw::fsUnderline});
    LWeb->SetHint("Click to open the maker's site in your browser");
    LWeb->SetShowHint(true);
    LWeb->OnClick = [this](fw::Persistent* s) { LWebClick(s); };

    BtnOk = new fw::Button(this);
    BtnOk->SetParent(this);
    BtnOk->SetBounds(145, 252, 75, 24);
    BtnOk->SetCaption("OK");
    BtnOk->SetDefault(true);
    BtnOk->SetCancel(true);   // Escape closes the dialog too
    BtnOk->SetModalResult(fw::mrOk);

    OnCreate = [this](fw::Persistent* s) { FormCreate(s); };
}

void TAboutDialog::FormCreate(fw::Persistent*) {
    TProductInfo& info = ProductInfo();
    LProduct->SetCaption(info.GetName());
    LVersion->SetCaption(info.GetVersionString());
    LCopyright->SetCaption(info.GetCopyright());
    SetCaption(info.GetName());
    LWeb->SetCaption(info.GetInternetaddress());
    fw::Screen().Cursors[1] = fw::LoadCursorA(fw::HInstance, "CURHAND");
    LWeb->SetCursor(1);
}

void TAboutDialog::LWebClick(fw::Persistent*) {
    try {
        fw::ShellExecuteA(Handle(), "open", LWeb->Caption().c_str(), nullptr, nullptr, fw::SW_SHOWNORMAL);
    } catch (...) {
        // Opening the address is a convenience: the dialog stays as it is.
    }
}

void ShowAboutDlg() {
    TAboutDialog* dlg = fw::MakeForm<TAboutDialog>(&fw::App());
    try {
        dlg->ShowModal();
    } catch (...) {
        dlg->Free();
        throw;
    }
    dlg->Free();
}
