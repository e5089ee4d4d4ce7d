#include "CardPinAsk.h"

#include "CardKeyStorageSettings.h"
#include "platform/CardPinPrompt.h"
#include "platform/CardPinWindow.h"
#include "platform/MachineFileSetting.h"
#include "platform/PlatformLog.h"
#include "platform/SecureWipe.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace qelwin {
namespace {

std::mutex& PromptMutex()
{
    static std::mutex mutex;
    return mutex;
}

CardPinPrompt& Prompt()
{
    static CardPinPrompt prompt;
    return prompt;
}

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return true;
    }
    return false;
}

// The window module's entry, loaded once (it stays: its toolkit cannot be
// unloaded); null when the module cannot be loaded.
QelCardPinDialogAskPin WindowEntry()
{
    static std::mutex mutex;
    static QelCardPinDialogAskPin entry = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (entry != nullptr)
        return entry;
    const std::string path =
        MachineFileSetting(kCardKeyStorageSettingsKey, kCardPinWindowModuleValue, kCardPinWindowModuleDefault);
    if (path.empty()) {
        PlatformLog("Smart card PIN window: no module installed");
        return nullptr;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        PlatformLog("Smart card PIN window: cannot load " + path);
        return nullptr;
    }
    entry = reinterpret_cast<QelCardPinDialogAskPin>(dlsym(module, "QelCardPinDialog_AskPin"));
    if (entry == nullptr)
        PlatformLog("Smart card PIN window: " + path + " has no QelCardPinDialog_AskPin");
    return entry;
}

CardPinAnswer AskWindow(const std::string& keyName, std::string& pin)
{
    if (!HasDisplay())
        return CardPinAnswer::NoWindow;
    const QelCardPinDialogAskPin entry = WindowEntry();
    if (entry == nullptr)
        return CardPinAnswer::NoWindow;
    std::vector<char> buffer(257, '\0');
    const int answer = entry(keyName.c_str(), buffer.data(), buffer.size());
    // The module may fill the whole buffer: the PIN ends at its first NUL
    // or at the buffer's end.
    if (answer == kCardPinWindowGiven)
        pin.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    SecureWipe(buffer.data(), buffer.size());
    return answer == kCardPinWindowGiven       ? CardPinAnswer::Given
           : answer == kCardPinWindowCancelled ? CardPinAnswer::Cancelled
                                               : CardPinAnswer::NoWindow;
}

} // namespace

void SetCardPinPrompt(CardPinPrompt prompt)
{
    std::lock_guard<std::mutex> lock(PromptMutex());
    Prompt() = std::move(prompt);
}

CardPinAnswer AskCardPin(const std::string& keyName, std::string& pin)
{
    CardPinPrompt prompt;
    {
        std::lock_guard<std::mutex> lock(PromptMutex());
        prompt = Prompt();
    }
    CardPinAnswer answer = CardPinAnswer::Cancelled;
    if (prompt)
        answer = prompt(keyName, pin) ? CardPinAnswer::Given : CardPinAnswer::Cancelled;
    else
        answer = AskWindow(keyName, pin);
    if (answer != CardPinAnswer::Given || pin.empty()) {
        SecureWipe(pin);
        pin.clear();
        return answer == CardPinAnswer::Given ? CardPinAnswer::Cancelled : answer;
    }
    return answer;
}

} // namespace qelwin
