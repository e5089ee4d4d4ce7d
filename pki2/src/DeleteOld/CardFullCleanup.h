// The old-certificate cleanup as the providers and keys run it when a card
// is full: with the process's profile and dialog language.
#pragma once

#include <common/QelContainers.h>

namespace QelPKI2Lib {

// The number of objects deleted (logged), -1 for a profile without cleanup.
// operation: 1 before a key generation, 2 before an import.
int RunCardFullCleanup(const qelstd::QelBasicString<wchar_t>& providerName,
                       const qelstd::QelBasicString<wchar_t>& readerName, int operation, void* parentWindow,
                       bool before);

} // namespace QelPKI2Lib
