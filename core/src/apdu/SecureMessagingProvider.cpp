/*
 * Turns plain command APDUs into ISO 7816 secure messaging commands and the card's secured answers
 * back into plain ones. WrapCommand steps the counter ssc_, parses the command, encrypts its data
 * and adds a checksum; UnwrapResponse steps the counter again, checks the data objects, the status
 * and the checksum, and only then decrypts. Both directions share ssc_, so each command sent must
 * be followed by the unwrapping of its answer: a skipped or repeated call puts the counter out of
 * step with the card and the checksums no longer match. Errors are thrown as exceptions.
 */
#include "base/Wipe.h"
#include "core/SecureMessagingProvider.h"

#include <cstdio>
#include <string>

#include "common/CoreExceptions.h"
#include "core/CoreLog.h"
#include "core/TlvObject.h"

namespace Tarnel {
namespace Core {

namespace {

using Bytes = std::vector<uint8_t>;

// Bit 0 of a tag decides whether a response object enters the checksum. All tags here are odd but
// 0x8E, which carries the checksum itself.
constexpr uint8_t kTagPlainValue = 0x81;
constexpr uint8_t kTagCryptogramOdd = 0x85;
constexpr uint8_t kTagCryptogramEven = 0x87;
constexpr uint8_t kTagChecksum = 0x8E;
constexpr uint8_t kTagLe = 0x97;
constexpr uint8_t kTagProcessingStatus = 0x99;
constexpr uint8_t kTagPlainTlv = 0xB3;

[[noreturn]] void ThrowApdu(const wchar_t* message)
{
    throw TarnelCoreException(TarnelCoreException::InvalidApdu, message);
}

[[noreturn]] void ThrowSm(const std::wstring& message)
{
    throw TarnelCoreException(TarnelCoreException::SecureMessagingError, message.c_str());
}

[[noreturn]] void ThrowOutOfBounds()
{
    throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
}

// Must name the same tags that ExtractResponseData can handle; a tag added here alone passes the
// checks and then fails there.
bool IsResponseDataTag(const TlvObject& object)
{
    return object.HasTag(kTagCryptogramEven) || object.HasTag(kTagCryptogramOdd) || object.HasTag(kTagPlainTlv) ||
           object.HasTag(kTagPlainValue);
}

// Upper-case hexadecimal, as in the fixed tag texts of the messages (0x8E, 0x99).
std::wstring TagText(const TlvObject& object)
{
    std::wstring text = L"0x";
    wchar_t buffer[8];
    for (uint8_t b : object.GetTag()) {
        std::swprintf(buffer, 8, L"%X", static_cast<unsigned>(b));
        text += buffer;
    }
    return text;
}

Bytes Encode(uint8_t tag, const Bytes& value)
{
    return TlvObject(Bytes{tag}, value).Encode();
}

void Append(Bytes& to, const Bytes& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

void LogAndThrowCheck(const std::wstring& message)
{
    CoreLogError(GetCoreLogTarget(), "SecureMessagingProvider::CheckResponseDataObjects() : %ls", message.c_str());
    ThrowSm(message);
}

} // namespace

SecureMessagingProvider::SecureMessagingProvider(Cipher* cipher, MAC* mac, std::vector<uint8_t> ssc)
    : cipher_(cipher), mac_(mac)
{
    if (!cipher_)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"Encryption Key is not set");
    if (!mac_)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"MAC key is not set");
    // Pad adds the ISO padding itself. With OpenSSL's own padding left on, a further block would
    // be added on encryption and expected on decryption.
    cipher_->SetPaddingOff(1);
    const size_t blockSize = cipher_->BlockSize();
    // A short counter is filled with zeros on the left, which keeps its value: 8 bytes with a
    // 16-byte block get 8 leading zeros.
    if (ssc.size() < blockSize)
        ssc.insert(ssc.begin(), blockSize - ssc.size(), 0);
    ssc_ = std::move(ssc);
}

SecureMessagingProvider::~SecureMessagingProvider() = default;

// Counts up as a big-endian number: the last byte is raised, and the carry moves left only when a
// byte wraps to zero. 00 FF becomes 01 00, and a counter of all FF rolls over to zeros.
void SecureMessagingProvider::IncrementSSC(std::vector<uint8_t>& ssc, size_t blockSize)
{
    if (ssc.size() < blockSize || blockSize == 0)
        ThrowOutOfBounds();
    for (size_t i = blockSize; i-- > 0;) {
        if (++ssc[i] != 0)
            break;
    }
}

// At least one byte is added, even when the data already fills its blocks, so that the padding can
// be removed without doubt. With a 16-byte block, 5 bytes get 80 and ten zeros, and 16 bytes grow
// to 32.
void SecureMessagingProvider::Pad(std::vector<uint8_t>& data, size_t blockSize)
{
    data.push_back(0x80);
    while (data.size() % blockSize != 0)
        data.push_back(0x00);
}

// Walks back over the zeros to the 0x80 marker and cuts there: 41 80 00 00 becomes 41. Zeros that
// belong to the data stand before the marker and are kept. Empty data or data without the marker
// is refused.
void SecureMessagingProvider::StripISOPadding(std::vector<uint8_t>& data)
{
    size_t end = data.size();
    while (end > 0 && data[end - 1] == 0x00)
        --end;
    if (end == 0 || data[end - 1] != 0x80) {
        CoreLogError(GetCoreLogTarget(),
                     "SecureMessagingProvider::StripISOPadding() : Data does not contain mandatory ISO padding.");
        throw TarnelCoreException(TarnelCoreException::InvalidFormat, L"Data does not contain mandatory ISO padding.");
    }
    data.resize(end - 1);
}

// Tells the ISO 7816 command forms apart by length and fifth byte: 4 bytes are a bare header, 5
// bytes add a short Le, and beyond that a nonzero fifth byte is a short Lc while zero announces
// extended lengths. Le is kept as sent, so 0 stays 0.
SecureMessagingProvider::PlainCommand SecureMessagingProvider::ParseCommand(const uint8_t* command, size_t length)
{
    if (command == nullptr)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"data = NULL");
    if (length < 4)
        ThrowApdu(L"length < 4");

