// The context's side of the card's file system: finding or building it,
// the container map, files fetched on first access and "msroots".
#include <cstring>
#include <regex>

#include "CardFileSystems.h"
#include "CardFsRemovalWatcher.h"
#include "CardScopes.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "Pkcs7CertStore.h"
#include "VirtualFileSystem.h"
#include "common/CoreResult.h"
#include "common/QelLog.h"
#include "core/Card.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;
using Tarnel::Core::CardContainerRecord;
using Tarnel::Core::CardPublicKeyRecord;

// Number of leading card id bytes that GetFileSystem drops before it hands the id to a new
// VirtualFileSystem.
constexpr size_t kCardIdOffset = 16;

// The bits are tested in order, so flags 0x420 give 2048, not 4096. The result is never 0, which
// GenerateFileSystem relies on: a size of 0 in a map record means that no readable key of that
// kind was found.
uint16_t KeySizeOf(const CardPublicKeyRecord& key)
{
    if (key.common.flags & 0x20)
        return 2048;
    if (key.common.flags & 0x400)
        return 4096;
    return 1024;
}

// The container's name for "cmapfile": its label, or "Cont <object id>".
void WriteContainerName(const CardContainerRecord& container, w::CONTAINER_MAP_RECORD& record)
{
    std::wstring name = container.GetLabel();
    // A container without a label still needs a name; object id 12 becomes "Cont 12".
    if (name.empty())
        name = L"Cont " + std::to_wstring(container.GetObjectId());
    // A label that cannot be converted ends up as an empty name instead of failing the whole
    // build.
    std::u16string utf16 = w::WideToUtf16(name).value_or(u"");
    // Bounds the copy loop below. The limit counts UTF-16 units, not characters.
    if (utf16.size() > w::MAX_CONTAINER_NAME_LEN)
        utf16.resize(w::MAX_CONTAINER_NAME_LEN);
    // The record is later copied into "cmapfile" byte for byte, so the units behind a short name
    // have to be zero.
    std::memset(record.wszGuid, 0, sizeof(record.wszGuid));
    for (size_t i = 0; i < utf16.size(); ++i)
        record.wszGuid[i] = utf16[i];
}

// Names of certificate files: for "ksc07" group 1 is "s" and group 2 is "07". Exactly two digits
// are accepted, so an index taken from a name lies between 0 and 99.
const std::regex& CertificateFileName()
{
    // Compiled on the first call and shared afterwards; the language makes this initialisation
    // thread-safe.
    static const std::regex pattern("k(x|s)c(\\d{2})");
    return pattern;
}

} // namespace

// One map for the whole process, through which contexts on the same card find the same file
// system. Hold its lock while using byCardId, as GetFileSystem does.
CardFileSystems& TheCardFileSystems()
{
    // Never destroyed: contexts that outlive the process's exit handlers still unbind.
    static CardFileSystems* const map = new CardFileSystems();
    return *map;
}

// Joins the file system another context already built for this card id, or builds and registers a
// new one. A joining context copies the cached card data instead of reading the card again.
void MinidriverContext::GetFileSystem()
{
    CardFileSystems& map = TheCardFileSystems();
    // Held until the return, the build included: a second context for the same card waits here and
    // then finds the finished file system instead of building its own.
    std::lock_guard<std::recursive_mutex> lock(map.lock);
    auto found = map.byCardId.find(cardId_);
    // The map holds weak references, so an entry may outlive its file system. In that case lock()
    // yields null and the code below builds anew and overwrites the entry.
    if (found != map.byCardId.end())
        fileSystem_ = found->second.lock();
    if (fileSystem_) {
        RestoreCachedData();
        return;
    }
    // A 20-byte id leaves its last 4 bytes. An id of 16 bytes or fewer is used whole, because
    // cutting it would leave nothing.
    const Bytes cardIdContent = cardId_.size() > kCardIdOffset
                                    ? Bytes(cardId_.begin() + kCardIdOffset, cardId_.end())
                                    : Bytes(cardId_.begin(), cardId_.end());
    fileSystem_ = std::make_shared<VirtualFileSystem>(cardIdContent, m_readerCardPair.GetCardType());
    map.byCardId[cardId_] = fileSystem_;
    Tarnel::Core::Reader* reader = m_readerCardPair.GetReader();
    TheCardFsRemovalWatcher().Add(reader != nullptr ? reader->GetName() : "", fileSystem_);
    // Has to come after fileSystem_ is set, since the build writes through FileSystem().
    GenerateFileSystem();
}

