#include "signer/TDialogHost.h"

#include <atomic>

namespace {
std::atomic<TDialogHost*> g_host{nullptr};
}

TDialogHost* SetDialogHost(TDialogHost* host) { return g_host.exchange(host); }

int RunDialog(int templateId, qelwin::HWND owner, TDialogHandler& handler) {
    TDialogHost* host = g_host.load();
    return host != nullptr ? host->Run(templateId, owner, handler) : -1;
}
