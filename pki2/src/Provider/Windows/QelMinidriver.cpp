/*
 * Works the card through a minidriver library that is already loaded in the process. The
 * constructor takes a reference to that library and has it fill a CARD_DATA table; the other calls
 * go through the table's function pointers and turn a nonzero status into an exception. Properties
 * of one container are addressed by an index, so those methods first resolve the container name.
 * Deletions and plain DER root imports hold a LoginGuard for the length of the call. The default
 * signature key type is a setting of the card, which DefaultSignatureKeyTypeGuard changes for a
 * while and then puts back.
 */
#include "pki2/QelMinidriver.h"

// The card-data table's header does not share a unit with the CryptoAPI
// ones: the certificate-store side is in QelMinidriverStores.cpp.
#include "pki2/CardIdentifier.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/CardModuleInterface.h>
#include <platform/DynamicLibraryLoader.h>
#include <platform/LoadedModules.h>
#include <platform/SecureWipe.h>
#include <platform/TextConv.h>

#include <cstring>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

constexpr DWORD kGenerateSessionPin = 0x10000000;
// The deauthenticate call takes a set of PINs as a bit mask, not a role number: ROLE_USER is 1, so
// its bit is 1 << 1 = 0x2.
constexpr DWORD kUserPinSet = 0x2;
constexpr DWORD kInsufficientBuffer = 0x80100008; // SCARD_E_INSUFFICIENT_BUFFER
constexpr DWORD kNotFound = 1168;                  // ERROR_NOT_FOUND
// Room for 39 UTF-16 units and a terminator.
constexpr size_t kDefaultContainerBytes = 80;
constexpr size_t kProofFirstGuess = 1024;
// The minidriver's bytes of the default signature key type.
constexpr BYTE kAskByte = 0;
// Each byte is one above the library's own type number: byte 1 stands for type 0 and byte 2 for
// type 1. The two must not be mixed up, as 1 is valid in both.
constexpr BYTE kApplicationKeyByte = 1;
constexpr BYTE kQualifiedKeyByte = 2;

// These texts are the keys by which the minidriver is asked, so a changed letter or space asks for
// a different property.
const wchar_t kContainerIndex[] = L"Qel Tarnel Minidriver container index";
const wchar_t kDefaultContainer[] = L"Qel Tarnel Minidriver default container";
const wchar_t kDefaultKeyType[] = L"Qel Tarnel Minidriver default signature key type";
const wchar_t kPartnerCerts[] = L"Qel Tarnel Minidriver Partner certs";
const wchar_t kImportPartner[] = L"Qel Tarnel Minidriver Import partner cert";
const wchar_t kDeletePartner[] = L"Qel Tarnel Minidriver Delete partner cert";
const wchar_t kImportRootDer[] = L"Qel Tarnel Minidriver import root cert DER";
const wchar_t kImportRootOxb[] = L"Qel Tarnel Minidriver import root cert Qel format";
const wchar_t kDeleteRoot[] = L"Qel Tarnel Minidriver delete root cert";
const wchar_t kCertRequest[] = L"Qel Tarnel Minidriver cert request";
const wchar_t kIsEsign[] = L"Qel Tarnel Minidriver container is eSign";
const wchar_t kKeyOriginProof[] = L"Qel Tarnel Minidriver Key origin proof";
const wchar_t kKeyCertificate[] = L"SmartCardKeyCertificate";

using GetCardContextFn = int32_t (*)(const char* readerName, CARD_DATA* cardData);
using DestroyContextFn = int32_t (*)(CARD_DATA* cardData);

// Callers use Name(...).c_str() inside the call itself: the temporary string lives until the full
// expression ends, so the pointer must not be stored for later. A name that cannot be converted
// becomes empty.
std::u16string Name(const wchar_t* property)
{
    return WideToUtf16(property).value_or(std::u16string());
}

// `number` is the library's own error number, while `result` carries the minidriver's status along
// for diagnosis; 0 means that no status was involved.
[[noreturn]] void Fail(const std::wstring& message, DWORD result = 0, int number = 204)
{
    QelPKI2Exception::ThrowAndLog(number, message, static_cast<int>(result));
}

