/*
 * Drives the dialog that shows what is to be signed or encrypted and asks for consent. OnInit lays
 * it out from flags and fileMode, hiding unused certificate sections and closing the gaps;
 * OnCommand then answers clicks. Both go through ViewStep for the message, HashStep for the digest
 * and CertificateLine for a certificate's name. Certificates are asked from the engine by role (1
 * signing, 2 sender, 3 receiver), and the digest can depend on role 1, so choosing another signing
 * certificate has to run HashStep again.
 */
#include "signer/TSignEncDlg.h"

#include "SignerErrors.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TRtfText.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilUi.h"
#include "signer/certificates/TSelectCertDlg.h"

namespace {

constexpr uint32_t kSha1 = 0x8004;
// The low byte is red: 0x0000FF is pure red, and 0x008CFF is red 255, green 140, blue 0.
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kOrange = 0x008CFF;
constexpr uint32_t kRed = 0x0000FF;

// The resource delivers bytes in the code page of the chosen language, so the conversion must use
// that same page.
std::u16string ErrorText(uint32_t code) {
    std::string text;
    TResource::GetInstance()->FormatErrorTextWith(text, static_cast<int>(code), std::string());
    return TUtil::MultiByteToWide(text, TResource::GetInstance()->GetLanguageCodePage());
}

} // namespace

void TSignEncDlg::OnInit(TDialogControls& dialog) {
    dialog.SetTitle(TResource::TextW(7));
    dialog.SetText(kCallerLabel, callerLabel);
    dialog.SetText(kQuestion, TResource::TextW(8));
    dialog.SetText(kCancel, TResource::TextW(3));
    dialog.SetText(kNo, TResource::TextW(4));
    dialog.SetText(kYes, TResource::TextW(5));
    // CertificateLine hides No as well, but runs for role 1 only when the signing section is
    // shown; a dialog that just encrypts depends on this.
    const uint32_t profile = engine_.GetAppProfile();
    if (profile == 1 || profile == 2)
        dialog.Show(kNo, false);
    // Must be settled before ViewStep reads it. The dialog opens in the formatted view only for a
    // message, with the flag set and both data and preview in the first item.
    formatted = fileMode == 0 && (flags & kFormattedView) != 0 && !items.empty() && !items[0].data.empty() &&
                        !items[0].preview.empty()
                    ? 1
                    : 0;
    if (fileMode == 0) {
        ViewStep(dialog);
    } else {
        dialog.ListClear(kFiles);
        for (const TSignEncDlgItem& item : items)
            dialog.ListAdd(kFiles, item.fileName);
        dialog.ListSelect(kFiles, 0);
        dialog.SetText(kMessageLabel, TResource::TextW(20));
        dialog.SetText(kShowFile, TResource::TextW(50));
        dialog.Show(kSwitchView, false);
    }
    dialog.Show(kMessage, fileMode == 0);
    dialog.Show(kFiles, fileMode != 0);

    // Sums the heights of the sections left out so far; a shown section moves up by the sum
    // reached at its place. Without signing and sender sections the receiver moves up by
    // kSignSectionHeight + kSenderSectionHeight.
    int hidden = 0;
    if ((flags & (kSign | kSignCertIncluded)) == 0) {
        for (int id : {kSignCaption, kSignName, kSignChange, kRenewal})
            dialog.Show(id, false);
        hidden += kSignSectionHeight;
    } else {
        dialog.SetText(kRenewal, u"");
        dialog.SetText(kSignCaption, TResource::TextW((flags & kSignCertIncluded) != 0 ? 16 : 17));
        CertificateLine(dialog, 1, kSignName);
        if ((flags & kSignCertFixed) != 0)
            dialog.Enable(kSignChange, false);
    }
    const int senderIds[] = {kSenderCaption, kSenderName, kSenderChange};
    if ((flags & kSenderCertIncluded) == 0) {
        for (int id : senderIds)
            dialog.Show(id, false);
        hidden += kSenderSectionHeight;
    } else {
        dialog.SetText(kSenderCaption, TResource::TextW(18));
        CertificateLine(dialog, 2, kSenderName);
        if ((flags & kSenderCertFixed) != 0)
            dialog.Enable(kSenderChange, false);
        for (int id : senderIds)
            dialog.MoveUp(id, hidden);
    }
    const int receiverIds[] = {kReceiverCaption, kReceiverName, kReceiverChange};
    if ((flags & kEncrypt) == 0) {
        for (int id : receiverIds)
            dialog.Show(id, false);
        hidden += kReceiverSectionHeight;
    } else {
        dialog.SetText(kReceiverCaption, TResource::TextW(19));
        CertificateLine(dialog, 3, kReceiverName);
        if ((flags & kReceiverCertFixed) != 0)
            dialog.Enable(kReceiverChange, false);
        for (int id : receiverIds)
            dialog.MoveUp(id, hidden);
    }
    for (int id : {kQuestion, kQuestionFrame, kYes, kNo, kCancel})
        dialog.MoveUp(id, hidden);
    dialog.Shrink(hidden);
    // Index 0 matches the row selected above; with no items HashStep leaves the hash fields as
    // they are.
    HashStep(dialog, 0);
}