// Copies from the file system's cached card to this context's card, the opposite direction to
// UpdateCachedData. If either card is missing nothing is copied, but the stamp is still taken
// over.
void MinidriverContext::RestoreCachedData()
{
    Tarnel::Core::Card* card = m_readerCardPair.GetCard();
    if (card != nullptr && fileSystem_ && fileSystem_->CachedCard() != nullptr)
        card->CopyCachedData(fileSystem_->CachedCard());
    QelLog::LogDebug() << "Restored cached data to " << static_cast<const void*>(this);
    // Marks this context as up to date; without it CatchUpWithFileSystem would reload on each
    // call.
    if (fileSystem_)
        fileSystemStamp_ = fileSystem_->GetChangeStamp();
}

// Compares the stamp this context last saw with the current one, so that changes made through
// another context are picked up. With equal stamps it does nothing.
void MinidriverContext::CatchUpWithFileSystem()
{
    if (fileSystem_ && fileSystem_->GetChangeStamp() != fileSystemStamp_) {
        QelLog::LogInfo() << "Changes have been made to FS, reloading ReaderCardPair caches";
        RestoreCachedData();
    }
}

// Hands this context's card to the shared file system and keeps the returned stamp, so that
// CatchUpWithFileSystem does not mistake this context's own update for someone else's.
void MinidriverContext::UpdateCachedData()
{
    fileSystemStamp_ = FileSystem().UpdateCachedData(m_readerCardPair.GetCard(), this);
}

// Asks twice: first with no buffer for the count, then with a buffer of that size. An empty
// container gives an empty vector, and a negative count is thrown as an error. The caller gets
// plain pointers and does not own the records.
std::vector<CardPublicKeyRecord*> MinidriverContext::GetKeysInContainer(CardContainerRecord* container)
{
    const int32_t count = m_readerCardPair.FindPublicKeys(container, 0, nullptr);
    if (count < 0)
        ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "GetKeysInContainer failed");
    std::vector<CardPublicKeyRecord*> keys(static_cast<size_t>(count));
    if (count == 0)
        return keys;
    const int32_t again = m_readerCardPair.FindPublicKeys(container, static_cast<uint32_t>(count), keys.data());
    // A different count the second time would leave null entries in the vector or miss keys, so it
    // is an error rather than a partial result.
    if (again != count)
        ThrowScardError(w::SCARD_E_UNEXPECTED);
    return keys;
}

// Finds the key's certificate record and reports in "same" whether its content equals the given
// bytes. The cached records are tried first; only on a mismatch is the list fetched again. The
// result can be null, and "same" is then false.
Tarnel::Core::CardCertificateRecord* MinidriverContext::CertificateOfKey(CardPublicKeyRecord* key,
                                                                        const std::vector<uint8_t>& certificate,
                                                                        bool& same)
{
    // A missing record or unreadable certificate counts as "not the same", which sends the first
    // check on to the reload.
    auto holds = [&](Tarnel::Core::CardCertificateRecord* record) {
        Tarnel::Core::CardCertificate* stored =
            record != nullptr ? m_readerCardPair.GetCardCertificate(record, false) : nullptr;
        return stored != nullptr && std::vector<uint8_t>(stored->Data(), stored->Data() + stored->Length()) == certificate;
    };
    Tarnel::Core::CardCertificateRecord* known = m_readerCardPair.FindCertificateOfPublicKey(key);
    same = holds(known);
    if (same)
        return known;
    // Passing true, unlike the other list calls here, asks for a fresh list; the lookup is then
    // repeated because the first answer came from the old one.
    if (m_readerCardPair.GetCertificateList(true) == nullptr)
        ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Failed to get certs from card");
    Tarnel::Core::CardCertificateRecord* current = m_readerCardPair.FindCertificateOfPublicKey(key);
    same = holds(current);
    return current;
}

