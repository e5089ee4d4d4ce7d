// The confirmation dialog (template 204) of a signature or an encryption:
// the message (plain or formatted) or the files, the certificates of the
// roles involved with their change buttons, the renewal state of the
// signing certificate and a hash of the content. 6 (Yes), 7 (No), 2
// (Cancel), another value when it cannot be shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signer/TDialogHost.h"

class TSigner;

// One item to confirm: its data, its file name (file mode), its rich-text
// preview; the dialog keeps in it the hash it last showed.
struct TSignEncDlgItem {
    std::vector<uint8_t> data;
    std::u16string fileName;
    std::string preview;
    uint32_t hashAlgId = 0;
    std::string hashText;
};

class TSignEncDlg : public TDialogHandler {
public:
    explicit TSignEncDlg(TSigner& engine) : engine_(engine) {}
    int DoModal(qelwin::HWND owner) { return RunDialog(kTemplate, owner, *this); }
    void OnInit(TDialogControls& dialog) override;
    void OnCommand(TDialogControls& dialog, int id, int notification) override;

    // Content flags.
    static constexpr uint32_t kSign = 0x002;
    static constexpr uint32_t kEncrypt = 0x004;
    static constexpr uint32_t kSignCertIncluded = 0x008;
    static constexpr uint32_t kSenderCertIncluded = 0x010;
    static constexpr uint32_t kSignCertFixed = 0x040;
    static constexpr uint32_t kReceiverCertFixed = 0x080;
    static constexpr uint32_t kSenderCertFixed = 0x100;
    static constexpr uint32_t kFormattedView = 0x200;

    uint32_t renewalShown = 0;
    uint32_t formatted = 0;
    uint32_t flags = 0;
    std::u16string callerLabel;
    std::string issuerDn;
    uint32_t fileMode = 0;
    std::vector<TSignEncDlgItem> items;
    uint32_t hashAlgId = 0;

    // Controls of the template.
    static constexpr int kTemplate = 204;
    static constexpr int kMessageLabel = 209;
    static constexpr int kCallerLabel = 210;
    static constexpr int kMessage = 220;
    static constexpr int kFiles = 223;
    static constexpr int kShowFile = 233;
    static constexpr int kSwitchView = 235;
    static constexpr int kHashCaption = 206;
    static constexpr int kHash = 207;
    static constexpr int kSignCaption = 211;
    static constexpr int kSignName = 219;
    static constexpr int kSignChange = 214;
    static constexpr int kRenewal = 234;
    static constexpr int kSenderCaption = 212;
    static constexpr int kSenderName = 221;
    static constexpr int kSenderChange = 215;
    static constexpr int kReceiverCaption = 213;
    static constexpr int kReceiverName = 222;
    static constexpr int kReceiverChange = 216;
    static constexpr int kQuestion = 208;
    static constexpr int kQuestionFrame = 236;
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    static constexpr int kCancel = 2;
    // Heights of the sections in dialog units, as the template lays them out.
    static constexpr int kSignSectionHeight = 44;
    static constexpr int kSenderSectionHeight = 24;
    static constexpr int kReceiverSectionHeight = 24;

private:
    void ViewStep(TDialogControls& dialog);
    void HashStep(TDialogControls& dialog, size_t index);
    void CertificateLine(TDialogControls& dialog, uint32_t role, int control);

    TSigner& engine_;
};
