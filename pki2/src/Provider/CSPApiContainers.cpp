// The instance side of CSPApi: contexts, containers and keys, the maker's
// card contents and provider information.
#include "pki2/CSPApi.h"

#include "pki2/CardIdentifier.h"
#include "pki2/CertificatesTools.h"
#include "pki2/GlobalOpts.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/PrivateKeyCSP.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiSessionKey.h>
#include <platform/LastError.h>
#include <platform/TextConv.h>
#include <platform/WinError.h>

#include <common/QelException.h>

#include <cstring>
#include <string>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

// The union of CRYPT_DELETEKEYSET (0x10) and the two single-key deletion flags below.
// CreateContextImpl uses it to recognise calls that yield no usable handle, so a new deletion flag
// must be added here too.
constexpr DWORD kDeletionMask = 0x0C000010;
constexpr DWORD kDeleteSignatureKey = 0x04000000;
constexpr DWORD kDeleteOtherKey = 0x08000000;
constexpr uint32_t kNteNoMemory = 0x8009000E;
constexpr uint32_t kScardNoMemory = 0x80100006;
// Provider names are compared exactly with these two strings to choose extra acquire flags.
const wchar_t kBaseSmartCardCsp[] = L"Microsoft Base Smart Card Crypto Provider";
const wchar_t kAesCsp[] = L"Microsoft Enhanced RSA and AES Cryptographic Provider";

// NTE_FAIL is a general failure code, but here it is read as a full card, which is why the
// messages built on it say "probably".
bool IsCardFull(uint32_t error)
{
    return error == NTE_FAIL || error == kScardNoMemory;
}

std::u16string Utf16(const std::wstring& text)
{
    return WideToUtf16(text).value_or(std::u16string());
}

// The 32-bit identifiers of a list of 4-byte entries (the first byte each).
std::vector<DWORD> Identifiers(const std::vector<BYTE>& list, DWORD size)
{
    // Only complete entries count, and only within both the reported size and the buffer. With 10
    // bytes, offsets 0 and 4 are read and the last two bytes are ignored. Since one byte is taken,
    // an identifier lies between 0 and 255.
    std::vector<DWORD> ids;
    for (size_t offset = 0; offset + 4 <= size && offset + 4 <= list.size(); offset += 4)
        ids.push_back(list[offset]);
    return ids;
}

} // namespace

// Releases the handle held so far before taking over the other one, which is left at 0. Without
// the self test, an object assigned to itself would release its handle and lose it.
CSPApi::CSPContext& CSPApi::CSPContext::operator=(CSPContext&& other) noexcept
{
    if (this != &other) {
        if (m_handle != 0)
            CryptReleaseContext(m_handle, 0);
        m_handle = other.Release();
    }
    return *this;
}

CSPApi::CSPContext::~CSPContext()
{
    if (m_handle != 0)
        CryptReleaseContext(m_handle, 0);
}

// Gives up ownership without closing the context; the caller must see to its release from here on.
HCRYPTPROV CSPApi::CSPContext::Release()
{
    const HCRYPTPROV handle = m_handle;
    m_handle = 0;
    return handle;
}

// Does not contact the provider. The operations acquire a context of their own when they run, so a
// wrong name or type shows up only then.
CSPApi::CSPApi(DWORD providerType, WString providerName)
    : m_providerName(std::move(providerName)), m_providerType(providerType)
{
}

CSPApi::~CSPApi() = default;

// Empty when no card is set, in which case CreateContext builds the container name with an empty
// reader.
CSPApi::WString CSPApi::ReaderInUse() const
{
    return m_card != nullptr ? WString(m_card->GetReaderName()) : WString();
}

CSPApi::CSPContext CSPApi::CreateContext(const WString& containerName, DWORD flags)
{
    return CreateContextImpl(Utils::MakeFullContainerName(ReaderInUse(), containerName), flags);
}

CSPApi::CSPContext CSPApi::CreateContextWithReader(const WString& readerName, DWORD flags)
{
    return CreateContextImpl(Utils::MakeFullReaderName(readerName), flags);
}

