// Creating a container with a generated or imported RSA key pair, and
// deleting a container with its keys.
#include <cstring>

#include "AuthStates.h"
#include "CardScopes.h"
#include "ConfigMd.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "common/CoreResult.h"
#include "common/QelLog.h"
#include "core/RsaPrivateKeyData.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// Creates containers with their RSA keys and deletes them again. Creation checks the arguments,
// the caller's role and the container map, works out the key flags, and then changes the card
// under a login, with a rollback that removes the new container if a later step fails. Deletion
// removes the key pairs first and then the container, provided nothing else is stored in it. Both
// keep the file system's view in step through UpdateCachedData().
constexpr w::DWORD kGenerate = 1;
constexpr w::DWORD kImport = 2;
// The card core's answer when every qualified key slot holds a key.
constexpr int32_t kNoFreeEsignSlot = 128;

// 2048 bits work on every card type, 4096 bits on type 4 only.
bool IsKeySizeAllowed(uint32_t cardType, w::DWORD size)
{
    return size == 2048 || (cardType == 4 && size == 4096);
}

// PIN 2 passes here, but CardCreateContainerEx then refuses the admin role with a security error
// instead of "unsupported".
bool IsPinAcceptedForContainer(uint32_t cardType, w::PIN_ID pinId)
{
    return pinId == 1 || pinId == 2 || (pinId == 3 && (cardType == 3 || cardType == 4)) ||
           (pinId == 4 && cardType == 3);
}

// Deletes a container just created when the creation does not complete.
class ContainerRollback {
public:
    ContainerRollback(Tarnel::Core::ReaderCardPair& pair, Tarnel::Core::CardContainerRecord* container)
        : pair_(pair), container_(container)
    {
    }
    // Copying is ruled out because two guards on one record would delete the container twice.
    ContainerRollback(const ContainerRollback&) = delete;
    ContainerRollback& operator=(const ContainerRollback&) = delete;
    // Runs on every way out of the creating block, exceptions included, unless Disarm() was
    // called. The result of the deletion is not looked at.
    ~ContainerRollback()
    {
        if (container_ != nullptr)
            pair_.DeleteContainer(container_, true, false);
    }
    void Disarm() { container_ = nullptr; }

private:
    Tarnel::Core::ReaderCardPair& pair_;
    Tarnel::Core::CardContainerRecord* container_;
};

} // namespace

// The configured numbers are not the returned ones: setting 2 returns 1 and setting 6 returns 2.
// Any other setting asks the user, or returns 1 when no dialog may be shown. The caller turns 1
// into key flags 0x110 and 2 into 0x90.
uint32_t MinidriverContext::GetDefaultSignatureKeyType()
{
    const int32_t configured = GetConfigMd().signatureKeyType;
    QelLog::LogInfo() << "configured key type is " << configured;
    if (configured == 2)
        return 1;
    if (configured == 6)
        return 2;
    if (!IsSilent())
        return ChooseSignatureKeyType();
    QelLog::LogInfo() << "Unknown signature key type in (possibly) silent context, returning qelApp";
    return 1;
}

// The older entry has no PIN argument, so its containers belong to the user PIN.
void MinidriverContext::CardCreateContainer(w::BYTE containerIndex, w::DWORD flags, w::DWORD keySpec,
                                            w::DWORD keySize, w::PBYTE keyData)
{
    CardCreateContainerEx(containerIndex, flags, keySpec, keySize, keyData, w::ROLE_USER);
}