// The prefix has to end with an opening quote, because the property name and the closing quote are
// appended here.
[[noreturn]] void PropertyFailed(const wchar_t* prefix, const wchar_t* property, DWORD result)
{
    Fail(std::wstring(prefix) + property + L"' failed!", result);
}

// An empty vector's data() may or may not be null; this makes it null for certain, so a length of
// 0 goes out with a null pointer.
BYTE* Data(QelMinidriver::Bytes& bytes)
{
    return bytes.empty() ? nullptr : bytes.data();
}

void FreeModule(void* module)
{
    FreeLibraryFile(module);
}

} // namespace

// An empty path ends in 204 before any handle is taken. The SafeModule carries FreeModule as its
// release function, so the reference is given back with the object that owns it.
SafeModule QelMinidriver::GetMinidriverModule()
{
    QELPKI2_FUNC_SCOPE();
    const std::string path = LoadedMinidriverPath();
    if (path.empty())
        Fail(L"Minidriver not found in the current process");
    LibraryHandle module = ReferenceLoadedLibrary(path);
    if (module == nullptr)
        Fail(L"LoadLibraryA failed");
    return SafeModule(module, FreeModule);
}

QelMinidriver::QelMinidriver(IProvider* provider) : m_provider(provider), m_cardData(std::make_unique<CARD_DATA>())
{
    QELPKI2_FUNC_SCOPE();
    if (m_provider == nullptr)
        Fail(L"Provider pointer in minidriver is NULL");
    // The result is not used, but the call has to stay ahead of the module lookup, which fails if
    // no minidriver is loaded in the process by then.
    m_provider->EnumerateContainers();
    m_module = GetMinidriverModule();
    auto getContext =
        reinterpret_cast<GetCardContextFn>(LibrarySymbol(m_module.Get(), "QelTarnelMinidriver_GetCardContext"));
    if (getContext == nullptr)
        Fail(L"Failed to get the getContext function from the minidriver module");
    std::wstring reader = m_provider->GetReaderName();
    // A provider that names no reader is asked for its card, whose reader name is used instead. If
    // there is no card either, the context is requested with an empty name.
    if (reader.empty()) {
        std::unique_ptr<CardIdentifier> card = m_provider->GetCard(IProvider::WString());
        if (card)
            reader = card->GetReaderName();
    }
    const std::string utf8 = WideToUtf8Lossy(reader);
    const int32_t status = getContext(utf8.c_str(), m_cardData.get());
    // Throwing here means that the destructor does not run, so a context that was refused is not
    // handed to the destroy function; the members built so far are still released.
    if (status != 0)
        Fail(L"Failed to acquire context.", static_cast<DWORD>(status));
}

// The context is destroyed in the body, while m_module and m_cardData still exist; members go only
// after the body ends. Failures are logged instead of thrown, since an exception leaving a
// destructor would end the process.
QelMinidriver::~QelMinidriver()
{
    auto destroy =
        reinterpret_cast<DestroyContextFn>(LibrarySymbol(m_module.Get(), "QelTarnelMinidriver_DestoryContext"));
    if (destroy == nullptr) {
        Log::Error() << "Failed to get the del function from the minidriver module.";
        return;
    }
    const int32_t status = destroy(m_cardData.get());
    if (status != 0)
        Log::Error() << "QelTarnelMinidriver_DestoryContext failed: " << status;
}