// Acquires the context for a name that is already complete, and is the one place where the global
// silent option is applied. Failure throws 209 with the Windows error as system error; GenerateKey
// and ImportKey depend on that number to recognise an existing container.
CSPApi::CSPContext CSPApi::CreateContextImpl(const WString& fullName, DWORD flags)
{
    const bool deletion = (flags & kDeletionMask) != 0;
    if (GlobalOpts::GetInstance().m_silent)
        flags |= CRYPT_SILENT;
    Log::Debug() << "CryptAcquireContext with provider: " << m_providerName << ", providerType: " << m_providerType
                 << ", container: " << fullName << ", flags: " << flags;
    const std::u16string container = Utf16(fullName);
    const std::u16string provider = Utf16(m_providerName);
    HCRYPTPROV handle = 0;
    // An empty name must become a null pointer, which CryptoAPI takes as the default container, or
    // as no container at all with CRYPT_VERIFYCONTEXT.
    if (!CryptAcquireContextW(&handle, fullName.empty() ? nullptr : container.c_str(), provider.c_str(),
                              m_providerType, flags)) {
        // The error is fetched before anything else, because the conversion and string building
        // below may overwrite it.
        const int error = LastErrorNumber();
        const int pkiType = ProviderManagerImplWin::ConvertProvTypeWinToPki(m_providerType);
        QelPKI2Exception::Throw(209,
                                L"CryptAcquireContext failed! provider: '" + m_providerName + L"', providerType: '" +
                                    std::to_wstring(pkiType) + L"', container '" + fullName + L"', with flags: '" +
                                    std::to_wstring(flags) + L"'",
                                error);
    }
    // After a deletion the handle value is undefined. An empty context keeps the destructor from
    // releasing it.
    if (deletion)
        return CSPContext();
    return CSPContext(handle);
}

// A context that cannot be acquired is logged and gives an empty list, while an error during the
// enumeration itself throws. An empty result therefore does not prove that there are no
// containers.
qelstd::QelVector<CSPApi::WString> CSPApi::EnumerateContainers()
{
    qelstd::QelVector<WString> names;
    // Without a container of its own: a software CSP's default container
    // need not exist.
    DWORD flags = CRYPT_SILENT | CRYPT_VERIFYCONTEXT;
    if (m_providerName == kBaseSmartCardCsp) {
        Log::Debug() << "Provider is '" << m_providerName << "' adding CRYPT_DEFAULT_CONTAINER_OPTIONAL flag ("
                     << CRYPT_DEFAULT_CONTAINER_OPTIONAL << ")";
        flags |= CRYPT_DEFAULT_CONTAINER_OPTIONAL;
    }
    CSPContext context;
    try {
        context = CreateContext(WString(), flags);
    } catch (const QelPKI2Exception& e) {
        Log::Error() << e.ToString();
        return names;
    }
    // CRYPT_FIRST restarts the enumeration, so it is used in the first round only; the loop step
    // sets it to 0 for the rest.
    DWORD enumFlag = CRYPT_FIRST;
    for (;; enumFlag = 0) {
        DWORD size = 0;
        if (!CryptGetProvParam(context.Get(), PP_ENUMCONTAINERS, nullptr, &size, enumFlag)) {
            const uint32_t error = GetLastError();
            if (error == static_cast<uint32_t>(ERROR_NO_MORE_ITEMS))
                break;
            QelPKI2Exception::Throw(209, L"CryptGetProvParam(PP_ENUMCONTAINERS) failed!", static_cast<int>(error));
        }
        // One extra zero byte keeps the name terminated for the conversion, which gets no length.
        std::vector<BYTE> name(size + 1, 0);
        if (CryptGetProvParam(context.Get(), PP_ENUMCONTAINERS, name.data(), &size, enumFlag))
            names.push_back(Utils::MultiByte2QelStringW(reinterpret_cast<const char*>(name.data()), "char"));
    }
    return names;
}

// Moves the provider handle out of context into the key object, so the caller's context is empty
// afterwards and its destructor does not close a provider the key still works with. The key handle
// passes to the new object as well.
std::unique_ptr<PrivateKeyCSP> CSPApi::MakeKey(CSPContext& context, HCRYPTKEY key, const WString& containerName,
                                               DWORD keySpec)
{
    auto made = std::make_unique<PrivateKeyCSP>(key, containerName, keySpec);
    made->SetProviderHandle(context.Release());
    made->SetWindowsProviderType(m_providerType);
    made->SetReaderName(ReaderInUse());
    return made;
}

