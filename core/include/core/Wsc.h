// The ISO/IEC 7816-4 command layer of the card core: one object per card,
// owned by the card profile. It keeps the card connection between Open and
// Close, builds the exact bytes of every command the profiles send, drives
// the T=0 and T=1 transport rules and the PIN-pad readers, and maps the
// status words the profiles act on. Results are Windows and PC/SC codes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/CardConnection.h"
#include "core/CardConnectionManager.h"
#include "platform/IWinSCard.h"
#include "core/PinPadFeatures.h"

namespace Tarnel {
namespace Core {

class Wsc {
public:
    // Status word reported for a response shorter than two bytes.
    static constexpr uint32_t kNoStatusWord = 0xFFFF;

    // Takes ownership of the manager. The second form sends through `scard`
    // instead of the process-wide PC/SC interface.
    Wsc(CardConnectionManager* manager, bool extendedLengthSupported);
    Wsc(CardConnectionManager* manager, bool extendedLengthSupported, IWinSCard& scard);
    Wsc(const Wsc&) = delete;
    Wsc& operator=(const Wsc&) = delete;

    virtual ~Wsc();
    virtual int32_t Open(uint32_t connectTimeoutMs, uint32_t preferredProtocols);
    virtual int32_t ReOpen();
    virtual void Close();
    // Reads the whole selected transparent file; *length is the capacity on
    // entry and the bytes read on return.
    virtual int32_t ReadBinaryFile(uint8_t* out, int32_t* length);
    virtual int32_t UpdateBinary(uint32_t offset, const uint8_t* data, uint32_t length);
    // One command; *responseLength is the capacity on entry and the received
    // length (status word included) on return.
    virtual int32_t Transmit(const uint8_t* command, uint32_t commandLength, uint8_t* response,
                             uint32_t* responseLength, uint32_t expectedStatusWord);

    bool IsOpen() const { return connection_ != nullptr; }
    uint32_t GetActiveProtocol() const;
    bool ExtendedLengthSupported() const { return extendedLength_; }
    CardConnection* Connection() const { return connection_.get(); }

    // *statusWord: the expected status word on entry (0: any), the received
    // one on return. 22 when it differs from the expected one.
    int32_t SendApdu(const uint8_t* command, uint32_t commandLength, uint8_t* response, uint32_t* responseLength,
                     uint32_t* statusWord);

    // Card commands.
    int32_t ActivateFile();
    int32_t AppendRecord(const uint8_t* data, uint32_t length);
    int32_t ChangeAuthCode(uint8_t reference, const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                           uint32_t newLength, bool proprietary, int32_t* triesLeft);
    int32_t ComputeSignature(const uint8_t* data, uint32_t length, uint8_t* signature, int32_t* signatureLength,
                             uint32_t mode);
    int32_t CreateFile(uint8_t p1, const uint8_t* fcp, uint32_t length);
    int32_t Decipher(const uint8_t* cryptogram, uint32_t length, uint8_t* plain, int32_t* plainLength, uint32_t mode);
    int32_t DecipherCmdExtendedLcLe(const uint8_t* cryptogram, uint32_t length, uint8_t* plain, int32_t* plainLength,
                                    uint32_t mode);
    int32_t DeleteFile(uint8_t fileDescriptor, uint16_t fileId);
    int32_t GenerateAsymKeyPair(uint8_t p1, uint8_t p1Extra, uint8_t* out, int32_t* outLength);
    int32_t GenerateAsymKeyPair(uint8_t p1, uint8_t p1Extra);
    int32_t InternalAuthenticate(const uint8_t* data, uint32_t length, uint8_t* out, int32_t* outLength);
    int32_t Mse(uint8_t p1, uint8_t p2, const uint8_t* data, uint32_t length);
    int32_t ReadRecord(uint8_t recordNumber, uint8_t le, uint8_t* out, int32_t* outLength);
    int32_t ResetAuthCode(uint8_t mode, uint8_t reference, const uint8_t* newCode, uint32_t newLength, uint8_t p1High,
                          const uint8_t* resetCode, uint32_t resetLength, bool proprietary, int32_t* triesLeft);
    int32_t SearchRecord(uint8_t p2, uint8_t p1, const uint8_t* pattern, uint32_t length, uint8_t* out,
                         int32_t* outLength);
    int32_t SelectFile(uint16_t fileId, uint8_t p1, uint8_t p2, uint8_t* out, int32_t* outLength);
    int32_t TerminateEsignKey(uint8_t keyNumber);
    int32_t UpdateRecord(uint8_t recordNumber, const uint8_t* data, uint32_t length);
    int32_t Verify(uint8_t reference, const uint8_t* pin, uint32_t length, int32_t* triesLeft);

    // PIN pads.
    int32_t ReadPinPadFeatures(PinPadFeatures* features);
    int32_t VerifySPE(uint8_t reference, int32_t* triesLeft);
    int32_t VerifyViaSpr532(uint8_t reference, int32_t* triesLeft);
    int32_t SendProprietaryAuthApdu(uint8_t ins, uint8_t reference, uint8_t* response, int32_t* responseLength,
                                    int32_t* statusWord);

    // Finds records by reading them one by one; *count is the capacity of
    // `out` on entry and the number of matches on return.
    int32_t SearchRecordByReading(uint8_t p2, uint8_t firstRecord, const uint8_t* pattern, uint32_t length,
                                  uint8_t* out, int32_t* count, bool fixedLe);

    // The profiles' way of logging a result: nothing for 0.
    static void CoreLogResult(int32_t result, const char* operationName);

protected:
    // Chunk sizes and the short-read rule differ under secure messaging.
    int32_t ReadBinaryFileWith(uint8_t* out, int32_t* length, bool shortReadEnds);
    int32_t UpdateBinaryWith(uint32_t offset, const uint8_t* data, uint32_t length, uint32_t chunkSize);
    IWinSCard& Scard() const { return scard_; }

private:
    int32_t TransmitRaw(const uint8_t* command, uint32_t length, uint8_t* response, uint32_t* responseLength);
    int32_t SimpleCommand(const uint8_t* command, uint32_t length, uint32_t capacity, uint32_t* statusWord,
                          uint8_t* out = nullptr, int32_t* outLength = nullptr);
    int32_t VerifyWithFeatures(uint8_t reference, int32_t* triesLeft, bool allowDirect);
    // A command without answer data whose refusal by an access condition
    // (6982) is ERROR_ACCESS_DENIED.
    int32_t GuardedCommand(const uint8_t* command, uint32_t length);

    std::unique_ptr<CardConnectionManager> manager_;
    std::unique_ptr<CardConnection> connection_;
    bool extendedLength_;
    IWinSCard& scard_;
};

} // namespace Core
} // namespace Tarnel