void MinidriverContext::CardCreateContainerEx(w::BYTE containerIndex, w::DWORD flags, w::DWORD keySpec,
                                              w::DWORD keySize, w::PBYTE keyData, w::PIN_ID pinId)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardCreateContainerEx", 4);
    QelLog::LogInfo() << "bContainerIndex=" << static_cast<uint32_t>(containerIndex) << ", dwFlags=0x"
                      << HexNumber(flags) << ", dwKeySpec=" << keySpec << ", dwKeySize=" << keySize
                      << ", PinId=" << pinId;
    const uint32_t cardType = m_readerCardPair.GetCardType();
    if (keySpec == 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if (flags != kGenerate && flags != kImport)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "flags must be either generate or import");
    if ((keySpec != w::AT_KEYEXCHANGE && keySpec != w::AT_SIGNATURE) || !IsKeySizeAllowed(cardType, keySize))
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
    if (!IsPinAcceptedForContainer(cardType, pinId))
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "give PinId not supported on this card");
    // The caller must already be authenticated for the very PIN that will guard the container;
    // being logged in with another role is not enough.
    if (pinId == w::ROLE_ADMIN || (AuthenticatedRoles() & (1u << pinId)) == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION);
    if (flags == kImport && keyData == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    const Bytes map = FileSystem().ReadFile("mscp", "cmapfile", VirtualFileSystem::kAdminRoles);
    // The index is zero-based and the whole record must lie inside the map: with three records,
    // index 2 passes and index 3 is refused.
    if ((static_cast<size_t>(containerIndex) + 1) * sizeof(w::CONTAINER_MAP_RECORD) > map.size())
        ThrowScardError(w::SCARD_E_NO_KEY_CONTAINER);
    w::CONTAINER_MAP_RECORD record;
    // Copied rather than cast, since the map is a plain byte buffer without guaranteed alignment.
    std::memcpy(&record, map.data() + containerIndex * sizeof(record), sizeof(record));
    // Forces a terminator, so the loop below ends even when the stored name fills the entire
    // field.
    record.wszGuid[w::MAX_CONTAINER_NAME_LEN] = 0;
    std::wstring name;
    for (size_t i = 0; record.wszGuid[i] != 0; ++i)
        name += static_cast<wchar_t>(record.wszGuid[i]);

    // The type bits come first, the size bit after them. Bit 0x80 is what CardGetContainerProperty
    // later reports as eSign, so it is set for PINs 3 and 4 and for the qualified choice.
    uint32_t keyFlags = 0;
    const bool esignPin = pinId == 3 || pinId == 4;
    if (keySpec == w::AT_KEYEXCHANGE) {
        if (esignPin)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Cannot have AT_KEYEXCHANGE Esign key");
        keyFlags = 0x08;
    } else if (esignPin) {
        keyFlags = 0x90;
    } else if (cardType == 3 || cardType == 4) {
        // This may open the choice dialog. It comes before the login and before the old container
        // is deleted, so cancelling leaves the card unchanged.
        keyFlags = GetDefaultSignatureKeyType() == 1 ? 0x110 : 0x90;
    } else {
        keyFlags = 0x10;
    }
    // A 2048-bit exchange key ends up with 0x08 | 0x20 = 0x28, and a 4096-bit signature key of
    // type 1 with 0x110 | 0x400 = 0x510.
    keyFlags |= keySize == 4096 ? 0x400 : 0x20;

    {
        LoginScope login = LoginCard(w::ROLE_USER);
        // The index is checked against the file system's count before the lookup. The rollback
        // further down covers the new container, not the one removed here.
        if (containerIndex < FileSystem().ContainerIndexCount()) {
            if (Tarnel::Core::CardContainerRecord* previous = GetContainerByIndex(containerIndex, false)) {
                QelLog::LogInfo() << "Deleting container that was previously at index "
                                  << static_cast<uint32_t>(containerIndex) << ".";
                m_readerCardPair.DeleteContainer(previous, true, false);
            }
        }
        Tarnel::Core::CardContainerRecord* created = nullptr;
        RaiseCoreResult(m_readerCardPair.CreateContainer(name, 0, 1, &created, false), &m_readerCardPair, "");
        // Declared after the login, so it is destroyed before it: the rollback deletes the
        // container while the login is still held.
        ContainerRollback rollback(m_readerCardPair, created);
        Tarnel::Core::RsaPrivateKeyData imported;
        if (flags == kImport) {
            uint32_t bitLength = 0;
            // The caller gives no length, so it is derived from the blob. The bit length sits at
            // offset 12, after the 8-byte blob header and the 4-byte magic.
            std::memcpy(&bitLength, keyData + 12, sizeof(bitLength));
            // 20 header bytes, then modulus and private exponent of bits/8 each and five values of
            // bits/16 each, nine sixteenths in sum: 2048 bits give 20 + 9 * 128 = 1172 bytes.
            const uint32_t blobLength = 20 + 9 * (bitLength / 16);
            uint32_t blobKeySpec = 0;
            RaiseCoreResult(imported.LoadFromPrivateKeyBlob(keyData, blobLength, &blobKeySpec), &m_readerCardPair,
                            "Importing key params failed");
        }
        Tarnel::Core::CardPrivateKeyRecord* privateKey = nullptr;
        Tarnel::Core::CardPublicKeyRecord* publicKey = nullptr;
        // A null last argument makes the card generate the pair; otherwise the imported key is
        // written.
        const int32_t result = m_readerCardPair.GenerateKeyPair(created, keyFlags, &privateKey, &publicKey,
                                                                flags == kImport ? &imported : nullptr);
        // Cleared before the result is examined, so the private key is dropped on success and on
        // failure alike.
        imported.Clear();
        if (result == 0) {
            // The rollback is disarmed last: if recording the object id or the update throws, the
            // new container is still removed.
            FileSystem().SetContainerObjectId(containerIndex, created->GetObjectId());
            UpdateCachedData();
            rollback.Disarm();
            return;
        }
        // With a user present, the "no free slot" answer falls through instead of throwing here,
        // which ends the block and with it the rollback and the login.
        if (result != kNoFreeEsignSlot || IsSilent())
            RaiseCoreResult(result, &m_readerCardPair, "");
    }
    // No free qualified key slot: the notice waits for the user outside the
    // card's scope (the new container is already gone).
    ShowNoEsignSlotsNotice();
    ThrowScardError(w::NTE_NO_MEMORY, "All esign slots occupied");
}