// Logs the user in for the guard's lifetime. If this constructor throws, no destructor follows, so
// a failed login is not answered with a logout.
QelMinidriver::LoginGuard::LoginGuard(CARD_DATA* cardData) : m_cardData(cardData)
{
    QELPKI2_FUNC_SCOPE();
    Log::Debug() << "Minidriver calling pfnCardAuthenticateEx now.";
    if (m_cardData == nullptr)
        Fail(L"CardData is not set!!");
    PBYTE sessionPin = nullptr;
    DWORD sessionPinLength = 0;
    // No PIN is passed in (null, length 0). The session PIN comes back in memory of the
    // minidriver's choosing, through the pointer and length given here.
    const DWORD result = m_cardData->pfnCardAuthenticateEx(m_cardData, ROLE_USER, kGenerateSessionPin, nullptr, 0,
                                                           &sessionPin, &sessionPinLength, nullptr);
    // The session PIN is not used: wiped and given back to the minidriver's memory.
    if (sessionPin != nullptr) {
        SecureWipe(sessionPin, sessionPinLength);
        if (m_cardData->pfnCspFree != nullptr)
            m_cardData->pfnCspFree(sessionPin);
    }
    // Checked only after the session PIN has been wiped and freed, because Fail throws and would
    // skip both.
    if (result != 0)
        Fail(L"Failed to authenticate to card!", result);
}

// Runs also while another exception unwinds, for example after a failed delete. A second exception
// would terminate the process, so a failed logout is only logged.
QelMinidriver::LoginGuard::~LoginGuard()
{
    try {
        Logout();
    } catch (const QelPKI2Exception& e) {
        Log::Error() << "Logout after a card operation failed: " << e.ToString();
    } catch (...) {
        Log::Error() << "Logout after a card operation failed.";
    }
}

// Throws on failure when called directly; the destructor turns the same failure into a log line.
void QelMinidriver::LoginGuard::Logout()
{
    QELPKI2_FUNC_SCOPE();
    Log::Debug() << "Minidriver calling pfnCardDeauthenticateEx now";
    if (m_cardData == nullptr)
        Fail(L"CardData is not set!!");
    const DWORD result = m_cardData->pfnCardDeauthenticateEx(m_cardData, kUserPinSet, 0);
    if (result != 0)
        Fail(L"Failed to Deauthenticate to card!", result);
}

// Uses one buffer both ways: the container name goes in as zero-terminated UTF-16 and the
// minidriver overwrites its first byte with the index. For "ab" the buffer is (2 + 1) * 2 = 6
// bytes; an empty name still gives 2, so buffer[0] exists.
unsigned char QelMinidriver::GetContainerIndex(const std::wstring& containerName)
{
    QELPKI2_FUNC_SCOPE();
    Log::Debug() << "Looking for index of container '" << containerName << "'";
    const std::u16string name = WideToUtf16(containerName).value_or(std::u16string());
    Bytes buffer((name.size() + 1) * 2, 0);
    std::memcpy(buffer.data(), name.data(), name.size() * 2);
    DWORD returned = 0;
    const DWORD result = m_cardData->pfnCardGetProperty(m_cardData.get(), Name(kContainerIndex).c_str(), buffer.data(),
                                                       static_cast<DWORD>(buffer.size()), &returned, 0);
    if (result != 0)
        Fail(L"Failed to get container index for container '" + containerName + L"' with minidriver option '" +
                 kContainerIndex + L"' failed!",
             result);
    Log::Debug() << "Container index found: " << static_cast<int>(buffer[0]);
    return buffer[0];
}

// Asks with a 2-byte buffer first and, if that is too small, again with the size the minidriver
// reported. A 1500-byte value thus takes two calls and returns 1500 bytes. A value that fits at
// once comes back in the 2-byte buffer, which is not cut to the returned length.
QelMinidriver::Bytes QelMinidriver::GetCardProperty(const wchar_t* property, unsigned long flags)
{
    Bytes out(2, 0);
    DWORD returned = 0;
    DWORD result = m_cardData->pfnCardGetProperty(m_cardData.get(), Name(property).c_str(), out.data(),
                                                 static_cast<DWORD>(out.size()), &returned, static_cast<DWORD>(flags));
    if (result == kInsufficientBuffer) {
        // Without a reported size there is nothing to allocate, and a retry with an empty buffer
        // could not succeed.
        if (returned == 0)
            Fail(L"Unknown buffer size.");
        out.assign(returned, 0);
        result = m_cardData->pfnCardGetProperty(m_cardData.get(), Name(property).c_str(), out.data(),
                                               static_cast<DWORD>(out.size()), &returned, static_cast<DWORD>(flags));
    }
    if (result != 0)
        PropertyFailed(L"Exporting partner certificates with minidriver option '", property, result);
    return out;
}

