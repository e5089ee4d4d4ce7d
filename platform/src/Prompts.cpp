#include "platform/Prompts.h"

#include <atomic>

namespace qelwin {

namespace {
std::atomic<PromptHandler*> g_handler{nullptr};
}

PromptHandler* SetPromptHandler(PromptHandler* handler) { return g_handler.exchange(handler); }

int ShowMessageBox(const MessageBoxRequest& request) {
    PromptHandler* handler = g_handler.load();
    return handler != nullptr ? handler->MessageBox(request) : 0;
}

bool ShowFileChooser(const FileChooserRequest& request, std::u16string& path) {
    PromptHandler* handler = g_handler.load();
    return handler != nullptr && handler->ChooseFile(request, path);
}

} // namespace qelwin