void MinidriverContext::CardDeleteContainer(w::BYTE containerIndex, w::DWORD reserved)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardDeleteContainer", 4);
    QelLog::LogInfo() << "bContainerIndex=" << static_cast<uint32_t>(containerIndex) << ", dwReserved=" << reserved;
    if (reserved != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(containerIndex, false);
    // A container that does not exist counts as deleted: a warning is logged and the caller sees
    // success.
    if (container == nullptr) {
        QelLog::LogWarning() << "Failed to get container";
        return;
    }
    // The role to check and log in with comes from the container's own access class, not from a
    // fixed user role.
    const w::PIN_ID role = MinidriverPinIdFromCardPin(container->common.accessClass);
    if ((AuthenticatedRoles() & (1u << role)) == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION);
    LoginScope login = LoginCard(role);
    for (Tarnel::Core::CardPublicKeyRecord* publicKey : GetKeysInContainer(container)) {
        Tarnel::Core::CardPrivateKeyRecord* privateKey = m_readerCardPair.FindPrivateKeyOfPublicKey(publicKey);
        RaiseCoreResult(m_readerCardPair.DeleteKeyPair(privateKey, publicKey), &m_readerCardPair, "");
        // Updated after each pair, so if a later deletion fails, the cached data already reflect
        // the pairs that are gone.
        UpdateCachedData();
    }
    DeleteContainerIfEmpty(container);
}

void MinidriverContext::DeleteContainerIfEmpty(Tarnel::Core::CardContainerRecord* container)
{
    // Containers with these three ids are kept even when they are empty.
    const uint32_t id = container->GetObjectId();
    if (id == 0x100 || id == 0x101 || id == 0x102)
        return;
    // Called with no buffer, these searches only return counts. Counts of 0, 0, 0 and 1 keep the
    // container because of the one stored file; a negative count is an error, not "empty".
    const int32_t counts[] = {m_readerCardPair.FindCertificates(container, 0, nullptr),
                              m_readerCardPair.FindPublicKeys(container, 0, nullptr),
                              m_readerCardPair.FindPrivateKeys(container, 0, nullptr),
                              m_readerCardPair.FindFileStorages(container, 0, nullptr)};
    for (int32_t count : counts) {
        if (count < 0)
            ThrowScardError(w::SCARD_E_UNEXPECTED);
        if (count > 0)
            return;
    }
    OpenScope scope = OpenCard(m_readerCardPair);
    RaiseCoreResult(m_readerCardPair.DeleteContainer(container, false, false), &m_readerCardPair,
                    "MinidriverContext::DeleteContainerIfEmpty(): chyba");
    UpdateCachedData();
    Tarnel::Core::CoreLogInfo(MinidriverLogTarget(), "MinidriverContext::DeleteContainerIfEmpty(): prazdny kontejner smazan");
}

} // namespace TarnelMinidriver