// Same two-step read as GetCardProperty, addressed to one container. The first buffer has 4 bytes,
// so a 32-bit flag such as the one IsEsignKey reads needs a single call.
QelMinidriver::Bytes QelMinidriver::GetContainerProperty(unsigned char index, const wchar_t* property,
                                                         unsigned long flags)
{
    Bytes out(4, 0);
    DWORD returned = 0;
    DWORD result = m_cardData->pfnCardGetContainerProperty(m_cardData.get(), index, Name(property).c_str(), out.data(),
                                                          static_cast<DWORD>(out.size()), &returned,
                                                          static_cast<DWORD>(flags));
    if (result == kInsufficientBuffer) {
        if (returned == 0)
            Fail(L"Unknown buffer size.");
        out.assign(returned, 0);
        result = m_cardData->pfnCardGetContainerProperty(m_cardData.get(), index, Name(property).c_str(), out.data(),
                                                        static_cast<DWORD>(out.size()), &returned,
                                                        static_cast<DWORD>(flags));
    }
    if (result != 0)
        PropertyFailed(L"MiniDriver GetContainerProperty with minidriver option '", property, result);
    return out;
}

void QelMinidriver::SetCardProperty(const wchar_t* property, const Bytes& data, const wchar_t* prefix)
{
    // The table's set function takes a non-const pointer, so it is given a copy and the caller's
    // data stays untouched.
    Bytes copy = data;
    const DWORD result = m_cardData->pfnCardSetProperty(m_cardData.get(), Name(property).c_str(), Data(copy),
                                                       static_cast<DWORD>(copy.size()), 0);
    if (result != 0)
        PropertyFailed(prefix, property, result);
}

// Reads into a fixed buffer without a retry, so a name that needs more than 80 bytes ends in the
// exception.
std::wstring QelMinidriver::GetDefaultContainer()
{
    Bytes buffer(kDefaultContainerBytes, 0);
    DWORD returned = 0;
    const DWORD result = m_cardData->pfnCardGetProperty(m_cardData.get(), Name(kDefaultContainer).c_str(), buffer.data(),
                                                       static_cast<DWORD>(buffer.size()), &returned, 0);
    if (result != 0)
        PropertyFailed(L"Get default container with minidriver option '", kDefaultContainer, result);
    std::u16string name;
    // Joins two bytes at a time, low byte first: 0x41 0x00 becomes 'A'. The bound drops an odd
    // last byte (5 returned bytes give two units) and never passes the buffer, even if the
    // reported length is larger. The name ends at the first zero unit or at the bound.
    for (size_t i = 0; i + 1 < std::min<size_t>(returned, buffer.size()); i += 2) {
        const char16_t c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == 0)
            break;
        name += c;
    }
    return Utf16ToWide(name).value_or(std::wstring());
}

void QelMinidriver::SetAsDefaultContainer(const std::wstring& containerName)
{
    const std::u16string name = WideToUtf16(containerName).value_or(std::u16string());
    // The terminator is part of what is sent: "ab" goes out as 6 bytes, the last two zero.
    Bytes data((name.size() + 1) * 2, 0);
    std::memcpy(data.data(), name.data(), name.size() * 2);
    const DWORD result = m_cardData->pfnCardSetProperty(m_cardData.get(), Name(kDefaultContainer).c_str(), data.data(),
                                                       static_cast<DWORD>(data.size()), 0);
    if (result != 0)
        Fail(L"Set container '" + containerName + L"' as windows default with minidriver option '" +
                 kDefaultContainer + L"' failed!",
             result);
}

