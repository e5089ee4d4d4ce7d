// The load and unload of libQelPennonExt.so: the file dialogs of the
// desktop exports are toolkit windows on the card dialogs' GUI thread.
#include "carddialogs/ToolkitPrompts.h"
#include "platform/Prompts.h"

namespace {
QelCardDialogs::ToolkitPrompts* g_prompts = nullptr;
} // namespace

__attribute__((constructor)) static void PennonExtLoad()
{
    g_prompts = new QelCardDialogs::ToolkitPrompts();
    qelwin::SetPromptHandler(g_prompts);
}

__attribute__((destructor)) static void PennonExtUnload()
{
    qelwin::SetPromptHandler(nullptr);
    g_prompts->Stop();
    delete g_prompts;
    g_prompts = nullptr;
}