void TSignEncDlg::ViewStep(TDialogControls& dialog) {
    const bool preview = !items.empty() && !items[0].data.empty() && !items[0].preview.empty();
    if (preview && formatted != 0) {
        // Rich edit has no peer here: the formatted view shows the text of
        // the document.
        std::u16string text;
        TRtfText::ToText(items[0].preview, text);
        dialog.SetText(kMessage, text);
    } else {
        dialog.SetText(kMessage, items.empty() ? std::u16string() : engine_.BytesToText(items[0].data));
    }
    // OnInit sets formatted only when a preview exists, and without one the switch is hidden, so
    // label and content agree.
    dialog.SetText(kMessageLabel, TResource::TextW(formatted != 0 ? 10 : 9));
    dialog.SetColour(kMessageLabel, formatted != 0 ? kOrange : kGreen);
    dialog.Show(kShowFile, false);
    if (preview)
        dialog.SetText(kSwitchView, TResource::TextW(formatted != 0 ? 51 : 52));
    else
        dialog.Show(kSwitchView, false);
}

void TSignEncDlg::HashStep(TDialogControls& dialog, size_t index) {
    if (index >= items.size())
        return;
    TSignEncDlgItem& item = items[index];
    TCertInfo signer;
    const bool hasSigner = engine_.GetRoleCert(1, signer, false, false);
    // A hash set on the dialog wins; otherwise the signing certificate's own hash algorithm
    // decides, and SHA-1 is left for the case without a certificate.
    uint32_t algorithm = hashAlgId;
    if (algorithm == 0)
        algorithm = hasSigner ? TCryptoapi::OidToAlgId(TCryptoapi::CheckHashOid(signer.hashAlgorithmOid, true)) : kSha1;
    std::u16string text;
    // The stored digest is matched by algorithm alone, so an item's data must not change once it
    // has been hashed.
    if (item.hashAlgId == algorithm && !item.hashText.empty()) {
        text = TUtil::MultiByteToWide(item.hashText, 0);
    } else {
        std::string hash;
        const uint32_t code = engine_.ComputeHash(item.data, algorithm, hash, true);
        if (code != 0) {
            // If the signer's key belongs to the current provider, the failure is logged here
            // without replacing the engine's last error.
            if (hasSigner && signer.key.providerName == engine_.CryptoApi().GetCurrentProvider().GetName()) {
                TLog::Write(1, "SetHash2Ctrl():GetHash(): failed. %s", TUtil::GetLastErrorText().c_str());
            } else {
                engine_.SetLastError(code, "SetHash2Ctrl():ComputeHash(): failed. ");
            }
            text = ErrorText(kErrorNoHash);
        } else {
            item.hashAlgId = algorithm;
            item.hashText = hash;
            text = TUtil::MultiByteToWide(hash, 0);
        }
    }
    const std::string name = TCryptoapi::AlgIdToName(algorithm, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID);
    const std::u16string caption = TResource::TextW(11);
    // The placeholder is replaced by hand: in a caption such as "Hash %s:" it is found at 5, and
    // the rest resumes at 7. A caption without it is shown unchanged.
    const size_t at = caption.find(u"%s");
    dialog.SetText(kHashCaption, at == std::u16string::npos ? caption
                                                            : caption.substr(0, at) + TUtil::MultiByteToWide(name, 0) +
                                                                  caption.substr(at + 2));
    dialog.SetText(kHash, text);
}