    PlainCommand parsed;
    parsed.header.assign(command, command + 4);
    if (length == 4)
        return parsed;
    if (length == 5) {
        parsed.hasLe = true;
        parsed.le = command[4];
        return parsed;
    }
    static const wchar_t* const kLengthMismatch = L"APDU length does not correspond to the value of Lc field.";
    if (command[4] != 0x00) {
        const size_t lc = command[4];
        // With Lc 8 the command has 13 bytes without Le or 14 with it; other lengths are refused
        // before the data is copied.
        if (length != lc + 5 && length != lc + 6)
            ThrowApdu(kLengthMismatch);
        parsed.hasLc = true;
        parsed.lc = static_cast<uint16_t>(lc);
        parsed.data.assign(command + 5, command + 5 + lc);
        if (length == lc + 6) {
            parsed.hasLe = true;
            parsed.le = command[length - 1];
        }
        return parsed;
    }
    parsed.extended = true;
    if (length == 7) {
        parsed.hasLe = true;
        parsed.le = static_cast<uint16_t>((command[5] << 8) | command[6]);
        return parsed;
    }
    // Only 6 bytes with a zero fifth byte get caught here. The check must precede the Lc read,
    // which needs command[6].
    if (length < 7)
        ThrowApdu(kLengthMismatch);
    const size_t lc = static_cast<size_t>((command[5] << 8) | command[6]);
    if (lc == 0)
        ThrowApdu(L"Invalid value of extended Lc field (0).");
    // The header and the three-byte Lc take 7 bytes, an extended Le two more: Lc 256 allows 263 or
    // 265 bytes.
    if (length != lc + 7 && length != lc + 9)
        ThrowApdu(kLengthMismatch);
    parsed.hasLc = true;
    parsed.lc = static_cast<uint16_t>(lc);
    parsed.data.assign(command + 7, command + 7 + lc);
    if (length == lc + 9) {
        parsed.hasLe = true;
        parsed.le = static_cast<uint16_t>((command[length - 2] << 8) | command[length - 1]);
    }
    return parsed;
}