// Creates the container or opens an existing one, refuses if it already holds a key of this spec,
// then generates the key. If generation fails, a container made by this call is deleted again,
// while one that was there before is left alone.
std::unique_ptr<PrivateKeyCSP> CSPApi::GenerateKey(const WString& containerName, unsigned keyBits, DWORD keySpec,
                                                   DWORD flags)
{
    QELPKI2_FUNC_SCOPE();
    Log::Debug() << "Key name: " << containerName << ", keySize: " << keyBits << ", keySpec: " << keySpec
                 << ", flags: " << flags;
    // CryptGenKey takes the key length in the upper 16 bits of its flags. 2048 bits with
    // CRYPT_EXPORTABLE (1) give 0x08000001. The length must be below 65536, and flags should stay
    // in the lower half so as not to alter it.
    const DWORD generationFlags = (static_cast<DWORD>(keyBits) << 16) | flags;
    CSPContext context;
    bool created = true;
    try {
        context = CreateContext(containerName, CRYPT_NEWKEYSET);
    } catch (const QelPKI2Exception& e) {
        const uint32_t error = static_cast<uint32_t>(e.GetSystemErrorNum());
        // A container can hold one signature key and one exchange key, so an existing one may
        // still have room for this spec. It is reopened without CRYPT_NEWKEYSET.
        if (error == NTE_EXISTS) {
            Log::Warning() << "Container exists, may not contain key with spec " << keySpec << ", proceeding...";
            context = CreateContext(containerName, 0);
            // This keeps the cleanup below from deleting a container that may hold someone's other
            // key.
            created = false;
        } else if (IsCardFull(error)) {
            QelPKI2Exception::ThrowAndLog(229, e.GetErrorMessage() + L"There is probably not enougth space on card!",
                                          e.GetSystemErrorNum());
        } else {
            throw;
        }
    }
    HCRYPTKEY existing = 0;
    // A successful lookup is the bad case here: the slot is taken. The handle was needed for the
    // test alone and is destroyed before the throw.
    if (CryptGetUserKey(context.Get(), keySpec, &existing)) {
        CryptDestroyKey(existing);
        QelPKI2Exception::ThrowAndLog(209, L"GenerateKey(): key already exists!", LastErrorNumber());
    }
    HCRYPTKEY key = 0;
    if (!CryptGenKey(context.Get(), keySpec, generationFlags, &key)) {
        // Saved before the cleanup, whose own API calls would replace the last error.
        const uint32_t error = GetLastError();
        if (created) {
            // The open context is released first, so that the container is no longer held by this
            // call when it is deleted.
            context = CSPContext();
            CreateContext(containerName, CRYPT_DELETEKEYSET);
        }
        if (IsCardFull(error) || error == kNteNoMemory)
            QelPKI2Exception::ThrowAndLog(229, L"CryptGenKey() failed! There is probably not enougth space on card!",
                                          static_cast<int>(error));
        QelPKI2Exception::ThrowAndLog(209, L"CryptGenKey() failed!", static_cast<int>(error));
    }
    auto made = MakeKey(context, key, containerName, keySpec);
    made->SetAlgorithm(IPrivateKey::AlgRSA);
    return made;
}

// Follows the same pattern as GenerateKey: new container, fallback to an existing one, and removal
// of a container created here if the import fails. The keySpec is not passed to CryptImportKey; it
// is only logged and recorded on the result. No algorithm is set on the returned key, unlike in
// GenerateKey and OpenKey.
std::unique_ptr<PrivateKeyCSP> CSPApi::ImportKey(const Bytes& blob, const WString& containerName, DWORD keySpec,
                                                 DWORD flags)
{
    CSPContext context;
    bool created = true;
    try {
        context = CreateContext(containerName, CRYPT_NEWKEYSET);
    } catch (const QelPKI2Exception& e) {
        if (static_cast<uint32_t>(e.GetSystemErrorNum()) != NTE_EXISTS)
            throw;
        Log::Debug() << "Container exists, may not contain key with spec " << keySpec << ", proceeding...";
        context = CreateContext(containerName, 0);
        created = false;
    }
    HCRYPTKEY key = 0;
    // The zero handle means that the blob is not decrypted or verified with another key during the
    // import.
    if (!CryptImportKey(context.Get(), blob.data(), static_cast<DWORD>(blob.size()), 0, flags, &key)) {
        const uint32_t error = GetLastError();
        if (created) {
            context = CSPContext();
            CreateContext(containerName, CRYPT_DELETEKEYSET);
        }
        if (error == NTE_FAIL)
            QelPKI2Exception::ThrowAndLog(229, L"CryptImportKey() failed! There is probably not enougth space on card!",
                                          static_cast<int>(error));
        QelPKI2Exception::ThrowAndLog(209, L"CryptImportKey() failed!", static_cast<int>(error));
    }
    return MakeKey(context, key, containerName, keySpec);
}

