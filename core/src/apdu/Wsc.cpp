/*
 * Talks to a smart card over PC/SC: it manages the connection, builds ISO 7816 commands and turns
 * status words into Windows error codes. The command methods go through SimpleCommand(),
 * Exchange() or SendApdu() itself, which splits off the status word, to Transmit(), which evens
 * out the T=0 and T=1 protocols, and to TransmitRaw() for one round trip. An unexpected status
 * comes back as ERROR_BAD_COMMAND with the word beside it, and the caller maps it. PIN entry on a
 * reader uses either control codes or a polled command. Open() has to succeed before commands can
 * be sent.
 */
#include "core/Wsc.h"

#include <cstring>
#include <vector>

#include "core/ConfigCore.h"
#include "core/CoreLog.h"
#include "core/TlvElement.h"
#include "platform/Clock.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSwOk = 0x9000;
// Applies to each code on its own, so a command with two codes carries at most 24 data bytes.
constexpr size_t kMaxCodeLength = 12;

// `command` names the command in the line where it is not the only one of its method.
void LogSw(const char* suffix, uint32_t sw, const char* command = "")
{
    CoreLogError(GetCoreLogTarget(), "Wsc::SendApdu(%s) => SW=0x%04lX%s", command, static_cast<unsigned long>(sw),
                 suffix);
}

// Data over a command's cap is refused instead of being cut.
bool RefuseOverCap(const char* operation, uint32_t length, uint32_t cap)
{
    if (length <= cap)
        return false;
    CoreLogError(GetCoreLogTarget(), "Wsc::%s() => data length %u exceeds the limit of %u bytes", operation,
                 static_cast<unsigned>(length), static_cast<unsigned>(cap));
    return true;
}

bool IsTriesLeft(uint32_t sw)
{
    // The last hex digit is the number of tries left: 63C2 means two.
    return (sw & 0xFFF0) == 0x63C0;
}

