#include "signer/TCspDlg.h"

#include "signer/TResource.h"
#include "signer/TUtil.h"

void TCspDlg::OnInit(TDialogControls& dialog) {
    dialog.SetTitle(TResource::TextW(2));
    dialog.SetText(kPrompt, TResource::TextW(1));
    dialog.SetText(2, TResource::TextW(3));
    dialog.ListClear(kList);
    for (const std::string& name : providers)
        dialog.ListAdd(kList, TUtil::MultiByteToWide(name, 0));
}

void TCspDlg::OnCommand(TDialogControls& dialog, int id, int) {
    if (id == 1) {
        const int index = dialog.ListSelected(kList);
        if (index < 0 || static_cast<size_t>(index) >= providers.size())
            return;
        chosen = providers[static_cast<size_t>(index)];
        dialog.End(1);
    } else if (id == 2) {
        dialog.End(2);
    }
}
