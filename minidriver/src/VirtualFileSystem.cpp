#include "VirtualFileSystem.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "ConfigMd.h"
#include "HexDump.h"
#include "MinidriverErrors.h"
#include "common/QelLog.h"
#include "core/StarcosCard.h"
#include "platform/CardModuleInterface.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

constexpr uint32_t kRoleCount = 8;

[[noreturn]] void SecurityViolation()
{
    ThrowScardError(qelwin::SCARD_W_SECURITY_VIOLATION);
}

} // namespace

std::string LowerName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool VirtualFileSystem::MayRead(uint32_t accessCondition, uint32_t roles)
{
    switch (accessCondition) {
    case qelwin::EveryoneReadUserWriteAc:
    case qelwin::EveryoneReadAdminWriteAc:
        return true;
    case qelwin::UserReadWriteAc:
        return roles != 0;
    case qelwin::AdminReadWriteAc:
        return (roles & kAdminRoles) != 0;
    default:
        return false;
    }
}

bool VirtualFileSystem::MayWrite(uint32_t accessCondition, uint32_t roles)
{
    switch (accessCondition) {
    case qelwin::EveryoneReadUserWriteAc:
    case qelwin::UserWriteExecuteAc:
    case qelwin::UserReadWriteAc:
        return roles != 0;
    case qelwin::EveryoneReadAdminWriteAc:
    case qelwin::AdminReadWriteAc:
        return (roles & kAdminRoles) != 0;
    default:
        return false;
    }
}

bool VirtualFileSystem::MayChangeDirectory(uint32_t accessCondition, uint32_t roles)
{
    switch (accessCondition) {
    case qelwin::UserCreateDeleteDirAc:
        return roles != 0;
    case qelwin::AdminCreateDeleteDirAc:
        return (roles & kAdminRoles) != 0;
    default:
        return false;
    }
}

VirtualFileSystem::VirtualFileSystem(const Bytes& cardId, uint32_t cardType) : cardType_(cardType)
{
    QelLog::LogDebug() << "Constructing virtual FS with cardId " << HexDump(cardId);
    CreateDirectory(kRootDirectory, kAdminRoles, qelwin::UserCreateDeleteDirAc);
    CreateFile(kRootDirectory, "cardid", kAdminRoles, qelwin::EveryoneReadAdminWriteAc);
    CreateFile(kRootDirectory, "cardcf", kAdminRoles, qelwin::EveryoneReadUserWriteAc);
    CreateFile(kRootDirectory, "cardapps", kAdminRoles, qelwin::EveryoneReadUserWriteAc);
    CreateDirectory(kMscpDirectory, kAdminRoles, qelwin::UserCreateDeleteDirAc);
    CreateFile(kMscpDirectory, "cmapfile", kAdminRoles, qelwin::EveryoneReadUserWriteAc);
    WriteFile(kRootDirectory, "cardapps", Bytes{'m', 's', 'c', 'p', 0, 0, 0, 0}, kAdminRoles);
    WriteFile(kRootDirectory, "cardcf", Bytes(6, 0), kAdminRoles);
    WriteFile(kRootDirectory, "cardid", cardId, kAdminRoles);
    if (cardType < 1 || cardType > 4)
        ThrowMinidriverError(MinidriverException::CauseInternal, static_cast<uint32_t>(qelwin::SCARD_F_INTERNAL_ERROR),
                             "VFS constructor got unknown card type as argument");
    cachedCard_ = Tarnel::Core::StarcosCard::Create(cardType, nullptr, nullptr);
    for (uint32_t role = 0; role < kRoleCount; ++role) {
        sessionPins_.emplace_back(nullptr);
        const bool esign = role == 3 || role == 4;
        rememberedPins_.push_back(std::make_unique<TimedPinCache>([esign] {
            const ConfigMd& config = GetConfigMd();
            return (esign ? config.esignPinCache : config.pinCache).GetValidity();
        }));
    }
}