// Status-word mapping of the commands that write a file or a record: a full
// file (and, for records, a full record list) is ERROR_NOT_ENOUGH_MEMORY.
int32_t MapWriteStatus(int32_t result, uint32_t sw, bool records)
{
    // Success and transport errors pass through; the status word matters only when the card
    // refused.
    if (result != ERROR_BAD_COMMAND)
        return result;
    if (sw == 0x6A84) {
        LogSw(" - not enough file space", sw);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // 6981 stands for a full record list just for the record commands. CreateFile() passes false
    // and gets ERROR_BAD_COMMAND for it.
    if (records && sw == 0x6981) {
        LogSw(" - record limit exceeded", sw);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    LogSw("", sw);
    return result;
}

// Status-word mapping of a refused authentication code.
int32_t MapAuthCodeStatus(int32_t result, uint32_t sw, int32_t* triesLeft)
{
    if (result != ERROR_BAD_COMMAND)
        return result;
    // For a blocked code *triesLeft is left as the caller set it; it is written for 63Cx alone.
    if (sw == 0x6983) {
        LogSw(" - auth. code blocked", sw);
        return SCARD_W_CHV_BLOCKED;
    }
    if (IsTriesLeft(sw)) {
        if (triesLeft)
            *triesLeft = static_cast<int32_t>(sw & 0x0F);
        LogSw(" - wrong auth. code", sw);
        return SCARD_W_WRONG_CHV;
    }
    LogSw("", sw);
    return result;
}

// The code entry on the reader's own keypad; *sw gets the status word.
int32_t ProprietaryAuth(Wsc& wsc, uint8_t ins, uint8_t reference, uint32_t* sw)
{
    uint8_t response[8];
    int32_t responseLength = sizeof(response);
    // The expected word goes in here, and the word received comes back in the same variable.
    int32_t status = static_cast<int32_t>(kSwOk);
    const int32_t result = wsc.SendProprietaryAuthApdu(ins, reference, response, &responseLength, &status);
    *sw = static_cast<uint32_t>(status);
    return result;
}

// Sends a command whose answer data goes to `response`; *received is its length.
int32_t Exchange(Wsc& wsc, const Bytes& command, Bytes& response, uint32_t* received, const char* name = "")
{
    *received = static_cast<uint32_t>(response.size());
    // Any word but 9000 makes SendApdu() return ERROR_BAD_COMMAND. The size of `response` is the
    // capacity, so the caller must size the vector beforehand.
    uint32_t sw = kSwOk;
    const int32_t result =
        wsc.SendApdu(command.data(), static_cast<uint32_t>(command.size()), response.data(), received, &sw);
    if (result == ERROR_BAD_COMMAND)
        LogSw("", sw, name);
    return result;
}

// Copies response data to the caller: 122 and the needed length when it does not fit.
int32_t CopyOut(const uint8_t* data, uint32_t length, uint8_t* out, int32_t* outLength)
{
    // Without a length pointer there is no way to hand data over, so only an empty answer counts
    // as success.
    if (outLength == nullptr)
        return length == 0 ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER;
    // The comparison is made in 64 bits, so a negative *outLength counts as too small instead of
    // turning into a huge unsigned number. A 10-byte answer for a 4-byte buffer sets *outLength to
    // 10 and copies nothing.
    if (static_cast<int64_t>(length) > *outLength || (out == nullptr && length != 0)) {
        *outLength = static_cast<int32_t>(length);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    if (length != 0)
        std::memcpy(out, data, length);
    *outLength = static_cast<int32_t>(length);
    return ERROR_SUCCESS;
}

// Builds the data field that both decipher commands send. Modes 0 and 1 put one byte in front of
// the cryptogram, without a length; mode 2 wraps it as a data object, so 256 bytes become 9C 82 01
// 00 and the data, 260 bytes. The P2 byte chosen by the callers has to match the mode.
Bytes DecipherDataField(const uint8_t* cryptogram, uint32_t length, uint32_t mode)
{
    Bytes field;
    switch (mode) {
    case 0:
        field.push_back(0x81);
        field.insert(field.end(), cryptogram, cryptogram + length);
        break;
    case 1:
        field.push_back(0x85);
        field.insert(field.end(), cryptogram, cryptogram + length);
        break;
    case 2:
        field = TlvElement(0x9C, cryptogram, cryptogram + length).Encode();
        break;
    default:
        break;
    }
    return field;
}

// Status-word mapping of the PIN-pad verification.
int32_t MapPinPadStatus(uint32_t sw, int32_t* triesLeft)
{
    const unsigned long value = sw;
    // Unlike the mappings above, this one gets the word straight from the reader's answer, so
    // success must be recognised here too.
    if (sw == kSwOk)
        return ERROR_SUCCESS;
    if (sw == 0x6983) {
        CoreLogError(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - auth. code blocked", value);
        return SCARD_W_CHV_BLOCKED;
    }
    if (IsTriesLeft(sw)) {
        if (triesLeft)
            *triesLeft = static_cast<int32_t>(sw & 0x0F);
        CoreLogError(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - wrong auth. code", value);
        return SCARD_W_WRONG_CHV;
    }
    switch (sw) {
    case 0x6400:
        CoreLogError(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - SPE - timeout elapsed", value);
        return SCARD_E_TIMEOUT;
    case 0x6401:
        CoreLogWarning(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - SPE - cancelled by user", value);
        return SCARD_W_CANCELLED_BY_USER;
    case 0x6403:
        // An entry of the wrong length is reported to the caller as a cancel; the log tells the
        // two apart.
        CoreLogWarning(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - SPE - incorrect MIN/MAX PIN length", value);
        return SCARD_W_CANCELLED_BY_USER;
    case 0x6B80:
        CoreLogError(GetCoreLogTarget(),
                     "SCardControl() => SW=0x%04lX - SPE - invalid parameter in passed structure", value);
        return ERROR_BAD_COMMAND;
    default:
        CoreLogError(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX", value);
        return ERROR_BAD_COMMAND;
    }
}

// The PC/SC part 10 PIN_VERIFY_STRUCTURE for a VERIFY of the reference.
Bytes PinVerifyStructure(uint8_t reference)
{
    // The structure ends with the VERIFY command itself, 00 20 00 and the reference, and the 04 00
    // 00 00 before it is that command's length in little-endian order. A longer command would need
    // both changed.
    return Bytes{0x1E, 0x00, 0x02, 0x00, 0x00, 0x0C, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, reference};
}

} // namespace

Wsc::Wsc(CardConnectionManager* manager, bool extendedLengthSupported)
    : Wsc(manager, extendedLengthSupported, GetSCardInterface())
{
}

Wsc::Wsc(CardConnectionManager* manager, bool extendedLengthSupported, IWinSCard& scard)
    : manager_(manager), extendedLength_(extendedLengthSupported), scard_(scard)
{
}

Wsc::~Wsc()
{
    // The connection is released before the manager that made it.
    connection_.reset();
    manager_.reset();
}

int32_t Wsc::Open(uint32_t connectTimeoutMs, uint32_t preferredProtocols)
{
    // A second Open() is refused and the current connection stays; call Close() first.
    if (connection_ || !manager_)
        return SCARD_E_UNEXPECTED;
    ConnectResult result = manager_->Connect(static_cast<int>(connectTimeoutMs), preferredProtocols);
    if (auto* connection = std::get_if<std::unique_ptr<CardConnection>>(&result)) {
        // A null connection, or an error value of zero further down, becomes SCARD_E_UNEXPECTED,
        // so success is returned only with a connection in place.
        if (!*connection)
            return SCARD_E_UNEXPECTED;
        connection_ = std::move(*connection);
        return ERROR_SUCCESS;
    }
    if (auto* error = std::get_if<LONG>(&result))
        return *error != 0 ? *error : SCARD_E_UNEXPECTED;
    return SCARD_E_UNEXPECTED;
}

int32_t Wsc::ReOpen()
{
    if (!connection_)
        return SCARD_E_UNEXPECTED;
    return connection_->Reconnect();
}

void Wsc::Close()
{
    connection_.reset();
}

uint32_t Wsc::GetActiveProtocol() const
{
    return connection_ ? connection_->Protocol() : 0;
}

// One round trip. It uses connection_ without a check, so the caller must have made sure that
// there is one.
int32_t Wsc::TransmitRaw(const uint8_t* command, uint32_t length, uint8_t* response, uint32_t* responseLength)
{
    // The protocol header has to match the active protocol; anything but T=1 is treated as T=0.
    const SCARD_IO_REQUEST* pci = connection_->Protocol() == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1() : SCARD_PCI_T0();
    // The length is written back even when the call fails. SimpleCommand() relies on that to tell
    // its caller how much room an answer needs.
    DWORD received = *responseLength;
    const LONG result =
        scard_.SCardTransmit(connection_->Handle(), pci, command, length, nullptr, response, &received);
    *responseLength = received;
    if (result == 0 && received < 2) {
        // No status word: the card did not answer (for example it was
        // pulled during the command); never a success with no data.
        CoreLogError(GetCoreLogTarget(), "Wsc::Transmit() => answer of %lu bytes without a status word",
                     static_cast<unsigned long>(received));
        *responseLength = 0;
        return SCARD_E_COMM_DATA_LOST;
    }
    return result;
}

int32_t Wsc::Transmit(const uint8_t* command, uint32_t commandLength, uint8_t* response, uint32_t* responseLength,
                      uint32_t /*expectedStatusWord*/)
{
    if (!connection_)
        return SCARD_E_UNEXPECTED;
    // Four bytes, CLA INS P1 P2, are the shortest command there is.
    if (command == nullptr || response == nullptr || responseLength == nullptr || commandLength < 4)
        return SCARD_E_INVALID_PARAMETER;
    // *responseLength is overwritten by each round trip, so the full capacity is kept here for the
    // resends.
    const uint32_t capacity = *responseLength;
    // The command carries an Le byte after its data.
    const bool hasTrailingLe = commandLength >= 5 && commandLength > 5u + command[4];
    // 61xx: the answer waits for a GET RESPONSE of xx bytes.
    const auto fetchWaitingAnswer = [&]() -> int32_t {
        // With the answer 61 10 this sends 00 C0 00 00 10. A command without a trailing Le gets
        // the 61xx handed up as it is, which SendProprietaryAuthApdu() depends on. A five-byte
        // read such as 00 B0 00 00 00 does not count as having one, since its length is not above
        // 5 + 0.
        if (*responseLength >= 2 && response[*responseLength - 2] == 0x61 && hasTrailingLe) {
            const uint8_t getResponse[5] = {0x00, 0xC0, 0x00, 0x00, response[*responseLength - 1]};
            *responseLength = capacity;
            return TransmitRaw(getResponse, 5, response, responseLength);
        }
        return ERROR_SUCCESS;
    };

    // T=1 carries data and Le in the same command, so the bytes go out whole.
    if (connection_->Protocol() == SCARD_PROTOCOL_T1) {
        int32_t result = TransmitRaw(command, commandLength, response, responseLength);
        if (result != 0)
            return result;
        return fetchWaitingAnswer();
    }

    // T=0 cannot send data and Le together, so the Le is cut off: with Lc 4, nine of ten bytes are
    // sent, and the answer data is then fetched after a 61xx.
    const uint32_t sendLength = hasTrailingLe ? 5u + command[4] : commandLength;
    int32_t result = TransmitRaw(command, sendLength, response, responseLength);
    if (result != 0)
        return result;
    // 6Cxx means that Le was wrong and xx is the right one: 00 B0 00 00 00 answered with 6C 20 is
    // sent again as 00 B0 00 00 20. This applies to plain five-byte commands, whose last byte is
    // Le.
    if (*responseLength >= 2 && response[*responseLength - 2] == 0x6C && !hasTrailingLe && sendLength == 5) {
        uint8_t resend[5];
        std::memcpy(resend, command, 5);
        resend[4] = response[*responseLength - 1];
        *responseLength = capacity;
        result = TransmitRaw(resend, 5, response, responseLength);
        if (result != 0)
            return result;
    }
    return fetchWaitingAnswer();
}

// *statusWord works both ways: it goes in as the word to expect, with 0 or a null pointer
// accepting any, and comes out as the word received. *responseLength goes in as the buffer size
// and comes out as the data length without the status word.
int32_t Wsc::SendApdu(const uint8_t* command, uint32_t commandLength, uint8_t* response, uint32_t* responseLength,
                      uint32_t* statusWord)
{
    const uint32_t expected = statusWord ? *statusWord : 0;
    const int32_t result = Transmit(command, commandLength, response, responseLength, expected);
    if (result != 0)
        return result;
    // Keeps the subtraction below from wrapping, and kNoStatusWord tells the caller that the card
    // gave no word at all.
    if (*responseLength < 2) {
        *responseLength = 0;
        if (statusWord)
            *statusWord = kNoStatusWord;
        return SCARD_E_COMM_DATA_LOST;
    }
    *responseLength -= 2;
    // The high byte comes first: 6A 82 reads as 0x6A82.
    const uint32_t sw = (uint32_t(response[*responseLength]) << 8) | response[*responseLength + 1];
    if (statusWord)
        *statusWord = sw;
    return expected != 0 && expected != sw ? ERROR_BAD_COMMAND : ERROR_SUCCESS;
}

// Sends a command that should end in 9000. `capacity` has to include the two status bytes. With
// outLength the answer data is copied out; without it the data is dropped.
int32_t Wsc::SimpleCommand(const uint8_t* command, uint32_t length, uint32_t capacity, uint32_t* statusWord,
                           uint8_t* out, int32_t* outLength)
{
    // Room for any short answer, so that an answer longer than the caller's
    // buffer is reported as 122 with the length it needs.
    if (outLength != nullptr && capacity < 258)
        capacity = 258;
    std::vector<uint8_t> response(capacity);
    uint32_t received = capacity;
    *statusWord = kSwOk;
    const int32_t result = SendApdu(command, length, response.data(), &received, statusWord);
    // The transport's own "buffer too small" lands here. Its length includes the status word, so
    // an answer of 300 bytes is reported as 298.
    if (result == ERROR_INSUFFICIENT_BUFFER && outLength != nullptr && received >= 2) {
        // The answer (status word included) did not fit: report the data length needed.
        *outLength = static_cast<int32_t>(received - 2);
        return result;
    }
    if (result != 0)
        return result;
    if (outLength != nullptr)
        return CopyOut(response.data(), received, out, outLength);
    return ERROR_SUCCESS;
}

// Smart card errors have the high bit set, are negative here and are printed in hex; Win32 codes
// such as 122 are printed in decimal. Success is not logged.
void Wsc::CoreLogResult(int32_t result, const char* operationName)
{
    if (result == 0)
        return;
    const char* name = operationName ? operationName : "(null)";
    if (result < 0)
        CoreLogError(GetCoreLogTarget(), "%s => 0x%08lX", name, static_cast<unsigned long>(static_cast<uint32_t>(result)));
    else
        CoreLogError(GetCoreLogTarget(), "%s => %li", name, static_cast<long>(result));
}

int32_t Wsc::ActivateFile()
{
    // The command names no file, so it acts on the one that is currently selected.
    const uint8_t command[] = {0x00, 0x44, 0x00, 0x00};
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command, sizeof(command), 8, &sw);
    if (result == ERROR_BAD_COMMAND)
        LogSw("", sw);
    return result;
}

int32_t Wsc::AppendRecord(const uint8_t* data, uint32_t length)
{
    Bytes command{0x00, 0xE2, 0x00, 0x00};
    if (length > 256 && !extendedLength_) {
        CoreLogError(GetCoreLogTarget(), "Wsc::AppendRecord() => Does not support extended length encoding.");
        return ERROR_BAD_COMMAND;
    }
    // The command buffer holds 512 bytes: 505 data bytes with an extended Lc.
    if (RefuseOverCap("AppendRecord", length, 505) || (data == nullptr && length != 0))
        return ERROR_BAD_COMMAND;
    // The extended Lc is a zero byte and two length bytes: 300 becomes 00 01 2C.
    if (length > 256) {
        command.push_back(0x00);
        command.push_back(static_cast<uint8_t>(length >> 8));
        command.push_back(static_cast<uint8_t>(length));
    } else {
        command.push_back(static_cast<uint8_t>(length));
    }
    command.insert(command.end(), data, data + length);
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 8, &sw);
    // True, because the record list can be full as well as the file.
    return MapWriteStatus(result, sw, true);
}

int32_t Wsc::ChangeAuthCode(uint8_t reference, const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                            uint32_t newLength, bool proprietary, int32_t* triesLeft)
{
    int32_t result = 0;
    uint32_t sw = 0;
    if (proprietary) {
        // The codes are typed on the reader, so the code arguments play no part in this branch.
        result = ProprietaryAuth(*this, 0x24, reference, &sw);
    } else {
        if (RefuseOverCap("ChangeAuthCode", oldLength, kMaxCodeLength) ||
            RefuseOverCap("ChangeAuthCode", newLength, kMaxCodeLength) || (oldCode == nullptr && oldLength != 0) ||
            (newCode == nullptr && newLength != 0))
            return ERROR_BAD_COMMAND;
        // The two codes follow each other without a separator, and Lc is their sum: 6 and 8 digits
        // give 0E.
        Bytes command{0x00, 0x24, 0x00, reference, static_cast<uint8_t>(oldLength + newLength)};
        command.insert(command.end(), oldCode, oldCode + oldLength);
        command.insert(command.end(), newCode, newCode + newLength);
        result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 8, &sw);
        // The buffer holds both codes, so it is overwritten as soon as the command has been sent.
        std::fill(command.begin(), command.end(), 0);
    }
    return MapAuthCodeStatus(result, sw, triesLeft);
}

// Mode 0 first sends the hash in a command of its own and then asks for the signature without
// data. Mode 1 puts the data into the signature command. In other modes the signature is requested
// right away and the data is not sent.
int32_t Wsc::ComputeSignature(const uint8_t* data, uint32_t length, uint8_t* signature, int32_t* signatureLength,
                              uint32_t mode)
{
    if (data == nullptr && length != 0)
        return ERROR_BAD_COMMAND;
    if (mode == 0) {
        // PUT HASH: the hash object 90 len data must fit the short Lc.
        if (RefuseOverCap("ComputeSignature", length, 253))
            return ERROR_BAD_COMMAND;
        uint32_t sw = 0;
        // A 32-byte hash gives Lc 22, which is 34: the bytes 90 20 and the hash.
        Bytes hash{0x00, 0x2A, 0x90, 0xA0, static_cast<uint8_t>(length + 2), 0x90, static_cast<uint8_t>(length)};
        hash.insert(hash.end(), data, data + length);
        const int32_t result = SimpleCommand(hash.data(), static_cast<uint32_t>(hash.size()), 520, &sw);
        if (result == ERROR_BAD_COMMAND)
            LogSw("", sw, "PUT_HASH");
        // Without an accepted hash there is nothing to sign, so the signature command is not sent.
        if (result != 0)
            return result;
    } else if (mode == 1 && RefuseOverCap("ComputeSignature", length, 255)) {
        return ERROR_BAD_COMMAND;
    }

    Bytes cds{0x00, 0x2A, 0x9E, 0x9A};
    if (mode == 1) {
        if (extendedLength_) {
            // The cap of 255 above means that the high byte of the extended Lc is zero.
            cds.insert(cds.end(), {0x00, 0x00, static_cast<uint8_t>(length)});
            cds.insert(cds.end(), data, data + length);
            // After an extended Lc the Le takes two bytes, because the leading zero has already
            // marked the command as extended.
            cds.insert(cds.end(), {0x00, 0x00});
        } else {
            cds.push_back(static_cast<uint8_t>(length));
            cds.insert(cds.end(), data, data + length);
            cds.push_back(0x00);
        }
    } else if (extendedLength_) {
        // With no Lc before it, the extended Le brings its own leading zero and takes three bytes.
        cds.insert(cds.end(), {0x00, 0x00, 0x00});
    } else {
        cds.push_back(0x00);
    }
    std::vector<uint8_t> response(520);
    uint32_t received = 0;
    const int32_t result = Exchange(*this, cds, response, &received, "COMPUTE_DIGITAL_SIGNATURE");
    if (result != 0)
        return result;
    return CopyOut(response.data(), received, signature, signatureLength);
}

int32_t Wsc::CreateFile(uint8_t p1, const uint8_t* fcp, uint32_t length)
{
    if (RefuseOverCap("CreateFile", length, 255) || (fcp == nullptr && length != 0))
        return ERROR_BAD_COMMAND;
    Bytes command{0x00, 0xE0, p1, 0x00, static_cast<uint8_t>(length)};
    command.insert(command.end(), fcp, fcp + length);
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 8, &sw);
    // False: 6981 has no special meaning for creating a file.
    return MapWriteStatus(result, sw, false);
}

// Sends the cryptogram with short commands chained together, so it works without extended length.
// A 256-byte cryptogram in mode 0 makes a field of 257 bytes, sent as 224 and 33.
// DecipherCmdExtendedLcLe() does the same job in a single command.
int32_t Wsc::Decipher(const uint8_t* cryptogram, uint32_t length, uint8_t* plain, int32_t* plainLength, uint32_t mode)
{
    if (mode > 2) {
        CoreLogError(GetCoreLogTarget(), "Wsc::Decipher() => unsupported mode %u", static_cast<unsigned>(mode));
        return ERROR_INVALID_PARAMETER;
    }
    if (RefuseOverCap("Decipher", length, 512) || (cryptogram == nullptr && length != 0))
        return ERROR_BAD_COMMAND;
    const Bytes field = DecipherDataField(cryptogram, length, mode);
    if (field.empty())
        return ERROR_SUCCESS;
    // P2 tells the card how the field is laid out: A6 goes with the 9C data object of mode 2, 86
    // with the single leading byte of modes 0 and 1.
    const uint8_t p2 = mode == 2 ? 0xA6 : 0x86;
    std::vector<uint8_t> response(520);
    uint32_t received = 0;
    size_t offset = 0;
    while (offset < field.size()) {
        const size_t remaining = field.size() - offset;
        const bool last = remaining <= 224;
        const size_t chunk = last ? remaining : 224;
        // CLA 10 tells the card that more parts follow; 00 marks the last one.
        Bytes command{static_cast<uint8_t>(last ? 0x00 : 0x10), 0x2A, 0x80, p2, static_cast<uint8_t>(chunk)};
        command.insert(command.end(), field.begin() + static_cast<long>(offset),
                       field.begin() + static_cast<long>(offset + chunk));
        // Le goes on the last part alone, as the plain text comes after the chain is complete.
        if (last)
            command.push_back(0x00);
        // `received` is set anew on each pass, so after the loop it holds the length of the answer
        // to the last part.
        const int32_t result = Exchange(*this, command, response, &received);
        if (result != 0)
            return result;
        offset += chunk;
    }
    return CopyOut(response.data(), received, plain, plainLength);
}

int32_t Wsc::DecipherCmdExtendedLcLe(const uint8_t* cryptogram, uint32_t length, uint8_t* plain, int32_t* plainLength,
                                     uint32_t mode)
{
    // There is no fallback to chaining here; a caller without extended length has to use
    // Decipher().
    if (!extendedLength_) {
        CoreLogError(GetCoreLogTarget(), "Wsc::DecipherCmdExtendedLcLe() => Does not support extended length encoding.");
        return ERROR_BAD_COMMAND;
    }
    if (length >= 513) {
        CoreLogError(GetCoreLogTarget(), "Wsc::DecipherCmdExtendedLcLe() => cryptogramLength 0x%x ",
                     static_cast<unsigned>(length));
        return ERROR_BAD_COMMAND;
    }
    if (mode > 2) {
        CoreLogError(GetCoreLogTarget(), "Wsc::DecipherCmdExtendedLcLe() => unsupported mode %u",
                     static_cast<unsigned>(mode));
        return ERROR_INVALID_PARAMETER;
    }
    if (cryptogram == nullptr && length != 0)
        return ERROR_BAD_COMMAND;
    const Bytes field = DecipherDataField(cryptogram, length, mode);
    const uint8_t p2 = mode == 2 ? 0xA6 : 0x86;
    // Lc counts the whole field, prefix included: 256 bytes in mode 0 give 00 01 01. The two zero
    // bytes added at the end are the Le.
    Bytes command{0x00, 0x2A, 0x80, p2, 0x00, static_cast<uint8_t>(field.size() >> 8),
                  static_cast<uint8_t>(field.size())};
    command.insert(command.end(), field.begin(), field.end());
    command.insert(command.end(), {0x00, 0x00});
    std::vector<uint8_t> response(520);
    uint32_t received = 0;
    const int32_t result = Exchange(*this, command, response, &received);
    if (result != 0)
        return result;
    return CopyOut(response.data(), received, plain, plainLength);
}

int32_t Wsc::DeleteFile(uint8_t fileDescriptor, uint16_t fileId)
{
    // Descriptor 38 stands for a directory in ISO 7816. P1 01 then addresses a child directory,
    // and 02 a file in the current directory.
    const uint8_t p1 = fileDescriptor == 0x38 ? 0x01 : 0x02;
    const uint8_t command[] = {0x00, 0xE4, p1, 0x00, 0x02, static_cast<uint8_t>(fileId >> 8),
                               static_cast<uint8_t>(fileId)};
    return GuardedCommand(command, sizeof(command));
}

// For commands without answer data that depend on access rights: 6982 becomes ERROR_ACCESS_DENIED,
// so callers can tell missing rights from other refusals.
int32_t Wsc::GuardedCommand(const uint8_t* command, uint32_t length)
{
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command, length, 8, &sw);
    if (result != ERROR_BAD_COMMAND)
        return result;
    if (sw == 0x6982) {
        LogSw(" - access denied", sw);
        return ERROR_ACCESS_DENIED;
    }
    LogSw("", sw);
    return result;
}

int32_t Wsc::GenerateAsymKeyPair(uint8_t p1, uint8_t p1Extra, uint8_t* out, int32_t* outLength)
{
    Bytes command{0x00, 0x46, static_cast<uint8_t>(p1 | p1Extra), 0x00};
    // The test looks at p1 alone, before p1Extra is mixed in. Just these two values ask for a long
    // answer, with an extended Le of three zero bytes.
    if (p1 == 0x80 || p1 == 0x81)
        command.insert(command.end(), {0x00, 0x00, 0x00});
    std::vector<uint8_t> response(400);
    uint32_t received = 0;
    const int32_t result = Exchange(*this, command, response, &received);
    if (result != 0)
        return result;
    if (received == 0) {
        if (outLength)
            *outLength = 0;
        return ERROR_SUCCESS;
    }
    return CopyOut(response.data(), received, out, outLength);
}

int32_t Wsc::GenerateAsymKeyPair(uint8_t p1, uint8_t p1Extra)
{
    // With no output pointers, an answer that carries data is reported as
    // ERROR_INSUFFICIENT_BUFFER, so this form suits calls whose answer is empty.
    return GenerateAsymKeyPair(p1, p1Extra, nullptr, nullptr);
}

int32_t Wsc::InternalAuthenticate(const uint8_t* data, uint32_t length, uint8_t* out, int32_t* outLength)
{
    if (RefuseOverCap("InternalAuthenticate", length, 255) || (data == nullptr && length != 0))
        return ERROR_BAD_COMMAND;
    Bytes command{0x00, 0x88, 0x00, 0x00, static_cast<uint8_t>(length)};
    command.insert(command.end(), data, data + length);
    command.push_back(0x00);
    uint32_t sw = 0;
    // Without outLength the response is received but not passed on.
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 264, &sw, out,
                                         outLength ? outLength : nullptr);
    if (result == ERROR_BAD_COMMAND)
        LogSw("", sw);
    return result;
}

int32_t Wsc::Mse(uint8_t p1, uint8_t p2, const uint8_t* data, uint32_t length)
{
    if (RefuseOverCap("Mse", length, 255) || (data == nullptr && length != 0))
        return ERROR_BAD_COMMAND;
    Bytes command{0x00, 0x22, p1, p2};
    // Without data the Lc byte is left out too, and the command is just its four header bytes.
    if (length != 0) {
        command.push_back(static_cast<uint8_t>(length));
        command.insert(command.end(), data, data + length);
    }
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 8, &sw);
    if (result == ERROR_BAD_COMMAND)
        LogSw("", sw);
    return result;
}

int32_t Wsc::ReadRecord(uint8_t recordNumber, uint8_t le, uint8_t* out, int32_t* outLength)
{
    // *outLength is the buffer size on entry. A negative one must be caught here, before it is
    // cast to unsigned for the capacity below.
    if (outLength == nullptr || *outLength < 0)
        return ERROR_INVALID_PARAMETER;
    const uint8_t command[] = {0x00, 0xB2, recordNumber, 0x04, le};
    uint32_t sw = 0;
    // Two bytes are added for the status word, which comes in the same buffer.
    const int32_t result =
        SimpleCommand(command, sizeof(command), static_cast<uint32_t>(*outLength) + 2, &sw, out, outLength);
    if (result != ERROR_BAD_COMMAND)
        return result;
    // A number past the last record is returned as ERROR_NOT_FOUND and not logged.
    if (sw == 0x6A83)
        return ERROR_NOT_FOUND;
    LogSw("", sw);
    return result;
}

int32_t Wsc::ResetAuthCode(uint8_t mode, uint8_t reference, const uint8_t* newCode, uint32_t newLength,
                           uint8_t p1High, const uint8_t* resetCode, uint32_t resetLength, bool proprietary,
                           int32_t* triesLeft)
{
    int32_t result = 0;
    uint32_t sw = 0;
    if (proprietary) {
        result = ProprietaryAuth(*this, 0x2C, reference, &sw);
    } else {
        // A null pointer counts as no code, whatever length comes with it.
        const uint32_t resetBytes = resetCode != nullptr ? resetLength : 0;
        const uint32_t newBytes = newCode != nullptr ? newLength : 0;
        if (mode != 3 && (RefuseOverCap("ResetAuthCode", resetBytes, kMaxCodeLength) ||
                          RefuseOverCap("ResetAuthCode", newBytes, kMaxCodeLength)))
            return ERROR_BAD_COMMAND;
        // P1 joins two halves: p1High 1 and mode 2 give 12.
        Bytes command{0x00, 0x2C, static_cast<uint8_t>(p1High * 16 + mode), reference};
        // Mode 3 sends neither code. Otherwise the reset code comes first and the new code right
        // after it, under one Lc.
        if (mode != 3 && resetBytes + newBytes != 0) {
            command.push_back(static_cast<uint8_t>(resetBytes + newBytes));
            if (resetBytes)
                command.insert(command.end(), resetCode, resetCode + resetBytes);
            if (newBytes)
                command.insert(command.end(), newCode, newCode + newBytes);
        }
        result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 8, &sw);
        std::fill(command.begin(), command.end(), 0);
    }
    if (result != ERROR_BAD_COMMAND)
        return result;
    // The counter reported here is that of the reset code, not that of the code being reset.
    if (IsTriesLeft(sw)) {
        if (triesLeft)
            *triesLeft = static_cast<int32_t>(sw & 0x0F);
        LogSw(" - wrong reset code", sw);
        return SCARD_W_WRONG_CHV;
    }
    switch (sw) {
    case 0x6982:
        LogSw(" - access denied", sw);
        return ERROR_ACCESS_DENIED;
    case 0x6983:
        LogSw(" - reset code blocked", sw);
        return SCARD_W_CHV_BLOCKED;
    // A deactivated password is reported like a blocked one; only the log shows the difference.
    case 0x6984:
        LogSw(" - password is deactivated", sw);
        return SCARD_W_CHV_BLOCKED;
    case 0x6985:
        LogSw(" - auth. code not blocked", sw);
        return ERROR_BAD_COMMAND;
    default:
        LogSw("", sw);
        return result;
    }
}

