#include "MinidriverCardKeys.h"

#include "MinidriverCard.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/IWinSCard.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {
namespace {

constexpr DWORD kCreateKeyGen = 1;      // CARD_CREATE_CONTAINER_KEY_GEN
constexpr size_t kMostContainers = 256; // an index is one byte
constexpr DWORD kInfoVersion = 2;       // of CARD_SIGNING_INFO and CARD_RSA_DECRYPT_INFO
int32_t WriteContainerMap(CARD_DATA* table, const std::vector<CONTAINER_MAP_RECORD>& records)
{
    char directory[] = "mscp";
    char file[] = "cmapfile";
    std::vector<BYTE> bytes(records.size() * sizeof(CONTAINER_MAP_RECORD));
    if (!records.empty())
        std::memcpy(bytes.data(), records.data(), bytes.size());
    return static_cast<int32_t>(
        table->pfnCardWriteFile(table, directory, file, 0, bytes.data(), static_cast<DWORD>(bytes.size())));
}

// The minidriver's code for why the PIN set was withheld.
int32_t StatusOfWithheld(CK_RV rv)
{
    switch (rv) {
    case CKR_PIN_INCORRECT: return SCARD_W_WRONG_CHV;
    case CKR_PIN_LOCKED: return SCARD_W_CHV_BLOCKED;
    case CKR_DEVICE_REMOVED:
    case CKR_TOKEN_NOT_PRESENT: return SCARD_W_REMOVED_CARD;
    default: return SCARD_E_UNEXPECTED;
    }
}

// Whether the minidriver asks for the user's PIN itself.
bool MinidriverAsksForPin(CARD_DATA* table)
{
    PIN_INFO info{};
    info.dwVersion = PIN_INFO_CURRENT_VERSION;
    DWORD length = 0;
    WCHAR property[] = u"PIN Information";
    return table->pfnCardGetProperty != nullptr &&
           table->pfnCardGetProperty(table, property, reinterpret_cast<PBYTE>(&info), sizeof info, &length,
                                     ROLE_USER) == 0 &&
           length >= 8 && info.PinType == ExternalPinType;
}

// The user's authentication of the context, ended with it.
class UserAuthentication {
public:
    UserAuthentication(CARD_DATA* table, const MinidriverPin& pin) : m_table(table)
    {
        std::string entered;
        const CK_RV withheld = pin.set != nullptr ? pin.set->Take(pin.library, pin.slot, entered) : CKR_OK;
        const bool fromCaller = !entered.empty();
        const bool asks = MinidriverAsksForPin(table);
        if (entered.empty() && !asks && (!pin.mayAsk || !pin.ask || !pin.ask(entered) || entered.empty())) {
            SecureWipe(entered);
            m_status = withheld != CKR_OK ? StatusOfWithheld(withheld) : SCARD_W_CANCELLED_BY_USER;
            return;
        }
        DWORD remaining = 0;
        auto* data = entered.empty() ? nullptr : reinterpret_cast<PBYTE>(entered.data());
        const DWORD length = static_cast<DWORD>(entered.size());
        const DWORD flags = pin.mayAsk ? 0 : CARD_PIN_SILENT_CONTEXT;
        if (table->pfnCardAuthenticateEx != nullptr) {
            m_status = static_cast<int32_t>(
                table->pfnCardAuthenticateEx(table, ROLE_USER, flags, data, length, nullptr, nullptr, &remaining));
        } else {
            WCHAR user[] = u"user";
            m_status = static_cast<int32_t>(table->pfnCardAuthenticatePin(table, user, data, length, &remaining));
        }
        SecureWipe(entered);
        if (fromCaller && (m_status == SCARD_W_WRONG_CHV || m_status == SCARD_W_CHV_BLOCKED))
            pin.set->Refused(m_status == SCARD_W_CHV_BLOCKED ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT);
    }
    ~UserAuthentication()
    {
        if (m_status != 0)
            return;
        if (m_table->pfnCardDeauthenticateEx != nullptr) {
            m_table->pfnCardDeauthenticateEx(m_table, 1u << ROLE_USER, 0);
        } else if (m_table->pfnCardDeauthenticate != nullptr) {
            WCHAR user[] = u"user";
            m_table->pfnCardDeauthenticate(m_table, user, 0);
        }
    }
    UserAuthentication(const UserAuthentication&) = delete;
    UserAuthentication& operator=(const UserAuthentication&) = delete;

