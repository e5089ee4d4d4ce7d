// Card properties of the interface and the vendor properties
// "Qel Tarnel Minidriver ..." through which the system's programs steer the
// minidriver.
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "CardScopes.h"
#include "ConfigMd.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "WideText.h"
#include "common/QelLog.h"
#include "core/CardInfo.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// The trailing space is part of the prefix: the property names below are appended directly, and a
// comparison fails without it.
const std::u16string kVendor = u"Qel Tarnel Minidriver ";

std::string Narrow(const std::u16string& text)
{
    return WideTextForLog(text.c_str());
}

// The value of a property: its bytes, copied when the caller's buffer holds them.
void HandOut(const Bytes& value, w::PBYTE data, w::DWORD dataLength, w::PDWORD neededLength)
{
    *neededLength = static_cast<w::DWORD>(value.size());
    // The needed length is stored before this check, so a caller whose buffer is too small learns
    // the size to allocate. Nothing is copied in that case.
    if (dataLength < value.size())
        ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
    if (!value.empty())
        std::memcpy(data, value.data(), value.size());
}

// Lays the words out one after another, lowest byte first, whatever the alignment of the target:
// 0x0000001E becomes 1E 00 00 00. The fixed-size answers of CardGetProperty are built this way,
// four bytes for each word.
Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

// Writes each UTF-16 unit low byte first and appends a two-byte terminator. "AB" gives 41 00 42 00
// 00 00, and an empty text still gives two bytes.
Bytes WideBytes(const std::u16string& text)
{
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The inverse of Words for a single value: 10 00 00 00 reads as 16. It does not check a length, so
// callers must first make sure that four bytes are there.
uint32_t ReadWord(const uint8_t* data)
{
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

// A wide text that the caller passes as a property's data: its terminator
// must lie within the data's length.
std::u16string NameWithin(const uint8_t* data, w::DWORD dataLength)
{
    std::optional<std::u16string> text = WideTextWithin(data, dataLength);
    if (!text)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    return *text;
}

// PINs 1 and 2 exist for each card type, PIN 3 for types 3 and 4, and PIN 4 for type 3 alone. The
// masks returned for "PIN List" state the same sets, so the two must be changed together.
bool IsKnownPin(uint32_t pinId, uint32_t cardType)
{
    return pinId == 1 || pinId == 2 || (pinId == 3 && (cardType == 3 || cardType == 4)) ||
           (pinId == 4 && cardType == 3);
}

// Picks the settings by the property's flags: 0 for the general PIN cache, 1 for the eSign cache.
// The result refers into the shared configuration, so what CardSetProperty changes through it is
// what later reads see. The reading argument only selects the error text.
ConfigMd::PinCacheSettings& PinCacheSettingsOf(w::DWORD flags, bool reading)
{
    if (flags > 1)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER,
                        reading ? "Bad value of dwFlags" : "Flags contain an unsupported PIN cache type");
    return flags == 1 ? static_cast<ConfigMd::PinCacheSettings&>(GetConfigMd().esignPinCache)
                      : static_cast<ConfigMd::PinCacheSettings&>(GetConfigMd().pinCache);
}

// CardSetProperty refuses these names with the unsupported-feature code before it looks at their
// data. A name left out would still end in the same code at the close of its chain, unless a
// branch there handles it.
const char16_t* const kReadOnly[] = {u"Free Space",
                                     u"Capabilities",
                                     u"Key Sizes",
                                     u"PIN List",
                                     u"Authenticated State",
                                     u"Key Import Support",
                                     u"Algorithms",
                                     u"Padding Schemes",
                                     u"Chaining Modes",
                                     u"Supports Windows x.509 Enrollment",
                                     u"Cache Mode",
                                     u"Card Serial Number"};

} // namespace