// P2 is the first parameter and P1 the second, the reverse of their order in the command.
int32_t Wsc::SearchRecord(uint8_t p2, uint8_t p1, const uint8_t* pattern, uint32_t length, uint8_t* out,
                          int32_t* outLength)
{
    if (outLength == nullptr || *outLength < 0)
        return ERROR_INVALID_PARAMETER;
    if (RefuseOverCap("SearchRecord", length, 255) || (pattern == nullptr && length != 0))
        return ERROR_BAD_COMMAND;
    Bytes command{0x00, 0xA2, p1, p2, static_cast<uint8_t>(length)};
    command.insert(command.end(), pattern, pattern + length);
    command.push_back(0x00);
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()),
                                         static_cast<uint32_t>(*outLength) + 2, &sw, out, outLength);
    if (result != ERROR_BAD_COMMAND)
        return result;
    // Both words mean that no record matched, so neither is logged as an error.
    if (sw == 0x6282 || sw == 0x6A83)
        return ERROR_NOT_FOUND;
    LogSw("", sw);
    return result;
}

int32_t Wsc::SelectFile(uint16_t fileId, uint8_t p1, uint8_t p2, uint8_t* out, int32_t* outLength)
{
    int32_t noOutput = 0;
    if (outLength == nullptr)
        outLength = &noOutput;
    if (*outLength < 0)
        return ERROR_INVALID_PARAMETER;
    Bytes command{0x00, 0xA4, p1, p2};
    // P1 00 selects the master file 3F00 and ignores fileId; 01 and 02 send fileId with the high
    // byte first; other values send no data at all.
    if (p1 == 0x00)
        command.insert(command.end(), {0x02, 0x3F, 0x00});
    else if (p1 == 0x01 || p1 == 0x02)
        command.insert(command.end(), {0x02, static_cast<uint8_t>(fileId >> 8), static_cast<uint8_t>(fileId)});
    // These P2 values ask for information about the file, so an Le is added. Others, such as 0C,
    // expect no data and get none.
    if (p2 == 0x00 || p2 == 0x04 || p2 == 0x08)
        command.push_back(0x00);
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()),
                                         static_cast<uint32_t>(*outLength) + 2, &sw, out, outLength);
    if (result != ERROR_BAD_COMMAND)
        return result;
    LogSw("", sw);
    // 6A82 becomes ERROR_FILE_NOT_FOUND, so a caller can probe for a file.
    return sw == 0x6A82 ? ERROR_FILE_NOT_FOUND : result;
}