// Translates the card's byte to the library's type. An unknown byte throws rather than being taken
// for a default, so a caller does not sign with a key type nobody chose.
QelTarnelMinidriver::DefaultSignatureKeyType QelMinidriver::GetDefaultSignatureKeyType()
{
    BYTE value = 0;
    DWORD returned = 0;
    const DWORD result =
        m_cardData->pfnCardGetProperty(m_cardData.get(), Name(kDefaultKeyType).c_str(), &value, 1, &returned, 0);
    if (result != 0)
        PropertyFailed(L"Get signature key type with minidriver option '", kDefaultKeyType, result);
    switch (value) {
    case kAskByte:
        return QelTarnelMinidriver::kAskEachTime;
    case kApplicationKeyByte:
        return 0;
    case kQualifiedKeyByte:
        return 1;
    default:
        Fail(L"Get signature key type with minidriver option '" + std::wstring(kDefaultKeyType) +
             L"' failed! Unknown value " + std::to_wstring(value));
    }
}

// Takes kAskEachTime as well as 0 and 1, which lets DefaultSignatureKeyTypeGuard restore a card
// that was set to ask. Any type other than 0 or 1 is written as the ask byte.
void QelMinidriver::WriteDefaultSignatureKeyType(QelTarnelMinidriver::DefaultSignatureKeyType type)
{
    BYTE value = type == 1 ? kQualifiedKeyByte : type == 0 ? kApplicationKeyByte : kAskByte;
    const DWORD result = m_cardData->pfnCardSetProperty(m_cardData.get(), Name(kDefaultKeyType).c_str(), &value, 1, 0);
    if (result != 0)
        PropertyFailed(L"Set signature key type with minidriver option '", kDefaultKeyType, result);
}

// Returns the key spec the caller should go on with. For 10 it writes byte 1 to the card and
// returns AT_SIGNATURE, since the card's setting now tells the two signature keys apart.
int QelMinidriver::SetDefaultSignatureKeyType(int keySpec)
{
    QelTarnelMinidriver::DefaultSignatureKeyType type = 0;
    try {
        type = ConvertDefaultSignatureKeyTypeWinToMinidriver(keySpec);
    } catch (const QelPKI2Exception& e) {
        Log::Debug() << e.ToString();
        // A spec that is neither 6 nor 10 is no error here: nothing is written and the caller
        // keeps its own value.
        return keySpec;
    }
    WriteDefaultSignatureKeyType(type);
    return AT_SIGNATURE;
}

// Has an answer only for a fixed type. On a card set to ask each time the conversion finds no
// matching key spec and throws 204.
int QelMinidriver::GetDefaultSignatureKeyTypeAsWinKeySpec()
{
    return ConvertDefaultSignatureKeyTypeMinidriverToWin(GetDefaultSignatureKeyType());
}

int QelMinidriver::ConvertDefaultSignatureKeyTypeMinidriverToWin(QelTarnelMinidriver::DefaultSignatureKeyType type)
{
    if (type == 1)
        return 6;
    if (type == 0)
        return 10;
    QelPKI2Exception::Throw(204, L"ConvertDefaultSignatureKeyTypeMinidriverToWin wrong keyType (" +
                                     std::to_wstring(type) + L"), known keyTypes are: 0 or 1");
}

// The reverse mapping: 6 gives 1 and 10 gives 0. It uses Throw and not ThrowAndLog because two
// callers treat the exception as an ordinary "no".
QelTarnelMinidriver::DefaultSignatureKeyType QelMinidriver::ConvertDefaultSignatureKeyTypeWinToMinidriver(int keySpec)
{
    if (keySpec == 6)
        return 1;
    if (keySpec == 10)
        return 0;
    QelPKI2Exception::Throw(204, L"ConvertDefaultSignatureKeyTypeWinToMinidriver wrong keySpec (" +
                                     std::to_wstring(keySpec) + L"), known keySpecs are : 10 or 6");
}

// Lets the conversion decide, so the list of accepted key specs is kept in one place.
bool QelMinidriver::IsOneOfSignatureKeyTypes(int keySpec)
{
    try {
        ConvertDefaultSignatureKeyTypeWinToMinidriver(keySpec);
        return true;
    } catch (const QelPKI2Exception&) {
        return false;
    }
}