std::vector<uint8_t> SecureMessagingProvider::WrapCommand(const uint8_t* command, size_t length)
{
    // Raised before use, because the checksum of this command is computed over the new counter
    // value.
    IncrementSSC(ssc_, cipher_->BlockSize());
    // The command data may be a PIN or PUK: its copy is wiped.
    PlainCommand parsed = ParseCommand(command, length);
    WipeOnExit wipe(parsed.data);
    return BuildSecuredCommand(parsed);
}

std::vector<uint8_t> SecureMessagingProvider::BuildSecuredCommand(const PlainCommand& command)
{
    if (command.header.size() < 4)
        ThrowOutOfBounds();
    const size_t blockSize = cipher_->BlockSize();
    Bytes header(command.header.begin(), command.header.begin() + 4);
    // These class bits announce secure messaging with an authenticated header: class 00 becomes
    // 0C. The changed header is the one that enters the checksum.
    header[0] |= 0x0C;

    Bytes dataObject;
    if (!command.data.empty()) {
        // Room for the padding up front, so that no grown copy of the
        // plain data is left behind in freed memory.
        Bytes padded;
        WipeOnExit wipe(padded);
        padded.reserve(command.data.size() + blockSize);
        padded = command.data;
        Pad(padded, blockSize);
        const Bytes cryptogram = cipher_->Encrypt(padded);
        // An odd instruction byte takes tag 0x85 with the bare cryptogram. An even one takes 0x87,
        // whose value starts with the indicator 0x01 for ISO padding.
        if (header[1] & 0x01) {
            dataObject = Encode(kTagCryptogramOdd, cryptogram);
        } else {
            Bytes value{0x01};
            Append(value, cryptogram);
            dataObject = Encode(kTagCryptogramEven, value);
        }
    }
    Bytes leObject;
    if (command.hasLe) {
        if (command.extended)
            leObject = Encode(kTagLe, Bytes{static_cast<uint8_t>(command.le >> 8), static_cast<uint8_t>(command.le)});
        else
            leObject = Encode(kTagLe, Bytes{static_cast<uint8_t>(command.le)});
    }

    // The checksum covers counter and header, padded, then the data and Le objects, padded again.
    // With a 16-byte counter the first part is 16 + 4 + 12 = 32 bytes. The second padding is
    // skipped when there are no objects, since an extra padding block would change the checksum.
    Bytes macInput = ssc_;
    Append(macInput, header);
    Pad(macInput, blockSize);
    if (!dataObject.empty() || !leObject.empty()) {
        Append(macInput, dataObject);
        Append(macInput, leObject);
        Pad(macInput, blockSize);
    }
    const Bytes checksum = Encode(kTagChecksum, mac_->Compute(macInput));

    // The limit applies to the wrapped length, not the plain one. With 16-byte blocks and checksum
    // and an even instruction, 223 data bytes with a short Le give 228 + 3 + 18 = 249 and fit; 224
    // bytes pad to 240 and give 265, which needs the extended form.
    const size_t newLc = dataObject.size() + leObject.size() + checksum.size();
    const size_t maxLc = command.extended ? 65535 : 255;
    if (newLc > maxLc) {
        const char* kind = command.extended ? "an extended" : "a short";
        CoreLogError(GetCoreLogTarget(),
                     "SecureMessagingProvider::BuildSecuredCommand() : Length of data in the secured command APDU (%d) "
                     "exceeds the maximum value of %s Lc field (%d).",
                     static_cast<int>(newLc), kind, static_cast<int>(maxLc));
        ThrowSm(std::wstring(L"Length of data in the secured command APDU exceeds the maximum value of ") +
                (command.extended ? L"an extended" : L"a short") + L" Lc field.");
    }

    Bytes secured = header;
    if (command.extended) {
        secured.push_back(0x00);
        secured.push_back(static_cast<uint8_t>(newLc >> 8));
        secured.push_back(static_cast<uint8_t>(newLc));
    } else {
        secured.push_back(static_cast<uint8_t>(newLc));
    }
    Append(secured, dataObject);
    Append(secured, leObject);
    Append(secured, checksum);
    // The outer Le of zero asks for as much as the card can return, whatever the caller's Le was;
    // that one travels in the 0x97 object. The extended form needs two bytes.
    secured.push_back(0x00);
    if (command.extended)
        secured.push_back(0x00);
    return secured;
}

