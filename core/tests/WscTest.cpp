/*
 * Runs Wsc's smart-card commands against a simulated reader and compares the exact bytes sent, the
 * returned error code and the output lengths. Fixture opens a Wsc on a scripted connection; a test
 * then queues answers in reader.answers, or sets onTransmit or onControl where the answer depends
 * on the command, and afterwards reads reader.sent or reader.controls. Table rows each get a new
 * Fixture, so leftover answers and recorded commands do not reach the next row. The log target and
 * the loaded configuration are not part of Fixture, so tests that change them set the values they
 * need themselves.
 */
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include <memory>

#include "core/CoreLog.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"
#include "support/ScriptedConnection.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SimulatedReaders.h"
#include "support/TestConfig.h"

using namespace Tarnel::Core;
using namespace qelwin;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::ToHex;

namespace {

// The order of the members matters: they are destroyed last to first, so wsc goes while the reader
// it refers to still exists. The manager is handed to Wsc as a raw pointer and is not deleted
// here.
struct Fixture {
    TestSupport::SimulatedReaders reader;
    testsupport::ScriptedManager* manager;
    std::unique_ptr<Wsc> wsc;

    // Most tests take T=1 with extended lengths allowed; passing false limits Wsc to short
    // commands.
    explicit Fixture(DWORD protocol = SCARD_PROTOCOL_T1, bool extended = true)
    {
        manager = new testsupport::ScriptedManager(reader, protocol);
        wsc = std::make_unique<Wsc>(manager, extended, reader);
        // ASSERT macros cannot be used in a constructor, so a failed Open is only recorded and the
        // test goes on.
        EXPECT_EQ(wsc->Open(1000, 3), 0);
    }

    // The commands in the order they were sent, as upper-case hex, so that a mismatch prints
    // readable text.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> out;
        for (const Bytes& b : reader.sent)
            out.push_back(ToHex(b));
        return out;
    }
};

using Strings = std::vector<std::string>;

} // namespace

// Built without Fixture because it needs a Wsc that has not been opened yet.
TEST(WscTest, OpenReOpenAndClosedState)
{
    TestSupport::SimulatedReaders reader;
    // The pointer is kept to count connects and to set the next connection error after Wsc has
    // been given the manager.
    auto* manager = new testsupport::ScriptedManager(reader, SCARD_PROTOCOL_T0);
    Wsc wsc(manager, true, reader);
    // Before Open, ReOpen and card commands fail with SCARD_E_UNEXPECTED and the protocol reads 0.
    EXPECT_EQ(wsc.ReOpen(), SCARD_E_UNEXPECTED);
    EXPECT_EQ(wsc.GetActiveProtocol(), 0u);
    EXPECT_EQ(wsc.ActivateFile(), SCARD_E_UNEXPECTED);
    EXPECT_EQ(wsc.Open(1000, 3), 0);
    CardConnection* first = wsc.Connection();
    // A second Open is refused without touching the first connection: the pointer stays the same
    // and the manager still counts one connect.
    EXPECT_EQ(wsc.Open(1000, 3), SCARD_E_UNEXPECTED);
    EXPECT_EQ(wsc.Connection(), first);
    EXPECT_EQ(manager->connects, 1);
    EXPECT_EQ(wsc.GetActiveProtocol(), SCARD_PROTOCOL_T0);
    wsc.Close();
    EXPECT_FALSE(wsc.IsOpen());
    // Closing makes a new Open possible. The connection error is returned as it is, not turned
    // into a general one.
    manager->error = SCARD_E_TIMEOUT;
    EXPECT_EQ(wsc.Open(1000, 3), SCARD_E_TIMEOUT);
}

// Transport rules of both protocols.
TEST(WscTest, TransmitFollowsTheProtocolRules)
{
    // Each row lists the queued answers, all commands that must go out, and the last answer with
    // its status word. Under T=0 a command cannot carry both data and Le, so the final 00 is cut
    // off; 61 80 then says that 80 hex bytes are waiting, and 00 C0 00 00 80 fetches them. 6C 20
    // asks for the same command again with Le 20.
    struct Case {
        const char* name;
        DWORD protocol;
        const char* command;
        std::vector<const char*> answers;
        // The whole list is compared, so an extra GET RESPONSE or a repeated command fails the row
        // as well.
        Strings sent;
        const char* result;
    } cases[] = {
        {"T=0 case 4: Le dropped, GET RESPONSE", SCARD_PROTOCOL_T0, "0088000005AABBCCDDEE00",
         {"6180", "11229000"}, {"0088000005AABBCCDDEE", "00C0000080"}, "11229000"},
        {"T=0 case 2: 6Cxx resend", SCARD_PROTOCOL_T0, "00B0000000", {"6C20", "AB9000"},
         {"00B0000000", "00B0000020"}, "AB9000"},
        {"T=0: one GET RESPONSE only", SCARD_PROTOCOL_T0, "0088000001AA00", {"6110", "6108"},
         {"0088000001AA", "00C0000010"}, "6108"},
        {"T=0: 61xx without Le is returned", SCARD_PROTOCOL_T0, "0022000001AA", {"6110"}, {"0022000001AA"}, "6110"},
        {"T=1: 6Cxx returned", SCARD_PROTOCOL_T1, "00B0000000", {"6C20"}, {"00B0000000"}, "6C20"},
        {"T=1: 61xx without Le returned", SCARD_PROTOCOL_T1, "0022000001AA", {"6110"}, {"0022000001AA"}, "6110"},
        {"T=1: 61xx after Le gets GET RESPONSE", SCARD_PROTOCOL_T1, "0088000001AA00", {"6104", "010203049000"},
         {"0088000001AA00", "00C0000004"}, "010203049000"},
    };
    for (const Case& c : cases) {
        Fixture f(c.protocol);
        for (const char* a : c.answers)
            f.reader.answers.push_back(Hex(a));
        const Bytes command = Hex(c.command);
        // Holds the 256 data bytes of a short answer and its status word.
        uint8_t response[300];
        uint32_t length = sizeof(response);
        // Transmit judges only the transport: it returns 0 also for rows ending in 6C20 or 6108,
        // and the status word stays in the response for the caller.
        EXPECT_EQ(f.wsc->Transmit(command.data(), static_cast<uint32_t>(command.size()), response, &length, 0x9000), 0)
            << c.name;
        EXPECT_EQ(f.Sent(), c.sent) << c.name;
        EXPECT_EQ(ToHex(Bytes(response, response + length)), c.result) << c.name;
    }
}

