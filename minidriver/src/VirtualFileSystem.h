// The in-memory card file system of one card ("cardid", "cardcf",
// "cardapps", "mscp" with "cmapfile", certificate files and "msroots"),
// shared by every minidriver context of that card in the process, with the
// per-card state those contexts share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Pkcs7CertStore.h"
#include "TimedPinCache.h"
#include "core/PinCache.h"

namespace Tarnel {
namespace Core {
class Card;
}
} // namespace Tarnel

namespace TarnelMinidriver {

class MinidriverContext;
using Bytes = std::vector<uint8_t>;

struct VirtualFile {
    uint32_t accessCondition = 0;
    Bytes content;
};

struct VirtualDirectory {
    uint32_t accessCondition = 0;
    std::unordered_map<std::string, VirtualFile> files;
};

class VirtualFileSystem {
public:
    static constexpr const char* kRootDirectory = "rootdirectory";
    static constexpr const char* kMscpDirectory = "mscp";
    static constexpr uint32_t kAdminRoles = 0x04;
    static constexpr size_t kMaxNameLength = 8;

    // `cardId` is the content of "cardid"; card types 1 to 4.
    VirtualFileSystem(const Bytes& cardId, uint32_t cardType);
    ~VirtualFileSystem();
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

    void CreateDirectory(const std::string& name, uint32_t roles, uint32_t accessCondition);
    void DeleteDirectory(const std::string& name, uint32_t roles);
    void CreateFile(const std::string& directory, const std::string& name, uint32_t roles, uint32_t accessCondition);
    void DeleteFile(const std::string& directory, const std::string& name, uint32_t roles);
    Bytes ReadFile(const std::string& directory, const std::string& name, uint32_t roles);
    void WriteFile(const std::string& directory, const std::string& name, const Bytes& data, uint32_t roles);
    // Content length and access condition.
    std::pair<uint32_t, uint32_t> GetFileInfo(const std::string& directory, const std::string& name,
                                              uint32_t roles);
    std::vector<std::string> EnumFiles(const std::string& directory);
    bool FileExists(const std::string& directory, const std::string& name);

    uint32_t GetContainerObjectId(uint32_t index);
    void SetContainerObjectId(uint32_t index, uint32_t objectId);
    uint32_t ContainerIndexCount();

    uint64_t GetChangeStamp() const { return changeStamp_.load(); }
    // The file system's card object takes the cached data of `card`; returns
    // the increased change stamp.
    uint64_t UpdateCachedData(Tarnel::Core::Card* card, const void* context);
    Tarnel::Core::Card* CachedCard() const { return cachedCard_.get(); }
    uint32_t CardType() const { return cardType_; }

    // Remembered PINs of the PIN roles 0 to 7.
    void AddPin(const uint8_t* pin, uint32_t length, uint32_t role);
    std::optional<Bytes> GetPin(uint32_t role, int64_t graceSeconds);
    void InvalidatePin(uint32_t role);

    // Session PINs of the PIN roles 0 to 7.
    bool HasSessionPin(uint32_t role);
    void WriteSessionPin(uint32_t role, const Bytes& pin);
    bool SessionPinMatches(uint32_t role, const Bytes& pin);

    // The last state of the PIN dialog's "remember" box: 0 not chosen yet,
    // 1 remember, 2 do not remember; one value for the eSign roles.
    void SetRememberedChoice(bool esign, bool ticked);
    uint32_t GetRememberedChoice(bool esign) const;

    // The card's partner certificates as a serialized bag, and their import
    // and removal on the card.
    Bytes GetPartnerCertificates(MinidriverContext& context);
    void AddPartnerCertificate(MinidriverContext& context, const Bytes& der);
    void RemovePartnerCertificate(MinidriverContext& context, const Bytes& der);

    // The access rules, one bit per PIN role in `roles`.
    static bool MayRead(uint32_t accessCondition, uint32_t roles);
    static bool MayWrite(uint32_t accessCondition, uint32_t roles);
    static bool MayChangeDirectory(uint32_t accessCondition, uint32_t roles);

private:
    VirtualDirectory& Directory(const std::string& lowerName);
    VirtualFile& File(VirtualDirectory& directory, const std::string& lowerName);

    std::recursive_mutex treeLock_;
    std::unordered_map<std::string, VirtualDirectory> directories_;
    std::recursive_mutex stateLock_;
    uint32_t cardType_;
    std::vector<uint32_t> containerObjectIds_;
    std::atomic<uint64_t> changeStamp_{0};
    std::unique_ptr<Tarnel::Core::Card> cachedCard_;
    std::vector<Tarnel::Core::PinCache> sessionPins_;
    std::vector<std::unique_ptr<TimedPinCache>> rememberedPins_;
    Pkcs7CertStore partnerCertificates_;
    std::atomic<uint32_t> rememberedChoice_{0};
    std::atomic<uint32_t> rememberedEsignChoice_{0};

    void LoadPartnerCertificates(MinidriverContext& context, bool fresh);
    Tarnel::Core::PinCache& SessionPin(uint32_t role);
    TimedPinCache& RememberedPin(uint32_t role);
};

// C-locale lower case, byte by byte.
std::string LowerName(const std::string& name);

} // namespace TarnelMinidriver