std::vector<TlvObject> SecureMessagingProvider::CheckResponseDataObjects(const std::vector<uint8_t>& body)
{
    std::vector<TlvObject> objects;
    size_t offset = 0;
    while (offset < body.size()) {
        uint32_t consumed = 0;
        objects.emplace_back(body.data() + offset, static_cast<uint32_t>(body.size() - offset), &consumed);
        // Without progress the loop would not end.
        if (consumed == 0)
            ThrowOutOfBounds();
        offset += consumed;
    }

    if (objects.size() < 2) {
        static const wchar_t* const kInsufficient =
            L"Insufficient number of data objects in secured response APDU. Secured Response must contain at least "
            L"two data objects - one for response data or processing status and one for cryptographic checksum.";
        CoreLogError(GetCoreLogTarget(), "SecureMessagingProvider::CheckResponseDataObjects() : %ls", kInsufficient);
        ThrowSm(kInsufficient);
    }
    if (objects.size() > 3) {
        CoreLogError(GetCoreLogTarget(),
                     "SecureMessagingProvider::CheckResponseDataObjects() : Unsupported number of data objects in "
                     "Response APDU. Only responses with 2 or 3 data objects are supported. Number of data objects "
                     "found: %d.",
                     static_cast<int>(objects.size()));
        ThrowSm(L"Unsupported number of data objects in Response APDU. Only responses with 2 or 3 data objects are "
                L"supported.");
    }
    // Two objects are either data or status followed by the checksum; three must be data, status
    // and checksum in that order. ExtractResponse relies on this when it takes the first and last
    // object.
    if (objects.size() == 2) {
        if (!objects[0].HasTag(kTagProcessingStatus) && !IsResponseDataTag(objects[0]))
            LogAndThrowCheck(L"Unexpected Secure Messaging data object in Response APDU. Expected Processing Status "
                             L"data object or SM data object containing encapsulated response data. Found data object "
                             L"with tag " +
                             TagText(objects[0]) + L".");
    } else {
        if (!IsResponseDataTag(objects[0]))
            LogAndThrowCheck(L"Unexpected Secure Messaging data object in Response APDU. Expected SM data object "
                             L"containing encapsulated response data, found object with tag " +
                             TagText(objects[0]) + L".");
        if (!objects[1].HasTag(kTagProcessingStatus))
            LogAndThrowCheck(L"Unexpected Secure Messaging data object in Response APDU. Expected Processing Status "
                             L"data object (tag 0x99), found data object with tag " +
                             TagText(objects[1]) + L".");
    }
    if (!objects.back().HasTag(kTagChecksum))
        LogAndThrowCheck(L"Unexpected Secure Message data object in Response APDU. Expected Cryptographic Checksum "
                         L"data object (tag 0x8E), found data object with tag " +
                         TagText(objects.back()) + L".");
    return objects;
}

