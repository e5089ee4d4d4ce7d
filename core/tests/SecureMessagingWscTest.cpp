/*
 * Runs Starcos37Wsc against a card simulated in the same process. The simulated reader passes
 * every transmitted command to SmCard::Answer, which handles plain commands by their instruction
 * byte and unwraps secured ones while a session lasts. MutualAuthenticate checks the terminal's
 * cryptogram and derives the session keys and send counter that Secured and smtest::CardSide then
 * share. Both sides must advance that counter in step, or checksums no longer match. The static
 * keys sit in the store behind GetSecureMessagingKeys(), which outlives a single test, so they are
 * set before use and put back after being changed.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>

#include "core/SecureMessagingKeys.h"
#include "core/SecureMessagingWsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"
#include "SmTestCrypto.h"
#include "support/ScriptedConnection.h"
#include "testsupport/SimulatedReaders.h"

using namespace Tarnel::Core;
using namespace qelwin;
using smtest::Bytes;
using smtest::Hex;
using smtest::ToHex;

namespace {

// The terminal gets these 16-byte keys through the key store while the simulated card uses them
// directly, so both sides agree unless a test configures something else.
const Bytes kStaticMac = Hex("603DEB1015CA71BE2B73AEF0857D7781");
const Bytes kStaticEnc = Hex("1F352C073B6108D72D9810A30914DFF4");
const Bytes kSnIfd = Hex("5445535449464430");

Bytes Sha1(const Bytes& data)
{
    Bytes digest(20);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha1(), nullptr);
    return digest;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The range must lie inside b, since nothing here checks it: from + n may be at most b.size().
Bytes Slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

// The card side of the authentication and of secure messaging, in process.
struct SmCard {
    Bytes serialNumber = Hex("0102030405060708090A0B0C");
    Bytes challenge = Hex("A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8");
    Bytes kIcc = Bytes(32, 0x5C);
    // A value other than 9000 is sent back alone, before the cryptogram is looked at.
    std::string mutualAuthenticateSw = "9000";
    int corruptRndIfd = -1; // byte of RND.IFD' to flip
    bool session = false;
    smtest::CardSide sm;
    // Holds unwrapped secured commands and the plain ones that Answer has no case for. The
    // authentication commands are not recorded, so the tests can count from zero after
    // Authenticate.
    std::vector<Bytes> plainCommands;
    // The answer needs at least the two status bytes, because Secured cuts them off the end. Left
    // unset, it counts as 9000 without data.
    std::function<Bytes(const Bytes&)> onPlain; // answers (data || SW) to unwrapped commands

    Bytes Answer(const Bytes& command)
    {
        // Both bits of 0x0C must be set in the class byte for a secured command: class 0C
        // qualifies, class 00 does not.
        if (session && (command[0] & 0x0C) == 0x0C)
            return Secured(command);
        // A plain command ends the card's session, so a terminal that stops wrapping cannot carry
        // on with the old keys.
        session = false;
        switch (command[1]) {
        case 0xA4:
            return Hex("9000");
        case 0xB0:
            return Concat({serialNumber, Hex("9000")});
        case 0x84:
            return Concat({challenge, Hex("9000")});
        case 0x22:
            return Hex("9000");
        case 0x82:
            return MutualAuthenticate(command);
        default:
            plainCommands.push_back(command);
            return Hex("6982");
        }
    }

    // Plays the card's part of the key agreement: it verifies the terminal's MAC, decrypts its 80
    // bytes, answers with a mirrored 80-byte block and derives the session from both key halves.
    Bytes MutualAuthenticate(const Bytes& command)
    {
        if (mutualAuthenticateSw != "9000")
            return Hex(mutualAuthenticateSw);
        // Five header bytes come first, then 80 bytes of cryptogram and, at 5 + 80 = 85, the
        // 16-byte MAC over that cryptogram.
        const Bytes eIfd = Slice(command, 5, 80);
        EXPECT_EQ(ToHex(smtest::Cmac(kStaticMac, eIfd)), ToHex(Slice(command, 85, 16)));
        const Bytes s = smtest::AesCbc(kStaticEnc, eIfd, false);
        // The 80 decrypted bytes split into 16 random bytes, 8 of terminal serial number, 16 of
        // challenge, 8 of card serial number and 32 of key half.
        const Bytes rndIfd = Slice(s, 0, 16);
        EXPECT_EQ(ToHex(Slice(s, 16, 8)), ToHex(kSnIfd));
        EXPECT_EQ(ToHex(Slice(s, 24, 16)), ToHex(challenge));
        // Just the last eight bytes of the serial number take part: 0102...0C contributes
        // 05060708090A0B0C.
        EXPECT_EQ(ToHex(Slice(s, 40, 8)), ToHex(Slice(serialNumber, serialNumber.size() - 8, 8)));
        const Bytes kIfd = Slice(s, 48, 32);
        // The flip touches the echoed copy alone. The counter below still uses the true value, so
        // the terminal can fail only on the comparison.
        Bytes rndIfdEcho = rndIfd;
        if (corruptRndIfd >= 0)
            rndIfdEcho[static_cast<size_t>(corruptRndIfd)] ^= 0x01;
        const Bytes r = Concat({challenge, Slice(serialNumber, serialNumber.size() - 8, 8), rndIfdEcho, kSnIfd, kIcc});
        const Bytes eIcc = smtest::AesCbc(kStaticEnc, r, true);
        // The shared secret is the XOR of both 32-byte halves, so neither side fixes it alone.
        Bytes k(32);
        for (size_t i = 0; i < 32; ++i)
            k[i] = kIfd[i] ^ kIcc[i];
        // One secret gives two keys by hashing it with a different counter, 1 for encryption and 2
        // for the MAC. SHA-1 yields 20 bytes, of which the first 16 form an AES-128 key.
        sm.kEnc = Slice(Sha1(Concat({k, Hex("00000001")})), 0, 16);
        sm.kMac = Slice(Sha1(Concat({k, Hex("00000002")})), 0, 16);
        // The send counter starts as the last eight bytes of the challenge followed by the last
        // eight of the terminal's random number, 16 bytes in all.
        sm.ssc = Concat({Slice(challenge, 8, 8), Slice(rndIfd, 8, 8)});
        session = true;
        return Concat({eIcc, smtest::Cmac(kStaticMac, eIcc), Hex("9000")});
    }

    Bytes Secured(const Bytes& command)
    {
        // This step counts the command and sm.Answer counts the reply, so one exchange moves the
        // counter by two.
        smtest::Increment(sm.ssc);
        // Unwrap what the tests send: 87/85 data, 97 Le, 8E checksum.
        size_t offset = 5;
        Bytes data;
        // The final byte of the command is its own Le and not part of an object, so the walk stops
        // before it.
        while (offset + 2 <= command.size() - 1) {
            const uint8_t tag = command[offset];
            size_t length = command[offset + 1];
            size_t header = 2;
            // A chunk of 223 bytes is padded to 224 and gains an indicator byte, making 225, so
            // its length is coded as 81 E1.
            if (length == 0x81) {
                length = command[offset + 2];
                header = 3;
            }
            const Bytes value = Slice(command, offset + header, length);
            // The first value byte is the padding indicator and is not encrypted. Objects with
            // other tags are stepped over.
            if (tag == 0x87)
                data = smtest::AesCbc(sm.kEnc, Slice(value, 1, value.size() - 1), false);
            offset += header + length;
        }
        // Padding is 80 followed by zeros, so zeros go first and then the 80. Zeros that belong to
        // the data survive because the 80 stands after them.
        while (!data.empty() && data.back() == 0x00)
            data.pop_back();
        if (!data.empty())
            data.pop_back(); // the 80 byte
        Bytes plain{0x00, command[1], command[2], command[3]};
        if (!data.empty()) {
            plain.push_back(static_cast<uint8_t>(data.size()));
            plain.insert(plain.end(), data.begin(), data.end());
        }
        plainCommands.push_back(plain);
        const Bytes answer = onPlain ? onPlain(plain) : Hex("9000");
        return sm.Answer(Slice(answer, 0, answer.size() - 2), Slice(answer, answer.size() - 2, 2));
    }
};

// Members are destroyed in reverse order, so wsc goes before the reader and card it talks to. The
// callback captures this, so a Fixture must stay where it was built.
struct Fixture {
    TestSupport::SimulatedReaders reader;
    SmCard card;
    std::unique_ptr<Starcos37Wsc> wsc;

    Fixture()
    {
        GetSecureMessagingKeys().SetStarcos37Keys(kStaticMac, kStaticEnc);
        GetSecureMessagingKeys().SetTerminalSerialNumber(kSnIfd);
        reader.onTransmit = [this](const Bytes& command, LONG&) { return card.Answer(command); };
        wsc = std::make_unique<Starcos37Wsc>(new testsupport::ScriptedManager(reader, SCARD_PROTOCOL_T1), true,
                                             reader);
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(wsc->Open(1000, 3), 0);
    }
};

} // namespace

// Keys that are not configured fail the authentication before any command.
TEST(SecureMessagingWscTest, AuthenticationWithoutKeysSendsNothing)
{
    struct Case {
        const char* name;
        Bytes mac;
        Bytes enc;
        Bytes snIfd;
    } cases[] = {
        {"no MAC key", {}, kStaticEnc, kSnIfd},
        {"no encryption key", kStaticMac, {}, kSnIfd},
        {"short MAC key", Hex("0102"), kStaticEnc, kSnIfd},
        {"no terminal serial number", kStaticMac, kStaticEnc, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetSecureMessagingKeys().SetStarcos37Keys(c.mac, c.enc);
        GetSecureMessagingKeys().SetTerminalSerialNumber(c.snIfd);
        TestSupport::SimulatedReaders reader;
        SmCard card;
        reader.onTransmit = [&card](const Bytes& command, LONG&) { return card.Answer(command); };
        Starcos37Wsc wsc(new testsupport::ScriptedManager(reader, SCARD_PROTOCOL_T1), true, reader);
        ASSERT_EQ(wsc.Open(1000, 3), 0);
        EXPECT_EQ(wsc.Authenticate(), SCARD_W_SECURITY_VIOLATION);
        EXPECT_FALSE(wsc.HasSession());
        // Covers Open as well as Authenticate, since the reader is new for each case.
        EXPECT_TRUE(reader.sent.empty()) << "sent " << reader.sent.size() << " commands";
    }
    // The last case leaves the store without a terminal serial number, which would otherwise carry
    // over into later tests.
    GetSecureMessagingKeys().SetStarcos37Keys(kStaticMac, kStaticEnc);
    GetSecureMessagingKeys().SetTerminalSerialNumber(kSnIfd);
}

TEST(SecureMessagingWscTest, AuthenticationFailuresLeaveNoSession)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the setup lambdas cannot capture anything.
        void (*setup)(SmCard&);
        int32_t result;
    } cases[] = {
        {"success", [](SmCard&) {}, 0},
        {"SN.ICC of 7 bytes", [](SmCard& c) { c.serialNumber = Hex("01020304050607"); }, SCARD_W_SECURITY_VIOLATION},
        {"SN.ICC of 8 bytes", [](SmCard& c) { c.serialNumber = Hex("0102030405060708"); }, 0},
        {"8-byte challenge", [](SmCard& c) { c.challenge = Hex("0102030405060708"); }, SCARD_W_SECURITY_VIOLATION},
        {"MUTUAL AUTHENTICATE 6300", [](SmCard& c) { c.mutualAuthenticateSw = "6300"; }, ERROR_BAD_COMMAND},
        {"RND.IFD' differs", [](SmCard& c) { c.corruptRndIfd = 3; }, SCARD_W_SECURITY_VIOLATION},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.setup(f.card);
        EXPECT_EQ(f.wsc->Authenticate(), c.result) << c.name;
        // A session must exist exactly when Authenticate returned 0.
        EXPECT_EQ(f.wsc->HasSession(), c.result == 0) << c.name;
    }
}

TEST(SecureMessagingWscTest, SecuredTransfersAndTheirRules)
{
    Fixture f;
    ASSERT_EQ(f.wsc->Authenticate(), 0);
    // 510 bytes go in chunks of 223 while the session lasts.
    const Bytes data(510, 0x42);
    EXPECT_EQ(f.wsc->UpdateBinary(0, data.data(), 510), 0);
    ASSERT_EQ(f.card.plainCommands.size(), 3u);
    // 510 = 223 + 223 + 64, so the offsets are 0, 223 (00DF) and 446 (01BE), and the last length
    // is 64 (40).
    EXPECT_EQ(ToHex(Slice(f.card.plainCommands[0], 0, 5)), "00D60000DF");
    EXPECT_EQ(ToHex(Slice(f.card.plainCommands[1], 0, 5)), "00D600DFDF");
    EXPECT_EQ(ToHex(Slice(f.card.plainCommands[2], 0, 5)), "00D601BE40");

    // Short answers do not end the read: only 6B00 does.
    f.card.plainCommands.clear();
    f.card.onPlain = [](const Bytes& plain) {
        // P1 and P2 carry the offset. Offsets 0, 100 and 200 give 100 bytes each and 300 gives
        // 6B00, hence 300 bytes in four commands.
        const size_t offset = (size_t(plain[2]) << 8) | plain[3];
        if (offset >= 300)
            return Hex("6B00");
        return Concat({Bytes(100, static_cast<uint8_t>(offset / 100)), Hex("9000")});
    };
    uint8_t out[400];
    int32_t length = sizeof(out);
    EXPECT_EQ(f.wsc->ReadBinaryFile(out, &length), 0);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(f.card.plainCommands.size(), 4u);

    // A caller's buffer too small for the plain answer.
    f.card.onPlain = [](const Bytes&) { return Hex("0102030405069000"); };
    uint8_t small[4];
    int32_t smallLength = sizeof(small);
    EXPECT_EQ(f.wsc->ReadRecord(1, 0, small, &smallLength), ERROR_INSUFFICIENT_BUFFER);
    // The length reports the six bytes needed, and the session survives because the secured answer
    // itself was in order.
    EXPECT_EQ(smallLength, 6);
    EXPECT_TRUE(f.wsc->HasSession());

    // After a card reset the card answers in plain form: the session ends.
    f.card.session = false;
    f.card.sm = {};
    // The command still goes out wrapped, but the card has no session and answers with a bare
    // 6982, which the terminal must not accept.
    EXPECT_EQ(f.wsc->ActivateFile(), SCARD_W_SECURITY_VIOLATION);
    EXPECT_FALSE(f.wsc->HasSession());
    f.reader.sent.clear();
    f.wsc->ActivateFile();
    EXPECT_EQ(ToHex(f.reader.sent.at(0)), "00440000") << "plain form without a session";
    // Close drops the session too.
    ASSERT_EQ(f.wsc->Authenticate(), 0);
    f.wsc->Close();
    EXPECT_FALSE(f.wsc->HasSession());
}