int32_t Wsc::TerminateEsignKey(uint8_t keyNumber)
{
    // The lengths are nested: 07 covers the B6 object, 05 its content, and 03 the three bytes 80,
    // key number and 00. Only the key number varies.
    const uint8_t command[] = {0x00, 0xE6, 0x21, 0x00, 0x07, 0xB6, 0x05, 0x84, 0x03, 0x80, keyNumber, 0x00};
    return GuardedCommand(command, sizeof(command));
}

int32_t Wsc::UpdateRecord(uint8_t recordNumber, const uint8_t* data, uint32_t length)
{
    if (RefuseOverCap("UpdateRecord", length, 255) || (data == nullptr && length != 0))
        return ERROR_BAD_COMMAND;
    Bytes command{0x00, 0xDC, recordNumber, 0x04, static_cast<uint8_t>(length)};
    command.insert(command.end(), data, data + length);
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 8, &sw);
    return MapWriteStatus(result, sw, true);
}

// With a PIN this checks it; without one the command has no data field and merely asks for the
// retry counter.
int32_t Wsc::Verify(uint8_t reference, const uint8_t* pin, uint32_t length, int32_t* triesLeft)
{
    const bool withPin = pin != nullptr && length != 0;
    if (withPin && RefuseOverCap("Verify", length, kMaxCodeLength))
        return ERROR_BAD_COMMAND;
    Bytes command{0x00, 0x20, 0x00, reference};
    if (withPin) {
        command.push_back(static_cast<uint8_t>(length));
        command.insert(command.end(), pin, pin + length);
    }
    uint32_t sw = 0;
    const int32_t result = SimpleCommand(command.data(), static_cast<uint32_t>(command.size()), 8, &sw);
    // The command holds the PIN, so it is overwritten before the status is evaluated.
    std::fill(command.begin(), command.end(), 0);
    // The same word means two things: 63C3 without a PIN is success with three tries left, while
    // with a PIN it is a wrong code and goes through MapAuthCodeStatus().
    if (result == ERROR_BAD_COMMAND && !withPin && IsTriesLeft(sw)) {
        if (triesLeft)
            *triesLeft = static_cast<int32_t>(sw & 0x0F);
        return ERROR_SUCCESS; // a retry-counter query
    }
    return MapAuthCodeStatus(result, sw, triesLeft);
}