std::vector<uint8_t> SecureMessagingProvider::UnwrapResponse(const uint8_t* answer, size_t length)
{
    // The answer has a counter value of its own, one above that of its command.
    IncrementSSC(ssc_, cipher_->BlockSize());
    if (answer == nullptr && length != 0)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"data = NULL");
    Bytes body;
    Bytes statusWord;
    // An answer without room for a status word leaves both parts empty and is then refused for
    // having too few data objects.
    if (length >= 2) {
        body.assign(answer, answer + length - 2);
        statusWord.assign(answer + length - 2, answer + length);
    }
    return ExtractResponse(body, statusWord);
}

std::vector<uint8_t> SecureMessagingProvider::ExtractResponse(const std::vector<uint8_t>& body,
                                                              const std::vector<uint8_t>& statusWord)
{
    const std::vector<TlvObject> objects = CheckResponseDataObjects(body);

    const TlvObject* responseData = IsResponseDataTag(objects[0]) ? &objects[0] : nullptr;
    const TlvObject* status = nullptr;
    for (const TlvObject& object : objects) {
        if (object.HasTag(kTagProcessingStatus))
            status = &object;
    }
    // The trailing status word is not part of the checksum input, but the 0x99 object is.
    // Comparing the two ties the outer status to the authenticated one.
    if (status != nullptr && status->GetValue() != statusWord) {
        CoreLogError(GetCoreLogTarget(), "SecureMessagingProvider::ExtractResponse() : Processing Status encapsulated "
                                         "in SM data object is different from response's status word.");
        ThrowSm(L"Processing Status encapsulated in SM data object is different from response's status word.");
    }

    Bytes macInput = ssc_;
    for (const TlvObject& object : objects) {
        // Odd tags such as 0x87 and 0x99 are authenticated with tag, length and value; the
        // checksum object 0x8E is even and so stays out of its own input.
        if (object.TagNumber() % 2 == 1)
            Append(macInput, object.Encode());
    }
    Pad(macInput, cipher_->BlockSize());
    if (mac_->Compute(macInput) != objects.back().GetValue()) {
        CoreLogError(GetCoreLogTarget(), "SecureMessagingProvider::ExtractResponse() : Cryptographic checksum contained "
                                         "in Secured Response APDU is incorrect.");
        ThrowSm(L"Cryptographic checksum contained in Secured Response APDU is incorrect.");
    }

    Bytes plain;
    if (responseData != nullptr)
        plain = ExtractResponseData(*responseData);
    // The caller gets the layout of an unsecured answer: plain data, if there is some, then the
    // two status bytes.
    Append(plain, statusWord);
    return plain;
}

std::vector<uint8_t> SecureMessagingProvider::ExtractResponseData(const TlvObject& object)
{
    const Bytes& value = object.GetValue();
    if (object.HasTag(kTagPlainTlv) || object.HasTag(kTagPlainValue))
        return value;
    if (object.HasTag(kTagCryptogramEven)) {
        if (value.empty())
            ThrowOutOfBounds();
        if (value[0] != 0x01) {
            CoreLogError(GetCoreLogTarget(),
                         "SecureMessagingProvider::ExtractResponseData() : Unsupported value of padding indicator "
                         "byte (value = 0x%X).",
                         static_cast<unsigned>(value[0]));
            ThrowSm(L"Unsupported value of padding indicator byte.");
        }
        // The indicator byte is not encrypted and must be dropped, or the input would no longer
        // fill whole blocks.
        Bytes plain = cipher_->Decrypt(Bytes(value.begin() + 1, value.end()));
        StripISOPadding(plain);
        return plain;
    }
    if (object.HasTag(kTagCryptogramOdd)) {
        Bytes plain = cipher_->Decrypt(value);
        StripISOPadding(plain);
        return plain;
    }
    // Not reached through ExtractResponse as long as IsResponseDataTag lists just the four tags
    // handled above.
    const std::wstring message =
        L"Data object with unsupported tag encountered while decrypting response data (tag " + TagText(object) + L").";
    CoreLogError(GetCoreLogTarget(), "SecureMessagingProvider::ExtractResponseData() : %ls", message.c_str());
    ThrowSm(message);
}

} // namespace Core
} // namespace Tarnel