    int32_t Status() const { return m_status; }

private:
    CARD_DATA* m_table;
    int32_t m_status = 0;
};

// The index of the valid container of that name in the map; none when it
// has none (or past the indexes a byte holds).
std::optional<BYTE> ContainerIndexOf(const std::vector<CONTAINER_MAP_RECORD>& records, const std::wstring& name)
{
    const auto found = std::find_if(records.begin(), records.end(), [&name](const CONTAINER_MAP_RECORD& record) {
        return (record.bFlags & CONTAINER_MAP_VALID_CONTAINER) != 0 && ContainerNameOf(record) == name;
    });
    if (found == records.end() || found - records.begin() >= static_cast<std::ptrdiff_t>(kMostContainers))
        return std::nullopt;
    return static_cast<BYTE>(found - records.begin());
}

// The minidriver's context of the reader's card with the user
// authenticated, for one operation on the container named; `status` tells
// why there is none.
class AuthenticatedContainer {
public:
    explicit AuthenticatedContainer(const MinidriverKeyUse& key) : m_context(m_minidriver.module, key.reader)
    {
        m_status = SCARD_E_NO_KEY_CONTAINER;
        CARD_DATA* table = m_minidriver.module != nullptr ? m_context.Table() : nullptr;
        std::vector<CONTAINER_MAP_RECORD> records;
        if (table == nullptr || !ReadContainerMap(table, records))
            return;
        const std::optional<BYTE> index = ContainerIndexOf(records, key.container);
        if (!index)
            return;
        m_index = *index;
        m_user = std::make_unique<UserAuthentication>(table, key.pin);
        m_status = m_user->Status();
    }
    AuthenticatedContainer(const AuthenticatedContainer&) = delete;
    AuthenticatedContainer& operator=(const AuthenticatedContainer&) = delete;

    int32_t Status() const { return m_status; }
    CARD_DATA* Table() const { return m_context.Table(); }
    BYTE Index() const { return m_index; }

private:
    LoadedMinidriver m_minidriver;
    MinidriverCardContext m_context;
    std::unique_ptr<UserAuthentication> m_user; // ended before the context
    BYTE m_index = 0;
    int32_t m_status = 0;
};

// The card transaction of the minidriver's card handle, ended with it.
class CardTransaction {
public:
    explicit CardTransaction(CARD_DATA* table) : m_card(table->hScard)
    {
        // The minidriver resets the card as each of its calls ends: the
        // handle is connected again, as the minidriver does itself.
        for (int tries = 0; tries < 3; ++tries) {
            m_status = static_cast<int32_t>(Tarnel::Core::GetSCardInterface().SCardBeginTransaction(m_card));
            if (m_status != SCARD_W_RESET_CARD)
                return;
            if (const int32_t reconnected = Reconnect()) {
                m_status = reconnected;
                return;
            }
        }
    }
    ~CardTransaction()
    {
        if (m_status != 0)
            return;
        // After the minidriver's resets the handle answers the end with the
        // reset and keeps the transaction until it is connected again.
        Tarnel::Core::IWinSCard& scard = Tarnel::Core::GetSCardInterface();
        if (static_cast<int32_t>(scard.SCardEndTransaction(m_card, SCARD_LEAVE_CARD)) == SCARD_W_RESET_CARD &&
            Reconnect() == 0)
            scard.SCardEndTransaction(m_card, SCARD_LEAVE_CARD);
    }
    CardTransaction(const CardTransaction&) = delete;
    CardTransaction& operator=(const CardTransaction&) = delete;

    int32_t Status() const { return m_status; }

private:
    int32_t Reconnect()
    {
        DWORD protocol = 0;
        return static_cast<int32_t>(Tarnel::Core::GetSCardInterface().SCardReconnect(
            m_card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD, &protocol));
    }

    SCARDHANDLE m_card;
    int32_t m_status = 0;
};

// The user authenticated inside a card transaction of the minidriver's card
// handle: no other program takes the user's authentication meanwhile, and it
// ends before the transaction does.
class AuthenticatedTransaction {
public:
    AuthenticatedTransaction(CARD_DATA* table, const MinidriverPin& pin) : m_transaction(table)
    {
        m_status = m_transaction.Status();
        if (m_status != 0)
            return;
        m_user.emplace(table, pin);
        m_status = m_user->Status();
    }
    AuthenticatedTransaction(const AuthenticatedTransaction&) = delete;
    AuthenticatedTransaction& operator=(const AuthenticatedTransaction&) = delete;