int32_t Wsc::ReadBinaryFile(uint8_t* out, int32_t* length)
{
    return ReadBinaryFileWith(out, length, true);
}

// Reads the selected file from offset 0 in steps of up to 256 bytes until the card signals the
// end. `shortReadEnds` says whether an answer below 256 bytes is taken as that end; if not,
// reading goes on to an empty answer or 6B00.
int32_t Wsc::ReadBinaryFileWith(uint8_t* out, int32_t* length, bool shortReadEnds)
{
    if (length == nullptr || *length < 0 || (out == nullptr && *length != 0))
        return ERROR_INVALID_PARAMETER;
    // *length is the buffer size on entry and the running total from here on, so after an error it
    // tells how many bytes have been copied.
    const uint32_t capacity = static_cast<uint32_t>(*length);
    *length = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> response(264);
    for (;;) {
        // Le 00 asks for up to 256 bytes; P1 and P2 hold the offset, high byte first.
        const uint8_t command[] = {0x00, 0xB0, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset), 0x00};
        uint32_t received = static_cast<uint32_t>(response.size());
        uint32_t sw = kSwOk;
        const int32_t result = SendApdu(command, sizeof(command), response.data(), &received, &sw);
        if (result != 0 && result != ERROR_BAD_COMMAND)
            return result;
        // The offset lies past the end. A 512-byte file is read as 256 + 256, and the third
        // command gets this word, which is a normal finish.
        if (sw == 0x6B00)
            return ERROR_SUCCESS;
        if (sw == 0x6982) {
            LogSw(" - access denied", sw);
            return ERROR_ACCESS_DENIED;
        }
        if (sw != kSwOk) {
            LogSw("", sw);
            return ERROR_BAD_COMMAND;
        }
        // The block that does not fit is not copied, and *length stays at the bytes read so far,
        // not at the size needed.
        if (offset + received > capacity)
            return ERROR_INSUFFICIENT_BUFFER;
        if (received != 0)
            std::memcpy(out + *length, response.data(), received);
        *length += static_cast<int32_t>(received);
        offset += received;
        // A 600-byte file ends after 256 + 256 + 88 without a further command when short reads
        // count as the end.
        if (received == 0 || (shortReadEnds && received < 256))
            return ERROR_SUCCESS;
        // Offsets are 15 bits: a file cannot go on past them.
        if (offset > 0x7FFF)
            return ERROR_SUCCESS;
    }
}

