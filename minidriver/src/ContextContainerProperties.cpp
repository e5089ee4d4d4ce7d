// Container properties: the container's keys and PIN, its key-origin proof
// and certificate request, and the certificate of one of its keys.
#include <algorithm>
#include <cstring>

#include "CardScopes.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "WideText.h"
#include "common/CoreResult.h"
#include "common/QelLog.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// Reads and writes the properties of one container, chosen by name. The getter reports the needed
// length and copies into the caller's buffer; the setter stores or deletes a certificate request,
// or writes a key's certificate both to the virtual file system and to the card. Requests are
// found by one shared helper, and keys by the container's index. After a change to the card,
// UpdateCachedData() has to follow; when a certificate write fails, the file is put back as it
// was.
const std::u16string kVendor = u"Qel Tarnel Minidriver ";

// Copied bytewise because the caller's buffer need not be aligned for a 32-bit write.
void PutWord(w::PBYTE data, uint32_t value)
{
    std::memcpy(data, &value, sizeof(value));
}

// Asks for the count, then fetches the records and trims the list to what the second call
// delivered: if the first says 2 and the second 1, one record is returned. A negative answer from
// either call becomes an empty list, so callers see a failed search as "no request".
std::vector<Tarnel::Core::CardFileStorageRecord*> Requests(Tarnel::Core::ReaderCardPair& pair,
                                                           Tarnel::Core::CardContainerRecord* container)
{
    const int32_t count = pair.FindCertificateRequests(container, 0, nullptr);
    if (count <= 0)
        return {};
    std::vector<Tarnel::Core::CardFileStorageRecord*> requests(static_cast<size_t>(count));
    requests.resize(static_cast<size_t>(
        std::max(0, pair.FindCertificateRequests(container, static_cast<uint32_t>(count), requests.data()))));
    return requests;
}

} // namespace