// Each branch works out the property's bytes in value, and HandOut at the end checks the buffer
// and copies them. The "container index" branch is the exception: it writes its answer itself and
// returns. The meaning of flags depends on the property: a PIN number, a key specification, a
// cache type or a slot kind. The data pointer must not be null, even when the caller only wants to
// learn the size.
void MinidriverContext::CardGetProperty(w::LPCWSTR property, w::PBYTE data, w::DWORD dataLength,
                                        w::PDWORD neededLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardGetProperty", 4);
    if (property == nullptr || data == nullptr || neededLength == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    const std::u16string name = WideText(property);
    QelLog::LogInfo() << "wszProperty=" << Narrow(name) << ", cbData=" << dataLength << ", dwFlags=0x"
                      << HexNumber(flags);
    const uint32_t cardType = m_readerCardPair.GetCardType();
    Bytes value;
    if (name == u"Free Space") {
        *neededLength = 16;
        // The fixed-size structures are checked here and not only in HandOut, because the caller's
        // buffer is read before the answer exists.
        if (dataLength < 16)
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
        w::CARD_FREE_SPACE_INFO info;
        // The caller's structure is copied in first, so that the query sees the fields the caller
        // filled in, such as the version. Working on a local copy also makes the alignment of the
        // data pointer irrelevant.
        std::memcpy(&info, data, sizeof(info));
        CardQueryFreeSpace(0, &info);
        value.assign(reinterpret_cast<const uint8_t*>(&info), reinterpret_cast<const uint8_t*>(&info) + 16);
    } else if (name == u"Capabilities") {
        *neededLength = 12;
        if (dataLength < 12)
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
        w::CARD_CAPABILITIES capabilities;
        std::memcpy(&capabilities, data, sizeof(capabilities));
        CardQueryCapabilities(&capabilities);
        // Three words make up the 12 bytes announced above.
        value = Words({capabilities.dwVersion, static_cast<uint32_t>(capabilities.fCertificateCompression),
                       static_cast<uint32_t>(capabilities.fKeyGen)});
    } else if (name == u"Key Sizes") {
        *neededLength = 20;
        if (dataLength < 20)
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER);
        w::CARD_KEY_SIZES sizes;
        std::memcpy(&sizes, data, sizeof(sizes));
        // The version comes from the caller's buffer, so a caller must fill it in before asking;
        // any value but 1 is turned down as a revision mismatch.
        if (sizes.dwVersion != 1)
            ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH));
        // For this property flags carries the key specification, and just the two classic values
        // for signature and key exchange are accepted.
        if (flags != w::AT_SIGNATURE && flags != w::AT_KEYEXCHANGE)
            ThrowMinidriverError(MinidriverException::CauseScard,
                                 static_cast<uint32_t>(w::SCARD_E_UNSUPPORTED_FEATURE), "Card type ", cardType,
                                 " does not support keySpec ", std::to_string(flags).c_str());
        CardQueryKeySizes(flags, 0, &sizes);
        value = Words({sizes.dwVersion, sizes.dwMinimumBitlen, sizes.dwDefaultBitlen, sizes.dwMaximumBitlen,
                       sizes.dwIncrementalBitlen});
    } else if (name == u"Read Only Mode" || name == u"Key Import Support") {
        value = Words({0});
    } else if (name == u"Cache Mode") {
        value = Words({w::CP_CACHE_MODE_NO_CACHE});
    } else if (name == u"Supports Windows x.509 Enrollment") {
        value = Words({1});
    } else if (name == u"Card Identifier") {
        value = FileSystem().ReadFile(VirtualFileSystem::kRootDirectory, "cardid", AuthenticatedRoles());
    } else if (name == u"Card Serial Number") {
        // The serial number is the second block of 16 bytes in cardId_. Both ends are clamped to
        // the size: 20 bytes of id give 4 bytes, and 16 or fewer give an empty value.
        value.assign(cardId_.begin() + std::min<size_t>(16, cardId_.size()),
                     cardId_.begin() + std::min<size_t>(32, cardId_.size()));
    } else if (name == u"PIN Information") {
        if (!IsKnownPin(flags, cardType))
            ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "This PIN ID is not supported on this card");
        const bool hasPinPad = m_readerCardPair.GetReader() != nullptr && m_readerCardPair.GetReader()->HasPinPad();
        // The caller's structure version is echoed in the answer. A buffer too short to hold it
        // counts as version 0, and HandOut then reports the size that is needed.
        const uint32_t version = dataLength >= 4 ? ReadWord(data) : 0;
        // The PIN is declared external, meaning that Windows does not collect it in its own
        // dialog, if the reader has a PIN pad or the configuration turns the system dialog off.
        const uint32_t pinType =
            hasPinPad || !GetConfigMd().useSystemPinDialog ? w::ExternalPinType : w::AlphaNumericPinType;
        const uint32_t cachePolicy = hasPinPad ? w::PinCacheAlwaysPrompt : w::PinCacheNormal;
        // Both forms consist of nine words, 36 bytes, in the order of the Windows PIN_INFO
        // structure. PIN 2 is the one that only unblocks, so it gets no change or unblock
        // permissions and is prompted for each time.
        if (flags == 2) {
            value = Words({version, pinType, w::UnblockOnlyPin, 0, 0, w::PIN_CACHE_POLICY_CURRENT_VERSION,
                           w::PinCacheAlwaysPrompt, 0, 0});
        } else {
            const ConfigMd& config = GetConfigMd();
            const auto validity = static_cast<uint32_t>(
                (flags == 1 ? config.pinCache.GetValidity() : config.esignPinCache.GetValidity()) & 0xFFFFFFFF);
            // The permission fields are bit sets in which bit n stands for PIN n: 0x02 lets PIN 1
            // change itself, and 0x04 names PIN 2 as the one that unblocks. PINs other than 1 get
            // an empty change set and the validity of the eSign cache.
            value = Words({version, pinType, w::AuthenticationPin, flags == 1 ? 0x02u : 0u, 0x04,
                           w::PIN_CACHE_POLICY_CURRENT_VERSION, cachePolicy, validity, 0});
        }
    } else if (name == u"PIN List") {
        // Bit n stands for PIN n: 0x1E lists PINs 1 to 4, 0x0E lists 1 to 3 and 0x06 lists 1 and
        // 2.
        value = Words({cardType == 3 ? 0x1Eu : cardType == 4 ? 0x0Eu : 0x06u});
    } else if (name == u"Authenticated State") {
        value = Words({AuthenticatedRoles()});
    } else if (name == u"PIN Strength Verify") {
        if (!IsKnownPin(flags, cardType))
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
        value = Words({w::CARD_PIN_STRENGTH_PLAINTEXT});
    } else if (name == u"Algorithms") {
        value = Bytes{0, 0};
    } else if (name == u"Padding Schemes") {
        value = Words({flags == 2 ? w::CARD_PADDING_PKCS1 : 0u});
    } else if (name == kVendor + u"PIN cache expiration time") {
        ConfigMd::PinCacheSettings& settings = PinCacheSettingsOf(flags, true);
        if (dataLength < 4)
            ThrowMinidriverError(MinidriverException::CauseScard,
                                 static_cast<uint32_t>(w::SCARD_E_INSUFFICIENT_BUFFER), Narrow(name).c_str(),
                                 "requires uint32_t as data");
        // The stored validity is divided by 60 and the remainder dropped: 900 is reported as 15,
        // and 59 as 0.
        value = Words({static_cast<uint32_t>(settings.GetValidity() / 60)});
    } else if (name == kVendor + u"remember PIN checked by default" ||
               name == kVendor + u"PIN cache use confirmation") {
        ConfigMd::PinCacheSettings& settings = PinCacheSettingsOf(flags, true);
        if (dataLength < 1)
            ThrowMinidriverError(MinidriverException::CauseScard,
                                 static_cast<uint32_t>(w::SCARD_E_INSUFFICIENT_BUFFER), Narrow(name).c_str(),
                                 "requires bool as data");
        const bool remember = name == kVendor + u"remember PIN checked by default";
        value = Bytes{static_cast<uint8_t>(remember ? settings.GetRememberCheckedByDefault()
                                                    : settings.GetConfirmCacheUse())};
    } else if (name == kVendor + u"default signature key type") {
        if (dataLength < 1)
            ThrowMinidriverError(MinidriverException::CauseScard,
                                 static_cast<uint32_t>(w::SCARD_E_INSUFFICIENT_BUFFER), Narrow(name).c_str(),
                                 "requires DefaultSignatureKeyType as data");
        const int32_t type = GetConfigMd().signatureKeyType;
        // Turns the configured type into the number used by the interface, the reverse of kTypes
        // in CardSetProperty: 2 becomes 1, 6 becomes 2, and anything else is reported as 0.
        value = Bytes{static_cast<uint8_t>(type == 2 ? 1 : type == 6 ? 2 : 0)};
    } else if (name == kVendor + u"default container") {
        // The scope stays open through the whole search, since the list's records, their keys and
        // their labels are read from here on.
        OpenScope scope = OpenCard(m_readerCardPair);
        Tarnel::Core::List<Tarnel::Core::CardContainerRecord>* containers = m_readerCardPair.GetContainerList(false);
        if (containers == nullptr)
            ThrowScardError(w::SCARD_E_UNEXPECTED, "Failed to get container list");
        std::u16string found;
        uint32_t id = 0;
        for (auto* container = containers->GetFirst(&id); container != nullptr; container = containers->GetNext(&id)) {
            // Flag 0x04 marks the default container, the same bit that SetDefaultContainer writes.
            // A marked container without keys is passed over, and the first one that has keys
            // wins.
            if ((container->common.flags & 0x04) == 0 || GetKeysInContainer(container).empty())
                continue;
            std::wstring label = container->GetLabel();
            // An unlabelled container gets a name made from its object id: id 5 becomes "Cont 5".
            if (label.empty())
                label = L"Cont " + std::to_wstring(container->GetObjectId());
            found = w::WideToUtf16(label).value_or(u"");
            break;
        }
        // Without a default container the answer is an empty text, which is just the two-byte
        // terminator, and not an error.
        value = WideBytes(found);
        *neededLength = static_cast<w::DWORD>(value.size());
        if (value.size() > dataLength)
            ThrowScardError(w::SCARD_E_INSUFFICIENT_BUFFER, "Container name too long");
    } else if (name == kVendor + u"container index") {
        // The name's terminator lies within the buffer, so the answer's two
        // bytes fit in it as well.
        const std::u16string wanted = NameWithin(data, dataLength);
        // Here data is both input and output: the caller passes the container's name, and the
        // index overwrites it.
        const Bytes map = FileSystem().ReadFile("mscp", "cmapfile", VirtualFileSystem::kAdminRoles);
        // The condition requires a whole record, so an incomplete tail of the file is ignored.
        for (size_t i = 0; i + sizeof(w::CONTAINER_MAP_RECORD) <= map.size(); i += sizeof(w::CONTAINER_MAP_RECORD)) {
            w::CONTAINER_MAP_RECORD record;
            std::memcpy(&record, map.data() + i, sizeof(record));
            // Forces a terminator into the last element of the copy, so that building the string
            // below cannot run past the array.
            record.wszGuid[w::MAX_CONTAINER_NAME_LEN] = 0;
            if (std::u16string(record.wszGuid) == wanted) {
                // The index is the record's position in cmapfile, counted in records and not
                // bytes: an offset of two record sizes gives 2.
                data[0] = static_cast<uint8_t>(i / sizeof(record));
                data[1] = 0;
                *neededLength = 1;
                return;
            }
        }
        ThrowScardError(w::SCARD_E_NO_KEY_CONTAINER, "Failed to find a key container with given name");
    } else if (name == kVendor + u"Free esign slots") {
        static const uint8_t kKinds[] = {0x82, 0x84, 0x40};
        // This check must come before the lookup, as flags indexes kKinds, which has three
        // entries.
        if (flags > 2)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Bad value of dwFlags");
        if (dataLength < 8)
            ThrowMinidriverError(MinidriverException::CauseScard,
                                 static_cast<uint32_t>(w::SCARD_E_INSUFFICIENT_BUFFER), Narrow(name).c_str(),
                                 "Requires FreeEsignSlots as data");
        uint32_t counts[2] = {0, 0};
        {
            // The card is needed just for the count, so the scope ends before the answer is built.
            // A failed call raises an error and the counts are not handed out.
            OpenScope scope = OpenCard(m_readerCardPair);
            RaiseCoreResult(m_readerCardPair.GetFreeEsignSlotCount(kKinds[flags], counts), &m_readerCardPair,
                            "Failed to get free eSign slot count");
        }
        value = Words({counts[0], counts[1]});
    } else if (name == kVendor + u"Partner certs") {
        OpenScope scope = OpenCard(m_readerCardPair);
        value = FileSystem().GetPartnerCertificates(*this);
    } else {
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
    }
    HandOut(value, data, dataLength, neededLength);
    QelLog::LogDebug() << "Returned data: ptr: " << static_cast<const void*>(data) << ", len: " << *neededLength
                       << "content: " << HexDump(data, *neededLength);
}

