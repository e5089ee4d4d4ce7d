// Certificate store handles: the five ways of opening one, the certificate
// list it keeps, searches over it, and the PKCS#11 start and stop.
#include "ExceptionStatus.h"
#include "HandleRegistry.h"
#include "OutputBuffers.h"
#include "LibraryState.h"
#include "OvkStatus.h"
#include "Pkcs11Initializer.h"
#include "StoreOperations.h"

#include <pennon/QelPennon.h>

#include <crypt2/Base64.h>
#include <crypt2/CryptException.h>
#include <crypt2/X509Store.h>
#include <library/X509Pkcs11Store.h>
#include <library/X509WinCardStore.h>
#include <library/X509WinStore.h>

#include <certmgr/Exceptions.h>
#include <platform/SecureWipe.h>
#include <platform/TextConv.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using QelCrypt2Lib::CryptException;
using QelPennon::CertStoreRecord;
using QelPennon::CryptStatus;
using QelPennon::HandleRegistry;

// One of these two goes to X509WinStore::Open as its flags, chosen by localMachine in
// OvkOpenWinCertStore. Both contain 0x4000; they differ in 0x10000 against 0x20000.
constexpr uint32_t kCurrentUserExisting = 0x14000;
constexpr uint32_t kLocalMachineExisting = 0x24000;

struct RecordDeleter {
    // Goes through the registry, which created the record; a plain delete would leave the registry
    // with an entry for a dead record.
    void operator()(CertStoreRecord* record) const { HandleRegistry::Instance().Destroy<CertStoreRecord>(record); }
};
using RecordPtr = std::unique_ptr<CertStoreRecord, RecordDeleter>;

std::wstring WideOf(const char16_t* text)
{
    // Unconvertible text becomes empty without notice. That is why the password of
    // OvkOpenMemCertStore does not pass through here but is converted where a failure can be
    // refused.
    return text != nullptr ? qelwin::Utf16ToWide(text).value_or(std::wstring()) : std::wstring();
}

// Makes the record, lets `open` fill in the store, takes its certificate
// list; on any failure nothing remains.
int32_t OpenStore(int32_t kind, CertStoreHandle** out, const std::function<void(CertStoreRecord&)>& open)
{
    try {
        // Until release() the pointer owns the record, so an exception from open or from the
        // listing destroys it again. *out is written as the last step and stays untouched on
        // failure.
        RecordPtr record(HandleRegistry::Instance().Create<CertStoreRecord>());
        record->kind = kind;
        open(*record);
        // The open callback must have set record.store, which is dereferenced here. The list is
        // taken once, and the indexes of the getters and searches refer to it for as long as the
        // handle lives, even if the underlying store changes.
        record->certificates = QelPennon::UserCertificates(*record->store);
        *out = reinterpret_cast<CertStoreHandle*>(record.release());
        return 0;
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    } catch (const QelCertMgrc::Exceptions::CardError& e) {
        return QelPennon::CardErrorStatus(e);
    } catch (...) {
        // Everything that is neither a crypto nor a card error ends here, not just a failed
        // allocation.
        return OVK_NTE_NO_MEMORY;
    }
}

// The certificate at the index, or null.
const QelCrypt2Lib::X509Certificate* At(const CertStoreRecord& record, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= record.certificates.size())
        return nullptr;
    return &record.certificates[static_cast<size_t>(index)];
}