// The data pointer must be non-null even when the caller only wants the size. A too small buffer
// then gives an error, with the needed length already stored for the fixed-size properties and the
// request.
void MinidriverContext::CardGetContainerProperty(w::BYTE containerIndex, w::LPCWSTR property, w::PBYTE data,
                                                 w::DWORD dataLength, w::PDWORD neededLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardGetContainerProperty", 4);
    if (property == nullptr || data == nullptr || neededLength == nullptr || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    const std::u16string name = WideText(property);
    QelLog::LogInfo() << "bContainerIndex=" << static_cast<uint32_t>(containerIndex) << ", cbData=" << dataLength;
    if (name == u"Container Info") {
        // The caller states the structure version in the first four bytes of its buffer, which are
        // read before the buffer is overwritten. Versions 0 and 1 are accepted.
        if (dataLength >= 4) {
            uint32_t version = 0;
            std::memcpy(&version, data, sizeof(version));
            if (version > 1)
                ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH));
        }
        *neededLength = sizeof(w::CONTAINER_INFO);
        if (dataLength < sizeof(w::CONTAINER_INFO))
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
        CardGetContainerInfo(containerIndex, 0, reinterpret_cast<w::CONTAINER_INFO*>(data));
        return;
    }
    // An unknown name is refused before the container is looked up.
    if (name != u"PIN Identifier" && name != kVendor + u"container is eSign" &&
        name != kVendor + u"Key origin proof" && name != kVendor + u"cert request")
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Unknown property");
    OpenScope scope = OpenCard(m_readerCardPair);
    Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(containerIndex, true);
    const std::vector<Tarnel::Core::CardPublicKeyRecord*> keys = GetKeysInContainer(container);
    if (name == u"PIN Identifier") {
        *neededLength = 4;
        if (dataLength < 4)
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
        Tarnel::Core::CardPublicKeyRecord* publicKey = nullptr;
        Tarnel::Core::CardPrivateKeyRecord* privateKey = nullptr;
        // The signature key's access class wins when the container has such a pair; otherwise the
        // container's own class decides which PIN is named.
        const bool signaturePair = m_readerCardPair.GetKeyPairRecords(container, 1, &publicKey, &privateKey) == 0;
        PutWord(data, MinidriverPinIdFromCardPin(signaturePair ? publicKey->common.accessClass
                                                               : container->common.accessClass));
    } else if (name == kVendor + u"container is eSign") {
        *neededLength = 4;
        if (dataLength < 4)
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
        // One key with bit 0x80 is enough. Creation sets that bit with flags 0x90 but not with
        // 0x110.
        uint32_t esign = 0;
        for (Tarnel::Core::CardPublicKeyRecord* key : keys)
            if (key->common.flags & 0x80)
                esign = 1;
        PutWord(data, esign);
    } else if (name == kVendor + u"Key origin proof") {
        // The first key with signature bit 0x10 is preferred; without one, the container's first
        // key is used.
        Tarnel::Core::CardPublicKeyRecord* chosen = nullptr;
        for (Tarnel::Core::CardPublicKeyRecord* key : keys)
            if (chosen == nullptr && (key->common.flags & 0x10))
                chosen = key;
        if (chosen == nullptr && !keys.empty())
            chosen = keys.front();
        if (chosen == nullptr)
            ThrowScardError(w::SCARD_E_UNEXPECTED, "Published container with no keys? WTF?");
        // Goes in as the buffer's size and comes back as the proof's length, which is passed on
        // after the call has succeeded.
        uint32_t length = dataLength;
        RaiseCoreResult(m_readerCardPair.ComputeProof(chosen, data, &length), &m_readerCardPair,
                        "Proof computation failed");
        *neededLength = length;
    } else { // the certificate request
        const std::vector<Tarnel::Core::CardFileStorageRecord*> requests = Requests(m_readerCardPair, container);
        if (requests.empty())
            ThrowScardError(w::SCARD_E_FILE_NOT_FOUND, "Did not find any requests in container");
        // If the container holds several requests, the first one is returned.
        Tarnel::Core::CardFileStorage* request = m_readerCardPair.GetCardFileStorage(requests.front(), false);
        if (request == nullptr)
            ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Did not find any requests in container");
        *neededLength = request->Length();
        if (dataLength < request->Length())
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
        std::memcpy(data, request->Data(), request->Length());
        fileSystemStamp_ = FileSystem().GetChangeStamp();
    }
}