    int32_t Status() const { return m_status; }

private:
    CardTransaction m_transaction;
    std::optional<UserAuthentication> m_user; // ended before the transaction
    int32_t m_status = 0;
};

// The record of a new container: the container of that name (with
// overwrite), else the first free record, else a new one at the end. False
// with `result` telling why there is none.
bool ChooseRecord(const std::vector<CONTAINER_MAP_RECORD>& records, const MinidriverKeyRequest& request,
                  size_t& index, MinidriverKeyResult& result)
{
    index = records.size();
    size_t free = records.size();
    for (size_t at = 0; at < records.size(); ++at) {
        const bool valid = (records[at].bFlags & CONTAINER_MAP_VALID_CONTAINER) != 0;
        if (valid && ContainerNameOf(records[at]) == request.name && index == records.size())
            index = at;
        if (!valid && free == records.size())
            free = at;
    }
    if (index != records.size() && !request.overwrite) {
        result.outcome = MinidriverKeyResult::NameTaken;
        return false;
    }
    if (index == records.size())
        index = free;
    if (index >= kMostContainers) {
        result.status = SCARD_E_NO_MEMORY;
        return false;
    }
    return true;
}

// The map after a creation in record `at` failed: as it was, but that the
// record of a key being replaced goes once its container is gone (the
// minidriver removes the old key before it makes the new one).
void RestoreRecord(CARD_DATA* table, std::vector<CONTAINER_MAP_RECORD> records, BYTE at, bool replaced)
{
    if (replaced && !ContainerGone(table, at))
        return;
    if (replaced)
        records[at] = CONTAINER_MAP_RECORD{};
    WriteContainerMap(table, records);
}

} // namespace

std::optional<MinidriverKeyResult> CreateMinidriverKey(const MinidriverKeyRequest& request,
                                                       const MinidriverPin& pin)
{
    LoadedMinidriver minidriver;
    if (minidriver.module == nullptr || request.reader.empty())
        return std::nullopt;
    const std::optional<std::u16string> name = WideToUtf16(request.name);
    if (!name || name->empty() || name->size() > MAX_CONTAINER_NAME_LEN || name->find(u'\0') != std::u16string::npos)
        return std::nullopt;
    MinidriverCardContext context(minidriver.module, request.reader);
    CARD_DATA* table = context.Table();
    std::vector<CONTAINER_MAP_RECORD> original;
    if (table == nullptr || table->pfnCardWriteFile == nullptr || table->pfnCardGetContainerInfo == nullptr ||
        (table->pfnCardCreateContainerEx == nullptr && table->pfnCardCreateContainer == nullptr) ||
        (table->pfnCardAuthenticateEx == nullptr && table->pfnCardAuthenticatePin == nullptr) ||
        !ReadContainerMap(table, original))
        return std::nullopt;
    MinidriverKeyResult result;
    size_t index = 0;
    // A taken name is told before the PIN is asked for.
    if (!ChooseRecord(original, request, index, result))
        return result;

    // The map is read, the user authenticated, the key made and the map
    // written inside one card transaction: no other program takes the same
    // record or the user's authentication meanwhile.
    AuthenticatedTransaction transaction(table, pin);
    result.status = transaction.Status();
    if (result.status != 0)
        return result;
    if (!ReadContainerMap(table, original)) {
        result.status = SCARD_E_UNEXPECTED;
        return result;
    }
    if (!ChooseRecord(original, request, index, result))
        return result;

    // The minidriver takes the new container's name from its record. A new
    // record is written first without its valid flag (a free record to every
    // reader); the record of a key that is replaced names it already and
    // stays as it is. Either is marked valid, with the new key's size, only
    // once the key exists.
    std::vector<CONTAINER_MAP_RECORD> records = original;
    const bool replaces = index < records.size() && (records[index].bFlags & CONTAINER_MAP_VALID_CONTAINER) != 0;
    if (index == records.size())
        records.push_back(CONTAINER_MAP_RECORD{});
    CONTAINER_MAP_RECORD& record = records[index];
    if (!replaces) {
        record = CONTAINER_MAP_RECORD{};
        std::memcpy(record.wszGuid, name->data(), name->size() * sizeof(char16_t));
        result.status = WriteContainerMap(table, records);
        if (result.status != 0)
            return result;
    }
    const BYTE at = static_cast<BYTE>(index);
    const DWORD created =
        table->pfnCardCreateContainerEx != nullptr
            ? table->pfnCardCreateContainerEx(table, at, kCreateKeyGen, request.keySpec, request.bits, nullptr, ROLE_USER)
            : table->pfnCardCreateContainer(table, at, kCreateKeyGen, request.keySpec, request.bits, nullptr);
    if (created != 0) {
        RestoreRecord(table, original, at, replaces);
        result.status = static_cast<int32_t>(created);
        return result;
    }
    DWORD keySpec = 0;
    if (ContainerPublicKey(table, at, result.modulus, result.exponent, keySpec) && keySpec == request.keySpec) {
        record.bFlags = CONTAINER_MAP_VALID_CONTAINER;
        record.wSigKeySizeBits = request.keySpec == AT_SIGNATURE ? static_cast<WORD>(request.bits) : 0;
        record.wKeyExchangeKeySizeBits = request.keySpec == AT_SIGNATURE ? 0 : static_cast<WORD>(request.bits);
        result.status = WriteContainerMap(table, records);
        if (result.status == 0) {
            result.outcome = MinidriverKeyResult::Made;
            return result;
        }
    } else {
        result.status = SCARD_E_UNEXPECTED;
    }
    // A key that cannot be used or named stays neither on the card nor in
    // the map.
    if (table->pfnCardDeleteContainer != nullptr)
        table->pfnCardDeleteContainer(table, at, 0);
    RestoreRecord(table, original, at, replaces);
    result.modulus.clear();
    result.exponent.clear();
    return result;
}