// Checks what holds for all properties first (name, flags, presence of data, read-only names) and
// then goes through the names one by one. The branches rely on these checks: they read data
// without testing it for null, apart from the two that accept a null pointer.
void MinidriverContext::CardSetProperty(w::LPCWSTR property, w::PBYTE data, w::DWORD dataLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardSetProperty", 4);
    if (property == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "null wszProperty");
    const std::u16string name = WideText(property);
    QelLog::LogInfo() << "wszProperty=" << Narrow(name) << ", cbDataLen=" << dataLength << ", dwFlags=0x"
                      << HexNumber(flags);
    // These three properties use flags to choose between the two PIN caches; PinCacheSettingsOf
    // rejects values above 1. For the others flags must be 0.
    const bool pinCacheProperty = name == kVendor + u"PIN cache expiration time" ||
                                  name == kVendor + u"remember PIN checked by default" ||
                                  name == kVendor + u"PIN cache use confirmation";
    if (flags != 0 && !pinCacheProperty)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "flags set on a property which doesn't support them");
    // For the first two names a null pointer means an empty text, which clears the setting;
    // "Invalidate card data" does not look at its data. A new branch that can work without data
    // has to be added to this condition.
    if (data == nullptr && name != u"PIN Context String" && name != kVendor + u"default container" &&
        name != kVendor + u"Invalidate card data")
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "NULL pbData on a property that requires data");
    for (const char16_t* readOnly : kReadOnly)
        if (name == readOnly)
            ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
    if (name == u"Parent Window") {
        // The window handle is taken as exactly four bytes, on 64-bit systems too, where Windows
        // handles carry 32 significant bits.
        if (dataLength != 4)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
        parentWindow_ = ReadWord(data);
    } else if (name == u"PIN Context String") {
        // Null data clears the context string, and so does a text that cannot be converted.
        const std::u16string text = data != nullptr ? NameWithin(data, dataLength) : std::u16string();
        pinContext_ = w::Utf16ToWide(text).value_or(L"");
    } else if (name == kVendor + u"PIN cache expiration time") {
        ConfigMd::PinCacheSettings& settings = PinCacheSettingsOf(flags, false);
        if (dataLength != 4)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Data length not consistent with uint32_t");
        const uint32_t minutes = ReadWord(data);
        // The setter takes a signed number, so a value above 2147483647 would turn negative in the
        // cast below.
        if (minutes > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
        settings.SetRuntimeValidity(static_cast<int32_t>(minutes));
    } else if (name == kVendor + u"remember PIN checked by default" ||
               name == kVendor + u"PIN cache use confirmation") {
        ConfigMd::PinCacheSettings& settings = PinCacheSettingsOf(flags, false);
        if (dataLength != 1)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Data length not consistent with bool");
        if (name == kVendor + u"remember PIN checked by default")
            settings.SetRememberAllowed(data[0] != 0);
        else
            settings.SetConfirmForced(data[0] != 0);
    } else if (name == kVendor + u"default signature key type") {
        if (dataLength != 1)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Wrong length for this parameter");
        // The caller's 0, 1 or 2 serves as an index into this table, so the range check must stay
        // ahead of the lookup. A caller sending 2 stores type 6.
        static const int32_t kTypes[] = {0, 2, 6};
        if (data[0] > 2)
            ThrowScardError(w::SCARD_E_INVALID_VALUE, "Unknown value of DefaultSignatreKeyType");
        GetConfigMd().signatureKeyType = kTypes[data[0]];
    } else if (name == kVendor + u"default container") {
        SetDefaultContainer(data != nullptr ? NameWithin(data, dataLength) : std::u16string());
    } else if (name == kVendor + u"Invalidate card data") {
        OpenScope scope = OpenCard(m_readerCardPair);
        // The order matters: the cached data is dropped first and the card info read anew, then
        // the old certificate files are removed, and only then is the file system generated again
        // from the fresh state.
        m_readerCardPair.InvalidateCardData();
        m_readerCardPair.GetCardInfo(true);
        VirtualFileSystem& fileSystem = FileSystem();
        fileSystemStamp_ = fileSystem.GetChangeStamp();
        for (const std::string& file : fileSystem.EnumFiles("mscp")) {
            // Matches names such as "ksc01" or "kxc12": k, then s or x, then c and two digits. The
            // length is tested first, so the index accesses stay within the name. Other files in
            // the directory, cmapfile among them, are left for GenerateFileSystem.
            const bool certificateFile = file.size() == 5 && file[0] == 'k' && (file[1] == 'x' || file[1] == 's') &&
                                         file[2] == 'c' && std::isdigit(static_cast<unsigned char>(file[3])) &&
                                         std::isdigit(static_cast<unsigned char>(file[4]));
            if (certificateFile)
                fileSystem.DeleteFile("mscp", file, VirtualFileSystem::kAdminRoles);
        }
        GenerateFileSystem();
    } else if (name == kVendor + u"import root cert DER") {
        // The data is copied into a byte vector of its own, as in the four certificate branches
        // below. A null pointer was refused above, and a length of 0 gives an empty vector.
        ImportRootCertificate(Bytes(data, data + dataLength), true);
    } else if (name == kVendor + u"import root cert Qel format") {
        ImportSignedRootCertificate(Bytes(data, data + dataLength));
    } else if (name == kVendor + u"delete root cert") {
        DeleteRootCertificate(Bytes(data, data + dataLength));
    } else if (name == kVendor + u"Import partner cert") {
        ImportPartnerCertificate(Bytes(data, data + dataLength));
    } else if (name == kVendor + u"Delete partner cert") {
        DeletePartnerCertificate(Bytes(data, data + dataLength));
    } else {
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "Unknown property");
    }
}