void MinidriverContext::CardSetContainerProperty(w::BYTE containerIndex, w::LPCWSTR property, w::PBYTE data,
                                                 w::DWORD dataLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardSetContainerProperty", 4);
    if (property == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    const std::u16string name = WideText(property);
    QelLog::LogInfo() << "bContainerIndex=" << static_cast<uint32_t>(containerIndex) << ", cbDataLen=" << dataLength
                      << ", dwFlags=0x" << HexNumber(flags);
    // Flags have a meaning for the certificate property alone, where they select the key.
    if (flags != 0 && name != u"SmartCardKeyCertificate")
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if (name == kVendor + u"cert request") {
        OpenScope scope = OpenCard(m_readerCardPair);
        Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(containerIndex, true);
        const std::vector<Tarnel::Core::CardFileStorageRecord*> requests = Requests(m_readerCardPair, container);
        // Data present means store, no data means delete. A container takes one request, so
        // replacing it needs a deletion first.
        if (data != nullptr && dataLength != 0) {
            if (!requests.empty())
                ThrowScardError(static_cast<int32_t>(w::ERROR_FILE_EXISTS),
                                "There is already a cert request in this container");
            Tarnel::Core::CardFileStorageRecord* created = nullptr;
            RaiseCoreResult(m_readerCardPair.CreateCertificateRequest(data, dataLength, container, &created),
                            &m_readerCardPair, "Failed to import cert request");
            UpdateCachedData();
            return;
        }
        // Deleting when there is no request succeeds, without a login.
        if (requests.empty())
            return;
        LoginScope login = LoginCard(w::ROLE_USER);
        for (Tarnel::Core::CardFileStorageRecord* request : requests) {
            RaiseCoreResult(m_readerCardPair.DeleteCertificateRequest(request), &m_readerCardPair,
                            "Failed to delete cert request");
            // Refreshed after every deletion, so a failure on the next request does not leave the
            // cached data listing one already gone.
            UpdateCachedData();
            QelLog::LogDebug() << "Deleted cert request";
        }
        return;
    }
    if (name == u"SmartCardKeyCertificate") {
        if (data == nullptr || dataLength == 0)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
        const Bytes certificate(data, data + dataLength);
        OpenScope scope = OpenCard(m_readerCardPair);
        // Comes before the file and the card are touched, so a certificate refused here leaves
        // nothing to undo.
        CheckIssuerOnCard(certificate);
        Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(containerIndex, true);
        // Flag value 2 selects the signature key; any other value selects the exchange key.
        const bool signature = flags == 2;
        Tarnel::Core::CardPublicKeyRecord* publicKey = nullptr;
        Tarnel::Core::CardPrivateKeyRecord* privateKey = nullptr;
        RaiseCoreResult(m_readerCardPair.GetKeyPairRecords(container, signature ? 1 : 0, &publicKey, &privateKey),
                        &m_readerCardPair, "Failed to find corresponding key");
        // The index is padded to two digits: signature key 3 gives "ksc03" and exchange key 12
        // gives "kxc12".
        std::string file = signature ? "ksc" : "kxc";
        if (containerIndex < 10)
            file += '0';
        file += std::to_string(containerIndex);
        VirtualFileSystem& fileSystem = FileSystem();
        const bool existed = fileSystem.FileExists("mscp", file);
        // The old content is kept so that the handler below can restore it.
        const Bytes previous = existed ? fileSystem.ReadFile("mscp", file, VirtualFileSystem::kAdminRoles) : Bytes();
        if (!existed)
            fileSystem.CreateFile("mscp", file, VirtualFileSystem::kAdminRoles, w::EveryoneReadUserWriteAc);
        try {
            bool same = false;
            // Yields the certificate the key already has, if any, and sets same when it equals the
            // new one.
            Tarnel::Core::CardCertificateRecord* existing = CertificateOfKey(publicKey, certificate, same);
            if (same) {
                QelLog::LogInfo() << "Cert already exists, success";
                // The file was created just above for nothing, so it is removed again; a file that
                // was there before stays as it is.
                if (!existed)
                    fileSystem.DeleteFile("mscp", file, VirtualFileSystem::kAdminRoles);
                return;
            }
            fileSystem.WriteFile("mscp", file, certificate, VirtualFileSystem::kAdminRoles);
            Tarnel::Core::CardCertificateRecord* created = nullptr;
            // The new certificate is created before the old one is deleted, so a failed creation
            // leaves the key with its previous certificate.
            RaiseCoreResult(m_readerCardPair.CreateCertificateClient(data, dataLength, publicKey, &created),
                            &m_readerCardPair, "Failed to write cert to card");
            if (existing != nullptr)
                RaiseCoreResult(m_readerCardPair.DeleteCertificate(existing), &m_readerCardPair,
                                "Failed to delete previous cert");
            UpdateCachedData();
        } catch (...) {
            // Restores the old content, or removes the file created by this call. Errors during
            // the restore are swallowed so that they do not replace the real cause.
            try {
                if (existed)
                    fileSystem.WriteFile("mscp", file, previous, VirtualFileSystem::kAdminRoles);
                else
                    fileSystem.DeleteFile("mscp", file, VirtualFileSystem::kAdminRoles);
            } catch (...) {
            }
            // The inner handler has finished by now, so this rethrows the original error.
            throw;
        }
        return;
    }
    // An unknown name is "unsupported" here, whereas the getter calls it an invalid parameter.
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

} // namespace TarnelMinidriver
