// tarnel-card-console: a small console program of the card core. Lists the
// PC/SC readers, recognises each reader's kind and card, runs the mutual
// authentication with the first eSign card and reads through secure
// messaging, and prints what it did.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/AtrPattern.h"
#include "core/CardConnectionManagerByReaderName.h"
#include "core/ConfigCore.h"
#include "core/CoreStartup.h"
#include "platform/IWinSCard.h"
#include "core/ReaderCardPair.h"
#include "core/SecureMessagingWsc.h"
#include "platform/WinError.h"

using namespace Tarnel::Core;

namespace {

// Walks through the readers one by one, prints what the core recognises, and tries a secured
// session with the first eSign card that fits. main loads the configuration before it uses the
// card interface, and hands the chosen reader's name and card type to SecuredExchange, which opens
// its own connection by that name. The exit code is 0 only when that exchange succeeded to the
// end; finding no suitable card gives 1.
const char* ProfileClass(uint32_t cardType)
{
    switch (cardType) {
    case CardTypeStarcos30:
        return "Starcos30Card";
    case CardTypeStarcos35:
        return "Starcos35Card";
    case CardTypeStarcos35eSIGN:
        return "Starcos35eSignCard";
    case CardTypeStarcos37:
        return "Starcos37Card";
    default:
        return "none";
    }
}

// Two digits for each byte, high half first: 0x3F becomes "3F". Length 0 gives an empty string.
std::string Hex(const uint8_t* bytes, size_t length)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Asks for the size first, then for the names. A failure of either call gives an empty list, so
// the caller cannot tell an error from having no readers.
std::vector<std::string> ListReaders(IWinSCard& scard, SCARDCONTEXT context)
{
    std::vector<std::string> readers;
    DWORD length = 0;
    if (scard.SCardListReaders(context, nullptr, nullptr, &length) != 0 || length == 0)
        return readers;
    std::vector<char> buffer(length);
    if (scard.SCardListReaders(context, nullptr, buffer.data(), &length) != 0)
        return readers;
    // The names lie one after another, each ended by a NUL, with an empty string as the end mark.
    // The length check also stops the loop when that mark is absent.
    for (const char* p = buffer.data(); p < buffer.data() + length && *p; p += std::strlen(p) + 1)
        readers.emplace_back(p);
    return readers;
}

// Authenticates with the card in the reader and exchanges secured commands.
int SecuredExchange(const std::string& reader, uint32_t cardType)
{
    std::unique_ptr<SecureMessagingWscBase> wsc;
    auto* manager = new CardConnectionManagerByReaderName(reader);
    if (cardType == CardTypeStarcos37)
        wsc = std::make_unique<Starcos37Wsc>(manager, true);
    else
        wsc = std::make_unique<Starcos35eSignWsc>(manager, true);

    int32_t result = wsc->Open(static_cast<uint32_t>(GetConfigCore().GetConnectTimeout()), 3);
    // Protocol values are bit flags, where 2 stands for T=1. This line is printed for a failed
    // open too, before the result is acted on.
    std::printf("  open card session: %s (protocol T=%d)\n", result == 0 ? "ok" : "failed",
                wsc->GetActiveProtocol() == 2 ? 1 : 0);
    if (result != 0) {
        std::printf("  Wsc::Open() => 0x%08X\n", static_cast<unsigned>(result));
        return 1;
    }
    // A failure here is only printed; the result is overwritten by Authenticate, which decides
    // whether to go on.
    result = wsc->TryRead_EF_SN_ICC();
    const std::vector<uint8_t>& serial = wsc->GetAuthenticator().ChipSerialNumber();
    std::printf("  read EF.SN.ICC: %s, chip serial number %s\n", result == 0 ? "ok" : "failed",
                Hex(serial.data(), serial.size()).c_str());
    result = wsc->Authenticate();
    std::printf("  mutual authentication: %s\n", result == 0 ? "ok, secure-messaging session set up" : "failed");
    if (result != 0) {
        std::printf("  Wsc::Authenticate() => 0x%08X\n", static_cast<unsigned>(result));
        return 1;
    }
    uint8_t fcp[64];
    // Holds the buffer's size before the call and the number of bytes received after it.
    int32_t fcpLength = sizeof(fcp);
    result = wsc->SelectFile(0x3F00, 0x00, 0x04, fcp, &fcpLength);
    // The temporary string from Hex lives until the whole printf statement ends, so its c_str()
    // can be passed directly.
    std::printf("  secured SELECT MF with FCP: %s, %d bytes: %s\n", result == 0 ? "ok" : "failed",
                result == 0 ? fcpLength : 0, result == 0 ? Hex(fcp, static_cast<size_t>(fcpLength)).c_str() : "");
    if (result != 0)
        return 1;
    // The card number: record 4 of the FS-information file.
    const uint16_t path[] = {0x3F50, 0x3F10, 0x5600};
    // Each step selects below the file selected before it, starting from the MF chosen above, so
    // the order of the path matters. The last entry is a data file and needs 0x02 where the
    // folders take 0x01. 0x0C asks for no response data, hence the null buffer and length 0.
    for (uint16_t id : path) {
        int32_t none = 0;
        result = wsc->SelectFile(id, id == 0x5600 ? 0x02 : 0x01, 0x0C, nullptr, &none);
        if (result != 0)
            break;
    }
    uint8_t record[64];
    int32_t recordLength = sizeof(record);
    // A failed selection skips the read but still goes through the report and Close below.
    if (result == 0)
        result = wsc->ReadRecord(4, 0x00, record, &recordLength);
    std::printf("  secured READ RECORD 4 of 3F00/3F50/3F10/5600: %s", result == 0 ? "ok" : "failed");
    if (result == 0) {
        // A tag, a length and the card number's digits.
        std::string number;
        // The length byte must fit into what was received: in a 12-byte record it may be at most
        // 10. Otherwise the number stays empty and is printed that way. The size test comes first,
        // so record[1] is looked at only when it was filled.
        if (recordLength > 2 && record[1] <= recordLength - 2)
            number.assign(reinterpret_cast<const char*>(record + 2), record[1]);
        std::printf(", %d bytes, card number %s", recordLength, number.c_str());
    }
    std::printf("\n  secure-messaging session still up: %s\n", wsc->HasSession() ? "yes" : "no");
    wsc->Close();
    std::printf("  card session closed (card reset)\n");
    return result == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    static int anchor = 0;
    LoadConfig(&anchor);
    const char* wanted = argc > 1 ? argv[1] : nullptr;

    IWinSCard& scard = GetSCardInterface();
    SCARDCONTEXT context = 0;
    if (scard.SCardEstablishContext(qelwin::SCARD_SCOPE_USER, nullptr, nullptr, &context) != 0) {
        std::printf("no PC/SC service\n");
        return 1;
    }
    const std::vector<std::string> readers = ListReaders(scard, context);
    std::printf("%zu reader(s)\n", readers.size());
    int status = 1;
    bool exchanged = false;
    for (const std::string& name : readers) {
        // The optional argument picks readers by a case-sensitive part of their name. The count
        // printed above still covers all readers.
        if (wanted != nullptr && name.find(wanted) == std::string::npos)
            continue;
        ReaderCardPair pair;
        pair.Lock();
        // The steps build on each other: the detected type is needed to create the reader, and the
        // reader is created before its card is examined.
        const uint32_t readerType = pair.DetectReaderType(name.c_str());
        pair.CreateReader(readerType, name.c_str());
        const uint32_t cardType = pair.DetectCardType();
        // There may be no reader object, in which case the ATR line is left out.
        const SCARD_READERSTATEA* state = pair.GetReader() ? pair.GetReader()->GetReaderState(false) : nullptr;
        std::printf("reader '%s': %s, %s\n", name.c_str(), ReaderTypeName(readerType),
                    CardStateName(pair.GetCardState()));
        if (state != nullptr && state->cbAtr > 0)
            std::printf("  ATR %s\n", Hex(state->rgbAtr, state->cbAtr).c_str());
        if (cardType == CardTypeUnknown)
            std::printf("  card: %s, no profile\n", CardTypeName(cardType));
        else
            std::printf("  card: %s (%s), profile %s\n", CardTypeName(cardType), CardNameOfType(cardType),
                        ProfileClass(cardType));
        if (!exchanged && (cardType == CardTypeStarcos37 || cardType == CardTypeStarcos35eSIGN)) {
            // Set before the exchange runs, so a failed attempt is not repeated with a card in
            // another reader.
            exchanged = true;
            status = SecuredExchange(name, cardType);
        }
        pair.Unlock();
    }
    scard.SCardReleaseContext(context);
    if (!exchanged)
        std::printf("no eSign card found: nothing to authenticate\n");
    ShutdownCore();
    return status;
}