// The wanted certificate comes as a function so that it is built after the checks and inside the
// try block: a null pointer is never parsed, and malformed data becomes a crypto status. Since the
// function cannot say that its pointer is null, the caller passes that separately in given.
int32_t Find(CertStoreHandle* store, const std::function<QelCrypt2Lib::X509Certificate()>& wanted,
             bool given, int32_t searchType, int32_t startIndex, int32_t* out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (!given || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        const int32_t index = QelPennon::FindInList(record->certificates, wanted(), searchType, startIndex);
        // *out is left alone when nothing matches, so a host looping over matches must stop on the
        // status and not on the index.
        if (index < 0)
            return OVK_NTE_NOT_FOUND;
        *out = index;
        return 0;
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

} // namespace

extern "C" {

int32_t OvkOpenWinCertStore(const char16_t* storeName, int32_t localMachine, CertStoreHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (storeName == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    return OpenStore(1, out, [&](CertStoreRecord& record) {
        record.storeName = storeName;
        record.localMachine = localMachine;
        auto store = std::make_shared<QelCrypt2Lib::X509WinStore>();
        record.store = store;
        // Any nonzero localMachine selects the machine's store. The false return is turned into an
        // exception so that OpenStore discards the record and answers with crypto error 100.
        if (!store->Open(WideOf(storeName), localMachine != 0 ? kLocalMachineExisting : kCurrentUserExisting))
            QelCrypt2Lib::ThrowCryptException(100, L"X509WinStore::Open() failed.");
    });
}

int32_t OvkOpenWinCardCertStore(CertStoreHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    return OpenStore(2, out, [](CertStoreRecord& record) {
        auto store = std::make_shared<QelCrypt2Lib::X509WinCardStore>();
        record.store = store;
        if (!store->Open())
            QelCrypt2Lib::ThrowCryptException(100, L"X509WinCardStore::Open() failed.");
    });
}

int32_t OvkOpenPkcs11CertStore(CertStoreHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    // The kind 3 given here is what OvkCloseCertStore later looks at to decide on a logout.
    return OpenStore(3, out, [](CertStoreRecord& record) {
        auto store = std::make_shared<QelCrypt2Lib::X509Pkcs11Store>();
        record.store = store;
        if (!store->Open())
            QelCrypt2Lib::ThrowCryptException(100, L"X509Pkcs11Store::Open() failed.");
    });
}

int32_t OvkOpenMemCertStore(const char* data, const char16_t* password, CertStoreHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (data == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    return OpenStore(0, out, [&](CertStoreRecord& record) {
        QelCrypt2Lib::ByteArray bytes;
        QelCrypt2Lib::Base64Decode(data, bytes);
        // The decoded bytes are kept in the record, so the pointer given to the memory store below
        // stays valid after this callback returns and its local array is gone.
        record.data.assign(bytes.begin(), bytes.end());
        if (password != nullptr)
            record.password = password;
        // Converted from the record's copy: a text made from the host's
        // pointer on the way would be given back unwiped. A password that
        // is no UTF-16 text (a lone surrogate) is refused, never taken as
        // another one.
        std::optional<std::wstring> converted = qelwin::Utf16ToWide(record.password);
        if (!converted)
            QelCrypt2Lib::ThrowCryptException(131, L"");
        std::wstring& widePassword = *converted;
        // The wide copy of the password has to be wiped on both ways out, after a failed
        // construction and after a good one. The bare throw passes the original exception on, so
        // OpenStore still sees its type and number. A null password reaches the store as null,
        // which keeps it distinct from an empty one.
        try {
            record.store = std::make_shared<QelCrypt2Lib::X509MemoryStore>(
                record.data.data(), static_cast<int>(record.data.size()),
                password != nullptr ? widePassword.c_str() : nullptr);
        } catch (...) {
            qelwin::SecureWipe(widePassword);
            throw;
        }
        qelwin::SecureWipe(widePassword);
    });
}

int32_t OvkOpenMemCertStorePem(const char* pem, CertStoreHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (pem == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    return OpenStore(0, out, [&](CertStoreRecord& record) {
        record.store = std::make_shared<QelCrypt2Lib::X509MemoryStore>(pem);
    });
}

int32_t OvkSetCertStoreCa(CertStoreHandle* store)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (QelPennon::ValidateCertStoreHandle(store) == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    // Records the handle without taking ownership: the host still has to close the store, and
    // closing it clears this entry. The same handle may serve as CA and as root store.
    QelPennon::LibraryState::Instance().SetCaStore(store);
    return 0;
}

int32_t OvkSetCertStoreRoot(CertStoreHandle* store)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (QelPennon::ValidateCertStoreHandle(store) == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    QelPennon::LibraryState::Instance().SetRootStore(store);
    return 0;
}

int32_t OvkCloseCertStore(CertStoreHandle* store)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    // The logout happens while the store still exists, and its failure must not keep the handle
    // from being closed.
    if (record->kind == 3) {
        try {
            if (auto* pkcs11 = dynamic_cast<QelCrypt2Lib::X509Pkcs11Store*>(record->store.get()))
                pkcs11->Logout();
        } catch (...) {
            // The handle goes all the same; the sessions close with the store.
        }
    }
    // A recorded CA or root store is forgotten with its handle.
    QelPennon::LibraryState& state = QelPennon::LibraryState::Instance();
    // Done before the record is destroyed, so the library state does not go on naming a closed
    // store. Both tests are needed because one handle can be recorded in both places.
    if (state.GetCaStore() == store)
        state.SetCaStore(nullptr);
    if (state.GetRootStore() == store)
        state.SetRootStore(nullptr);
    HandleRegistry::Instance().Destroy<CertStoreRecord>(record);
    return 0;
}

int32_t OvkGetCountCertificates(CertStoreHandle* store, int32_t* out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    *out = static_cast<int32_t>(record->certificates.size());
    return 0;
}

int32_t OvkGetCertificateDer(CertStoreHandle* store, int32_t index, unsigned char** out, int32_t* outLength)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr || outLength == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    // With three certificates, 0 to 2 are valid; -1 or 3 gives null and answers
    // OVK_NTE_INVALID_PARAMETER, unlike the PAdES getters, which treat such an index as an empty
    // result.
    const QelCrypt2Lib::X509Certificate* cert = At(*record, index);
    if (cert == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        const QelCrypt2Lib::ByteArray der = cert->Export();
        return QelPennon::CopyBytes(std::vector<unsigned char>(der.begin(), der.end()), out, outLength);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

int32_t OvkGetCertificatePem(CertStoreHandle* store, int32_t index, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    const QelCrypt2Lib::X509Certificate* cert = At(*record, index);
    if (cert == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        return QelPennon::CopyNarrowText(cert->ExportPEM(), out);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

int32_t OvkGetCertificate(CertStoreHandle* store, int32_t index, CertificateHandle** out)
{
    unsigned char* der = nullptr;
    int32_t length = 0;
    // Store, handle and index are all checked by this call. After a failure no buffer has been
    // handed over, so the early return has nothing to free.
    const int32_t status = OvkGetCertificateDer(store, index, &der, &length);
    if (status != 0)
        return status;
    const int32_t loaded = OvkLoadCertificateDer(der, length, out);
    // Freed whether or not the load succeeded, and after it, because the load reads from this
    // buffer.
    QelPennon::FreeOutputBuffer(der);
    return loaded;
}

int32_t OvkFindCertificateDer(CertStoreHandle* store, const unsigned char* der, int32_t length, int32_t searchType,
                              int32_t startIndex, int32_t* out)
{
    // The length is not checked here but goes to the certificate's constructor as given, within
    // the try block of Find.
    return Find(
        store, [&] { return QelCrypt2Lib::X509Certificate(der, length); }, der != nullptr, searchType, startIndex,
        out);
}

int32_t OvkFindCertificatePem(CertStoreHandle* store, const char* pem, int32_t searchType, int32_t startIndex,
                              int32_t* out)
{
    return Find(
        store, [&] { return QelCrypt2Lib::X509Certificate(pem); }, pem != nullptr, searchType, startIndex, out);
}

int32_t OvkInitializePkcs11(void)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    try {
        return QelPennon::Pkcs11Initializer::Instance().Initialize();
    } catch (...) {
        // Every exception of the start is reported as not found, and none crosses the C interface.
        return OVK_NTE_NOT_FOUND;
    }
}

int32_t OvkFinalizePkcs11(void)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    return QelPennon::Pkcs11Initializer::Instance().Finalize();
}

} // extern "C"