// If the container has no key of this spec, the exception unwinds through context, whose
// destructor closes the provider again.
std::unique_ptr<PrivateKeyCSP> CSPApi::OpenKey(const WString& containerName, DWORD keySpec)
{
    CSPContext context = CreateContext(containerName, 0);
    HCRYPTKEY key = 0;
    if (!CryptGetUserKey(context.Get(), keySpec, &key))
        QelPKI2Exception::Throw(209, L"CryptGetUserKey() failed!", LastErrorNumber());
    auto made = MakeKey(context, key, containerName, keySpec);
    made->SetAlgorithm(IPrivateKey::AlgRSA);
    return made;
}

// By default the whole container goes, including a key of the other spec. Only the CSP recognised
// by IsTarnelCSP, from version 2.64 on, is asked to delete the single key named by keySpec.
void CSPApi::DeleteKey(const WString& containerName, DWORD keySpec)
{
    DWORD flags = CRYPT_DELETEKEYSET;
    // The provider name is tested first, so other CSPs are spared the extra context that
    // GetVersion opens.
    if (IsTarnelCSP() && !Utils::IsLessThanVersion(Utils::WideChar2String(GetVersion().c_str(), "UTF-8"), "2.64"))
        flags = keySpec == AT_SIGNATURE ? kDeleteSignatureKey : kDeleteOtherKey;
    CreateContext(containerName, flags);
}

void CSPApi::DeleteContainer(const WString& containerName)
{
    // The acquire call itself does the deletion; the context it returns is empty and can be
    // dropped.
    CreateContext(containerName, CRYPT_DELETEKEYSET);
}

void CSPApi::SetAsDefaultContainer(const WString& containerName)
{
    CSPContext context = CreateContext(containerName, 0);
    if (!CryptSetProvParam(context.Get(), PP_SET_DEFAULT_CONTAINER, nullptr, 0))
        QelPKI2Exception::ThrowAndLog(209, L"CryptSetProvParam() with PP_SET_DEFAULT_CONTAINER failed!", LastErrorNumber());
}

void CSPApi::ImportRootCert(const RootCertificate& root)
{
    // The cmf form wins when both are present, and oxb serves as the fallback.
    const Bytes& data = !root.cmf.empty() ? root.cmf : root.oxb;
    if (data.empty())
        QelPKI2Exception::Throw(102, L"Importing root certificate from wrong format! Only cmf or oxb is supported!");
    CSPContext context = CreateContext(WString(), CRYPT_VERIFYCONTEXT);
    // CryptSetProvParam has no length argument, so the size of the data travels in the flags.
    if (!CryptSetProvParam(context.Get(), PP_IMPORTROOTCERT, data.data(), static_cast<DWORD>(data.size())))
        QelPKI2Exception::ThrowAndLog(209, L"CryptSetProvParam() with PP_IMPORTROOTCERT failed!", LastErrorNumber());
}

namespace {

// The identifier list of that parameter (size query, then the read).
std::vector<DWORD> ReadIdentifiers(HCRYPTPROV context, DWORD param, const wchar_t* failure)
{
    DWORD size = 0;
    if (!CryptGetProvParam(context, param, nullptr, &size, 0))
        QelPKI2Exception::ThrowAndLog(209, failure, static_cast<int>(GetLastError()));
    // The second call updates size to the bytes really delivered, and Identifiers stops there
    // rather than at the end of the buffer.
    std::vector<BYTE> list(size, 0);
    if (!CryptGetProvParam(context, param, list.data(), &size, 0))
        QelPKI2Exception::ThrowAndLog(209, failure, static_cast<int>(GetLastError()));
    return Identifiers(list, size);
}

// The certificate of that identifier; false when the CSP gives none.
bool ReadCertificate(HCRYPTPROV context, DWORD param, DWORD id, qelstd::QelArray<unsigned char>& der)
{
    DWORD size = 0;
    if (!CryptGetProvParam(context, param, nullptr, &size, 0))
        return false;
    // The buffer must have room for the 4-byte identifier copied into it below.
    if (size < sizeof(DWORD))
        throw qelstd::StdLibException(100, nullptr);
    der.assign(size, 0);
    // The buffer serves both ways: it carries the wanted identifier in and the certificate out,
    // overwriting the identifier.
    std::memcpy(der.data(), &id, sizeof id);
    if (!CryptGetProvParam(context, param, der.data(), &size, 0))
        return false;
    // Cuts off unused bytes, since callers compare the whole array with a certificate. The minimum
    // keeps a larger reported size from growing the array.
    der.resize(std::min<size_t>(size, der.size()));
    return true;
}

} // namespace