TEST(WscTest, SendApduSplitsTheStatusWord)
{
    Fixture f;
    f.reader.answers = {Hex("AABB6A82"), Hex("AABB9000")};
    const Bytes command = Hex("00B0000000");
    uint8_t response[16];
    uint32_t length = sizeof(response);
    uint32_t sw = 0x9000;
    sw = 0x9000;
    // The answer has two data bytes before 6A82. They are still delivered, so length becomes 2
    // although the call fails.
    EXPECT_EQ(f.wsc->SendApdu(command.data(), 5, response, &length, &sw), ERROR_BAD_COMMAND);
    EXPECT_EQ(sw, 0x6A82u);
    EXPECT_EQ(length, 2u);
    length = sizeof(response);
    // Set to 0 first, so the 9000 found afterwards can only have come from the call.
    sw = 0;
    EXPECT_EQ(f.wsc->SendApdu(command.data(), 5, response, &length, &sw), 0);
    EXPECT_EQ(sw, 0x9000u);
}

// An answer without a status word (none, or one byte: a card pulled during
// the command, a reader that lost it) is a transmission error on every path,
// never a success with empty data.
TEST(WscTest, AnswerWithoutStatusWordIsATransmissionError)
{
    struct Case {
        const char* name;
        std::function<int32_t(Wsc&)> call;
    };
    // One call for each way of using the answer: plain data, reading a file in pieces, writing,
    // selecting, checking a code and reading a record. The lambdas own their buffers, so every run
    // starts with fresh lengths.
    const std::vector<Case> cases = {
        {"SendApdu",
         [](Wsc& w) {
             const Bytes command = Hex("00B0000000");
             uint8_t response[16];
             uint32_t length = sizeof(response);
             // Starts as the success value, so a call that left it alone and trusted it would be
             // caught.
             uint32_t sw = 0x9000;
             const int32_t result = w.SendApdu(command.data(), 5, response, &length, &sw);
             // The single byte 90 is not data either, so the length must be 0 for both answers.
             EXPECT_EQ(length, 0u);
             return result;
         }},
        {"ReadBinaryFile",
         [](Wsc& w) {
             uint8_t out[64];
             int32_t length = sizeof(out);
             return w.ReadBinaryFile(out, &length);
         }},
        {"UpdateBinary", [](Wsc& w) { return w.UpdateBinary(0, Hex("0102").data(), 2); }},
        {"SelectFile", [](Wsc& w) { return w.SelectFile(0x3F00, 0, 0x0C, nullptr, nullptr); }},
        {"Verify",
         [](Wsc& w) {
             int32_t tries = -1;
             return w.Verify(0x81, Hex("31323334").data(), 4, &tries);
         }},
        {"ReadRecord",
         [](Wsc& w) {
             uint8_t out[64];
             int32_t length = sizeof(out);
             return w.ReadRecord(1, 0, out, &length);
         }},
    };
    for (const char* answer : {"", "90"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " answered \"" + answer + "\"");
            Fixture f;
            // Queued twice, so a method that sent a second command would meet the same broken
            // answer.
            f.reader.answers = {Hex(answer), Hex(answer)};
            EXPECT_EQ(c.call(*f.wsc), SCARD_E_COMM_DATA_LOST);
        }
    }
}