int32_t MinidriverSign(const MinidriverKeyUse& key, const std::u16string& hashName, bool pss, DWORD salt,
                       const std::vector<uint8_t>& hash, std::vector<uint8_t>& signature)
{
    AuthenticatedContainer container(key);
    if (container.Status() != 0)
        return container.Status();
    CARD_DATA* table = container.Table();
    if (table->pfnCardSignData == nullptr)
        return SCARD_E_UNSUPPORTED_FEATURE;
    std::vector<BYTE> data(hash.begin(), hash.end());
    BCRYPT_PKCS1_PADDING_INFO pkcs1{hashName.empty() ? nullptr : hashName.c_str()};
    BCRYPT_PSS_PADDING_INFO pssInfo{hashName.c_str(), salt};
    CARD_SIGNING_INFO info{};
    info.dwVersion = kInfoVersion;
    info.bContainerIndex = container.Index();
    info.dwKeySpec = key.keySpec;
    info.dwSigningFlags = CARD_PADDING_INFO_PRESENT;
    info.pbData = data.data();
    info.cbData = static_cast<DWORD>(data.size());
    info.pPaddingInfo = pss ? static_cast<void*>(&pssInfo) : static_cast<void*>(&pkcs1);
    info.dwPaddingType = pss ? CARD_PADDING_PSS : CARD_PADDING_PKCS1;
    const int32_t status = static_cast<int32_t>(table->pfnCardSignData(table, &info));
    if (status != 0)
        return status;
    if (info.pbSignedData == nullptr || info.cbSignedData == 0)
        return SCARD_E_UNEXPECTED;
    // The minidriver gives the signature least significant byte first.
    signature.assign(info.pbSignedData, info.pbSignedData + info.cbSignedData);
    std::reverse(signature.begin(), signature.end());
    table->pfnCspFree(info.pbSignedData);
    return 0;
}

int32_t MinidriverDecrypt(const MinidriverKeyUse& key, const std::vector<uint8_t>& input,
                          std::vector<uint8_t>& output)
{
    AuthenticatedContainer container(key);
    if (container.Status() != 0)
        return container.Status();
    CARD_DATA* table = container.Table();
    if (table->pfnCardRSADecrypt == nullptr)
        return SCARD_E_UNSUPPORTED_FEATURE;
    // Deciphered in place, least significant byte first both ways.
    std::vector<BYTE> data(input.rbegin(), input.rend());
    CARD_RSA_DECRYPT_INFO info{};
    info.dwVersion = kInfoVersion;
    info.bContainerIndex = container.Index();
    info.dwKeySpec = key.keySpec;
    info.pbData = data.data();
    info.cbData = static_cast<DWORD>(data.size());
    info.dwPaddingType = CARD_PADDING_PKCS1;
    int32_t status = static_cast<int32_t>(table->pfnCardRSADecrypt(table, &info));
    // The plaintext is the first `cbData` bytes, in the card's order again.
    if (status == 0 && info.cbData > data.size())
        status = SCARD_E_UNEXPECTED;
    if (status == 0)
        output.assign(data.rend() - info.cbData, data.rend());
    SecureWipe(data.data(), data.size());
    return status;
}