// Moves the default mark to the named container, or just removes it if the name is empty. The mark
// lives in two places, the flags in cmapfile and the container record on the card, and both are
// updated for each container touched.
void MinidriverContext::SetDefaultContainer(const std::u16string& name)
{
    VirtualFileSystem& fileSystem = FileSystem();
    const Bytes original = fileSystem.ReadFile("mscp", "cmapfile", VirtualFileSystem::kAdminRoles);
    const size_t count = original.size() / sizeof(w::CONTAINER_MAP_RECORD);
    // Returns a copy of one record, with a terminator forced into its name so that it can be
    // compared as a string. The index must be below count, since the lambda does not check it.
    auto recordAt = [](const Bytes& map, size_t index) {
        w::CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map.data() + index * sizeof(record), sizeof(record));
        record.wszGuid[w::MAX_CONTAINER_NAME_LEN] = 0;
        return record;
    };
    // A value equal to count means "not found" for both indexes, as valid ones run from 0 to count
    // - 1.
    size_t current = count;
    size_t wanted = count;
    for (size_t i = 0; i < count; ++i) {
        const w::CONTAINER_MAP_RECORD record = recordAt(original, i);
        if (record.bFlags & w::CONTAINER_MAP_DEFAULT_CONTAINER)
            current = i;
        // The first record with the name wins, because later ones no longer find wanted equal to
        // count.
        if (!name.empty() && wanted == count && std::u16string(record.wszGuid) == name)
            wanted = i;
    }
    // Tested before anything is written, so an unknown name leaves the present default as it is.
    if (!name.empty() && wanted == count)
        ThrowScardError(w::SCARD_E_NO_KEY_CONTAINER, "Key container of given name was not found");
    OpenScope scope = OpenCard(m_readerCardPair);
    // The working copy gathers the changes of both steps, while original stays untouched as the
    // content to restore.
    Bytes map = original;
    // Marks or unmarks one container, in cmapfile and on the card; a refused
    // card update puts cmapfile back as it was.
    auto mark = [&](size_t index, bool isDefault) {
        // The flag byte is changed in place inside the raw file content, so the rest of the record
        // is written back exactly as it was read.
        uint8_t& flags = map[index * sizeof(w::CONTAINER_MAP_RECORD) + offsetof(w::CONTAINER_MAP_RECORD, bFlags)];
        flags = isDefault ? (flags | w::CONTAINER_MAP_DEFAULT_CONTAINER) : (flags & ~w::CONTAINER_MAP_DEFAULT_CONTAINER);
        fileSystem.WriteFile("mscp", "cmapfile", map, VirtualFileSystem::kAdminRoles);
        Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(static_cast<uint32_t>(index), true);
        // The card has its own bit for the default, 0x04, separate from the cmapfile flag; the
        // container's other flags are kept.
        const uint32_t cardFlags = isDefault ? (container->common.flags | 0x04) : (container->common.flags & ~0x04u);
        const int32_t result = m_readerCardPair.UpdateContainer(container, cardFlags);
        if (result != 0) {
            // The file must be restored before RaiseCoreResult, which leaves this function by an
            // exception for a failed result.
            fileSystem.WriteFile("mscp", "cmapfile", original, VirtualFileSystem::kAdminRoles);
            RaiseCoreResult(result, &m_readerCardPair, "Error clearing the default container");
        }
        UpdateCachedData();
    };
    // The old mark is removed before the new one is set, so two containers are not marked at the
    // same time. With current 0 and wanted 2, record 0 is cleared and then record 2 is marked. If
    // both are the same container, it is cleared and marked again.
    if (current != count)
        mark(current, false);
    // Skipped for an empty name, for which wanted keeps the value count; the card is then left
    // without a default.
    if (wanted != count)
        mark(wanted, true);
}

} // namespace TarnelMinidriver
