// The about dialog: product name, version, copyright, the maker's address and
// the product's web address, which opens in the desktop's browser when clicked.
#pragma once
#include "platform/ui/Forms.h"

class TAboutDialog : public fw::Form {
    FW_CLASS(TAboutDialog, fw::Form)

    explicit TAboutDialog(fw::Component* AOwner);

    fw::Panel* Panel1;
    fw::Image* ProgramIcon;   // the product logo, 100 x 215
    fw::Label* LProduct;
    fw::Label* LVersion;
    fw::Label* LCopyright;
    fw::Bevel* Bevel1;
    fw::Label* LAddress;
    fw::Label* LPhone;
    fw::Label* LFax;
    fw::Label* LInternet;
    fw::Label* LWeb;
    fw::Button* BtnOk;

    // Fills the labels from the product information and gives LWeb the hand
    // cursor "CURHAND" (cursor number 1).
    void FormCreate(fw::Persistent* Sender);
    // Opens LWeb's address with the shell's "open" verb; failures are ignored.
    void LWebClick(fw::Persistent* Sender);
};

// Creates the dialog owned by the application, shows it modally and frees it.
void ShowAboutDlg();

// The product logo drawn into a 100 x 215 bitmap.
void DrawProductLogo(fw::gfx::Bitmap& bitmap);