// Builds "cmapfile" with one record for each container that has a readable key, and notes which
// card object each index stands for. Needs fileSystem_ to be set. A failed list or key lookup
// throws before the file is written.
void MinidriverContext::GenerateFileSystem()
{
    QelLog::LogDebug() << "Getting keys";
    Tarnel::Core::List<CardContainerRecord>* containers = m_readerCardPair.GetContainerList(false);
    if (containers == nullptr)
        ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Failed to get certs from card");
    // The private-key records too, while the card is open for the build: a
    // signature then finds its key without a card command, and a caller
    // without the key's PIN is refused before the card is asked anything.
    if (m_readerCardPair.GetPrivateKeyList(false) == nullptr)
        ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "GetKeysInContainer failed");
    Bytes map;
    // Counts written records, not containers. If the second of three containers is empty, the
    // first gets index 0 and the third gets index 1.
    uint32_t records = 0;
    uint32_t id = 0;
    for (CardContainerRecord* container = containers->GetFirst(&id); container != nullptr;
         container = containers->GetNext(&id)) {
        const std::vector<CardPublicKeyRecord*> keys = GetKeysInContainer(container);
        if (keys.empty()) {
            // The container map is a read-only view of the card: an empty
            // container stays on the card and only takes no index.
            QelLog::LogDebug() << "Empty cont, continue";
            continue;
        }
        // Zeroed, so both key sizes start at 0 and the check after the key loop can tell whether
        // any key was readable.
        w::CONTAINER_MAP_RECORD record{};
        record.bFlags = (container->common.flags & 0x04) ? 0x03 : 0x01;
        for (CardPublicKeyRecord* key : keys) {
            // One unreadable key does not spoil the container: its size stays 0 and the other keys
            // still count.
            if (m_readerCardPair.GetCardPublicKey(key, false) == nullptr) {
                QelLog::LogWarning() << "Public key record with flags " << key->common.flags
                                     << " present, but public key unreadable (error "
                                     << m_readerCardPair.GetLastError() << "). Skipping.";
                continue;
            }
            // Flag 0x10 chooses the signature field, anything else the key exchange field. With
            // two keys of one kind, the later one's size stands.
            if (key->common.flags & 0x10)
                record.wSigKeySizeBits = KeySizeOf(*key);
            else
                record.wKeyExchangeKeySizeBits = KeySizeOf(*key);
        }
        if (record.wSigKeySizeBits == 0 && record.wKeyExchangeKeySizeBits == 0) {
            QelLog::LogInfo() << "Container only contains unreadable keys, ignoring";
            continue;
        }
        WriteContainerName(*container, record);
        // The index must equal the record's position in the map, because GetContainerByIndex goes
        // from index to object id. Both therefore advance only here, after every "continue".
        FileSystem().SetContainerObjectId(records++, container->GetObjectId());
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        map.insert(map.end(), bytes, bytes + sizeof(record));
    }
    QelLog::LogInfo() << "ContMap at end of FS generation: " << HexDump(map);
    FileSystem().WriteFile(VirtualFileSystem::kMscpDirectory, "cmapfile", map, VirtualFileSystem::kAdminRoles);
    // Comes last, so that the lists and keys read during the build are included in what other
    // contexts take over.
    UpdateCachedData();
}

// Translates a "cmapfile" index into the card's object id, then searches the container list for
// it. With raise set to false, a MinidriverException becomes a null result, which callers must
// check; other exceptions still pass through.
CardContainerRecord* MinidriverContext::GetContainerByIndex(uint32_t index, bool raise)
{
    try {
        const uint32_t objectId = FileSystem().GetContainerObjectId(index);
        Tarnel::Core::List<CardContainerRecord>* containers = m_readerCardPair.GetContainerList(false);
        if (containers == nullptr)
            ThrowScardError(w::SCARD_E_UNEXPECTED, "Failed to get container");
        uint32_t id = 0;
        for (CardContainerRecord* container = containers->GetFirst(&id); container != nullptr;
             container = containers->GetNext(&id))
            if (container->GetObjectId() == objectId)
                return container;
        ThrowScardError(w::SCARD_E_NO_KEY_CONTAINER, "Failed to get container");
    } catch (const MinidriverException&) {
        if (raise)
            throw;
        QelLog::LogInfo() << "Container not found, exception caught and not passed on";
        return nullptr;
    }
}

