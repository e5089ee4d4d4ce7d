// A CNG key created but not yet finalised: its length, parent window,
// policies and imported material are written first, as CNG requires, then
// finalising turns it into a PrivateKeyCNG. A key never finalised, or whose
// finalisation failed, is freed with this object and never persisted.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <cstdint>
#include <memory>
#include <string>

namespace QelPKI2Lib {

class PrivateKeyCNG;

class QELPKI2_EXPORT UnfinishedKey {
public:
    using KeyHandle = uintptr_t;
    using Bytes = qelstd::QelArray<unsigned char>;

    explicit UnfinishedKey(KeyHandle key);
    ~UnfinishedKey();
    UnfinishedKey(const UnfinishedKey&) = delete;
    UnfinishedKey& operator=(const UnfinishedKey&) = delete;

    void SetKeyName(qelstd::QelBasicString<wchar_t> name) { m_keyName = std::move(name); }
    const qelstd::QelBasicString<wchar_t>& GetKeyName() const { return m_keyName; }

    // 203 with the property's name when the provider refuses it.
    void SetProperty(const wchar_t* property, const void* data, uint32_t size, uint32_t flags);
    void SetKeyLength(uint32_t bits);
    void SetParentWindow(void* window);
    void ImportKey(const Bytes& blob, const wchar_t* blobType);
    // Export policy, key usage and UI policy of the library's key flags.
    void ApplyKeyFlags(uint32_t keyFlags);
    // 229 when the card has no room, 203 otherwise; the handle stays here
    // on failure and goes to the returned key on success.
    std::shared_ptr<PrivateKeyCNG> FinalizeKey(uint32_t keyFlags);

private:
    KeyHandle m_key;
    qelstd::QelBasicString<wchar_t> m_keyName;
    void* m_parentWindow = nullptr;
};

} // namespace QelPKI2Lib