// Looks for the certificate by comparing its full encoding, because the CSP deletes by identifier.
// The first match is removed and the search ends; if nothing matches, the method returns without
// an error.
void CSPApi::DeleteRootCert(const Bytes& der)
{
    CSPContext context = CreateContext(WString(), 0);
    for (DWORD id : ReadIdentifiers(context.Get(), PP_GETROOTIDS, L"CryptGetProvParam() with PP_GETROOTIDS failed!")) {
        Bytes certificate;
        // An identifier whose certificate cannot be read is passed over, so one bad entry does not
        // stop the search.
        if (!ReadCertificate(context.Get(), PP_GETROOTCERT, id, certificate) || certificate != der)
            continue;
        if (!CryptSetProvParam(context.Get(), PP_DELETEROOTCERT, reinterpret_cast<const BYTE*>(&id), 0))
            QelPKI2Exception::ThrowAndLog(209, L"CryptSetProvParam() with PP_DELETEROOTCERT failed!", LastErrorNumber());
        return;
    }
}

void CSPApi::ImportPartnerCert(const Bytes& der)
{
    CSPContext context = CreateContext(WString(), CRYPT_VERIFYCONTEXT);
    if (!CryptSetProvParam(context.Get(), PP_IMPORTPARTNERCERT, der.data(), 0))
        QelPKI2Exception::ThrowAndLog(209, L"CryptSetProvParam() with PP_IMPORTPARTNERCERT failed!", LastErrorNumber());
}

// Works in two modes. With an empty toDelete it returns the readable partner certificates;
// otherwise it deletes the first one equal to toDelete and returns an empty list, whether or not a
// match was found.
qelstd::QelVector<CSPApi::Bytes> CSPApi::GetPartnerCerts(const Bytes& toDelete)
{
    qelstd::QelVector<Bytes> found;
    CSPContext context = CreateContext(WString(), 0);
    for (DWORD id :
         ReadIdentifiers(context.Get(), PP_GETPARTNERIDS, L"CryptGetProvParam() with PP_GETPARTNERIDS failed!")) {
        Bytes certificate;
        if (!ReadCertificate(context.Get(), PP_GETPARTNERCERT, id, certificate))
            continue;
        if (!toDelete.empty() && certificate == toDelete) {
            if (!CryptSetProvParam(context.Get(), PP_DELETEPARTNERCERT, reinterpret_cast<const BYTE*>(&id), 0))
                QelPKI2Exception::ThrowAndLog(209, L"CryptSetProvParam() with PP_DELETEPARTNERCERT failed!",
                                              LastErrorNumber());
            // The remaining entries need no reading, as the list is discarded below in this mode.
            break;
        }
        found.push_back(certificate);
    }
    if (!toDelete.empty())
        found.clear();
    return found;
}

// Addresses the card through the given reader, not through the reader in use.
// CRYPT_DEFAULT_CONTAINER_OPTIONAL lets the call work on a card without a default container.
CSPApi::WString CSPApi::GetCardNumber(const WString& readerName, DWORD param)
{
    CSPContext context = CreateContextWithReader(readerName, CRYPT_DEFAULT_CONTAINER_OPTIONAL);
    DWORD size = 0;
    if (!CryptGetProvParam(context.Get(), param, nullptr, &size, 0))
        QelPKI2Exception::Throw(209, L"CryptGetProvParam(PP_CARDNUMBER) failed!", LastErrorNumber());
    std::vector<char> text(size + 1, 0);
    if (!CryptGetProvParam(context.Get(), param, reinterpret_cast<BYTE*>(text.data()), &size, 0))
        QelPKI2Exception::Throw(209, L"CryptGetProvParam(PP_CARDNUMBER) failed!", LastErrorNumber());
    // The length ends at the first zero or at the reported size, whichever comes first, so a
    // terminator counted in the size does not end up in the result.
    return Utils::MultiByte2QelStringW(text.data(), strnlen(text.data(), std::min<size_t>(size, text.size())),
                                       "UTF-8");
}