VirtualFileSystem::~VirtualFileSystem()
{
    try {
        const Bytes cardId = ReadFile(kRootDirectory, "cardid", kAdminRoles);
        QelLog::LogDebug() << "Destroying VFS with cardId " << HexDump(cardId);
    } catch (...) {
    }
}

VirtualDirectory& VirtualFileSystem::Directory(const std::string& lowerName)
{
    if (lowerName.size() > kMaxNameLength && lowerName != kRootDirectory)
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER, "Dir name too long");
    auto found = directories_.find(lowerName);
    if (found == directories_.end())
        ThrowScardError(qelwin::SCARD_E_DIR_NOT_FOUND);
    return found->second;
}

VirtualFile& VirtualFileSystem::File(VirtualDirectory& directory, const std::string& lowerName)
{
    if (lowerName.size() > kMaxNameLength)
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER, "File name too long");
    auto found = directory.files.find(lowerName);
    if (found == directory.files.end())
        ThrowScardError(qelwin::SCARD_E_FILE_NOT_FOUND);
    return found->second;
}

void VirtualFileSystem::CreateDirectory(const std::string& name, uint32_t roles, uint32_t accessCondition)
{
    if (roles == 0)
        SecurityViolation();
    const std::string lower = LowerName(name);
    if (lower.size() > kMaxNameLength && lower != kRootDirectory)
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER, "Dir name too long");
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    auto root = directories_.find(kRootDirectory);
    if ((root != directories_.end() && root->second.files.count(lower) != 0) || directories_.count(lower) != 0)
        ThrowScardError(static_cast<int32_t>(qelwin::ERROR_FILE_EXISTS));
    directories_[lower].accessCondition = accessCondition;
}

void VirtualFileSystem::DeleteDirectory(const std::string& name, uint32_t roles)
{
    if (name.empty())
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER);
    const std::string lower = LowerName(name);
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    VirtualDirectory& directory = Directory(lower);
    if (!directory.files.empty())
        ThrowScardError(static_cast<int32_t>(qelwin::ERROR_DIR_NOT_EMPTY));
    if (!MayChangeDirectory(directory.accessCondition, roles))
        SecurityViolation();
    directories_.erase(lower);
}

void VirtualFileSystem::CreateFile(const std::string& directoryName, const std::string& name, uint32_t roles,
                                   uint32_t accessCondition)
{
    if (name.empty())
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER, "name is empty");
    const std::string lower = LowerName(name);
    if (lower.size() > kMaxNameLength)
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER, "File name too long");
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    VirtualDirectory& directory = Directory(LowerName(directoryName));
    if (!MayChangeDirectory(directory.accessCondition, roles))
        SecurityViolation();
    if (directory.files.count(lower) != 0)
        ThrowScardError(static_cast<int32_t>(qelwin::ERROR_FILE_EXISTS));
    directory.files[lower].accessCondition = accessCondition;
}

void VirtualFileSystem::DeleteFile(const std::string& directoryName, const std::string& name, uint32_t roles)
{
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    VirtualDirectory& directory = Directory(LowerName(directoryName));
    const std::string lower = LowerName(name);
    VirtualFile& file = File(directory, lower);
    if (!MayWrite(file.accessCondition, roles))
        SecurityViolation();
    directory.files.erase(lower);
}

Bytes VirtualFileSystem::ReadFile(const std::string& directoryName, const std::string& name, uint32_t roles)
{
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    VirtualFile& file = File(Directory(LowerName(directoryName)), LowerName(name));
    if (!MayRead(file.accessCondition, roles))
        SecurityViolation();
    return file.content;
}

void VirtualFileSystem::WriteFile(const std::string& directoryName, const std::string& name, const Bytes& data,
                                  uint32_t roles)
{
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    VirtualFile& file = File(Directory(LowerName(directoryName)), LowerName(name));
    if (!MayWrite(file.accessCondition, roles))
        SecurityViolation();
    file.content = data;
}