int32_t Wsc::UpdateBinary(uint32_t offset, const uint8_t* data, uint32_t length)
{
    return UpdateBinaryWith(offset, data, length, 255);
}

// chunkSize must be 1 to 255: it goes into a one-byte Lc, and with zero the loop would never
// advance. A length of zero sends nothing and succeeds.
int32_t Wsc::UpdateBinaryWith(uint32_t offset, const uint8_t* data, uint32_t length, uint32_t chunkSize)
{
    if (data == nullptr && length != 0)
        return ERROR_INVALID_PARAMETER;
    uint32_t written = 0;
    std::vector<uint8_t> response(8);
    while (written < length) {
        const uint32_t chunk = length - written < chunkSize ? length - written : chunkSize;
        const uint32_t at = offset + written;
        Bytes command{0x00, 0xD6, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), static_cast<uint8_t>(chunk)};
        command.insert(command.end(), data + written, data + written + chunk);
        uint32_t received = 0;
        const int32_t result = Exchange(*this, command, response, &received);
        // Chunks written before a failure stay on the card; nothing is rolled back.
        if (result != 0)
            return result;
        written += chunk;
    }
    return ERROR_SUCCESS;
}

int32_t Wsc::ReadPinPadFeatures(PinPadFeatures* features)
{
    if (features == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The table is reset first, so that no entry from an earlier reading survives a failure below.
    // The entry for a tag sits at index tag - 1.
    for (uint8_t tag = 1; tag <= 19; ++tag)
        features->entries[tag - 1] = PinPadFeatures::Entry{tag, 0, 0};
    features->listRead = 1;
    if (!connection_)
        return SCARD_E_UNEXPECTED;
    uint8_t answer[256];
    DWORD returned = 0;
    const LONG result = scard_.SCardControl(connection_->Handle(), CM_IOCTL_GET_FEATURE_REQUEST, nullptr, 0, answer,
                                            sizeof(answer), &returned);
    if (result != 0)
        return result;
    // The count from the driver is held to the buffer size before it is used as a bound.
    const size_t length = returned < sizeof(answer) ? returned : sizeof(answer);
    // Each entry takes six bytes: tag, length and a four-byte control code. An incomplete entry at
    // the end is left out.
    for (size_t i = 0; i + 6 <= length; i += 6) {
        const uint8_t tag = answer[i];
        // The table has room for tags 1 to 19; others must be skipped, or they would index outside
        // it.
        if (tag < 1 || tag > 19)
            continue;
        // The control code is stored with the high byte first, whatever the byte order of the
        // machine.
        const uint32_t code = (uint32_t(answer[i + 2]) << 24) | (uint32_t(answer[i + 3]) << 16) |
                              (uint32_t(answer[i + 4]) << 8) | answer[i + 5];
        features->entries[tag - 1].present = 1;
        features->entries[tag - 1].controlCode = code;
    }
    return ERROR_SUCCESS;
}

int32_t Wsc::VerifyWithFeatures(uint8_t reference, int32_t* triesLeft, bool allowDirect)
{
    PinPadFeatures features;
    // Any failure here counts as "no PIN pad". It also covers a missing connection, which is why
    // connection_ can be used below without a check.
    if (ReadPinPadFeatures(&features) != 0)
        return SCARD_E_UNSUPPORTED_FEATURE;
    const Bytes structure = PinVerifyStructure(reference);
    uint8_t answer[8];
    DWORD returned = 0;
    LONG result = 0;
    // The direct feature does the whole entry in one call. Otherwise the entry is started with one
    // call and its outcome collected with a second, which needs both features.
    if (allowDirect && features.Has(FEATURE_VERIFY_PIN_DIRECT)) {
        result = scard_.SCardControl(connection_->Handle(), features.Get(FEATURE_VERIFY_PIN_DIRECT).controlCode,
                                     structure.data(), static_cast<DWORD>(structure.size()), answer, sizeof(answer),
                                     &returned);
    } else if (features.Has(FEATURE_VERIFY_PIN_START) && features.Has(FEATURE_VERIFY_PIN_FINISH)) {
        result = scard_.SCardControl(connection_->Handle(), features.Get(FEATURE_VERIFY_PIN_START).controlCode,
                                     structure.data(), static_cast<DWORD>(structure.size()), answer, sizeof(answer),
                                     &returned);
        if (result == 0) {
            // The answer to the start call is not the status word; the count is cleared so that
            // only the finish call can supply it.
            returned = 0;
            result = scard_.SCardControl(connection_->Handle(), features.Get(FEATURE_VERIFY_PIN_FINISH).controlCode,
                                         nullptr, 0, answer, sizeof(answer), &returned);
        }
    } else {
        return SCARD_E_UNSUPPORTED_FEATURE;
    }
    if (result != 0) {
        if (result == ERROR_BAD_COMMAND)
            CoreLogError(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX", 0UL);
        return result;
    }
    // Just an answer of exactly two bytes is read as a status word: 63 C2 becomes 0x63C2, a wrong
    // code with two tries left.
    const uint32_t sw = returned == 2 ? ((uint32_t(answer[0]) << 8) | answer[1]) : kNoStatusWord;
    return MapPinPadStatus(sw, triesLeft);
}

int32_t Wsc::VerifySPE(uint8_t reference, int32_t* triesLeft)
{
    return VerifyWithFeatures(reference, triesLeft, true);
}

int32_t Wsc::VerifyViaSpr532(uint8_t reference, int32_t* triesLeft)
{
    // False rules out the direct feature, so the start and finish pair is used even on a reader
    // that offers both.
    return VerifyWithFeatures(reference, triesLeft, false);
}

// Starts a code entry on the reader and polls until it ends or the time budget runs out. The last
// command byte is the phase: 00 starts, 01 asks again, 02 aborts. The answer 6100 means that the
// entry is still going on.
int32_t Wsc::SendProprietaryAuthApdu(uint8_t ins, uint8_t reference, uint8_t* response, int32_t* responseLength,
                                     int32_t* statusWord)
{
    const int pollMs = GetConfigCore().GetProprietaryApduSleepTimeoutMs();
    const int budgetMs = GetConfigCore().GetProprietaryApduTimeoutMs();
    if (response == nullptr || responseLength == nullptr || *responseLength < 0)
        return ERROR_INVALID_PARAMETER;
    // No time for the user to type is no successful PIN entry.
    if (budgetMs <= 0) {
        CoreLogError(GetCoreLogTarget(), "Wsc::SendProprietaryAuthApdu() => time budget %d ms, nothing sent",
                     budgetMs);
        return SCARD_E_TIMEOUT;
    }
    // A negative pause from the configuration becomes zero, which polls without waiting.
    const uint32_t poll = pollMs > 0 ? static_cast<uint32_t>(pollMs) : 0;
    const uint32_t capacity = static_cast<uint32_t>(*responseLength);
    // Polling needs an expected word other than zero. With zero, SendApdu() accepts any status,
    // and a 6100 would end the loop as a success.
    const uint32_t expected = statusWord ? static_cast<uint32_t>(*statusWord) : 0;

    // Six bytes are exactly 5 + Lc, so Transmit() sees no trailing Le and passes 6100 up instead
    // of sending a GET RESPONSE.
    uint8_t command[6] = {0x80, ins, 0x00, reference, 0x01, 0x00};
    uint32_t remaining = static_cast<uint32_t>(budgetMs);
    bool first = true;
    bool aborted = false;
    int32_t result = 0;
    uint32_t sw = 0;
    uint32_t received = 0;
    for (;;) {
        // Taken before the pause, so the waiting time counts against the budget as well.
        const uint32_t start = TickCount();
        if (!first)
            SleepMs(poll);
        // SendApdu() overwrites both values, so they are set again before each command.
        received = capacity;
        sw = expected;
        result = SendApdu(command, sizeof(command), response, &received, &sw);
        if (!(result == ERROR_BAD_COMMAND && sw == 0x6100))
            break;
        first = false;
        command[5] = 0x01;
        const uint32_t elapsed = TickCount() - start;
        // With a budget of 1000 ms and rounds of 300 ms, 700, 400 and 100 remain, and the fourth
        // round leads to the abort.
        if (elapsed >= remaining) {
            SleepMs(poll);
            const uint8_t abort[6] = {0x80, ins, 0x00, reference, 0x01, 0x02};
            received = capacity;
            sw = expected;
            // The abort's own answer replaces the last 6100 and decides the result below.
            result = SendApdu(abort, sizeof(abort), response, &received, &sw);
            aborted = true;
            break;
        }
        remaining -= elapsed;
    }
    *responseLength = static_cast<int32_t>(received);
    if (statusWord)
        *statusWord = static_cast<int32_t>(sw);
    // A reader that acknowledges the abort took no codes: the entry timed out.
    if (aborted && result == ERROR_SUCCESS) {
        CoreLogError(GetCoreLogTarget(), "Wsc::SendProprietaryAuthApdu() => entry aborted after %d ms", budgetMs);
        return SCARD_E_TIMEOUT;
    }
    // Success and transport errors are final; the words below are the ways in which the reader
    // says that no code was accepted.
    if (result != ERROR_BAD_COMMAND)
        return result;
    const unsigned long value = sw;
    switch (sw) {
    case 0x6400:
        CoreLogError(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - proprietary - timeout elapsed", value);
        return SCARD_E_TIMEOUT;
    case 0x6401:
        CoreLogWarning(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - proprietary - cancelled by user", value);
        return SCARD_W_CANCELLED_BY_USER;
    case 0x6402:
        CoreLogWarning(GetCoreLogTarget(), "SCardControl() => SW=0x%04lX - proprietary - incorect values", value);
        return SCARD_E_INVALID_CHV;
    default:
        return result;
    }
}

// Does the work of SearchRecord() on this side: it reads one record after another and writes the
// numbers of the matching ones to `out`. With p2 7 the first byte of a record is compared; with p2
// 4 the pattern may stand anywhere in it.
int32_t Wsc::SearchRecordByReading(uint8_t p2, uint8_t firstRecord, const uint8_t* pattern, uint32_t length,
                                   uint8_t* out, int32_t* count, bool fixedLe)
{
    if (count == nullptr || *count < 0 || (out == nullptr && *count != 0))
        return ERROR_INVALID_PARAMETER;
    if (RefuseOverCap("SearchRecordByReading", length, 255) || (pattern == nullptr && length != 0)) {
        *count = 0;
        return ERROR_BAD_COMMAND;
    }
    // *count is on entry both the room in `out` and the limit on records read; on return it is the
    // number of matches.
    const int32_t capacity = *count;
    *count = 0;
    if (capacity == 0)
        return ERROR_SUCCESS;
    int32_t found = 0;
    int32_t reads = 0;
    uint8_t record = firstRecord;
    std::vector<uint8_t> response(264);
    int32_t result = ERROR_SUCCESS;
    for (;;) {
        // With p2 4 the pattern may lie deep in the record, so FF bytes are requested; otherwise
        // as many as the pattern is long. fixedLe asks for whatever the card has.
        const uint8_t le = fixedLe ? 0x00 : (p2 == 4 ? 0xFF : static_cast<uint8_t>(length));
        const uint8_t command[] = {0x00, 0xB2, record, 0x04, le};
        uint32_t received = static_cast<uint32_t>(response.size());
        uint32_t sw = kSwOk;
        result = SendApdu(command, sizeof(command), response.data(), &received, &sw);
        // A PC/SC failure ends the search with its error.
        if (result != 0 && result != ERROR_BAD_COMMAND)
            break;
        // The normal end, past the last record. Without a match it is ERROR_NOT_FOUND, whereas
        // stopping at the read limit is success with a count of zero.
        if (sw == 0x6A83) {
            result = found == 0 ? ERROR_NOT_FOUND : ERROR_SUCCESS;
            break;
        }
        // 6282 says that the record ended before Le bytes were read; the data that did arrive is
        // still compared.
        if (sw != kSwOk && sw != 0x6282) {
            LogSw("", sw);
            result = ERROR_BAD_COMMAND;
            break;
        }
        result = ERROR_SUCCESS;
        bool stop = false;
        if (p2 == 7) {
            // The pattern is not plain search data here: it must be 04 00, then 02 or 0A, then the
            // byte to look for. Pattern 04 00 02 51 collects the records that begin with 51.
            if (length != 4 || pattern[0] != 0x04 || pattern[1] != 0x00 ||
                (pattern[2] != 0x02 && pattern[2] != 0x0A)) {
                result = ERROR_BAD_FORMAT;
                break;
            }
            if (received >= 1 && response[0] == pattern[3]) {
                if (found < capacity)
                    out[found++] = record;
                // 0A has this bit set and ends the search at the first match; 02 goes on to
                // further records.
                if (pattern[2] & 0x08)
                    stop = true;
            }
        } else if (p2 == 4) {
            bool match = false;
            if (length != 0 && received >= length) {
                // Slides the pattern over the record: two bytes in a record of five are tried at
                // positions 0 to 3. An empty pattern was ruled out above and matches nothing.
                for (uint32_t i = 0; i + length <= received && !match; ++i)
                    match = std::memcmp(response.data() + i, pattern, length) == 0;
            }
            if (match && found < capacity)
                out[found++] = record;
        } else {
            stop = true;
        }
        if (stop)
            break;
        ++reads;
        ++record;
        // Records read are counted, not matches: with room for 10 numbers, at most 10 records are
        // looked at.
        if (reads >= capacity)
            break;
    }
    *count = found;
    return result;
}

} // namespace Core
} // namespace Tarnel