// Gathers the certificates flagged 0x08 into one PKCS #7 store and writes it as "msroots". Without
// such certificates the file is still written, from a store to which nothing was added.
void MinidriverContext::LoadMsRoots()
{
    QelLog::LogDebug() << "Getting certs";
    Tarnel::Core::List<Tarnel::Core::CardCertificateRecord>* certificates = m_readerCardPair.GetCertificateList(false);
    if (certificates == nullptr)
        ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Failed to get certs from card");
    Pkcs7CertStore store;
    uint32_t id = 0;
    for (auto* record = certificates->GetFirst(&id); record != nullptr; record = certificates->GetNext(&id)) {
        if ((record->common.flags & 0x08) == 0)
            continue;
        Tarnel::Core::CardCertificate* certificate = m_readerCardPair.GetCardCertificate(record, false);
        // Unlike an unreadable key in GenerateFileSystem, one unreadable certificate fails the
        // whole load. The file has not been touched yet, so no incomplete set is written.
        if (certificate == nullptr)
            ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Failed to read cert from card");
        store.AddCert(certificate->Data(), certificate->Length());
    }
    const Bytes bag = store.Serialize();
    VirtualFileSystem& fileSystem = FileSystem();
    // Created only when absent, so a repeated load replaces the content of the existing file.
    if (!fileSystem.FileExists(VirtualFileSystem::kMscpDirectory, "msroots"))
        fileSystem.CreateFile(VirtualFileSystem::kMscpDirectory, "msroots", VirtualFileSystem::kAdminRoles,
                              w::EveryoneReadUserWriteAc);
    fileSystem.WriteFile(VirtualFileSystem::kMscpDirectory, "msroots", bag, VirtualFileSystem::kAdminRoles);
}

// Fills in one file on demand: "msroots", or a certificate file named by key kind and container
// index. If the container, key pair or certificate record is not found, it returns quietly and the
// file is not created.
void MinidriverContext::AddLazyLoadedMscpFile(const std::string& name)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::AddLazyLoadedMscpFile", 4);
    QelLog::LogInfo() << "Getting file " << name;
    // Keeps the card open until the method returns, so all the reads below share one opening.
    OpenScope scope = OpenCard(m_readerCardPair);
    std::smatch match;
    if (name == "msroots") {
        LoadMsRoots();
    } else if (std::regex_match(name, match, CertificateFileName())) {
        // Only logged, because GetContainerByIndex asks for the list again and turns a failure
        // into the null result handled below.
        if (m_readerCardPair.GetContainerList(false) == nullptr)
            QelLog::LogWarning() << "Failed to get card container list";
        // The pattern guarantees two digits, so stoul cannot throw here; "07" is read as decimal
        // 7.
        const uint32_t index = static_cast<uint32_t>(std::stoul(match[2].str()));
        CardContainerRecord* container = GetContainerByIndex(index, false);
        if (container == nullptr)
            return;
        CardPublicKeyRecord* publicKey = nullptr;
        Tarnel::Core::CardPrivateKeyRecord* privateKey = nullptr;
        const uint32_t kind = match[1].str() == "s" ? 1 : 0;
        if (m_readerCardPair.GetKeyPairRecords(container, kind, &publicKey, &privateKey) != Tarnel::Core::OK)
            return;
        Tarnel::Core::CardCertificateRecord* record = m_readerCardPair.FindCertificateOfPublicKey(publicKey);
        if (record == nullptr)
            return;
        Tarnel::Core::CardCertificate* certificate = m_readerCardPair.GetCardCertificate(record, false);
        // A record whose data cannot be read is an error, in contrast to the quiet returns above
        // for things that are not there.
        if (certificate == nullptr)
            ThrowScardError(w::SCARD_E_UNEXPECTED, "Failed to get card certificate data");
        VirtualFileSystem& fileSystem = FileSystem();
        fileSystem.CreateFile(VirtualFileSystem::kMscpDirectory, name, VirtualFileSystem::kAdminRoles,
                              w::EveryoneReadUserWriteAc);
        fileSystem.WriteFile(VirtualFileSystem::kMscpDirectory, name,
                             Bytes(certificate->Data(), certificate->Data() + certificate->Length()),
                             VirtualFileSystem::kAdminRoles);
        QelLog::LogInfo() << "Added cert file " << name << " to VFS";
    }
    // Shares what was read from the card with the other contexts. A name that matches neither form
    // also gets here, without a file having been added.
    UpdateCachedData();
}

} // namespace TarnelMinidriver
