// The simulated card: answers command APDUs from its file system, PINs and
// keys like the four card profiles do. Front API: power, ATR, Transmit.
#pragma once
#include "cardsim/ApduLog.h"
#include "cardsim/CardFile.h"
#include "cardsim/CardKey.h"
#include "cardsim/CardProfile.h"
#include "cardsim/CommandApdu.h"
#include "cardsim/Faults.h"
#include "cardsim/SmSession.h"
#include "cardsim/Tlv.h"

#include <map>
#include <memory>

namespace CardSim {

// Everything a card image holds.
struct CardState {
    CardProfile profile;
    std::unique_ptr<CardFile> mf;
    std::map<uint8_t, std::string> cardKeys; // global keys (e.g. 39 signing the export template)
};

class Card {
public:
    explicit Card(CardState state);

    void PowerOn();
    void PowerOff();
    void Reset();
    bool Powered() const { return powered_; }
    // A fault removed the card; it answers nothing until PowerOn.
    bool Removed() const { return removed_; }
    const Bytes& Atr() const { return state_.profile.atr; }

    // One command APDU in, the answer (data and status word) out. An empty
    // answer means the card is not powered or has been removed.
    Bytes Transmit(const Bytes& command);

    CardState& State() { return state_; }
    const CardState& State() const { return state_; }
    FaultPlan& Faults() { return faults_; }
    ApduLog& Log() { return log_; }
    bool InSecureSession() const { return sm_ != nullptr; }
    size_t FreeMemory() const;
    // What GENERATE writes into a public-key file for this profile.
    Bytes PublicKeyContent(const PublicKeyParts& parts);

private:
    struct Answer {
        Bytes data;
        uint16_t sw = 0x9000;
    };
    static Answer Sw(uint16_t sw) { return {{}, sw}; }

    void ClearVolatile();
    Bytes Process(const Bytes& command);
    Answer Dispatch(const CommandApdu& command, bool secured);
    // A secured command after unwrapping: an ssw fault, else Dispatch.
    Answer DispatchSecured(const CommandApdu& plain);
    Answer Execute(const CommandApdu& command, bool secured);
    bool NeedsSecureMessaging(const CommandApdu& command) const;

    // File system
    Answer Select(const CommandApdu& c);
    Answer ReadBinary(const CommandApdu& c, bool secured);
    Answer UpdateBinary(const CommandApdu& c, bool secured);
    Answer ReadRecord(const CommandApdu& c, bool secured);
    Answer UpdateRecord(const CommandApdu& c, bool secured);
    Answer AppendRecord(const CommandApdu& c, bool secured);
    Answer SearchRecord(const CommandApdu& c, bool secured);
    Answer CreateFile(const CommandApdu& c);
    Answer DeleteFile(const CommandApdu& c, bool secured);
    Answer ActivateFile(const CommandApdu& c);
    Answer GetResponse(const CommandApdu& c);
    Bytes FcpOf(const CardFile& file) const;
    // The file the command names made current: a DF also becomes the current DF.
    void MakeCurrent(CardFile* file);
    // The transparent file a binary command names (current EF or SFI in P1),
    // made current, and the offset; null with the status word otherwise.
    CardFile* BinaryFileFor(const CommandApdu& c, size_t& offset, uint16_t& sw);
    // The record file a record command names (current EF or SFI in P2), made
    // current, once the access rule allows it; null with the status word otherwise.
    CardFile* RecordFileFor(const CommandApdu& c, bool secured, uint8_t accessBit, uint16_t& sw);
    // The same for READ and UPDATE RECORD, which name an existing record by number in P1.
    CardFile* NumberedRecordFileFor(const CommandApdu& c, bool secured, uint8_t accessBit, uint16_t& sw);
    bool WriteRecordAllowed(CardFile& file, size_t oldLength, size_t newLength, uint16_t& sw) const;

    // PINs
    Answer Verify(const CommandApdu& c);
    Answer ChangeReferenceData(const CommandApdu& c);
    Answer ResetRetryCounter(const CommandApdu& c);
    Answer ReaderPinEntry(const CommandApdu& c);
    PinObject* FindPin(uint8_t ref);
    PinObject* FindPinFor(const CardFile* df, uint8_t ref) const;
    // The PIN a VERIFY or CHANGE REFERENCE DATA names in P2, unless P1 is
    // not 00, the PIN is unknown or blocked (null with the status word).
    PinObject* UnblockedPin(const CommandApdu& c, uint16_t& sw);
    uint16_t WrongCode(PinObject& pin);
    // A right code: the counter back to its maximum, mirrored.
    void RightCode(PinObject& pin);
    void MirrorPuk(const PinObject& pin);

    // Keys and security environment
    Answer Mse(const CommandApdu& c);
    Answer Pso(const CommandApdu& c, bool secured);
    Answer ComputeSignature(const CommandApdu& c, bool secured);
    Answer Decipher(const CommandApdu& c, bool secured);
    Answer InternalAuthenticate(const CommandApdu& c, bool secured);
    Answer Generate(const CommandApdu& c, bool secured);
    Answer Terminate(const CommandApdu& c, bool secured);
    Answer GetChallenge(const CommandApdu& c);
    Answer MutualAuthenticate(const CommandApdu& c);
    bool KeyRefOf(uint8_t templateTag, uint8_t& scope, uint8_t& number) const;
    Bytes AlgorithmOf(uint8_t templateTag) const;
    // The private key a template names and the DF holding it.
    uint16_t ResolveKey(uint8_t templateTag, const CommandApdu& c, bool secured, std::string& pem, CardFile*& df);
    uint16_t FileId(uint8_t prefix, uint8_t number) const;
    void SetSlotState(CardFile& esignDf, uint8_t number, uint8_t lcs);
    Bytes ExportTemplate(const PublicKeyParts& pub);

    // Access rules
    uint16_t CheckFileAccess(const CardFile& file, uint8_t accessBit, const CommandApdu& c, bool secured) const;
    bool RuleAllows(const CardFile& df, int rule, uint8_t accessBit, const CommandApdu& c, bool secured, bool& matched) const;
    bool ConditionHolds(const CardFile& df, const Tlv& condition, bool secured, int depth) const;

    CardState state_;
    FaultPlan faults_;
    ApduLog log_;
    bool powered_ = false;
    bool removed_ = false;
    long commandCount_ = 0;
    long securedAnswers_ = 0;

    // Volatile state, lost on reset.
    CardFile* currentDf_ = nullptr;
    CardFile* currentEf_ = nullptr;
    std::map<uint8_t, Bytes> mse_;  // by CRT tag (B6, A4, AA, B8)
    Bytes hash_;
    Bytes challenge_;
    std::unique_ptr<SmSession> sm_;
    Bytes pendingResponse_;
    Bytes chain_;
    uint8_t chainIns_ = 0;
    int readerPolls_ = 0;
};

} // namespace CardSim