void TSignEncDlg::CertificateLine(TDialogControls& dialog, uint32_t role, int control) {
    TCertInfo record;
    const bool found = engine_.GetRoleCert(role, record, false, false);
    dialog.SetText(control, found ? TUtil::MultiByteToWide(record.subjectName, 0) : std::u16string());
    if (role != 1)
        return;
    // Both stay false without a certificate or when the issuer check below does not match, which
    // leaves the renewal line blank.
    bool notice = false;
    bool warning = false;
    if (found && record.issuerDn.find("Qel") != std::string::npos) {
        int32_t days = 0;
        int32_t renewalDays = 0;
        if (engine_.IsRenewalRequired(record, days, renewalDays, notice, warning))
            renewalShown = 1;
    }
    const bool refuse = (engine_.GetCryptFlags() & kCryptSignCertRenewalRefuse) != 0;
    const uint32_t profile = engine_.GetAppProfile();
    if (notice || warning) {
        // A warning outranks a notice: it gives kind 5 if the refuse flag is set and 4 if not; a
        // notice alone gives 3 and does not block Yes.
        const int kind = warning ? (refuse ? 5 : 4) : 3;
        dialog.SetText(kRenewal, TSigner::RenewalMessage(record, profile, false, kind,
                                                         engine_.GetCertDaysToExpireWarning()));
        dialog.SetColour(kRenewal, kRed);
        dialog.SetWeight(kRenewal, 700);
    } else {
        dialog.SetText(kRenewal, u"");
        dialog.SetWeight(kRenewal, 400);
    }
    const bool refused = warning && refuse;
    // Set on both outcomes, so that Yes works again after a refused certificate is exchanged for
    // one that is accepted.
    dialog.Enable(kYes, !refused);
    if (profile == 1 || profile == 2) {
        // The portal profiles answer with Yes or Cancel; a refused renewal
        // leaves Cancel alone.
        dialog.SetText(kQuestion, refused ? u"" : TResource::TextW(8));
        dialog.Show(kCancel, true);
        dialog.Show(kYes, !refused);
        dialog.Show(kNo, false);
    }
}

void TSignEncDlg::OnCommand(TDialogControls& dialog, int id, int notification) {
    switch (id) {
    case kYes:
    case kNo:
    case kCancel: dialog.End(id); return;
    default: break;
    }
    const int names[] = {kSignName, kSenderName, kReceiverName};
    const int changes[] = {kSignChange, kSenderChange, kReceiverChange};
    for (uint32_t role = 1; role <= 3; ++role) {
        if (id == names[role - 1]) {
            TCertInfo record;
            if (engine_.GetRoleCert(role, record, false, false))
                TSelectCertDlg(engine_.CryptoApi()).ViewCertificate(dialog.Window(), record);
            return;
        }
        if (id == changes[role - 1]) {
            TCertInfo chosen;
            if (engine_.SelectRoleCert(role, issuerDn, chosen, true) == 0) {
                CertificateLine(dialog, role, names[role - 1]);
                if (role == 1) {
                    // The new certificate may bring another hash algorithm. A message is shown
                    // from item 0, and a list without a selection falls back to that index too.
                    const int selected = fileMode != 0 ? dialog.ListSelected(kFiles) : 0;
                    HashStep(dialog, selected < 0 ? 0 : static_cast<size_t>(selected));
                }
            }
            return;
        }
    }
    if (id == kFiles && notification == kSelectionChange) {
        const int selected = dialog.ListSelected(kFiles);
        if (selected >= 0)
            HashStep(dialog, static_cast<size_t>(selected));
    } else if (id == kShowFile) {
        const int selected = dialog.ListSelected(kFiles);
        // A negative number means no row is selected; the upper check keeps the index within items
        // before it is used.
        if (selected < 0 || static_cast<size_t>(selected) >= items.size())
            return;
        const std::u16string& file = items[static_cast<size_t>(selected)].fileName;
        const int code = TUtilUi::ShellExecute(file, u"open");
        if (code != 0) {
            std::string text;
            TResource::GetInstance()->FormatErrorTextWith(
                text, code, TUtil::WideToMultiByte(file, TResource::GetInstance()->GetLanguageCodePage()));
            TUtilUi::MsgWarning(text);
        }
    } else if (id == kSwitchView) {
        formatted = formatted != 0 ? 0 : 1;
        ViewStep(dialog);
    }
}
