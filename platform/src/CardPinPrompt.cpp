#include "CardPinAsk.h"

#include "platform/CardPinPrompt.h"
#include "platform/SecureWipe.h"

#include <mutex>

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

} // namespace

void SetCardPinPrompt(CardPinPrompt prompt)
{
    std::lock_guard<std::mutex> lock(PromptMutex());
    Prompt() = std::move(prompt);
}

CardPinAnswer AskCardPin(const std::string& container, std::string& pin)
{
    CardPinPrompt prompt;
    {
        std::lock_guard<std::mutex> lock(PromptMutex());
        prompt = Prompt();
    }
    if (!prompt)
        return CardPinAnswer::NoPrompt;
    if (!prompt(container, pin)) {
        SecureWipe(pin);
        pin.clear();
        return CardPinAnswer::Cancelled;
    }
    return CardPinAnswer::Given;
}

} // namespace qelwin