bool QelMinidriver::IsEsignKey(const std::wstring& containerName)
{
    QELPKI2_FUNC_SCOPE();
    const Bytes value = GetContainerProperty(GetContainerIndex(containerName), kIsEsign, 0);
    // Starts at zero and copies at most 4 bytes, so a shorter value leaves the remaining bytes
    // zero and a longer one is not read past the flag. Any nonzero value counts as eSign.
    int32_t flag = 0;
    std::memcpy(&flag, value.data(), std::min(value.size(), sizeof flag));
    return flag != 0;
}

qelstd::QelBasicString<char> QelMinidriver::ExportRequest(const std::wstring& containerName)
{
    QELPKI2_FUNC_SCOPE();
    const Bytes request = GetContainerProperty(GetContainerIndex(containerName), kCertRequest, 0);
    // Built from the byte range and not from a C string, so a zero byte inside the request does
    // not cut the std::string short.
    return qelstd::QelBasicString<char>(std::string(request.begin(), request.end()));
}

// Needs no login, unlike DeleteRequest. An empty request is sent as null with length 0, which is
// the very call DeleteRequest makes.
void QelMinidriver::ImportRequest(const Bytes& request, const std::wstring& containerName)
{
    QELPKI2_FUNC_SCOPE();
    const unsigned char index = GetContainerIndex(containerName);
    Bytes copy = request;
    const DWORD result = m_cardData->pfnCardSetContainerProperty(m_cardData.get(), index, Name(kCertRequest).c_str(),
                                                                Data(copy), static_cast<DWORD>(copy.size()), 0);
    if (result != 0)
        PropertyFailed(L"Importing cert request with minidriver option '", kCertRequest, result);
}

void QelMinidriver::DeleteRequest(const std::wstring& containerName)
{
    QELPKI2_FUNC_SCOPE();
    // Resolved before the login, so an unknown container fails without the user being
    // authenticated.
    const unsigned char index = GetContainerIndex(containerName);
    LoginGuard login(m_cardData.get());
    const DWORD result =
        m_cardData->pfnCardSetContainerProperty(m_cardData.get(), index, Name(kCertRequest).c_str(), nullptr, 0, 0);
    if (result != 0)
        PropertyFailed(L"Deleting cert request with minidriver option '", kCertRequest, result);
}

// Reads the key origin proof with its own buffer sizes instead of GetContainerProperty, and
// returns exactly the bytes reported.
QelMinidriver::Bytes QelMinidriver::GetAttributeSmartCardInfo(const std::wstring& containerName)
{
    QELPKI2_FUNC_SCOPE();
    const unsigned char index = GetContainerIndex(containerName);
    Bytes proof(kProofFirstGuess, 0);
    DWORD returned = 0;
    DWORD result = m_cardData->pfnCardGetContainerProperty(m_cardData.get(), index, Name(kKeyOriginProof).c_str(),
                                                          proof.data(), static_cast<DWORD>(proof.size()), &returned, 0);
    if (result == kInsufficientBuffer) {
        // The retry uses a fixed 5 * 1024 = 5120 bytes and not the reported size; a proof larger
        // than that ends in the exception below.
        proof.assign(proof.size() * 5, 0);
        result = m_cardData->pfnCardGetContainerProperty(m_cardData.get(), index, Name(kKeyOriginProof).c_str(),
                                                        proof.data(), static_cast<DWORD>(proof.size()), &returned, 0);
    }
    if (result != 0)
        PropertyFailed(L"MiniDriver GetContainerProperty with minidriver option '", kKeyOriginProof, result);
    // Cuts the unused rest, so a 1500-byte proof read into 5120 bytes is returned as 1500. The
    // minimum keeps resize from adding zeros if the reported length exceeds the buffer.
    proof.resize(std::min<size_t>(returned, proof.size()));
    return proof;
}

