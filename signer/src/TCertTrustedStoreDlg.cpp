#include "signer/TCertTrustedStoreDlg.h"

#include "signer/TResource.h"
#include "signer/TUtil.h"
#include "signer/certificates/TCertTrustedStore.h"
#include "signer/certificates/TSelectCertDlg.h"

namespace {

constexpr uint32_t kAllUsages = 0xFFFF;

} // namespace

void TCertTrustedStoreDlg::OnInit(TDialogControls& dialog) {
    dialog.SetTitle(TResource::TextW(46));
    dialog.SetText(kAdd, TResource::TextW(49));
    dialog.SetText(kView, TResource::TextW(47));
    dialog.SetText(kRemove, TResource::TextW(48));
    Fill(dialog, 0);
}

void TCertTrustedStoreDlg::Fill(TDialogControls& dialog, int index) {
    TCertTrustedStore& store = TCertTrustedStore::GetInstance();
    dialog.ListClear(kList);
    const size_t count = store.GetCount();
    for (size_t i = 0; i < count; ++i) {
        TTrustedCert entry;
        if (store.GetAt(i, entry))
            dialog.ListAdd(kList, TUtil::MultiByteToWide(entry.certificate.subjectName, 0));
    }
    const size_t shown = dialog.ListCount(kList);
    dialog.Enable(kView, shown != 0);
    dialog.Enable(kRemove, shown != 0);
    if (shown == 0)
        return;
    if (index < 0)
        index = 0;
    if (static_cast<size_t>(index) >= shown)
        index = static_cast<int>(shown - 1);
    dialog.ListSelect(kList, index);
}

void TCertTrustedStoreDlg::OnCommand(TDialogControls& dialog, int id, int notification) {
    TCertTrustedStore& store = TCertTrustedStore::GetInstance();
    const int selected = dialog.ListSelected(kList);
    if (id == 1) {
        dialog.End(1);
    } else if (id == kAdd) {
        TSelectCertDlg chooser(api_);
        TCertSelTexts texts;
        texts.owner = dialog.Window();
        texts.title = TResource::TextW(12);
        texts.displayText = TResource::TextW(12);
        TCertSelFilter filter;
        TCertInfo chosen;
        if (chooser.SelectFromSystemStore(texts, filter, chosen, true, u"AddressBook") == 0 &&
            store.Add(kAllUsages, chosen, true))
            Fill(dialog, static_cast<int>(store.GetCount()));
    } else if (id == kRemove) {
        if (selected >= 0 && store.Remove(static_cast<size_t>(selected), true))
            Fill(dialog, selected);
    } else if (id == kView || (id == kList && notification == kDoubleClick)) {
        TTrustedCert entry;
        if (selected >= 0 && store.GetAt(static_cast<size_t>(selected), entry))
            TSelectCertDlg(api_).ViewCertificate(dialog.Window(), entry.certificate);
    }
    // IDCANCEL (Escape, the close box) is not handled: OK is the way out.
}