std::pair<uint32_t, uint32_t> VirtualFileSystem::GetFileInfo(const std::string& directoryName,
                                                             const std::string& name, uint32_t roles)
{
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    VirtualFile& file = File(Directory(LowerName(directoryName)), LowerName(name));
    if (!MayRead(file.accessCondition, roles))
        SecurityViolation();
    return {static_cast<uint32_t>(file.content.size()), file.accessCondition};
}

std::vector<std::string> VirtualFileSystem::EnumFiles(const std::string& directoryName)
{
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    std::vector<std::string> names;
    for (const auto& entry : Directory(LowerName(directoryName)).files)
        names.push_back(entry.first);
    return names;
}

bool VirtualFileSystem::FileExists(const std::string& directoryName, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(treeLock_);
    return Directory(LowerName(directoryName)).files.count(LowerName(name)) != 0;
}

uint32_t VirtualFileSystem::GetContainerObjectId(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    if (index >= containerObjectIds_.size())
        ThrowScardError(qelwin::SCARD_E_NO_KEY_CONTAINER, "Index too big");
    return containerObjectIds_[index];
}

void VirtualFileSystem::SetContainerObjectId(uint32_t index, uint32_t objectId)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    if (index >= containerObjectIds_.size())
        containerObjectIds_.resize(static_cast<size_t>(index) + 1, 0);
    containerObjectIds_[index] = objectId;
}

uint32_t VirtualFileSystem::ContainerIndexCount()
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    return static_cast<uint32_t>(containerObjectIds_.size());
}

uint64_t VirtualFileSystem::UpdateCachedData(Tarnel::Core::Card* card, const void* context)
{
    if (cachedCard_ && card != nullptr)
        cachedCard_->CopyCachedData(card);
    QelLog::LogDebug() << "Updated cached data from " << context;
    return changeStamp_.fetch_add(1) + 1;
}

} // namespace TarnelMinidriver

namespace TarnelMinidriver {

Tarnel::Core::PinCache& VirtualFileSystem::SessionPin(uint32_t role)
{
    if (role >= sessionPins_.size())
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER);
    return sessionPins_[role];
}

TimedPinCache& VirtualFileSystem::RememberedPin(uint32_t role)
{
    if (role >= rememberedPins_.size())
        throw std::out_of_range("PIN role");
    return *rememberedPins_[role];
}

void VirtualFileSystem::AddPin(const uint8_t* pin, uint32_t length, uint32_t role)
{
    QelLog::LogInfo() << "Adding PIN " << role << " to cache";
    RememberedPin(role).Write(pin, length);
}

std::optional<Bytes> VirtualFileSystem::GetPin(uint32_t role, int64_t graceSeconds)
{
    QelLog::LogInfo() << "Getting PIN " << role << " from cache";
    return RememberedPin(role).Read(graceSeconds);
}

void VirtualFileSystem::InvalidatePin(uint32_t role)
{
    QelLog::LogInfo() << "Invalidating PIN " << role;
    RememberedPin(role).Clear();
}

bool VirtualFileSystem::HasSessionPin(uint32_t role)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    return SessionPin(role).HasPin();
}

void VirtualFileSystem::WriteSessionPin(uint32_t role, const Bytes& pin)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    QelLog::LogInfo() << "Writing session PIN id " << role;
    RaiseCoreResult(SessionPin(role).Write(pin.data(), pin.size()), "");
}

bool VirtualFileSystem::SessionPinMatches(uint32_t role, const Bytes& pin)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    Bytes stored(256);
    size_t length = stored.size();
    RaiseCoreResult(SessionPin(role).Read(stored.data(), &length), "");
    const bool same = length == pin.size() && std::equal(pin.begin(), pin.end(), stored.begin());
    std::fill(stored.begin(), stored.end(), 0);
    return same;
}

void VirtualFileSystem::SetRememberedChoice(bool esign, bool ticked)
{
    (esign ? rememberedEsignChoice_ : rememberedChoice_).store(ticked ? 1 : 2);
}

uint32_t VirtualFileSystem::GetRememberedChoice(bool esign) const
{
    return (esign ? rememberedEsignChoice_ : rememberedChoice_).load();
}

} // namespace TarnelMinidriver
