/*
 * Drives a SecureMessagingProvider against an independent card side and compares its output with
 * bytes computed by the smtest helpers. Session keeps both ends on the same keys and steps the
 * card's counter with each wrapped command, because every checksum covers that counter. Wrapping
 * tests take the secured command apart, and unwrapping tests feed back good or deliberately faulty
 * answers. A command has to be wrapped before its answer is unwrapped, or the two counters
 * disagree and the checksum fails.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/CoreExceptions.h"
#include "core/AES.h"
#include "core/CMAC.h"
#include "core/SecureMessagingProvider.h"
#include "SmTestCrypto.h"

using namespace Tarnel::Core;
using smtest::Bytes;
using smtest::Hex;
using smtest::ToHex;

namespace {

const Bytes kEnc = Hex("000102030405060708090A0B0C0D0E0F");
// Differs from the encryption key, so using one in place of the other changes the result.
const Bytes kMac = Hex("F0E0D0C0B0A090807060504030201000");
const Bytes kSsc = Hex("00000000000000000000000000000010");

struct Session {
    std::unique_ptr<SecureMessagingProvider> provider;
    smtest::CardSide card;
    // Moves with commands only. It equals the provider's counter as long as no answer has been
    // unwrapped, which is why the checksum tests read it right after the first Wrap.
    Bytes ssc; // the host's counter as the test follows it

    Session()
    {
        AES mac(AES::ModeCBC, kMac);
        provider = std::make_unique<SecureMessagingProvider>(new AES(AES::ModeCBC, kEnc), new CMAC(mac), kSsc);
        card = smtest::CardSide{kEnc, kMac, kSsc};
        ssc = kSsc;
    }

    // The card's counter follows the host's: one step for the command.
    Bytes Wrap(const Bytes& command)
    {
        // The step comes first, since the checksum of a command already covers the incremented
        // counter.
        smtest::Increment(card.ssc);
        smtest::Increment(ssc);
        return provider->WrapCommand(command.data(), command.size());
    }
    Bytes Unwrap(const Bytes& answer) { return provider->UnwrapResponse(answer.data(), answer.size()); }
};

// The defaults, number 0 and an empty message, mean that nothing was thrown.
struct ThrownError {
    int number = 0;
    std::wstring message;
};

// Turns a refusal into a comparable value. Only TarnelCoreException is caught; another exception
// type leaves the helper and fails the test.
template <typename F>
ThrownError Catch(F f)
{
    try {
        f();
    } catch (const TarnelCoreException& e) {
        return {e.GetErrorNumber(), e.GetErrorMessage()};
    }
    return {};
}

} // namespace

TEST(SecureMessagingProviderTest, ActivateFileIsWrappedAsInTheWorkedExample)
{
    Session s;
    const Bytes secured = s.Wrap(Hex("00440000"));
    Bytes macInput = s.ssc;
    const Bytes header = Hex("0C440000");
    macInput.insert(macInput.end(), header.begin(), header.end());
    smtest::Pad(macInput);
    // 16 counter bytes and 4 header bytes are filled to 32 with 80 and eleven zeros. The class
    // byte is already 0C here, so the checksum protects the changed header.
    ASSERT_EQ(macInput.size(), 32u);
    EXPECT_EQ(ToHex(Bytes(macInput.begin() + 16, macInput.end())), "0C440000800000000000000000000000");
    // Lc 0x12 is 18: tag 8E, its length 10 and 16 checksum bytes. The closing 00 is an Le that the
    // plain command did not have.
    EXPECT_EQ(ToHex(secured), "0C440000128E10" + ToHex(smtest::Cmac(kMac, macInput)) + "00");
}

TEST(SecureMessagingProviderTest, DataObjectsFollowTheInstructionParity)
{
    Session s;
    const Bytes data(16, 0x5A);
    Bytes even = Hex("00DA000010");
    even.insert(even.end(), data.begin(), data.end());
    Bytes secured = s.Wrap(even);
    // 16 data bytes get a whole block of padding: 32 cryptogram bytes.
    EXPECT_EQ(ToHex(Bytes(secured.begin(), secured.begin() + 8)), "0CDA0000358721" "01");
    Bytes padded = data;
    smtest::Pad(padded);
    EXPECT_EQ(ToHex(Bytes(secured.begin() + 8, secured.begin() + 40)), ToHex(smtest::AesCbc(kEnc, padded, true)));
    EXPECT_EQ(ToHex(Bytes(secured.begin() + 40, secured.begin() + 42)), "8E10");
    EXPECT_EQ(secured.size(), 5u + 35 + 18 + 1);

    Bytes odd = Hex("00DB000010");
    odd.insert(odd.end(), data.begin(), data.end());
    secured = s.Wrap(odd);
    // The odd instruction DB switches to tag 85, which has no indicator byte. Its length drops to
    // 0x20 and Lc to 0x34.
    EXPECT_EQ(ToHex(Bytes(secured.begin(), secured.begin() + 7)), "0CDB0000348520");
}

TEST(SecureMessagingProviderTest, LeObjectsAndExtendedLengths)
{
    Session s;
    Bytes secured = s.Wrap(Hex("00B0000000"));
    // Lc 0x15 is 21, made of three bytes for the Le object and 18 for the checksum. No data object
    // is written when the command has no data.
    EXPECT_EQ(ToHex(Bytes(secured.begin(), secured.begin() + 8)), "0CB0000015970100");
    EXPECT_EQ(secured.back(), 0x00);
    // MAC over SSC || padded header || 97 01 00 padded.
    Bytes macInput = s.ssc;
    for (uint8_t b : Hex("0CB00000"))
        macInput.push_back(b);
    // The header is padded to a block of its own before the objects are added, and the result is
    // padded again. Together with the counter that makes 48 bytes; padding once at the end would
    // give a different checksum.
    smtest::Pad(macInput);
    for (uint8_t b : Hex("970100"))
        macInput.push_back(b);
    smtest::Pad(macInput);
    EXPECT_EQ(ToHex(Bytes(secured.begin() + 10, secured.begin() + 26)), ToHex(smtest::Cmac(kMac, macInput)));

    // Extended case 4: Lc 00 hh ll, 97 02 Le, final Le 00 00.
    Bytes ext = Hex("002A800000 0003 AABBCC 0100");
    secured = s.Wrap(ext);
    // The extended Lc 0x0029 is 41: 19 bytes of cryptogram object, 4 for Le and 18 for the
    // checksum.
    EXPECT_EQ(ToHex(Bytes(secured.begin(), secured.begin() + 7)), "0C2A8000000029");
    EXPECT_EQ(ToHex(Bytes(secured.begin() + 7, secured.begin() + 10)), "871101");
    // Offset 26 follows the 7 header bytes and the 19-byte cryptogram object. An extended Le keeps
    // both its bytes inside the object.
    EXPECT_EQ(ToHex(Bytes(secured.begin() + 26, secured.begin() + 30)), "97020100");
    EXPECT_EQ(ToHex(Bytes(secured.end() - 2, secured.end())), "0000");
    EXPECT_EQ(secured.size(), 7u + 0x29 + 2);

    // Extended case 2: Le only.
    secured = s.Wrap(Hex("00B0000000 0000"));
    // With no data, Lc 0x0016 is 22, the four bytes of the Le object plus 18.
    EXPECT_EQ(ToHex(Bytes(secured.begin(), secured.begin() + 11)), "0CB0000000001697020000");
}

TEST(SecureMessagingProviderTest, PlainCommandParsingRefusesMalformedCommands)
{
    struct Case {
        // In 00A4000C023F the Lc of 2 is followed by one data byte; in 00A4000C023F00AA00 two
        // bytes remain where a short Le is one. A zero fifth byte with more behind it starts the
        // extended form, so 00B000000000 ends too early.
        const char* command;
        int error;
        const wchar_t* message;
    } cases[] = {
        {"004400", 101, L"length < 4"},
        {"00A4000C023F", 101, L"APDU length does not correspond to the value of Lc field."},
        {"00A4000C023F00AA00", 101, L"APDU length does not correspond to the value of Lc field."},
        {"00B000000000", 101, L"APDU length does not correspond to the value of Lc field."},
        {"00D60000000000", 0, nullptr}, // 7 bytes: extended Le
        {"00D6000000000011", 101, L"Invalid value of extended Lc field (0)."},
        {"00D60000000002AA", 101, L"APDU length does not correspond to the value of Lc field."},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh session, so a refused command cannot affect the next one.
        Session s;
        const ThrownError e = Catch([&] { s.Wrap(Hex(c.command)); });
        EXPECT_EQ(e.number, c.error) << c.command;
        // The accepted row has no message to compare, only the number 0.
        if (c.message) {
            EXPECT_EQ(e.message, c.message) << c.command;
        }
    }
    EXPECT_EQ(Catch([] { SecureMessagingProvider::ParseCommand(nullptr, 4); }).message, L"data = NULL");
}

TEST(SecureMessagingProviderTest, TooLongSecuredCommandIsRefused)
{
    Session s;
    Bytes command = Hex("00D60000E0"); // 224 data bytes: 240 cryptogram bytes do not fit a short Lc
    // 240 cryptogram bytes plus the indicator need a two-byte length, so that object takes 244
    // bytes. With 18 for the checksum the total is 262, above the 255 a short Lc can express.
    command.resize(5 + 224, 0x11);
    const ThrownError e = Catch([&] { s.Wrap(command); });
    EXPECT_EQ(e.number, 106);
    EXPECT_EQ(e.message, L"Length of data in the secured command APDU exceeds the maximum value of a short Lc field.");
}

TEST(SecureMessagingProviderTest, AnswersUnwrapToPlainData)
{
    Session s;
    s.Wrap(Hex("00B0000000"));
    EXPECT_EQ(ToHex(s.Unwrap(s.card.Answer({}, Hex("9000")))), "9000");

    s.Wrap(Hex("00B0000000"));
    // The plain answer is the decrypted data with its padding removed, followed by the status
    // word.
    EXPECT_EQ(ToHex(s.Unwrap(s.card.Answer(Hex("0102030405"), Hex("9000")))), "01020304059000");

    // Without a processing status: data object and checksum only.
    s.Wrap(Hex("00B0000000"));
    // The status word comes back even without an object of its own, so a warning such as 6282 is
    // not lost.
    EXPECT_EQ(ToHex(s.Unwrap(s.card.Answer(Hex("AABB"), Hex("6282"), false))), "AABB6282");
}

TEST(SecureMessagingProviderTest, FaultyAnswersAreRefused)
{
    struct Case {
        const char* name;
        // A plain function pointer, which works because the lambdas capture nothing. The card side
        // comes by reference so that a row can compute a checksum over the current counter.
        Bytes (*answer)(smtest::CardSide&);
        int error;
        const wchar_t* message;
    } cases[] = {
        {"plain 6982", [](smtest::CardSide&) { return Hex("6982"); }, 106,
         L"Insufficient number of data objects in secured response APDU. Secured Response must contain at least two "
         L"data objects - one for response data or processing status and one for cryptographic checksum."},
        {"wrong MAC", [](smtest::CardSide& c) { return c.Answer(Hex("01"), Hex("9000"), true, true); }, 106,
         L"Cryptographic checksum contained in Secured Response APDU is incorrect."},
        {"status differs",
         [](smtest::CardSide& c) {
             Bytes a = c.Answer({}, Hex("6A82"));
             // Changes only the outer status, which the checksum does not cover. The 6A82 inside
             // the protected object stays valid, so the mismatch is the sole reason for refusal.
             a[a.size() - 2] = 0x90;
             a[a.size() - 1] = 0x00;
             return a;
         },
         106, L"Processing Status encapsulated in SM data object is different from response's status word."},
        {"four objects", [](smtest::CardSide&) { return Hex("990290009902900099029000 8E0100 9000"); }, 106,
         L"Unsupported number of data objects in Response APDU. Only responses with 2 or 3 data objects are "
         L"supported."},
        {"first object", [](smtest::CardSide&) { return Hex("0A0100 8E0100 9000"); }, 106,
         L"Unexpected Secure Messaging data object in Response APDU. Expected Processing Status data object or SM "
         L"data object containing encapsulated response data. Found data object with tag 0xA."},
        {"three, status missing", [](smtest::CardSide&) { return Hex("870101 970100 8E0100 9000"); }, 106,
         L"Unexpected Secure Messaging data object in Response APDU. Expected Processing Status data object (tag "
         L"0x99), found data object with tag 0x97."},
        {"three, data missing", [](smtest::CardSide&) { return Hex("990290 00 990290 00 8E0100 9000"); }, 106,
         L"Unexpected Secure Messaging data object in Response APDU. Expected SM data object containing encapsulated "
         L"response data, found object with tag 0x99."},
        {"no checksum", [](smtest::CardSide&) { return Hex("99029000 9F2000 9000"); }, 106,
         L"Unexpected Secure Message data object in Response APDU. Expected Cryptographic Checksum data object (tag "
         L"0x8E), found data object with tag 0x9F20."},
        {"bad TLV", [](smtest::CardSide&) { return Hex("99059000 9000"); }, 105, nullptr},
    };
    for (const Case& c : cases) {
        Session s;
        // Each answer belongs to a command, so one is wrapped first to bring both counters to the
        // expected position. Several rows carry a dummy one-byte checksum; their messages show
        // that the structure is judged before the checksum.
        s.Wrap(Hex("00B0000000"));
        const Bytes answer = c.answer(s.card);
        const ThrownError e = Catch([&] { s.Unwrap(answer); });
        EXPECT_EQ(e.number, c.error) << c.name;
        if (c.message) {
            EXPECT_EQ(e.message, c.message) << c.name;
        }
    }
}

TEST(SecureMessagingProviderTest, ResponseDataObjectsAreCheckedWhenDecrypted)
{
    Session s;
    // Padding indicator 02.
    auto answerWith = [&](const Bytes& dataObject) {
        // The answer has a counter step of its own, after the one for the command.
        smtest::Increment(s.card.ssc);
        Bytes objects = dataObject;
        for (uint8_t b : Hex("99029000"))
            objects.push_back(b);
        Bytes macInput = s.card.ssc;
        macInput.insert(macInput.end(), objects.begin(), objects.end());
        smtest::Pad(macInput);
        Bytes out = objects;
        Bytes mac = smtest::Tlv(0x8E, smtest::Cmac(kMac, macInput));
        out.insert(out.end(), mac.begin(), mac.end());
        out.push_back(0x90);
        out.push_back(0x00);
        return out;
    };
    // A full block encrypted without padding. The first case never looks at it, as the indicator
    // is wrong; the second decrypts it and finds sixteen 0x11 bytes with no 80.
    Bytes block(16, 0x11);
    Bytes value{0x02};
    Bytes crypt = smtest::AesCbc(kEnc, block, true);
    value.insert(value.end(), crypt.begin(), crypt.end());
    s.Wrap(Hex("00B0000000"));
    Bytes answer = answerWith(smtest::Tlv(0x87, value));
    ThrownError e = Catch([&] { s.Unwrap(answer); });
    EXPECT_EQ(e.number, 106);
    EXPECT_EQ(e.message, L"Unsupported value of padding indicator byte.");

    // A cryptogram without the 80 byte before the trailing zeros.
    value[0] = 0x01;
    // The session goes on after the refusal. The failed answer has moved the host's counter as
    // well, otherwise the checksums that follow would no longer match.
    s.Wrap(Hex("00B0000000"));
    answer = answerWith(smtest::Tlv(0x87, value));
    e = Catch([&] { s.Unwrap(answer); });
    EXPECT_EQ(e.number, 105);
    EXPECT_EQ(e.message, L"Data does not contain mandatory ISO padding.");

    // Tag 85 (odd) decrypts the whole value; B3 and 81 are plain.
    Bytes padded = Hex("C0FFEE");
    smtest::Pad(padded);
    s.Wrap(Hex("00B0000000"));
    // The value is the cryptogram alone. Taking its first byte for a padding indicator would leave
    // 15 bytes, which is not a whole block.
    answer = answerWith(smtest::Tlv(0x85, smtest::AesCbc(kEnc, padded, true)));
    EXPECT_EQ(ToHex(s.Unwrap(answer)), "C0FFEE9000");
    s.Wrap(Hex("00B0000000"));
    answer = answerWith(smtest::Tlv(0x81, Hex("1234")));
    EXPECT_EQ(ToHex(s.Unwrap(answer)), "12349000");
}

TEST(SecureMessagingProviderTest, CounterPaddingAndConstructionRules)
{
    Bytes ssc(16, 0xFF);
    SecureMessagingProvider::IncrementSSC(ssc, 16);
    // The counter wraps from all FF to zero without an error, whereas a counter shorter than the
    // given length is refused below.
    EXPECT_EQ(ssc, Bytes(16, 0x00));
    ssc = Hex("000000000000000000000000000000FF");
    SecureMessagingProvider::IncrementSSC(ssc, 16);
    EXPECT_EQ(ToHex(ssc), "00000000000000000000000000000100");
    Bytes shortSsc(8, 0);
    EXPECT_THROW(SecureMessagingProvider::IncrementSSC(shortSsc, 16), qelstd::StdLibException);

    Bytes data(16, 1);
    SecureMessagingProvider::Pad(data, 16);
    // Data that already fills a block still gets another one, 80 and fifteen zeros. Otherwise
    // stripping could not tell padding from data.
    EXPECT_EQ(data.size(), 32u);
    EXPECT_EQ(data[16], 0x80);
    SecureMessagingProvider::StripISOPadding(data);
    EXPECT_EQ(data, Bytes(16, 1));
    Bytes empty;
    // Empty input has no 80 byte to find and is refused like any other data without padding.
    EXPECT_EQ(Catch([&] { SecureMessagingProvider::StripISOPadding(empty); }).number, 105);

    AES mac(AES::ModeCBC, kMac);
    EXPECT_EQ(Catch([&] { SecureMessagingProvider p(nullptr, new CMAC(mac), {}); }).message,
              L"Encryption Key is not set");
    EXPECT_EQ(Catch([&] { SecureMessagingProvider p(new AES(AES::ModeCBC, kEnc), nullptr, {}); }).message,
              L"MAC key is not set");
    // A counter shorter than a block is extended with zeros on the left, which keeps its value:
    // 0102 stays 0x102.
    SecureMessagingProvider shortCounter(new AES(AES::ModeCBC, kEnc), new CMAC(mac), Hex("0102"));
    EXPECT_EQ(ToHex(shortCounter.Ssc()), "00000000000000000000000000000102");
}
