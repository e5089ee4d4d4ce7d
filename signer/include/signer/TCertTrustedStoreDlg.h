// The trusted-certificate dialog (template 206): the entries of the trusted
// store, viewed, removed and added from "AddressBook", each change saved at
// once. OK (1) is its only way out: Escape and the close box leave it open.
#pragma once

#include "signer/TDialogHost.h"

class TCryptoapi;

class TCertTrustedStoreDlg : public TDialogHandler {
public:
    explicit TCertTrustedStoreDlg(TCryptoapi& api) : api_(api) {}
    int DoModal(qelwin::HWND owner) { return RunDialog(kTemplate, owner, *this); }
    void OnInit(TDialogControls& dialog) override;
    void OnCommand(TDialogControls& dialog, int id, int notification) override;

    static constexpr int kTemplate = 206;
    static constexpr int kList = 229;
    static constexpr int kView = 230;
    static constexpr int kRemove = 231;
    static constexpr int kAdd = 232;

private:
    // Refills the list selecting `index` (-1 the first, past the end the last).
    void Fill(TDialogControls& dialog, int index);

    TCryptoapi& api_;
};