void QelMinidriver::ImportCert(const std::wstring& containerName, const Bytes& der, unsigned long flags)
{
    QELPKI2_FUNC_SCOPE();
    const unsigned char index = GetContainerIndex(containerName);
    Bytes copy = der;
    const DWORD result =
        m_cardData->pfnCardSetContainerProperty(m_cardData.get(), index, Name(kKeyCertificate).c_str(), Data(copy),
                                               static_cast<DWORD>(copy.size()), static_cast<DWORD>(flags));
    // Tested before the general failure so that a missing root certificate gets its own number,
    // 221, which callers can tell from 204.
    if (result == kNotFound)
        Fail(L"Can not import certificate! Need root certificate!", result, 221);
    if (result != 0)
        PropertyFailed(L"Importing certificate with minidriver option '", kKeyCertificate, result);
}

// Returns the undecoded PKCS#7 message; GetPartnerCerts takes the certificates out of it.
QelMinidriver::Bytes QelMinidriver::GetPartnerCertsMessage()
{
    return GetCardProperty(kPartnerCerts, 0);
}

void QelMinidriver::ImportPartnerCert(const Bytes& certificate)
{
    SetCardProperty(kImportPartner, certificate, L"Importing partner cert with minidriver option '");
}

void QelMinidriver::DeletePartnerCert(const Bytes& certificate)
{
    QELPKI2_FUNC_SCOPE();
    // Held until the method returns, so the logout follows the property call even when that call
    // throws.
    LoginGuard login(m_cardData.get());
    SetCardProperty(kDeletePartner, certificate, L"Deleting partner cert with minidriver option '");
}

void QelMinidriver::ImportRoot(bool oxb, const Bytes& data)
{
    // The minidriver takes a plain DER root only from a user who proved the
    // PIN; a signed container proves itself.
    std::unique_ptr<LoginGuard> login;
    // The guard sits behind a pointer declared outside the condition, so it lives on through the
    // property call; created inside the if block, it would log out too early.
    if (!oxb)
        login = std::make_unique<LoginGuard>(m_cardData.get());
    SetCardProperty(oxb ? kImportRootOxb : kImportRootDer, data, L"Importing root cert with minidriver option '");
}

void QelMinidriver::DeleteRootCertificate(const Bytes& der)
{
    QELPKI2_FUNC_SCOPE();
    LoginGuard login(m_cardData.get());
    SetCardProperty(kDeleteRoot, der, L"Deleting root cert with minidriver option '");
}

// Switches the card to the wanted signature key and remembers the previous type. With key spec 6
// on a card holding byte 1, it saves type 0 (key spec 10), writes byte 2 and offers AT_SIGNATURE
// for use. For another key spec, or without a minidriver, the card is left alone and the given
// spec is used.
DefaultSignatureKeyTypeGuard::DefaultSignatureKeyTypeGuard(int keySpec, QelMinidriver* minidriver)
    : m_minidriver(minidriver), m_keySpecToUse(keySpec)
{
    if (QelMinidriver::IsOneOfSignatureKeyTypes(keySpec) && m_minidriver != nullptr) {
        // Must be read before the new type is written, or the guard would restore its own setting.
        m_savedType = m_minidriver->GetDefaultSignatureKeyType();
        // Asking each time has no key spec, and converting it would throw.
        if (m_savedType != QelTarnelMinidriver::kAskEachTime)
            m_savedKeySpec = QelMinidriver::ConvertDefaultSignatureKeyTypeMinidriverToWin(m_savedType);
        m_keySpecToUse = m_minidriver->SetDefaultSignatureKeyType(keySpec);
        m_armed = true;
    }
}

// Restores from the saved type, not the key spec, so "ask each time" comes back as well; the key
// spec serves the log line. The minidriver object has to outlive this guard.
DefaultSignatureKeyTypeGuard::~DefaultSignatureKeyTypeGuard()
{
    if (!m_armed)
        return;
    Log::Debug() << "Minidriver - Setting default signature key type back to: " << m_savedKeySpec;
    try {
        m_minidriver->WriteDefaultSignatureKeyType(m_savedType);
    } catch (const QelPKI2Exception& e) {
        Log::Error() << "Restoring the default signature key type failed: " << e.ToString();
    } catch (...) {
        Log::Error() << "Restoring the default signature key type failed.";
    }
}

} // namespace QelPKI2Lib