std::optional<int32_t> DeleteMinidriverKey(const std::wstring& reader, const std::wstring& name,
                                           const MinidriverPin& pin)
{
    LoadedMinidriver minidriver;
    if (minidriver.module == nullptr || reader.empty())
        return std::nullopt;
    MinidriverCardContext context(minidriver.module, reader);
    CARD_DATA* table = context.Table();
    std::vector<CONTAINER_MAP_RECORD> records;
    if (table == nullptr || table->pfnCardWriteFile == nullptr || table->pfnCardDeleteContainer == nullptr ||
        (table->pfnCardAuthenticateEx == nullptr && table->pfnCardAuthenticatePin == nullptr) ||
        !ReadContainerMap(table, records))
        return std::nullopt;
    const std::optional<BYTE> index = ContainerIndexOf(records, name);
    if (!index)
        return std::nullopt;
    // The user authenticated, the map read again and written and the key
    // deleted inside one card transaction, as a key is made.
    AuthenticatedTransaction transaction(table, pin);
    if (transaction.Status() != 0)
        return transaction.Status();
    if (!ReadContainerMap(table, records))
        return SCARD_E_UNEXPECTED;
    const std::optional<BYTE> current = ContainerIndexOf(records, name);
    if (!current)
        return SCARD_E_NO_KEY_CONTAINER;
    // The record goes first: a key it no longer names sits in a free record,
    // whose next container takes its place.
    const std::vector<CONTAINER_MAP_RECORD> original = records;
    records[*current] = CONTAINER_MAP_RECORD{};
    if (const int32_t written = WriteContainerMap(table, records))
        return written;
    const int32_t deleted = static_cast<int32_t>(table->pfnCardDeleteContainer(table, *current, 0));
    if (deleted != 0)
        WriteContainerMap(table, original);
    return deleted;
}

int32_t ReadMinidriverCertificate(const MinidriverKeyUse& key, std::vector<uint8_t>& der)
{
    LoadedMinidriver minidriver;
    MinidriverCardContext context(minidriver.module, key.reader);
    CARD_DATA* table = minidriver.module != nullptr ? context.Table() : nullptr;
    std::vector<CONTAINER_MAP_RECORD> records;
    if (table == nullptr || table->pfnCardReadFile == nullptr || !ReadContainerMap(table, records))
        return SCARD_E_NO_KEY_CONTAINER;
    const std::optional<BYTE> index = ContainerIndexOf(records, key.container);
    if (!index)
        return SCARD_E_NO_KEY_CONTAINER;
    // "kxc00" for the exchange key of container 0, "ksc00" for its signature key.
    char directory[] = "mscp";
    char file[8];
    std::snprintf(file, sizeof file, "%s%02u", key.keySpec == AT_SIGNATURE ? "ksc" : "kxc", unsigned{*index});
    PBYTE data = nullptr;
    DWORD size = 0;
    if (table->pfnCardReadFile(table, directory, file, 0, &data, &size) != 0 || data == nullptr || size == 0) {
        if (data != nullptr)
            table->pfnCspFree(data);
        return SCARD_E_NO_SUCH_CERTIFICATE;
    }
    der.assign(data, data + size);
    table->pfnCspFree(data);
    return 0;
}

int32_t WriteMinidriverCertificate(const MinidriverKeyUse& key, const std::vector<uint8_t>& der)
{
    AuthenticatedContainer container(key);
    if (container.Status() != 0)
        return container.Status();
    CARD_DATA* table = container.Table();
    if (table->pfnCardSetContainerProperty == nullptr || der.empty())
        return SCARD_E_UNSUPPORTED_FEATURE;
    WCHAR property[] = u"SmartCardKeyCertificate";
    std::vector<BYTE> data(der.begin(), der.end());
    return static_cast<int32_t>(table->pfnCardSetContainerProperty(table, container.Index(), property, data.data(),
                                                                   static_cast<DWORD>(data.size()),
                                                                   key.keySpec == AT_SIGNATURE ? 2 : 1));
}

} // namespace qelwin
