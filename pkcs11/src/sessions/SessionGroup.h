// What all sessions of one token share: the login state and, later, the
// object list and the state of the operations in progress.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Hash.h"

#include "lists/LockableEntry.h"
#include "objects/Pkcs11ObjectList.h"

namespace Tarnel {
namespace Pkcs11 {

class Pkcs11Provider;

class SessionGroup : public LockableEntry {
public:
    enum LoginState : uint32_t { LoggedOut = 1, UserLoggedIn = 2, SoLoggedIn = 3 };

    static constexpr size_t kMaxSoPinLength = 16;

    SessionGroup(Pkcs11Provider& provider, CK_SLOT_ID slotId) : provider_(provider), slotId_(slotId) {}
    ~SessionGroup() override
    {
        ClearSoPin();
        End(signing_);
    }

    CK_SLOT_ID GetSlotId() const { return slotId_; }
    uint32_t GetLoginState() const { return loginState_; }
    bool IsUserLoggedIn() const { return loginState_ == UserLoggedIn; }
    void SetLoginState(uint32_t state) { loginState_ = state; }
    Pkcs11Provider& Provider() const { return provider_; }

    // The SO PIN of the SO's login, kept only while it lasts (the user
    // PIN cache never holds it). False when it is too long to keep.
    bool SetSoPin(const uint8_t* pin, size_t length)
    {
        ClearSoPin();
        if (pin == nullptr || length > kMaxSoPinLength)
            return false;
        std::memcpy(soPin_, pin, length);
        soPinLength_ = length;
        return true;
    }
    const uint8_t* SoPin() const { return soPin_; }
    size_t SoPinLength() const { return soPinLength_; }
    // The digest under way for all sessions of the token (none: idle). The
    // group owns the hash, also when the operation is never finished.
    Core::Hash* GetDigest() const { return digest_.get(); }
    void SetDigest(std::unique_ptr<Core::Hash> hash) { digest_ = std::move(hash); }
    void EndDigest() { digest_.reset(); }

    // The token's objects, loaded at the first search.
    Pkcs11ObjectList& Objects() { return objects_; }

    // The search under way: its template (owning the value bytes), the
    // last handle yielded and its state.
    enum SearchState : uint32_t { SearchIdle = 0, SearchInitialised = 1, SearchRunning = 2 };
    uint32_t GetSearchState() const { return searchState_; }
    void StartSearch(const CK_ATTRIBUTE* pattern, CK_ULONG count)
    {
        searchValues_.assign(count, {});
        searchTemplate_.assign(count, CK_ATTRIBUTE{});
        for (CK_ULONG i = 0; i < count; ++i) {
            const auto* bytes = static_cast<const uint8_t*>(pattern[i].pValue);
            if (bytes != nullptr)
                searchValues_[i].assign(bytes, bytes + pattern[i].ulValueLen);
            searchTemplate_[i] = {pattern[i].type, searchValues_[i].data(), pattern[i].ulValueLen};
        }
        searchPosition_ = 0;
        searchState_ = SearchInitialised;
    }
    const std::vector<CK_ATTRIBUTE>& SearchTemplate() const { return searchTemplate_; }
    CK_OBJECT_HANDLE SearchPosition() const { return searchPosition_; }
    void ContinueSearch(CK_OBJECT_HANDLE position)
    {
        searchPosition_ = position;
        searchState_ = SearchRunning;
    }
    void EndSearch()
    {
        searchTemplate_.clear();
        searchValues_.clear();
        searchPosition_ = 0;
        searchState_ = SearchIdle;
    }

    // The signing and the decryption under way for all sessions of the
    // token: the key, the PSS hash (none: PKCS #1 v1.5 over the data as
    // given) and the OAEP choice.
    struct CardOperation {
        bool active = false;
        CK_OBJECT_HANDLE key = 0;
        std::unique_ptr<Core::Hash> pssHash;
        bool oaep = false;
        // Signing with a key that asks for its PIN before each use: the PIN
        // of the context-specific login, for this one signature only.
        bool alwaysAuthenticate = false;
        bool contextLoginDone = false;
        std::vector<uint8_t> contextPin;
    };
    CardOperation& Signing() { return signing_; }
    CardOperation& Decryption() { return decryption_; }
    static void End(CardOperation& operation)
    {
        volatile uint8_t* pin = operation.contextPin.data();
        for (size_t i = 0; i < operation.contextPin.size(); ++i)
            pin[i] = 0;
        operation = CardOperation();
    }

    // The verification and the encryption under way, in the module with the
    // token's public keys: the key, the verification's hash (the SSL3 kind
    // for data signed as given) and the padding (PSS or OAEP when set).
    struct PublicKeyOperation {
        bool active = false;
        CK_OBJECT_HANDLE key = 0;
        std::unique_ptr<Core::Hash> hash;
        bool pssOrOaep = false;
    };
    PublicKeyOperation& Verification() { return verification_; }
    PublicKeyOperation& Encryption() { return encryption_; }
    static void End(PublicKeyOperation& operation) { operation = PublicKeyOperation(); }
    // A new operation with the key, in place of the one under way.
    template <typename Operation>
    static void Begin(Operation& operation, CK_OBJECT_HANDLE key)
    {
        End(operation);
        operation.active = true;
        operation.key = key;
    }

    void ClearSoPin()
    {
        volatile uint8_t* bytes = soPin_;
        for (size_t i = 0; i < kMaxSoPinLength; ++i)
            bytes[i] = 0;
        soPinLength_ = 0;
    }

private:
    Pkcs11Provider& provider_;
    uint32_t loginState_ = LoggedOut;
    CK_SLOT_ID slotId_;
    uint8_t soPin_[kMaxSoPinLength] = {};
    size_t soPinLength_ = 0;
    std::unique_ptr<Core::Hash> digest_;
    Pkcs11ObjectList objects_;
    CardOperation signing_;
    CardOperation decryption_;
    PublicKeyOperation verification_;
    PublicKeyOperation encryption_;
    std::vector<CK_ATTRIBUTE> searchTemplate_;
    std::vector<std::vector<uint8_t>> searchValues_;
    CK_OBJECT_HANDLE searchPosition_ = 0;
    uint32_t searchState_ = SearchIdle;
};

} // namespace Pkcs11
} // namespace Tarnel