// Opens a context just for this one query. A failed query is reported through the return value,
// but a failed acquire throws.
BOOL CSPApi::GetProperty(DWORD param, BYTE* data, DWORD* size, DWORD flags)
{
    CSPContext context = CreateContext(WString(), CRYPT_VERIFYCONTEXT);
    return GetProperty(context.Get(), param, data, size, flags);
}

BOOL CSPApi::GetProperty(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* size, DWORD flags)
{
    return CryptGetProvParam(provider, param, data, size, flags);
}

CSPApi::WString CSPApi::GetVersion()
{
    const DWORD version = GetVersionNum();
    // The major number is in the second byte and the minor in the lowest: 0x0240 gives "2.64", as
    // 0x40 is 64.
    return WString(std::to_wstring((version >> 8) & 0xFF) + L"." + std::to_wstring(version & 0xFF));
}

DWORD CSPApi::GetVersionNum()
{
    // If the query fails, this zero is normally what the caller gets, and GetVersion then shows it
    // as "0.0".
    DWORD version = 0;
    DWORD size = sizeof version;
    GetProperty(PP_VERSION, reinterpret_cast<BYTE*>(&version), &size, 0);
    return version;
}

std::vector<PROV_ENUMALGS_EX> CSPApi::LoadAlgorithmsInfo()
{
    std::vector<PROV_ENUMALGS_EX> algorithms;
    CSPContext context = CreateContext(WString(), CRYPT_VERIFYCONTEXT);
    PROV_ENUMALGS_EX record{};
    DWORD size = sizeof record;
    // Each call overwrites size with the length it wrote, so it is reset to the full record before
    // the next one. The flag drops from CRYPT_FIRST to 0 to move on through the list.
    for (DWORD flag = CRYPT_FIRST;
         CryptGetProvParam(context.Get(), PP_ENUMALGS_EX, reinterpret_cast<BYTE*>(&record), &size, flag);
         flag = 0, size = sizeof record)
        algorithms.push_back(record);
    // The loop stops on any failure, so the last error decides whether the list is complete. It is
    // read while the context is still open, before its release could change the value.
    const uint32_t error = GetLastError();
    if (error != 0 && error != static_cast<uint32_t>(ERROR_NO_MORE_ITEMS))
        QelPKI2Exception::Throw(209, L"LoadAlgorithmsInfo failed!", static_cast<int>(error));
    return algorithms;
}

HCERTSTORE CSPApi::GetUserCertStore()
{
    return GetCertStore(PP_USER_CERTSTORE);
}

HCERTSTORE CSPApi::GetRootCertStore()
{
    return GetCertStore(PP_ROOT_CERTSTORE);
}

// Failures to acquire the context or read the store are logged and returned as nullptr instead of
// being thrown, so callers must test the result. The two providers named above get an extra flag
// that lets them open without a default container; others are opened with flags 0.
HCERTSTORE CSPApi::GetCertStore(DWORD param)
{
    QELPKI2_FUNC_SCOPE();
    DWORD flags = 0;
    if (m_providerName == kAesCsp) {
        Log::Debug() << "Provider is '" << m_providerName << "' adding CRYPT_VERIFYCONTEXT flag ("
                     << CRYPT_VERIFYCONTEXT << ")";
        flags = CRYPT_VERIFYCONTEXT;
    } else if (m_providerName == kBaseSmartCardCsp) {
        Log::Debug() << "Provider is '" << m_providerName << "' adding CRYPT_DEFAULT_CONTAINER_OPTIONAL flag ("
                     << CRYPT_DEFAULT_CONTAINER_OPTIONAL << ")";
        flags |= CRYPT_DEFAULT_CONTAINER_OPTIONAL;
    }
    try {
        CSPContext context = CreateContext(WString(), flags);
        // The parameter's value is the store handle itself, so the size passed is that of a
        // handle. It goes back to the caller as it is; nothing here closes it.
        HCERTSTORE store = nullptr;
        DWORD size = sizeof store;
        if (!CryptGetProvParam(context.Get(), param, reinterpret_cast<BYTE*>(&store), &size, 0)) {
            const uint32_t error = GetLastError();
            Log::Warning() << "Can not open store, erroCode = " << error
                           << ", errorMsg: " << Utils::GetLastErrorAsString(error);
            return nullptr;
        }
        return store;
    } catch (const qelstd::QelException& e) {
        Log::Warning() << "Exception occured during cert store opening: " << e.ToString();
        return nullptr;
    }
}

} // namespace QelPKI2Lib