TEST(WscTest, AppendRecordLengthForms)
{
    // 256 bytes are the most that fit behind a one-byte length; one more needs the extended form.
    const Bytes data256(256, 0x11);
    const Bytes data257(257, 0x22);
    {
        Fixture f(SCARD_PROTOCOL_T1, false); // Starcos 3.0: no extended length
        f.reader.answers = {Hex("9000")};
        EXPECT_EQ(f.wsc->AppendRecord(data256.data(), 256), 0);
        ASSERT_EQ(f.reader.sent.size(), 1u);
        // The length byte 00 stands for 256, and the whole command is 5 + 256 = 261 bytes.
        EXPECT_EQ(ToHex(Bytes(f.reader.sent[0].begin(), f.reader.sent[0].begin() + 5)), "00E2000000");
        EXPECT_EQ(f.reader.sent[0].size(), 261u);
        // Without extended lengths 257 bytes are refused before anything is sent.
        EXPECT_EQ(f.wsc->AppendRecord(data257.data(), 257), ERROR_BAD_COMMAND);
        EXPECT_EQ(f.reader.sent.size(), 1u) << "nothing may be sent";
    }
    {
        Fixture f(SCARD_PROTOCOL_T1, true);
        f.reader.answers = {Hex("9000"), Hex("6A84"), Hex("6981")};
        EXPECT_EQ(f.wsc->AppendRecord(data257.data(), 257), 0);
        // The extended form has a zero byte and then the length in two bytes, 01 01 for 257.
        EXPECT_EQ(ToHex(Bytes(f.reader.sent[0].begin(), f.reader.sent[0].begin() + 7)), "00E20000000101");
        // The card answers 6A84 to this call and 6981 to the next, and both come back as
        // ERROR_NOT_ENOUGH_MEMORY.
        EXPECT_EQ(f.wsc->AppendRecord(data256.data(), 10), ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(f.wsc->AppendRecord(data256.data(), 10), ERROR_NOT_ENOUGH_MEMORY);
        // Extended length does not lift every limit: 506 bytes are refused unsent, so the count
        // below stays at three.
        const Bytes tooLong(506, 1);
        EXPECT_EQ(f.wsc->AppendRecord(tooLong.data(), 506), ERROR_BAD_COMMAND);
        EXPECT_EQ(f.reader.sent.size(), 3u);
    }
}

TEST(WscTest, DecipherChainsAndExtendedForms)
{
    // With the leading byte 81 this makes 257 bytes of command data, too many for one short
    // command.
    const Bytes cryptogram(256, 0x5A);
    {
        Fixture f;
        f.reader.answers = {Hex("9000"), Hex("C0FFEE9000")};
        uint8_t plain[16];
        int32_t plainLength = sizeof(plain);
        EXPECT_EQ(f.wsc->Decipher(cryptogram.data(), 256, plain, &plainLength, 0), 0);
        ASSERT_EQ(f.reader.sent.size(), 2u);
        const Bytes& first = f.reader.sent[0];
        const Bytes& last = f.reader.sent[1];
        // Class byte 10 marks a part that is not the last. E0 is 224 bytes, the 81 and the first
        // 223 of the cryptogram.
        EXPECT_EQ(ToHex(Bytes(first.begin(), first.begin() + 6)), "102A8086E081");
        EXPECT_EQ(first.size(), 5u + 224);
        // The rest is 257 - 224 = 33 bytes, 21 hex. The class byte is 00 again, and only this last
        // part ends with Le, because only it returns plain text.
        EXPECT_EQ(ToHex(Bytes(last.begin(), last.begin() + 5)), "002A808621");
        EXPECT_EQ(last.size(), 5u + 33 + 1);
        EXPECT_EQ(last.back(), 0x00);
        EXPECT_EQ(ToHex(Bytes(plain, plain + plainLength)), "C0FFEE");
    }
    {
        Fixture f;
        // The first part is accepted and the last refused, so the error must come from the answer
        // to the last one.
        f.reader.answers = {Hex("9000"), Hex("6A80")};
        uint8_t plain[16];
        int32_t plainLength = sizeof(plain);
        EXPECT_EQ(f.wsc->Decipher(cryptogram.data(), 256, plain, &plainLength, 0), ERROR_BAD_COMMAND);
        // An unknown mode is refused, not answered with success.
        EXPECT_EQ(f.wsc->Decipher(cryptogram.data(), 256, plain, &plainLength, 3), ERROR_INVALID_PARAMETER);
        const Bytes tooLong(513, 1);
        EXPECT_EQ(f.wsc->Decipher(tooLong.data(), 513, plain, &plainLength, 0), ERROR_BAD_COMMAND);
        // Two commands from the first call only: the unknown mode and the 513 bytes were refused
        // without sending.
        EXPECT_EQ(f.reader.sent.size(), 2u);
    }
    {
        Fixture f;
        const Bytes max(512, 0x33);
        f.reader.answers = {Hex("01029000")};
        // One byte too small for the two-byte answer. The call fails with
        // ERROR_INSUFFICIENT_BUFFER and reports the size needed, 2.
        uint8_t plain[1];
        int32_t plainLength = sizeof(plain);
        EXPECT_EQ(f.wsc->DecipherCmdExtendedLcLe(max.data(), 512, plain, &plainLength, 0), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(plainLength, 2);
        const Bytes& sent = f.reader.sent[0];
        // The two literals are joined by the compiler. The length 00 02 01 is 513, the byte 81
        // plus 512 bytes of cryptogram.
        EXPECT_EQ(ToHex(Bytes(sent.begin(), sent.begin() + 8)), "002A80860002" "0181");
        // Seven header bytes, 513 of data and a two-byte Le of zeros.
        EXPECT_EQ(sent.size(), 7u + 513 + 2);
        EXPECT_EQ(ToHex(Bytes(sent.end() - 2, sent.end())), "0000");
        const Bytes over(513, 0x33);
        EXPECT_EQ(f.wsc->DecipherCmdExtendedLcLe(over.data(), 513, plain, &plainLength, 0), ERROR_BAD_COMMAND);
        // Mode 2 wraps the cryptogram in a 9C object.
        f.reader.answers = {Hex("9000")};
        EXPECT_EQ(f.wsc->DecipherCmdExtendedLcLe(max.data(), 257, plain, &plainLength, 2), 0);
        // The 9C object has four header bytes, 9C 82 01 01, before the 257 bytes, so the command
        // length is 261 or 01 05. The command is taken from the back because the earlier one is
        // still in the list.
        EXPECT_EQ(ToHex(Bytes(f.reader.sent.back().begin(), f.reader.sent.back().begin() + 11)),
                  "002A80A60001059C820101");
    }
    {
        Fixture f(SCARD_PROTOCOL_T1, false);
        int32_t plainLength = 0;
        // When extended lengths are off, even ten bytes are refused and nothing reaches the
        // reader.
        EXPECT_EQ(f.wsc->DecipherCmdExtendedLcLe(cryptogram.data(), 10, nullptr, &plainLength, 0), ERROR_BAD_COMMAND);
        EXPECT_TRUE(f.reader.sent.empty());
    }
}

TEST(WscTest, CommandBytesAndStatusWordMapping)
{
    // One command and one card answer per row. Rows for input that must be refused expect an empty
    // `sent`, and their queued 9000 would turn into a wrong success if the command went out after
    // all.
    struct Case {
        const char* name;
        // The second parameter receives the tries left where the method reports them; the other
        // rows leave it unnamed. File and record rows keep their buffers inside the lambda.
        std::function<int32_t(Wsc&, int32_t&)> call;
        const char* answer;
        // The same status word can mean different things. 63C2 is success for a verify query
        // without a code and SCARD_W_WRONG_CHV once a code was given, with 2 tries left in both
        // cases. Answer data that does not fit, such as six bytes for a buffer of four, gives
        // ERROR_INSUFFICIENT_BUFFER even with 9000.
        int32_t result;
        // The full command in hex. ResetAuthCode puts the code passed last first, so 3131 and 3232
        // go out as 3232 3131, while ChangeAuthCode keeps the order of its arguments. SelectFile
        // with 00 as its second argument sends 3F00 even though 1234 was passed.
        const char* sent;
        int32_t tries; // -1: untouched
    } cases[] = {
        {"verify query", [](Wsc& w, int32_t& t) { return w.Verify(0x81, nullptr, 0, &t); }, "63C2", 0, "00200081", 2},
        {"verify wrong", [](Wsc& w, int32_t& t) { return w.Verify(0x81, Hex("31323334").data(), 4, &t); }, "63C2",
         SCARD_W_WRONG_CHV, "002000810431323334", 2},
        {"verify blocked", [](Wsc& w, int32_t& t) { return w.Verify(0x81, Hex("3132").data(), 2, &t); }, "6983",
         SCARD_W_CHV_BLOCKED, "00200081023132", -1},
        {"verify too long", [](Wsc& w, int32_t& t) { return w.Verify(1, Bytes(13, 0x31).data(), 13, &t); }, "9000",
         ERROR_BAD_COMMAND, "", -1},
        {"reset not blocked",
         [](Wsc& w, int32_t& t) { return w.ResetAuthCode(0, 0x81, Hex("3131").data(), 2, 0, Hex("3232").data(), 2, false, &t); },
         "6985", ERROR_BAD_COMMAND, "002C0081043232" "3131", -1},
        {"reset mode 3", [](Wsc& w, int32_t& t) { return w.ResetAuthCode(3, 0x81, nullptr, 0, 1, nullptr, 0, false, &t); },
         "6984", SCARD_W_CHV_BLOCKED, "002C1381", -1},
        {"reset wrong", [](Wsc& w, int32_t& t) { return w.ResetAuthCode(1, 0x81, nullptr, 0, 0, Hex("33").data(), 1, false, &t); },
         "63C1", SCARD_W_WRONG_CHV, "002C01810133", 1},
        {"change", [](Wsc& w, int32_t& t) { return w.ChangeAuthCode(0x81, Hex("31").data(), 1, Hex("3233").data(), 2, false, &t); },
         "63C0", SCARD_W_WRONG_CHV, "00240081033132" "33", 0},
        {"select MF", [](Wsc& w, int32_t&) { int32_t n = 0; return w.SelectFile(0x1234, 0x00, 0x0C, nullptr, &n); },
         "9000", 0, "00A4000C023F00", -1},
        {"select EF with FCP", [](Wsc& w, int32_t&) { uint8_t b[8]; int32_t n = 8; return w.SelectFile(0x5620, 0x02, 0x04, b, &n); },
         "6A82", ERROR_FILE_NOT_FOUND, "00A40204025620" "00", -1},
        {"delete DF", [](Wsc& w, int32_t&) { return w.DeleteFile(0x38, 0x3F20); }, "6982", ERROR_ACCESS_DENIED,
         "00E40100023F20", -1},
        {"read record absent", [](Wsc& w, int32_t&) { uint8_t b[8]; int32_t n = 8; return w.ReadRecord(3, 0, b, &n); },
         "6A83", ERROR_NOT_FOUND, "00B2030400", -1},
        {"terminate", [](Wsc& w, int32_t&) { return w.TerminateEsignKey(0x13); }, "9000", 0,
         "00E6210007B6058403801300", -1},
        {"update record full", [](Wsc& w, int32_t&) { return w.UpdateRecord(2, Hex("0102").data(), 2); }, "6981",
         ERROR_NOT_ENOUGH_MEMORY, "00DC0204020102", -1},
        {"create file", [](Wsc& w, int32_t&) { return w.CreateFile(0x00, Hex("6203").data(), 2); }, "6A84",
         ERROR_NOT_ENOUGH_MEMORY, "00E00000026203", -1},
        {"mse", [](Wsc& w, int32_t&) { return w.Mse(0x41, 0xB6, Hex("840381").data(), 3); }, "6A88", ERROR_BAD_COMMAND,
         "002241B603840381", -1},
        {"activate", [](Wsc& w, int32_t&) { return w.ActivateFile(); }, "9000", 0, "00440000", -1},
        {"search absent", [](Wsc& w, int32_t&) { uint8_t b[8]; int32_t n = 8; return w.SearchRecord(4, 1, Hex("AA").data(), 1, b, &n); },
         "6282", ERROR_NOT_FOUND, "00A2010401AA00", -1},
        {"generate with output", [](Wsc& w, int32_t&) { uint8_t b[4]; int32_t n = 4; return w.GenerateAsymKeyPair(0x80, 0x01, b, &n); },
         "0102030405069000", ERROR_INSUFFICIENT_BUFFER, "00468100000000", -1},
        {"generate no output", [](Wsc& w, int32_t&) { return w.GenerateAsymKeyPair(0x82, 0x00); }, "01029000",
         ERROR_INSUFFICIENT_BUFFER, "00468200", -1},
        {"internal authenticate", [](Wsc& w, int32_t&) { uint8_t b[4]; int32_t n = 4; return w.InternalAuthenticate(Hex("0102").data(), 2, b, &n); },
         "AABB9000", 0, "0088000002010200", -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.reader.answers = {Hex(c.answer)};
        // No status word yields -1, so a row can tell that the method left the value alone.
        int32_t tries = -1;
        EXPECT_EQ(c.call(*f.wsc, tries), c.result) << c.name;
        // An empty string when nothing was sent, since sent[0] does not exist then.
        const std::string sent = f.reader.sent.empty() ? "" : ToHex(f.reader.sent[0]);
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(tries, c.tries) << c.name;
    }
}

// The error lines of refused commands name the status word and its meaning.
TEST(WscTest, RefusedCommandsLogTheStatusWord)
{
    const Bytes data = Hex("0102");
    struct Case {
        const char* name;
        std::function<int32_t(Wsc&)> call;
        std::vector<const char*> answers;
        // The text after the status word depends on the command: 6981 reads "record limit
        // exceeded" for a record being appended and has no text for a file being created.
        const char* line;
    } cases[] = {
        {"create file", [&](Wsc& w) { return w.CreateFile(0x00, data.data(), 2); }, {"6A84"},
         "Wsc::SendApdu() => SW=0x6A84 - not enough file space"},
        {"create file other", [&](Wsc& w) { return w.CreateFile(0x00, data.data(), 2); }, {"6981"},
         "Wsc::SendApdu() => SW=0x6981"},
        {"append record", [&](Wsc& w) { return w.AppendRecord(data.data(), 2); }, {"6981"},
         "Wsc::SendApdu() => SW=0x6981 - record limit exceeded"},
        {"update record", [&](Wsc& w) { return w.UpdateRecord(1, data.data(), 2); }, {"6A84"},
         "Wsc::SendApdu() => SW=0x6A84 - not enough file space"},
        {"change", [&](Wsc& w) { int32_t t = 0; return w.ChangeAuthCode(0x81, data.data(), 2, data.data(), 2, false, &t); },
         {"6983"}, "Wsc::SendApdu() => SW=0x6983 - auth. code blocked"},
        {"verify", [&](Wsc& w) { int32_t t = 0; return w.Verify(0x81, data.data(), 2, &t); }, {"63C1"},
         "Wsc::SendApdu() => SW=0x63C1 - wrong auth. code"},
        {"verify other", [&](Wsc& w) { int32_t t = 0; return w.Verify(0x81, data.data(), 2, &t); }, {"6A88"},
         "Wsc::SendApdu() => SW=0x6A88"},
        {"put hash", [&](Wsc& w) { uint8_t b[8]; int32_t n = 8; return w.ComputeSignature(data.data(), 2, b, &n, 0); },
         {"6A80"}, "Wsc::SendApdu(PUT_HASH) => SW=0x6A80"},
        {"signature", [&](Wsc& w) { uint8_t b[8]; int32_t n = 8; return w.ComputeSignature(data.data(), 2, b, &n, 1); },
         {"6982"}, "Wsc::SendApdu(COMPUTE_DIGITAL_SIGNATURE) => SW=0x6982"},
        {"decipher", [&](Wsc& w) { uint8_t b[8]; int32_t n = 8; return w.Decipher(data.data(), 2, b, &n, 0); },
         {"6A80"}, "Wsc::SendApdu() => SW=0x6A80"},
        {"generate", [&](Wsc& w) { return w.GenerateAsymKeyPair(0x82, 0x00); }, {"6A88"},
         "Wsc::SendApdu() => SW=0x6A88"},
        {"update binary", [&](Wsc& w) { return w.UpdateBinary(0, data.data(), 2); }, {"6982"},
         "Wsc::SendApdu() => SW=0x6982"},
    };
    for (const Case& c : cases) {
        // A directory and log file for each row, so the file holds the lines of that row alone.
        TestSupport::TempDir dir;
        const std::string file = dir / "core.log";
        CoreLogTarget& target = GetCoreLogTarget();
        target.SetFile(file.c_str());
        // Switched on before Fixture opens the connection. Opening must therefore log nothing at
        // this level, or the line count below would not be 1.
        target.SetLevel(3);
        Fixture f;
        for (const char* answer : c.answers)
            f.reader.answers.push_back(Hex(answer));
        EXPECT_NE(c.call(*f.wsc), 0) << c.name;
        // Turned off before the file is read, and before Fixture is destroyed, so closing the
        // connection adds no line.
        target.SetLevel(0);
        const Bytes log = TestSupport::ReadFileBytes(file);
        const std::string text(log.begin(), log.end());
        // Only the end of the line is compared; what comes before the last separator is left open.
        const std::string tail = std::string(" | ") + c.line + "\n";
        // Must stop the test here: with a shorter text the subtraction below would wrap around and
        // substr would throw.
        ASSERT_GE(text.size(), tail.size()) << c.name;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.name;
        // Exactly one line: a refused command must not be reported a second time further up.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name << ": " << text;
    }
}

TEST(WscTest, ComputeSignatureForms)
{
    const Bytes hash(32, 0x77);
    {
        // Mode 0 uses two commands, one that hands over the hash and one that signs.
        Fixture f(SCARD_PROTOCOL_T1, false);
        f.reader.answers = {Hex("9000"), Hex("AABBCC9000")};
        uint8_t signature[8];
        int32_t length = sizeof(signature);
        EXPECT_EQ(f.wsc->ComputeSignature(hash.data(), 32, signature, &length, 0), 0);
        // The hash travels as a 90 object: 90, 20 and 32 bytes make 34, which is the length 22.
        EXPECT_EQ(ToHex(Bytes(f.reader.sent[0].begin(), f.reader.sent[0].begin() + 7)), "002A90A0229020");
        EXPECT_EQ(ToHex(f.reader.sent[1]), "002A9E9A00");
        EXPECT_EQ(ToHex(Bytes(signature, signature + length)), "AABBCC");
    }
    {
        Fixture f(SCARD_PROTOCOL_T1, true);
        // The first answer is for the mode 1 call. The other two are for the mode 0 call after it.
        f.reader.answers = {Hex("AABBCC9000"), Hex("9000"), Hex("6982")};
        uint8_t signature[2];
        int32_t length = sizeof(signature);
        // Mode 1 sends the hash inside the signing command, so one answer is enough. The three
        // signature bytes do not fit into two, and length reports 3.
        EXPECT_EQ(f.wsc->ComputeSignature(hash.data(), 32, signature, &length, 1), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(length, 3);
        EXPECT_EQ(ToHex(Bytes(f.reader.sent[0].begin(), f.reader.sent[0].begin() + 7)), "002A9E9A000020");
        EXPECT_EQ(ToHex(Bytes(f.reader.sent[0].end() - 2, f.reader.sent[0].end())), "0000");
        // The failed call has overwritten length with the size needed, so the real buffer size is
        // set again.
        length = sizeof(signature);
        EXPECT_EQ(f.wsc->ComputeSignature(hash.data(), 32, signature, &length, 0), ERROR_BAD_COMMAND);
        // With extended lengths the signing command without data has a three-byte Le, 00 00 00, in
        // place of the single 00 of the short form.
        EXPECT_EQ(ToHex(f.reader.sent[2]), "002A9E9A000000");
        const Bytes tooLong(254, 1);
        EXPECT_EQ(f.wsc->ComputeSignature(tooLong.data(), 254, signature, &length, 0), ERROR_BAD_COMMAND);
        // 254 bytes of hash are refused before the first command, so no fourth one appears.
        EXPECT_EQ(f.reader.sent.size(), 3u);
    }
}

TEST(WscTest, ReadAndUpdateBinaryInChunks)
{
    // Builds a card handler for a file of the given size. It answers from the offset in the
    // command, so a test can see how the reading loop moves and stops.
    auto file = [](size_t size) {
        return [size](const Bytes& command, LONG&) {
            // The offset is in P1 and P2, high byte first: 00 B0 01 00 00 reads from 256.
            const size_t offset = (size_t(command[2]) << 8) | command[3];
            // Reading at or behind the end gives 6B00, the answer that tells the loop a file of
            // exactly 256 bytes is finished.
            if (offset >= size)
                return Hex("6B00");
            const size_t n = std::min<size_t>(256, size - offset);
            // Each block is filled with the high byte of its offset, 00 for the first 256 bytes
            // and 01 for the next.
            Bytes answer(n, static_cast<uint8_t>(offset >> 8));
            answer.push_back(0x90);
            answer.push_back(0x00);
            return answer;
        };
    };
    {
        Fixture f;
        // The file is 44 bytes larger than the buffer. The caller gets a full buffer and an error,
        // not a silently shortened file.
        f.reader.onTransmit = file(300);
        uint8_t out[256];
        int32_t length = sizeof(out);
        EXPECT_EQ(f.wsc->ReadBinaryFile(out, &length), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(length, 256);
    }
    {
        Fixture f;
        f.reader.onTransmit = file(256);
        uint8_t out[512];
        int32_t length = sizeof(out);
        EXPECT_EQ(f.wsc->ReadBinaryFile(out, &length), 0);
        EXPECT_EQ(length, 256);
        // The first answer is a full block, so the end is not known yet and a second read at
        // offset 0100 is needed.
        EXPECT_EQ(f.Sent(), (Strings{"00B0000000", "00B0010000"}));
    }
    {
        Fixture f;
        f.reader.onTransmit = [](const Bytes&, LONG&) { return Hex("6982"); };
        uint8_t out[16];
        int32_t length = sizeof(out);
        // A refusal at the first read is an error and must not be taken for the end of the file.
        EXPECT_EQ(f.wsc->ReadBinaryFile(out, &length), ERROR_ACCESS_DENIED);
    }
    {
        Fixture f;
        f.reader.onTransmit = [](const Bytes&, LONG&) { return Hex("9000"); };
        // Twice 255, the most a one-byte length can state, so two commands go out with offsets
        // 0000 and 00FF.
        const Bytes data(510, 0x42);
        EXPECT_EQ(f.wsc->UpdateBinary(0, data.data(), 510), 0);
        ASSERT_EQ(f.reader.sent.size(), 2u);
        EXPECT_EQ(ToHex(Bytes(f.reader.sent[0].begin(), f.reader.sent[0].begin() + 5)), "00D60000FF");
        EXPECT_EQ(ToHex(Bytes(f.reader.sent[1].begin(), f.reader.sent[1].begin() + 5)), "00D600FFFF");
        // Nothing to write counts as success and sends no command, so the count stays at two.
        EXPECT_EQ(f.wsc->UpdateBinary(0, data.data(), 0), 0);
        EXPECT_EQ(f.reader.sent.size(), 2u);
    }
}

TEST(WscTest, RecordSearchEmulation)
{
    // Records 1..5: first bytes 02 01 03 01 01; record 6 does not exist.
    auto records = [](const Bytes& command, LONG&) {
        // Each record is its first byte, AA, BB and its own number. Record 4 is 01 AA BB 04, which
        // makes "BB 04" occur in that record alone.
        static const uint8_t first[] = {0x02, 0x01, 0x03, 0x01, 0x01};
        // P1 holds the record number, counted from 1.
        const uint8_t n = command[2];
        if (n < 1 || n > 5)
            return Hex("6A83");
        Bytes answer{first[n - 1], 0xAA, 0xBB, n};
        answer.push_back(0x90);
        answer.push_back(0x00);
        return answer;
    };
    struct Case {
        // With 7 the pattern is a short description of the search and its last byte is the value
        // wanted as first byte; with 4 the pattern may occur anywhere in the record.
        const char* name;
        uint8_t p2;
        const char* pattern;
        // The value goes in as the room in `out` and comes back as the number of matches. It also
        // limits how many records are read: with 2, only records 1 and 2 are looked at, so matches
        // 4 and 5 are missing.
        int32_t capacity;
        int32_t result;
        std::vector<uint8_t> found;
    } cases[] = {
        {"first match only", 7, "04000A01", 8, 0, {2}},
        {"all matches", 7, "04000201", 8, 0, {2, 4, 5}},
        {"capacity bounds the reads", 7, "04000201", 2, 0, {2}},
        {"unsupported pattern", 7, "040002", 8, ERROR_BAD_FORMAT, {}},
        {"contains", 4, "BB04", 8, 0, {4}},
        {"nothing found", 4, "CCDD", 8, ERROR_NOT_FOUND, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.reader.onTransmit = records;
        const Bytes pattern = Hex(c.pattern);
        uint8_t out[8] = {};
        int32_t count = c.capacity;
        EXPECT_EQ(f.wsc->SearchRecordByReading(c.p2, 1, pattern.data(), static_cast<uint32_t>(pattern.size()), out,
                                               &count, false),
                  c.result)
            << c.name;
        // Builds the list from the returned count, so a failed search must set the count to 0 to
        // match the empty list.
        EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.found) << c.name;
    }
    {
        Fixture f;
        f.reader.onTransmit = [](const Bytes&, LONG&) { return Hex("6A83"); };
        uint8_t out[4];
        int32_t count = 4;
        // The first record is already missing, so the result is ERROR_NOT_FOUND with no matches.
        EXPECT_EQ(f.wsc->SearchRecordByReading(7, 1, Hex("04000201").data(), 4, out, &count, true), ERROR_NOT_FOUND);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(ToHex(f.reader.sent[0]), "00B2010400");
    }
    {
        // A PC/SC failure ends the search with that failure.
        Fixture f;
        int calls = 0;
        f.reader.onTransmit = [&](const Bytes& command, LONG& error) {
            // The second read fails although a record is delivered with it, so the error must win
            // over the answer. Record 1 starts with 02 and had matched, which is why one match
            // stays in the count.
            if (++calls == 2)
                error = SCARD_W_REMOVED_CARD;
            return records(command, error);
        };
        uint8_t out[8];
        int32_t count = 8;
        EXPECT_EQ(f.wsc->SearchRecordByReading(7, 1, Hex("04000202").data(), 4, out, &count, false),
                  SCARD_W_REMOVED_CARD);
        EXPECT_EQ(count, 1);
        // No third record is read after the failure.
        EXPECT_EQ(calls, 2);
    }
}

namespace {
// A feature list answer: tag, 4, code big-endian.
Bytes Features(std::vector<std::pair<uint8_t, uint32_t>> features)
{
    Bytes out;
    for (auto& f : features) {
        out.push_back(f.first);
        out.push_back(4);
        // Most significant byte first, so 0x42330006 becomes 42 33 00 06.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(f.second >> shift));
    }
    return out;
}
} // namespace

TEST(WscTest, PinPadFeaturesAndVerification)
{
    {
        Fixture f;
        // Plays the reader's control channel: the feature request gets the list, and any other
        // code is answered as a successful PIN entry. Tag 20 hex is not asked for by the test and
        // must not disturb reading the others.
        f.reader.onControl = [](DWORD code, const Bytes&, Bytes& out) {
            if (code == CM_IOCTL_GET_FEATURE_REQUEST)
                out = Features({{6, 0x42330006}, {10, 0x4233000A}, {0x20, 0x1}});
            else
                out = Hex("9000");
            return 0;
        };
        PinPadFeatures features;
        EXPECT_EQ(f.wsc->ReadPinPadFeatures(&features), 0);
        EXPECT_TRUE(features.Has(FEATURE_VERIFY_PIN_DIRECT));
        EXPECT_EQ(features.Get(FEATURE_VERIFY_PIN_DIRECT).controlCode, 0x42330006u);
        EXPECT_TRUE(features.Has(FEATURE_IFD_PIN_PROPERTIES));
        EXPECT_FALSE(features.Has(FEATURE_VERIFY_PIN_START));
        EXPECT_EQ(features.listRead, 1u);

        // VerifySPE asks for the feature list again, so after clearing there are two entries, the
        // request and the verification at index 1.
        f.reader.controls.clear();
        int32_t tries = -1;
        EXPECT_EQ(f.wsc->VerifySPE(0x81, &tries), 0);
        ASSERT_EQ(f.reader.controls.size(), 2u);
        EXPECT_EQ(f.reader.controls[1].first, 0x42330006u);
        // The last four bytes are the command 00 20 00 81 for the card. The 04000000 before them
        // is its length, low byte first.
        EXPECT_EQ(ToHex(f.reader.controls[1].second), "1E000200000C0402000000000000000400000000200081");
        // Only the DIRECT feature: the SPR532 path has nothing to use.
        EXPECT_EQ(f.wsc->VerifyViaSpr532(0x81, &tries), SCARD_E_UNSUPPORTED_FEATURE);
    }
    struct Case {
        const char* answer;
        int32_t result;
        int32_t tries;
    } cases[] = {
        {"9000", 0, -1},
        {"6983", SCARD_W_CHV_BLOCKED, -1},
        {"63C1", SCARD_W_WRONG_CHV, 1},
        {"6400", SCARD_E_TIMEOUT, -1},
        {"6401", SCARD_W_CANCELLED_BY_USER, -1},
        {"6403", SCARD_W_CANCELLED_BY_USER, -1},
        {"6B80", ERROR_BAD_COMMAND, -1},
        {"6A80", ERROR_BAD_COMMAND, -1},
        {"900000", ERROR_BAD_COMMAND, -1}, // not two bytes: no status word
    };
    // This path uses two controls after the feature list: tag 1 starts the entry at 0x100 and tag
    // 2 finishes it at 0x200. The card's status word is the answer to the second.
    for (const Case& c : cases) {
        Fixture f;
        f.reader.onControl = [&](DWORD code, const Bytes&, Bytes& out) {
            if (code == CM_IOCTL_GET_FEATURE_REQUEST)
                out = Features({{1, 0x100}, {2, 0x200}});
            else if (code == 0x200)
                out = Hex(c.answer);
            return 0;
        };
        int32_t tries = -1;
        EXPECT_EQ(f.wsc->VerifyViaSpr532(0x01, &tries), c.result) << c.answer;
        EXPECT_EQ(tries, c.tries) << c.answer;
        // An ASSERT, because the entries are indexed below.
        ASSERT_EQ(f.reader.controls.size(), 3u);
        EXPECT_EQ(f.reader.controls[1].first, 0x100u);
        // The finishing control carries no input data.
        EXPECT_TRUE(f.reader.controls[2].second.empty());
    }
    {
        Fixture f; // no part 10 features at all
        int32_t tries = -1;
        EXPECT_EQ(f.wsc->VerifySPE(0x81, &tries), SCARD_E_UNSUPPORTED_FEATURE);
    }
}

TEST(WscTest, ProprietaryPinEntryPollsAndAborts)
{
    // A budget of 60 ms with pauses of 10 ms keeps the waiting short. It applies until the next
    // LoadCoreConfig below, so the rows with a final answer run under it too.
    testsupport::LoadCoreConfig("ProprietaryApduTimeoutMs=60\nProprietaryApduSleepTimeoutMs=10");
    {
        // The reader keeps answering 6100: one abort after the budget.
        Fixture f;
        // Byte 5 is the single data byte, which selects the step: 00 starts the entry, 01 polls
        // and 02 aborts. Any step but the abort is told that the entry is still going on.
        f.reader.onTransmit = [](const Bytes& command, LONG&) {
            return command[5] == 0x02 ? Hex("6400") : Hex("6100");
        };
        int32_t tries = -1;
        EXPECT_EQ(f.wsc->ChangeAuthCode(0x81, nullptr, 0, nullptr, 0, true, &tries), SCARD_E_TIMEOUT);
        // How many polls fit into the budget depends on the timing, so only the least number is
        // fixed: one start, one poll and one abort.
        ASSERT_GE(f.reader.sent.size(), 3u);
        EXPECT_EQ(ToHex(f.reader.sent.front()), "802400810100");
        EXPECT_EQ(ToHex(f.reader.sent[1]), "802400810101");
        EXPECT_EQ(ToHex(f.reader.sent.back()), "802400810102");
        // Adds up the comparisons as 0 or 1; the abort must be sent once and not repeated.
        int aborts = 0;
        for (const Bytes& b : f.reader.sent)
            aborts += b[5] == 0x02;
        EXPECT_EQ(aborts, 1);
    }
    {
        // An abort the reader acknowledges is still no entry.
        Fixture f;
        f.reader.onTransmit = [](const Bytes& command, LONG&) {
            return command[5] == 0x02 ? Hex("9000") : Hex("6100");
        };
        int32_t tries = -1;
        // The 9000 belongs to the abort. Passing it on would report a code as entered that never
        // was.
        EXPECT_EQ(f.wsc->ResetAuthCode(0, 0x81, nullptr, 0, 0, nullptr, 0, true, &tries), SCARD_E_TIMEOUT);
        EXPECT_EQ(ToHex(f.reader.sent.back()), "802C00810102");
    }
    struct Case {
        const char* final;
        int32_t result;
    } cases[] = {
        {"9000", 0},
        {"6401", SCARD_W_CANCELLED_BY_USER},
        {"6402", SCARD_E_INVALID_CHV},
        {"6983", SCARD_W_CHV_BLOCKED},
        {"63C2", SCARD_W_WRONG_CHV},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Counts every command, the start included, so the final answer comes on the third: start,
        // poll, poll.
        int polls = 0;
        f.reader.onTransmit = [&](const Bytes&, LONG&) { return ++polls < 3 ? Hex("6100") : Hex(c.final); };
        int32_t tries = -1;
        EXPECT_EQ(f.wsc->ResetAuthCode(0, 0x81, nullptr, 0, 0, nullptr, 0, true, &tries), c.result) << c.final;
        // Polling stops at the final answer, and no abort follows it.
        EXPECT_EQ(f.reader.sent.size(), 3u) << c.final;
        EXPECT_EQ(ToHex(f.reader.sent[0]), "802C00810100");
    }
    // No time budget: nothing is sent and the entry fails.
    testsupport::LoadCoreConfig("ProprietaryApduTimeoutMs=0\nProprietaryApduSleepTimeoutMs=10");
    {
        Fixture f;
        int32_t tries = -1;
        EXPECT_EQ(f.wsc->ChangeAuthCode(0x81, nullptr, 0, nullptr, 0, true, &tries), SCARD_E_TIMEOUT);
        // With no time left from the outset not even the start command goes out, so no entry is
        // left open at the reader.
        EXPECT_TRUE(f.reader.sent.empty());
    }
}
