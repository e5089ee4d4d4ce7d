// The PIN window of the card providers (the smart-card key storage provider
// and the card CSPs): a module of its own above the platform layer, loaded
// at run time by its installed name, that shows the card dialogs' PIN
// dialog. The machine setting "PinWindowModule" of the smart-card key
// storage provider's key names another file.
#pragma once

#include <cstddef>

// Answers of QelCardPinDialog_AskPin.
inline constexpr int kCardPinWindowNotShown = -1; // no display, or the window failed
inline constexpr int kCardPinWindowCancelled = 0;
inline constexpr int kCardPinWindowGiven = 1;

extern "C" {
// Asks the user for the PIN of the key named (shown below the request on a
// labelled line, cleaned and shortened, above the name of the program that
// asks) and writes it with its NUL into `pin` (`pinSize` bytes; a longer PIN
// counts as cancelled). Callable from any thread; one window at a time. For
// 10 s after the user cancelled, every request answers cancelled at once.
typedef int (*QelCardPinDialogAskPin)(const char* keyName, char* pin, size_t pinSize);
__attribute__((visibility("default"))) int QelCardPinDialog_AskPin(const char* keyName, char* pin, size_t pinSize);
}

namespace qelwin {

// The installed file of the module.
inline constexpr const char* kCardPinWindowModuleDefault = "/usr/lib/x86_64-linux-gnu/libQelCardPinDialog.so";
inline constexpr const char* kCardPinWindowModuleValue = "PinWindowModule";

} // namespace qelwin
