// The module as PKCS#11 applications load it, against simulated cards
// behind a private pcscd (run by the cardsim harness): reader 1 holds a
// Starcos 3.5 card, reader 2 a Starcos 3.7 card, reader 3 is empty; each
// harness reader shows as two PC/SC readers ("... 00 00", "... 00 01").
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModuleUnderTest.h"
#include "core/Certificate.h"
#include "core/Key.h"
#include "core/ReaderCardPair.h"
#include "testsupport/Spawn.h"

using p11test::CallRow;
using p11test::Env;
using p11test::Field;
using p11test::HexOf;

namespace {

// Drives the loaded PKCS#11 library through its function list and checks return codes, slots,
// sessions, digests, objects, signing and PIN handling against simulated cards. This one Module
// object is shared by the tests: suite set-up loads it, the tests call C_Initialize themselves,
// and tear-down finalises it for the next one. Slot IDs and session handles keep counting across a
// C_Finalize, so the tests compare them with each other instead of expecting fixed numbers. The
// cards keep their state too: a test that enters a wrong PIN ends with a correct one or a fresh
// card. Calls that may block run on threads of their own with bounded waits.
p11test::Module g_module;

// The helpers are static, so that nested and local structs (Wait, FreshCardAfterwards) can call
// them without a fixture object and a step table can hold PullCard and PutCardBack as plain
// function pointers.
class ModuleTest : public ::testing::Test {
protected:
    // GoogleTest runs this for each suite, and SlotEventTest inherits it, so it is entered a
    // second time in a full run. The handle check then keeps the library that is already loaded,
    // together with its counters.
    static void SetUpTestSuite()
    {
        // Once per process: the module reads its configuration at load.
        if (g_module.handle == nullptr) {
            // Load reports a problem as text; an empty string means the library is loaded and its
            // function list is set.
            ASSERT_EQ(g_module.Load(), "");
        }
    }

    // Also runs after a failed ASSERT in the test body, so a broken test does not make the next
    // C_Initialize return CKR_CRYPTOKI_ALREADY_INITIALIZED. The result is ignored because a test
    // may have finalised the module itself.
    void TearDown() override { f()->C_Finalize(nullptr); }

    static CK_FUNCTION_LIST_PTR f() { return g_module.f; }

    // The slot of a PC/SC reader name; 0 when not listed.
    static CK_SLOT_ID SlotOf(const std::string& readerName) { return p11test::SlotOf(f(), readerName); }

    // Reader(1) is the value of CARDSIM_READER_1 followed by " 00 00", the first of the two PC/SC
    // names of that harness reader and the one where its card shows up.
    static std::string Reader(int n) { return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00"; }

    // The card of reader 1 goes (the one the harness put in, or one put
    // back since) and the reader is seen empty.
    static int PullCard()
    {
        // The shell prefers the process number that PutCardBack left in reinserted.pid and falls
        // back to the inherited CARDSIM_PID_1 when the file is missing or empty. The file is
        // deleted only after card_remove succeeded, so a failed pull can still find the right card
        // process. Callers take 0 as success.
        return p11test::Harness("pid=$(cat \"$CARDSIM_WORKDIR/reinserted.pid\" 2>/dev/null); "
                                "CARDSIM_PID_1=${pid:-$CARDSIM_PID_1} card_remove 1 && rm -f \"$CARDSIM_WORKDIR/reinserted.pid\"");
    }
    // A fresh card goes into reader 1 and is seen there.
    static int PutCardBack()
    {
        // The value of CARDSIM_PID_1 after the insert is kept in a file because the next PullCard
        // is a separate harness command and would otherwise aim at the card that is already gone.
        // The && keeps a failed insert from leaving such a file.
        return p11test::Harness("card_insert 1 \"$CARDSIM_IMAGES/3.5-in-use.json\" && "
                                "echo $CARDSIM_PID_1 >\"$CARDSIM_WORKDIR/reinserted.pid\"");
    }

    // A read-only session on the slot, then a read-write one.
    static void OpenReadOnlyAndReadWrite(CK_SLOT_ID slot, CK_SESSION_HANDLE& ro, CK_SESSION_HANDLE& rw)
    {
        // The read-only session comes first, so its handle is the lower one of the pair. An ASSERT
        // here leaves just this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop their own test as well.
        ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &ro), static_cast<CK_RV>(CKR_OK));
        ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &rw),
                  static_cast<CK_RV>(CKR_OK));
    }
};

// Stands in for DestroyMutex, LockMutex and UnlockMutex, which share one signature. Aborting makes
// a single use of an application callback end the test program, so a passing run shows that the
// module locked by its own means.
CK_RV AbortingMutexCall(CK_VOID_PTR)
{
    std::abort();
}

// CreateMutex takes a pointer to the mutex pointer, so it needs a function of its own with the
// same effect.
CK_RV AbortingCreateMutex(CK_VOID_PTR_PTR)
{
    std::abort();
}

} // namespace

// Fetches the function list the way an application does and checks that it agrees with the
// exported symbols, then checks the library information before and after C_Initialize.
TEST_F(ModuleTest, FunctionListAndLibraryInfo)
{
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(g_module.handle, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR second = nullptr;
    EXPECT_EQ(getList(nullptr), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
    ASSERT_EQ(getList(&second), static_cast<CK_RV>(CKR_OK));
    // Repeated calls hand out the same list, so pointers that an application took earlier stay
    // equal to later ones.
    EXPECT_EQ(second, f());
    EXPECT_EQ(f()->version.major, 2);
    EXPECT_EQ(f()->version.minor, 20);
    // An entry of the list and the exported function of that name are the same address, so
    // programs that resolve single symbols and programs that use the list reach the same code.
    EXPECT_EQ(reinterpret_cast<void*>(f()->C_WaitForSlotEvent), dlsym(g_module.handle, "C_WaitForSlotEvent"));

    CK_INFO info;
    // The list itself is available before C_Initialize, but the calls behind it are not: even a
    // valid buffer gets the not-initialised code.
    EXPECT_EQ(f()->C_GetInfo(&info), static_cast<CK_RV>(CKR_CRYPTOKI_NOT_INITIALIZED));
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_GetInfo(nullptr), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
    ASSERT_EQ(f()->C_GetInfo(&info), static_cast<CK_RV>(CKR_OK));
    // Cryptoki text fields are filled with blanks and carry no terminator, so the full 32 bytes
    // are compared: 3 characters and 29 blanks here, 26 characters and 6 blanks for the
    // description.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.manufacturerID), 32), "Qel" + std::string(29, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.libraryDescription), 32),
              "Qel Tarnel PKCS#11 Library" + std::string(6, ' '));
    EXPECT_EQ(info.cryptokiVersion.major, 2);
    EXPECT_EQ(info.cryptokiVersion.minor, 20);
    EXPECT_EQ(info.libraryVersion.major, 5);
    EXPECT_EQ(info.libraryVersion.minor, 1);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_NE(g_module.Log().find("Pkcs11Provider::C_GetInfo() => CKR_OK"), std::string::npos);
}

// Tries the combinations of mutex callbacks, flags and pReserved in C_Initialize, then a second
// C_Initialize and a refused C_Finalize. Between rows the module must be back in the uninitialised
// state, or the next row would meet CKR_CRYPTOKI_ALREADY_INITIALIZED.
TEST_F(ModuleTest, InitializeArgumentTable)
{
    struct Row {
        const char* name;
        int callbacks; // bit 0 CreateMutex .. bit 3 UnlockMutex
        CK_FLAGS flags;
        bool reserved;
        CK_RV expected;
    };
    // The callbacks must come all together or not at all: 15 sets the four of them, while 7 leaves
    // UnlockMutex null and is a bad argument. A full set without CKF_OS_LOCKING_OK asks the module
    // to lock through the application, which it refuses with CKR_CANT_LOCK; with the flag it may
    // use the locks of the system instead.
    const Row rows[] = {
        {"no callbacks, no flags", 0, 0, false, CKR_OK},
        {"no callbacks, OS locking", 0, CKF_OS_LOCKING_OK, false, CKR_OK},
        {"all four with OS locking", 15, CKF_OS_LOCKING_OK, false, CKR_OK},
        {"all four without OS locking", 15, 0, false, CKR_CANT_LOCK},
        {"only CreateMutex", 1, CKF_OS_LOCKING_OK, false, CKR_ARGUMENTS_BAD},
        {"three of four", 7, 0, false, CKR_ARGUMENTS_BAD},
        {"pReserved set", 0, 0, true, CKR_ARGUMENTS_BAD},
    };
    // Just an address that is not null, for the reserved parameters of C_Initialize and
    // C_Finalize; its value does not matter.
    int reserved = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CK_C_INITIALIZE_ARGS args{};
        args.CreateMutex = (row.callbacks & 1) ? AbortingCreateMutex : nullptr;
        args.DestroyMutex = (row.callbacks & 2) ? AbortingMutexCall : nullptr;
        args.LockMutex = (row.callbacks & 4) ? AbortingMutexCall : nullptr;
        args.UnlockMutex = (row.callbacks & 8) ? AbortingMutexCall : nullptr;
        args.flags = row.flags;
        args.pReserved = row.reserved ? &reserved : nullptr;
        EXPECT_EQ(f()->C_Initialize(&args), row.expected);
        // Only a success leaves the module initialised.
        EXPECT_EQ(f()->C_Finalize(nullptr), row.expected == CKR_OK ? CKR_OK : CKR_CRYPTOKI_NOT_INITIALIZED);
    }
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_CRYPTOKI_ALREADY_INITIALIZED));
    // A refused C_Finalize must change nothing, which the C_GetInfo after it confirms.
    EXPECT_EQ(f()->C_Finalize(&reserved), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
    CK_INFO info;
    EXPECT_EQ(f()->C_GetInfo(&info), static_cast<CK_RV>(CKR_OK)) << "still initialised";
}

// Checks which slots are listed with and without a token, the two-step size protocol of
// C_GetSlotList, and the slot and token data of both cards and of the empty reader.
TEST_F(ModuleTest, SlotsAndTokensOfTheReaders)
{
    // A value that the module would not produce, so that an unwanted write to the count shows up.
    CK_ULONG count = 77;
    EXPECT_EQ(f()->C_GetSlotList(CK_FALSE, nullptr, &count), static_cast<CK_RV>(CKR_CRYPTOKI_NOT_INITIALIZED));
    EXPECT_EQ(count, 77u) << "the count is not written before C_Initialize";
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));

    ASSERT_EQ(f()->C_GetSlotList(CK_FALSE, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    // Three harness readers with two PC/SC names each give 6 slots; the two cards make 2 of them
    // count as slots with a token.
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(f()->C_GetSlotList(CK_TRUE, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    // This has to be an ASSERT, because the array that receives the list further down has room for
    // exactly two IDs.
    ASSERT_EQ(count, 2u);
    CK_SLOT_ID one[1] = {0};
    count = 1;
    CK_SLOT_ID withTokens[2];
    // A list that does not fit still fills the room there is: one slot ID is written, the count
    // becomes 2 and the code is CKR_BUFFER_TOO_SMALL. The next call passes that 2 on as the
    // capacity of withTokens, and both lists must start with the same slot.
    EXPECT_EQ(f()->C_GetSlotList(CK_TRUE, one, &count), static_cast<CK_RV>(CKR_BUFFER_TOO_SMALL));
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(f()->C_GetSlotList(CK_TRUE, withTokens, &count), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(one[0], withTokens[0]);

    struct Row {
        int reader;
        CK_BYTE hardwareMajor, hardwareMinor;
        CK_FLAGS flags;
    };
    // Flags that both cards report; a row adds what is particular to its card.
    const CK_FLAGS common = CKF_LOGIN_REQUIRED | CKF_TOKEN_INITIALIZED | CKF_USER_PIN_INITIALIZED;
    // The 3.7 card allows its PUK fewer than 5 tries.
    for (const Row& row : {Row{1, 3, 5, common}, Row{2, 3, 7, common | CKF_SO_PIN_COUNT_LOW}}) {
        SCOPED_TRACE(Reader(row.reader));
        const CK_SLOT_ID slot = SlotOf(Reader(row.reader));
        ASSERT_NE(slot, 0u);
        EXPECT_TRUE(slot == withTokens[0] || slot == withTokens[1]);
        CK_SLOT_INFO slotInfo;
        ASSERT_EQ(f()->C_GetSlotInfo(slot, &slotInfo), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(slotInfo.flags, static_cast<CK_FLAGS>(CKF_TOKEN_PRESENT | CKF_REMOVABLE_DEVICE | CKF_HW_SLOT));
        EXPECT_EQ(Field(slotInfo.manufacturerID), "");
        CK_TOKEN_INFO token;
        ASSERT_EQ(f()->C_GetTokenInfo(slot, &token), static_cast<CK_RV>(CKR_OK));
        // The simulated cards' identifier is "12345678901234567890123456789012".
        EXPECT_EQ(std::string(reinterpret_cast<char*>(token.label), 32), "7890123456789012" + std::string(16, ' '));
        // The serial number is the last 16 of the 32 identifier characters and fills its field
        // completely. The label holds the same 16 characters and is padded with blanks to 32.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(token.serialNumber), 16), "7890123456789012");
        EXPECT_EQ(Field(token.manufacturerID), "Giesecke & Devrient GmbH");
        EXPECT_EQ(token.flags, row.flags);
        EXPECT_EQ(token.hardwareVersion.major, row.hardwareMajor);
        EXPECT_EQ(token.hardwareVersion.minor, row.hardwareMinor);
        EXPECT_EQ(token.ulTotalPrivateMemory, CK_UNAVAILABLE_INFORMATION);
        // The time field consists of 16 zero characters, not zero bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(token.utcTime), 16), std::string(16, '0'));
        EXPECT_GE(token.ulMaxPinLen, token.ulMinPinLen);
    }

    // A reader without a card is still a slot: C_GetSlotInfo succeeds and leaves out
    // CKF_TOKEN_PRESENT, and it takes C_GetTokenInfo to get CKR_TOKEN_NOT_PRESENT.
    const CK_SLOT_ID empty = SlotOf(Reader(3));
    ASSERT_NE(empty, 0u);
    CK_SLOT_INFO slotInfo;
    ASSERT_EQ(f()->C_GetSlotInfo(empty, &slotInfo), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(slotInfo.flags & CKF_TOKEN_PRESENT, 0u);
    CK_TOKEN_INFO token;
    EXPECT_EQ(f()->C_GetTokenInfo(empty, &token), static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT));
    const std::string log = g_module.Log();
    EXPECT_NE(log.find("    serial number: 7890123456789012"), std::string::npos);
    EXPECT_NE(log.find("    flags: token initialized, user PIN initialized, user PIN not locked, SO PIN not locked"),
              std::string::npos);
}

// Checks the mechanisms that a card slot advertises, including their order, and the size protocol
// of C_GetMechanismList.
TEST_F(ModuleTest, MechanismTable)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(1));
    CK_ULONG count = 0;
    ASSERT_EQ(f()->C_GetMechanismList(slot, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(count, 7u);
    std::vector<CK_MECHANISM_TYPE> types(7);
    // One entry short of the 7. The refused call writes 7 back, and the call after it uses that as
    // the capacity.
    count = 6;
    EXPECT_EQ(f()->C_GetMechanismList(slot, types.data(), &count), static_cast<CK_RV>(CKR_BUFFER_TOO_SMALL));
    EXPECT_EQ(count, 7u);
    ASSERT_EQ(f()->C_GetMechanismList(slot, types.data(), &count), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(types, (std::vector<CK_MECHANISM_TYPE>{CKM_MD5, CKM_SHA_1, CKM_SHA256, CKM_SHA384, CKM_SHA512,
                                                     CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_RSA_PKCS}));
    CK_MECHANISM_INFO info;
    ASSERT_EQ(f()->C_GetMechanismInfo(slot, CKM_RSA_PKCS, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.flags, 0x2B01u);
    EXPECT_EQ(info.ulMaxKeySize, 2048u);
    // PSS is not advertised here, although C_SignInit accepts it with matching parameters, as the
    // signing test shows. An application that goes by this table alone would not find it.
    EXPECT_EQ(f()->C_GetMechanismInfo(slot, CKM_RSA_PKCS_PSS, &info), static_cast<CK_RV>(CKR_MECHANISM_INVALID));
    EXPECT_EQ(f()->C_GetMechanismList(SlotOf(Reader(3)), nullptr, &count), static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT));
}

// Follows session handles and slot IDs through opening, closing and a new C_Initialize. If the
// first handle is 1, the sequence is: first 1, second 2, onOther 3, third 4 and afterwards 5. One
// counter therefore serves all slots and goes on after C_Finalize.
TEST_F(ModuleTest, SessionsShareTheTokenAndContinueTheirNumbering)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(1));
    const CK_SLOT_ID other = SlotOf(Reader(2));
    CK_SESSION_HANDLE first = 0, second = 0, third = 0, onOther = 0;
    // PKCS#11 requires CKF_SERIAL_SESSION in each open; flags of 0 ask for a parallel session and
    // are refused.
    EXPECT_EQ(f()->C_OpenSession(slot, 0, nullptr, nullptr, &first),
              static_cast<CK_RV>(CKR_SESSION_PARALLEL_NOT_SUPPORTED));
    EXPECT_EQ(f()->C_OpenSession(SlotOf(Reader(3)), CKF_SERIAL_SESSION, nullptr, nullptr, &first),
              static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT));
    ASSERT_NO_FATAL_FAILURE(OpenReadOnlyAndReadWrite(slot, first, second));
    ASSERT_EQ(f()->C_OpenSession(other, CKF_SERIAL_SESSION, nullptr, nullptr, &onOther), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(second, first + 1);

    CK_SESSION_INFO info;
    ASSERT_EQ(f()->C_GetSessionInfo(first, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.slotID, slot);
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RO_PUBLIC_SESSION));
    EXPECT_EQ(info.flags, static_cast<CK_FLAGS>(CKF_SERIAL_SESSION));
    ASSERT_EQ(f()->C_GetSessionInfo(second, &info), static_cast<CK_RV>(CKR_OK));
    // The state comes from the way the session was opened together with the login of the token.
    // Without a login the two sessions are public, one read-only and one read-write.
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    EXPECT_EQ(info.flags, static_cast<CK_FLAGS>(CKF_SERIAL_SESSION | CKF_RW_SESSION));

    ASSERT_EQ(f()->C_CloseSession(first), static_cast<CK_RV>(CKR_OK));
    // Closing is not repeatable: the handle is unknown as soon as the first close has returned.
    EXPECT_EQ(f()->C_CloseSession(first), static_cast<CK_RV>(CKR_SESSION_HANDLE_INVALID));
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &third), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(third, onOther + 1) << "a closed handle is not issued again before the wrap";

    // Ends the two sessions still open on this slot, second and third, and leaves the one on the
    // other reader alone.
    ASSERT_EQ(f()->C_CloseAllSessions(slot), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_GetSessionInfo(second, &info), static_cast<CK_RV>(CKR_SESSION_HANDLE_INVALID));
    EXPECT_EQ(f()->C_GetSessionInfo(third, &info), static_cast<CK_RV>(CKR_SESSION_HANDLE_INVALID));
    EXPECT_EQ(f()->C_GetSessionInfo(onOther, &info), static_cast<CK_RV>(CKR_OK)) << "other slots keep theirs";
    EXPECT_EQ(f()->C_CloseAllSessions(slot), static_cast<CK_RV>(CKR_OK)) << "a slot without sessions";

    // Sessions outlive C_Finalize; slot IDs continue after a new C_Initialize.
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_GetSessionInfo(onOther, &info), static_cast<CK_RV>(CKR_CRYPTOKI_NOT_INITIALIZED));
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID renewed = SlotOf(Reader(2));
    // The same reader gets a higher slot ID after the new C_Initialize, and the ID from before is
    // invalid rather than pointing at some other reader. Applications must therefore list the
    // slots again.
    EXPECT_GT(renewed, other);
    CK_SESSION_HANDLE afterwards = 0;
    EXPECT_EQ(f()->C_OpenSession(other, CKF_SERIAL_SESSION, nullptr, nullptr, &afterwards),
              static_cast<CK_RV>(CKR_SLOT_ID_INVALID));
    ASSERT_EQ(f()->C_OpenSession(renewed, CKF_SERIAL_SESSION, nullptr, nullptr, &afterwards),
              static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(afterwards, third + 1);
    // Because sessions outlive C_Finalize, the tear-down would not end these two; they are closed
    // here so that they do not reach later tests.
    f()->C_CloseAllSessions(renewed);
    f()->C_CloseSession(onOther);
}

// Compares a plain C_GetSlotList, which leaves the sessions of unchanged cards alone, with the
// extended call, whose refresh closes the sessions on both readers.
TEST_F(ModuleTest, SlotListWithRefreshClosesEverySession)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID first = SlotOf(Reader(1));
    const CK_SLOT_ID second = SlotOf(Reader(2));
    CK_SESSION_HANDLE a = 0, b = 0;
    ASSERT_EQ(f()->C_OpenSession(first, CKF_SERIAL_SESSION, nullptr, nullptr, &a), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_OpenSession(second, CKF_SERIAL_SESSION, nullptr, nullptr, &b), static_cast<CK_RV>(CKR_OK));
    CK_ULONG count = 0;
    ASSERT_EQ(f()->C_GetSlotList(CK_TRUE, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_INFO info;
    EXPECT_EQ(f()->C_GetSessionInfo(a, &info), static_cast<CK_RV>(CKR_OK)) << "an unchanged card keeps its sessions";
    std::vector<CK_SLOT_ID> slots(1);
    count = 1;
    // The last argument asks for the refresh. The buffer holds one ID where two are needed, so the
    // call ends with CKR_BUFFER_TOO_SMALL, and the sessions are gone all the same: the refresh
    // takes effect even when the list does not fit.
    EXPECT_EQ(g_module.getSlotListEx(CK_TRUE, slots.data(), &count, 1), static_cast<CK_RV>(CKR_BUFFER_TOO_SMALL));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(f()->C_GetSessionInfo(a, &info), static_cast<CK_RV>(CKR_SESSION_HANDLE_INVALID));
    EXPECT_EQ(f()->C_GetSessionInfo(b, &info), static_cast<CK_RV>(CKR_SESSION_HANDLE_INVALID));
    EXPECT_NE(g_module.Log().find("Pkcs11Provider::C_GetSlotListEx(true, "), std::string::npos);
    // The cards answer again after their cached data was dropped.
    CK_TOKEN_INFO token;
    // The slot ID from before the refresh is still good, unlike after a C_Finalize and a new
    // C_Initialize.
    EXPECT_EQ(f()->C_GetTokenInfo(first, &token), static_cast<CK_RV>(CKR_OK));
}

// The digest belongs to the token and not to the session. Two sessions on one slot show this: the
// second cannot start a digest of its own, but it can feed and finish the one that the first has
// started.
TEST_F(ModuleTest, DigestingIsSharedByTheSessionsOfTheToken)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(2));
    CK_SESSION_HANDLE a = 0, b = 0;
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &a), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &b), static_cast<CK_RV>(CKR_OK));
    // The published SHA-256 test value for the three bytes "abc"; both the one-step and the
    // multi-part digest have to arrive at it.
    const std::vector<CK_BYTE> sha256abc = {0xBA, 0x78, 0x16, 0xBF, 0x8F, 0x01, 0xCF, 0xEA, 0x41, 0x41, 0x40,
                                            0xDE, 0x5D, 0xAE, 0x22, 0x23, 0xB0, 0x03, 0x61, 0xA3, 0x96, 0x17,
                                            0x7A, 0x9C, 0xB4, 0x10, 0xFF, 0x61, 0xF2, 0x00, 0x15, 0xAD};
    CK_BYTE abc[] = {'a', 'b', 'c'};
    CK_MECHANISM sha256 = {CKM_SHA256, nullptr, 0};
    CK_MECHANISM md2 = {CKM_MD2, nullptr, 0};
    std::vector<CK_BYTE> out(64);
    CK_ULONG length = 0;

    // A refused mechanism leaves no digest behind, so the C_DigestInit after it starts normally.
    EXPECT_EQ(f()->C_DigestInit(a, &md2), static_cast<CK_RV>(CKR_MECHANISM_INVALID));
    ASSERT_EQ(f()->C_DigestInit(a, &sha256), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_DigestInit(b, &sha256), static_cast<CK_RV>(CKR_OPERATION_ACTIVE)) << "one digest per token";
    // With a null buffer C_Digest reports just the length and keeps the digest active. The short
    // buffer of 20 bytes does the same, writing 32 into the length, so the data can be passed
    // again without a new C_DigestInit.
    ASSERT_EQ(f()->C_Digest(a, abc, 3, nullptr, &length), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(length, 32u);
    length = 20;
    EXPECT_EQ(f()->C_Digest(a, abc, 3, out.data(), &length), static_cast<CK_RV>(CKR_BUFFER_TOO_SMALL));
    EXPECT_EQ(length, 32u);
    length = out.size();
    ASSERT_EQ(f()->C_Digest(a, abc, 3, out.data(), &length), static_cast<CK_RV>(CKR_OK)) << "still active";
    EXPECT_EQ(std::vector<CK_BYTE>(out.begin(), out.begin() + 32), sha256abc);
    // The successful call ended the digest, so this one finds none.
    EXPECT_EQ(f()->C_Digest(a, abc, 3, out.data(), &length), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));

    // Started on one session, fed and finished on the other.
    ASSERT_EQ(f()->C_DigestInit(a, &sha256), static_cast<CK_RV>(CKR_OK));
    // Session b feeds 'a', session a feeds "bc" and b finishes. The result equals the digest of
    // "abc" only if both work on the same running hash in the order of the calls.
    ASSERT_EQ(f()->C_DigestUpdate(b, abc, 1), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_DigestUpdate(a, abc + 1, 2), static_cast<CK_RV>(CKR_OK));
    length = out.size();
    ASSERT_EQ(f()->C_DigestFinal(b, out.data(), &length), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(std::vector<CK_BYTE>(out.begin(), out.begin() + length), sha256abc);

    // SHA-224 is missing from the list that C_GetMechanismList returns, yet C_DigestInit takes it.
    CK_MECHANISM sha224 = {CKM_SHA224, nullptr, 0};
    ASSERT_EQ(f()->C_DigestInit(a, &sha224), static_cast<CK_RV>(CKR_OK)) << "not listed, accepted";
    EXPECT_EQ(f()->C_DigestKey(a, 1), static_cast<CK_RV>(CKR_KEY_HANDLE_INVALID));
    EXPECT_EQ(f()->C_DigestFinal(a, out.data(), &length), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED))
        << "a failed C_DigestKey ends the digest";
    // A digest left unfinished goes with the token's last session.
    ASSERT_EQ(f()->C_DigestInit(a, &sha256), static_cast<CK_RV>(CKR_OK));
    // Both sessions must go: the digest started above stays with the token until its last session
    // is closed, and would otherwise still be active for the next user of this reader.
    f()->C_CloseSession(a);
    f()->C_CloseSession(b);
}

// Checks the extra export that hands out the card core's object for a slot, first its refusals and
// then one use with the lock that comes with it.
TEST_F(ModuleTest, ReaderCardPairOfASlot)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    // Starts as null so that the check after the refused calls can show that they leave the
    // caller's pointer untouched.
    TarnelReaderCardPair* pair = nullptr;
    EXPECT_EQ(g_module.getReaderCardPair(SlotOf(Reader(1)), nullptr), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
    EXPECT_EQ(g_module.getReaderCardPair(SlotOf(Reader(3)), &pair), static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT));
    EXPECT_EQ(g_module.getReaderCardPair(999, &pair), static_cast<CK_RV>(CKR_SLOT_ID_INVALID));
    EXPECT_EQ(pair, nullptr);
    ASSERT_EQ(g_module.getReaderCardPair(SlotOf(Reader(1)), &pair), static_cast<CK_RV>(CKR_OK));
    EXPECT_NE(pair, nullptr);
    // Used through the caller's own copy of the card core, released on the
    // same thread; the module keeps it.
    EXPECT_STREQ(pair->GetReader()->GetName(), Reader(1).c_str());
    // The pair arrives locked once on behalf of the caller, who has to give that lock back with
    // Unlock when finished. Leaving it out would keep the pair locked after this test.
    EXPECT_EQ(pair->LockDepth(), 1u);
    pair->Unlock();
}

// Calls the functions with bad arguments twice, before and after C_Initialize, and compares each
// result with the code named for that phase. The table thereby also fixes which check comes first
// when several things are wrong at once.
TEST_F(ModuleTest, BadInputGivesTheNamedCodes)
{
    CK_ULONG count = 0;
    CK_INFO info;
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    CK_SESSION_INFO sessionInfo;
    CK_SESSION_HANDLE session = 0;
    CK_MECHANISM_INFO mechanismInfo;
    CK_SLOT_ID slot = 0;
    // The code expected before C_Initialize in most rows: the initialisation check precedes the
    // argument checks there. The rows for C_WaitForSlotEvent differ, as it refuses its arguments
    // first, and so do the unsupported functions, which give the same answer in both phases.
    const CK_RV notInit = CKR_CRYPTOKI_NOT_INITIALIZED;
    // The lambdas capture the locals above by reference and run later, in the two loops. Null and
    // zero arguments are reported before the slot or session is looked up, so slot or session 1
    // need not exist in those rows. 4000 is a number that no slot or session has reached. The huge
    // handle 0x100000001 would become 1 if it were cut to 32 bits; it has to stay unknown as a
    // whole.
    const std::vector<CallRow> rows = {
        {"C_GetInfo(null)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_GetInfo(nullptr); }},
        {"C_GetSlotList(null count)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_GetSlotList(CK_FALSE, nullptr, nullptr); }},
        {"C_GetSlotInfo(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_GetSlotInfo(0, &slotInfo); }},
        {"C_GetSlotInfo(null)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_GetSlotInfo(1, nullptr); }},
        {"C_GetSlotInfo(unknown)", notInit, CKR_SLOT_ID_INVALID,
         [&] { return f()->C_GetSlotInfo(0xFFFFFFFFFFUL, &slotInfo); }},
        {"C_GetTokenInfo(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_GetTokenInfo(0, &tokenInfo); }},
        {"C_GetTokenInfo(null)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_GetTokenInfo(1, nullptr); }},
        {"C_GetTokenInfo(unknown)", notInit, CKR_FUNCTION_FAILED,
         [&] { return f()->C_GetTokenInfo(4000, &tokenInfo); }},
        {"C_GetMechanismList(0)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_GetMechanismList(0, nullptr, &count); }},
        {"C_GetMechanismList(unknown)", notInit, CKR_SLOT_ID_INVALID,
         [&] { return f()->C_GetMechanismList(4000, nullptr, &count); }},
        {"C_GetMechanismInfo(null)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_GetMechanismInfo(1, CKM_RSA_PKCS, nullptr); }},
        {"C_GetMechanismInfo(unknown)", notInit, CKR_SLOT_ID_INVALID,
         [&] { return f()->C_GetMechanismInfo(4000, CKM_RSA_PKCS, &mechanismInfo); }},
        {"C_OpenSession(0)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &session); }},
        {"C_OpenSession(null)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, nullptr); }},
        {"C_OpenSession(unknown)", notInit, CKR_SLOT_ID_INVALID,
         [&] { return f()->C_OpenSession(4000, CKF_SERIAL_SESSION, nullptr, nullptr, &session); }},
        {"C_CloseSession(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_CloseSession(0); }},
        {"C_CloseSession(unknown)", notInit, CKR_SESSION_HANDLE_INVALID, [&] { return f()->C_CloseSession(4000); }},
        {"C_CloseSession(huge)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_CloseSession(0x100000001UL); }},
        {"C_CloseAllSessions(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_CloseAllSessions(0); }},
        {"C_GetSessionInfo(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_GetSessionInfo(0, &sessionInfo); }},
        {"C_GetSessionInfo(null)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_GetSessionInfo(1, nullptr); }},
        {"C_GetSessionInfo(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_GetSessionInfo(4000, &sessionInfo); }},
        {"C_Finalize(reserved)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_Finalize(&count); }},
        {"C_WaitForSlotEvent(DONT_BLOCK)", CKR_ARGUMENTS_BAD, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr); }},
        {"C_WaitForSlotEvent(flags 2)", CKR_ARGUMENTS_BAD, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_WaitForSlotEvent(2, &slot, nullptr); }},
        {"C_WaitForSlotEvent(null)", CKR_ARGUMENTS_BAD, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_WaitForSlotEvent(0, nullptr, nullptr); }},
        {"C_WaitForSlotEvent(reserved)", CKR_ARGUMENTS_BAD, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_WaitForSlotEvent(0, &slot, &count); }},
        {"C_GetFunctionStatus", CKR_FUNCTION_NOT_SUPPORTED, CKR_FUNCTION_NOT_SUPPORTED,
         [&] { return f()->C_GetFunctionStatus(1); }},
        {"C_CancelFunction", CKR_FUNCTION_NOT_SUPPORTED, CKR_FUNCTION_NOT_SUPPORTED,
         [&] { return f()->C_CancelFunction(1); }},
        {"C_Login(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_Login(0, CKU_USER, nullptr, 0); }},
        {"C_Login(type 3)", notInit, CKR_USER_TYPE_INVALID, [&] { return f()->C_Login(1, 3, nullptr, 0); }},
        {"C_Login(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_Login(4000, CKU_USER, nullptr, 0); }},
        {"C_Logout(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_Logout(0); }},
        {"C_Logout(unknown)", notInit, CKR_SESSION_HANDLE_INVALID, [&] { return f()->C_Logout(4000); }},
        {"C_InitToken(null)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_InitToken(1, nullptr, 0, nullptr); }},
        {"C_InitToken(3 characters)", notInit, CKR_PIN_LEN_RANGE,
         [&] { return f()->C_InitToken(1, reinterpret_cast<CK_UTF8CHAR_PTR>(&count), 3, nullptr); }},
        {"C_InitPIN(null)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_InitPIN(1, nullptr, 6); }},
        {"C_InitPIN(13 characters)", notInit, CKR_PIN_LEN_RANGE,
         [&] { return f()->C_InitPIN(4000, reinterpret_cast<CK_UTF8CHAR_PTR>(&count), 13); }},
        {"C_SetPIN(no old PIN)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_SetPIN(1, nullptr, 0, reinterpret_cast<CK_UTF8CHAR_PTR>(&count), 6); }},
        {"C_SetPIN(13 characters)", notInit, CKR_PIN_LEN_RANGE,
         [&] {
             // The session 4000 does not exist either, so the expected CKR_PIN_LEN_RANGE shows
             // that the length of the new PIN, 13, is judged before the session is looked up.
             return f()->C_SetPIN(4000, reinterpret_cast<CK_UTF8CHAR_PTR>(&count), 6,
                                  reinterpret_cast<CK_UTF8CHAR_PTR>(&count), 13);
         }},
        {"C_SetPIN(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] {
             // With both lengths at 6 the same call passes the length check and gets as far as the
             // unknown session.
             return f()->C_SetPIN(4000, reinterpret_cast<CK_UTF8CHAR_PTR>(&count), 6,
                                  reinterpret_cast<CK_UTF8CHAR_PTR>(&count), 6);
         }},
        {"C_DigestInit(null)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_DigestInit(1, nullptr); }},
        {"C_Digest(no length)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_Digest(1, reinterpret_cast<CK_BYTE_PTR>(&count), 1, nullptr, nullptr); }},
        {"C_DigestFinal(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_DigestFinal(4000, nullptr, &count); }},
        {"C_DigestKey(0)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_DigestKey(1, 0); }},
        {"C_FindObjectsInit(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_FindObjectsInit(4000, nullptr, 0); }},
        {"C_FindObjectsInit(null template)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_FindObjectsInit(1, nullptr, 1); }},
        {"C_FindObjects(no handles)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_FindObjects(1, nullptr, 1, &count); }},
        {"C_FindObjectsFinal(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_FindObjectsFinal(4000); }},
        {"C_GetAttributeValue(object 0)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_GetAttributeValue(1, 0, nullptr, 0); }},
        {"C_GetObjectSize(no size)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_GetObjectSize(1, 1, nullptr); }},
        {"C_SignInit(no key)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_SignInit(1, nullptr, 0); }},
        {"C_Sign(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_Sign(4000, reinterpret_cast<CK_BYTE_PTR>(&count), 1, nullptr, &count); }},
        {"C_Decrypt(no length)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_Decrypt(1, reinterpret_cast<CK_BYTE_PTR>(&count), 1, nullptr, nullptr); }},
        {"C_SignRecover (not in this build)", CKR_FUNCTION_NOT_SUPPORTED, CKR_FUNCTION_NOT_SUPPORTED,
         [&] { return f()->C_SignRecover(0, nullptr, 0, nullptr, nullptr); }},
    };
    // Each function must answer here without being initialised, whatever its arguments are.
    for (const CallRow& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(row.run(), row.before) << "before C_Initialize";
    }
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_GetSlotList(CK_FALSE, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    // The order of the rows matters little, but one of them must stay a refusal: if C_Finalize
    // with a reserved argument did finalise the module, the rows after it would report
    // CKR_CRYPTOKI_NOT_INITIALIZED.
    for (const CallRow& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(row.run(), row.after) << "after C_Initialize";
    }
    (void)info;
}

// Walks through public, user and SO state with a read-only and a read-write session on one token.
// A login through either session changes the state of both, and the login ends with C_Logout or
// with the token's last session.
TEST_F(ModuleTest, LoginIsSharedByTheSessionsOfTheToken)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(1));
    CK_SESSION_HANDLE ro = 0, rw = 0;
    ASSERT_NO_FATAL_FAILURE(OpenReadOnlyAndReadWrite(slot, ro, rw));
    // The arrays include a terminating zero that is not part of the PIN, so the calls pass the
    // lengths 6 and 8 and not sizeof.
    CK_UTF8CHAR pin[] = "123456", wrong[] = "111111", puk[] = "12345678";
    EXPECT_EQ(f()->C_Login(ro, CKU_USER, nullptr, 0), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
    // PKCS#11 has no read-only SO state, so an SO login is refused as long as a read-only session
    // is open on the token.
    EXPECT_EQ(f()->C_Login(ro, CKU_SO, puk, 8), static_cast<CK_RV>(CKR_SESSION_READ_ONLY_EXISTS));
    // A context-specific login belongs to an operation that asks for it, such as a signature; none
    // has been started here.
    EXPECT_EQ(f()->C_Login(ro, CKU_CONTEXT_SPECIFIC, pin, 6), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));
    // This costs the card one try. The correct PIN further down restores the count, so it must
    // follow before another test relies on it.
    EXPECT_EQ(f()->C_Login(ro, CKU_USER, wrong, 6), static_cast<CK_RV>(CKR_PIN_INCORRECT));
    CK_TOKEN_INFO token;
    ASSERT_EQ(f()->C_GetTokenInfo(slot, &token), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_INFO info;
    ASSERT_EQ(f()->C_GetSessionInfo(rw, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION)) << "a refused PIN logs nobody in";

    ASSERT_EQ(f()->C_Login(ro, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_GetSessionInfo(rw, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS)) << "the other session shares the login";
    ASSERT_EQ(f()->C_GetSessionInfo(ro, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RO_USER_FUNCTIONS));
    // The login was made through the other session, but the user counts as logged in here too.
    EXPECT_EQ(f()->C_Login(rw, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_USER_ALREADY_LOGGED_IN));

    // Closing one session keeps the login, closing the last discards it.
    ASSERT_EQ(f()->C_CloseSession(ro), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_GetSessionInfo(rw, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
    // User and SO exclude each other: the SO has to wait for a C_Logout, and further down the user
    // is refused in the same way while the SO is logged in.
    EXPECT_EQ(f()->C_Login(rw, CKU_SO, puk, 8), static_cast<CK_RV>(CKR_USER_ANOTHER_ALREADY_LOGGED_IN));
    ASSERT_EQ(f()->C_Logout(rw), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_GetSessionInfo(rw, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    EXPECT_EQ(f()->C_Logout(rw), static_cast<CK_RV>(CKR_OK)) << "a logout without login is ignored";

    // The SO of a read-write session; read-only sessions are then refused.
    ASSERT_EQ(f()->C_Login(rw, CKU_SO, puk, 8), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_GetSessionInfo(rw, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_SO_FUNCTIONS));
    // The counterpart of the refused SO login above: once the SO is logged in, a read-only session
    // cannot be added.
    EXPECT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &ro),
              static_cast<CK_RV>(CKR_SESSION_READ_WRITE_SO_EXISTS));
    EXPECT_EQ(f()->C_Login(rw, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_USER_ANOTHER_ALREADY_LOGGED_IN));
    // Closing the last session without a C_Logout ends the SO login. If it did not, the read-only
    // open that follows would again return CKR_SESSION_READ_WRITE_SO_EXISTS.
    ASSERT_EQ(f()->C_CloseSession(rw), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &ro), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_GetSessionInfo(ro, &info), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RO_PUBLIC_SESSION)) << "a new session starts public";
    f()->C_CloseSession(ro);

    const std::string log = g_module.Log();
    EXPECT_NE(log.find("Pkcs11Provider::C_Login() => CKR_PIN_INCORRECT"), std::string::npos);
    EXPECT_EQ(log.find("111111"), std::string::npos) << "no PIN in the log";
}

namespace {

// Runs `round` `rounds` times on a thread of its own while `alongside` is
// called on another until the rounds are done. A round that has not ended
// within the stall bound has hung: the failure is written and the program
// ends, because the module's locks are then held for good.
void RunAgainst(int rounds, const std::function<void()>& round, const std::function<void()>& alongside)
{
    // The bound applies to a single round and starts afresh whenever one ends, so many slow rounds
    // are fine as long as each makes progress.
    constexpr std::chrono::seconds kStall(5);
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    // Atomic because the second thread reads it between calls without taking the mutex.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop.load())
            alongside();
    });
    // The round runs outside the mutex, which guards just the counter. A round that hangs
    // therefore cannot hold up the timed wait below, which needs the mutex to notice it.
    std::thread worker([&] {
        for (int i = 0; i < rounds; ++i) {
            round();
            std::lock_guard<std::mutex> guard(mutex);
            ++done;
            changed.notify_all();
        }
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (done < rounds) {
        // The wait is for the counter to move on from this value. The predicate also covers
        // spurious wake-ups, and rounds that end while this thread is not waiting are picked up by
        // the next reading.
        const int seen = done;
        if (!changed.wait_for(lock, kStall, [&] { return done != seen; })) {
            ADD_FAILURE() << "round " << done + 1 << " did not end within " << kStall.count()
                          << " s: the module is deadlocked";
            // _Exit does not flush the stdio buffers, so the failure message would be lost without
            // this.
            std::fflush(stdout);
            // A normal return is not possible here: joining the hung thread would block for good,
            // and destroying a joinable std::thread would terminate the program anyway.
            std::_Exit(1);
        }
    }
    lock.unlock();
    // Must be set before the join of the second thread, whose loop has no other end.
    stop = true;
    worker.join();
    other.join();
}

} // namespace

// Repeats SO logins on one thread while another keeps asking for the state of the same session, so
// that the locks of session and token are taken from two sides at once. RunAgainst turns a
// deadlock into a failure.
TEST_F(ModuleTest, SoLoginsAgainstCallsOnTheSameSessionDoNotDeadlock)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(1));
    CK_SESSION_HANDLE ro = 0, rw = 0;
    ASSERT_NO_FATAL_FAILURE(OpenReadOnlyAndReadWrite(slot, ro, rw));
    CK_UTF8CHAR puk[] = "12345678";
    // Both threads add to this counter; it is read after RunAgainst has joined them.
    std::atomic<int> unexpected{0};
    const auto sessionInfoOf = [&](CK_SESSION_HANDLE session) {
        // The handle is captured by value because it is a parameter of the outer lambda and is
        // gone when the returned one runs. The other names are locals of the test and outlive both
        // threads.
        return [&, session] {
            CK_SESSION_INFO info;
            if (f()->C_GetSessionInfo(session, &info) != CKR_OK)
                ++unexpected;
        };
    };
    // Refused logins (a read-only session exists) hold the session only
    // briefly: many rounds against the other thread's calls.
    RunAgainst(
        300,
        [&] {
            // The read-only session is still open, so each of the 300 logins is expected to be
            // refused with this code; another result is counted.
            if (f()->C_Login(ro, CKU_SO, puk, 8) != CKR_SESSION_READ_ONLY_EXISTS)
                ++unexpected;
        },
        sessionInfoOf(ro));
    EXPECT_EQ(unexpected.load(), 0);
    // Logins that reach the card, each logged out again.
    ASSERT_EQ(f()->C_CloseSession(ro), static_cast<CK_RV>(CKR_OK));
    RunAgainst(
        10,
        [&] {
            // The logout is tried only after a successful login, and each round must leave the
            // token public, or the next login would not return CKR_OK.
            if (f()->C_Login(rw, CKU_SO, puk, 8) != CKR_OK || f()->C_Logout(rw) != CKR_OK)
                ++unexpected;
        },
        sessionInfoOf(rw));
    EXPECT_EQ(unexpected.load(), 0);
    f()->C_CloseSession(rw);
}

namespace {

// Another program holding the card of a reader exclusively: the harness's
// PC/SC shell, connected until it is told to quit.
class ExclusiveHold {
public:
    // Starts the shell with its standard input and output on two pipes. Construction does not wait
    // for the connection, so callers ask Held before they rely on the hold.
    explicit ExclusiveHold(const std::string& reader)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        TestSupport::SpawnActions actions;
        // The child reads questions from the first pipe and writes answers to the second. It must
        // close its copy of our write end: with that still open it would not see the end of its
        // input when Release closes ours.
        actions.Dup(in[0], 0).Dup(out[1], 1).Close(in[1]).Close(out[0]);
        pid_ = TestSupport::Spawn({Env("CARDSIM_BIN") + "/cardsim-pcsc", "shell", reader, "any"}, actions);
        // These two ends now belong to the child. If our copy of the output end stayed open, a
        // read would not report end of file after the shell has died.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    // Release comes first, so the shell has ended before the pipe it writes to is closed.
    ~ExclusiveHold()
    {
        Release();
        if (output_ >= 0)
            close(output_);
    }
    // The object owns a process and two descriptors; a copy would close and wait for them a second
    // time.
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

    // True once the shell holds the card (it answers on its connection).
    bool Held()
    {
        const std::string question = "protocol\n";
        // Without a process there is nobody to ask, and a question that was not written whole
        // counts as not held.
        if (pid_ < 0 || write(input_, question.data(), question.size()) != static_cast<ssize_t>(question.size()))
            return false;
        pollfd answer{output_, POLLIN, 0};
        char text[8] = {};
        // Waits at most 10 seconds for an answer and judges it by its first character, which must
        // be 'T'. At most 7 bytes are read, so the text stays terminated.
        return poll(&answer, 1, 10000) == 1 && read(output_, text, sizeof text - 1) > 0 && text[0] == 'T';
    }
    // The shell disconnects and ends.
    void Release()
    {
        if (input_ >= 0) {
            // End of input is what tells the shell to quit, so this has to come before the wait
            // for its exit. The -1 makes a later call, such as the one from the destructor, do
            // nothing.
            close(input_);
            input_ = -1;
        }
        if (pid_ >= 0) {
            // Returns when the process has ended, so the card is no longer held by it once Release
            // is done.
            TestSupport::WaitExitStatus(pid_);
            pid_ = -1;
        }
    }

private:
    // -1 in these members means that nothing is owned, which is how Held, Release and the
    // destructor tell whether there is something to use or clean up.
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

} // namespace

// Opens a session first, then lets another process take the card, and starts a login that needs
// it. The login must still be pending after 1.5 seconds and succeed once the card is free.
TEST_F(ModuleTest, CardWorkWaitsWhileAnotherProgramHoldsTheCard)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f()->C_OpenSession(SlotOf(Reader(1)), CKF_SERIAL_SESSION, nullptr, nullptr, &session),
              static_cast<CK_RV>(CKR_OK));
    ExclusiveHold hold(Reader(1));
    // The shell takes some time to connect; without this check the login could reach the card
    // first and the test would prove nothing.
    ASSERT_TRUE(hold.Held());
    // launch::async forces a thread of its own. A deferred call would start only at get(), and
    // wait_for would then not report a time-out.
    auto login = std::async(std::launch::async, [session] {
        CK_UTF8CHAR pin[] = "123456";
        return f()->C_Login(session, CKU_USER, pin, 6);
    });
    // The login waits for the card (10 s of connect time-out) rather than
    // failing at the other program's hold.
    EXPECT_EQ(login.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    // About 1.5 seconds of the login's connect time-out are used up by now, which leaves it ample
    // time to get the card.
    hold.Release();
    ASSERT_EQ(login.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(login.get(), static_cast<CK_RV>(CKR_OK));
    f()->C_CloseSession(session);
}

namespace {

// Every handle that a search with the template yields, 2 at a time.
std::vector<CK_OBJECT_HANDLE> FindAll(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_ATTRIBUTE* pattern,
                                      CK_ULONG count)
{
    std::vector<CK_OBJECT_HANDLE> found;
    // The function returns a value, so it cannot use ASSERT. Failures are recorded with EXPECT,
    // and the caller may get an empty or partial list, which is why callers check it before they
    // take an element.
    EXPECT_EQ(f->C_FindObjectsInit(session, pattern, count), static_cast<CK_RV>(CKR_OK));
    CK_OBJECT_HANDLE handles[2];
    CK_ULONG got = 0;
    // With 5 matches the calls yield 2, 2, 1 and then 0 handles; the 0 ends the loop. A failing
    // call ends it as well and shows up in the check that follows.
    while (f->C_FindObjects(session, handles, 2, &got) == CKR_OK && got > 0)
        found.insert(found.end(), handles, handles + got);
    // The end stays the end until the search is finished.
    EXPECT_EQ(f->C_FindObjects(session, handles, 2, &got), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(got, 0u);
    // Reaching the end does not finish a search: a new one is refused until C_FindObjectsFinal has
    // been called.
    EXPECT_EQ(f->C_FindObjectsInit(session, nullptr, 0), static_cast<CK_RV>(CKR_OPERATION_ACTIVE));
    EXPECT_EQ(f->C_FindObjectsFinal(session), static_cast<CK_RV>(CKR_OK));
    return found;
}

} // namespace

// Compares what a public and a logged-in session can see, then checks how attributes are answered
// one by one, how the objects of a key pair belong together, and how each handle maps to an object
// of the card core.
TEST_F(ModuleTest, ObjectsOfTheCardAndTheirAttributes)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(2));
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), static_cast<CK_RV>(CKR_OK));
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY, certificate = CKO_CERTIFICATE;
    // An attribute holds the address of its value and not a copy, so the class variables must live
    // as long as the template is used.
    CK_ATTRIBUTE privateKeys = {CKA_CLASS, &privateKey, sizeof privateKey};

    // A public session: neither a search nor a read reaches a private key.
    const std::vector<CK_OBJECT_HANDLE> publicObjects = FindAll(f(), session, nullptr, 0);
    ASSERT_FALSE(publicObjects.empty());
    EXPECT_EQ(publicObjects.front(), 1u) << "a fresh token numbers from 1";
    // The search itself succeeds; private keys are left out silently instead of causing an error.
    EXPECT_TRUE(FindAll(f(), session, &privateKeys, 1).empty());

    CK_UTF8CHAR pin[] = "123456";
    ASSERT_EQ(f()->C_Login(session, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_OK));
    const std::vector<CK_OBJECT_HANDLE> keys = FindAll(f(), session, &privateKeys, 1);
    ASSERT_FALSE(keys.empty());
    const CK_OBJECT_HANDLE key = keys.front();
    EXPECT_GT(FindAll(f(), session, nullptr, 0).size(), publicObjects.size());

    // Every attribute is answered; the result is the first failure's.
    CK_BYTE id[64], shortId[19];
    CK_BBOOL sign = CK_FALSE;
    // Three entries would fail on their own: the private exponent as sensitive, the identifier in
    // 19 bytes where it needs 20, and the unknown type 0x7777. The exponent comes first, so its
    // code is the result of the whole call. The entries after it are still processed, and the last
    // one leaves the identifier in id for the searches below.
    CK_ATTRIBUTE attributes[] = {
        {CKA_LABEL, nullptr, 0},
        {CKA_PRIVATE_EXPONENT, id, sizeof id},
        {CKA_ID, shortId, sizeof shortId},
        {0x7777, id, sizeof id},
        {CKA_VENDOR_DEFINED | 0x777, id, sizeof id},
        {CKA_SIGN, &sign, sizeof sign},
        {CKA_ID, id, sizeof id},
    };
    EXPECT_EQ(f()->C_GetAttributeValue(session, key, attributes, 7), static_cast<CK_RV>(CKR_ATTRIBUTE_SENSITIVE));
    EXPECT_NE(attributes[0].ulValueLen, CK_UNAVAILABLE_INFORMATION) << "a size query";
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(attributes[i].ulValueLen, CK_UNAVAILABLE_INFORMATION) << "attribute " << i;
    EXPECT_EQ(sign, CK_TRUE);
    // This length is why the 19-byte buffer above was too small by one.
    ASSERT_EQ(attributes[6].ulValueLen, 20u);
    CK_ATTRIBUTE unknown[] = {{0x7777, id, sizeof id}};
    EXPECT_EQ(f()->C_GetAttributeValue(session, key, unknown, 1), static_cast<CK_RV>(CKR_ATTRIBUTE_TYPE_INVALID));
    CK_ATTRIBUTE vendor[] = {{CKA_VENDOR_DEFINED | 0x777, id, sizeof id}};
    // An unknown vendor attribute is marked unavailable through its length but does not make the
    // call fail, unlike an unknown standard type.
    EXPECT_EQ(f()->C_GetAttributeValue(session, key, vendor, 1), static_cast<CK_RV>(CKR_OK));
    CK_ULONG size = 1;
    EXPECT_EQ(f()->C_GetObjectSize(session, key, &size), static_cast<CK_RV>(CKR_OK));
    // A key has no size to report, and the call still succeeds; size starts at 1 so that the
    // written 0 can be seen.
    EXPECT_EQ(size, 0u);

    // The key's certificate and public key share its identifier.
    CK_ATTRIBUTE sameId = {CKA_ID, id, 20};
    const std::vector<CK_OBJECT_HANDLE> pairObjects = FindAll(f(), session, &sameId, 1);
    // Private key, public key and certificate. The login is still active, otherwise the private
    // key would be missing from the result.
    EXPECT_EQ(pairObjects.size(), 3u);
    // Attributes of a template are combined with "and", so the class narrows the three objects
    // with this identifier to the certificate.
    CK_ATTRIBUTE certificateWithId[] = {{CKA_CLASS, &certificate, sizeof certificate}, {CKA_ID, id, 20}};
    const std::vector<CK_OBJECT_HANDLE> certificates = FindAll(f(), session, certificateWithId, 2);
    ASSERT_EQ(certificates.size(), 1u);
    CK_BYTE check[3];
    CK_ATTRIBUTE certificateAttributes[] = {{CKA_CHECK_VALUE, check, sizeof check}, {CKA_VALUE, nullptr, 0}};
    EXPECT_EQ(f()->C_GetAttributeValue(session, certificates[0], certificateAttributes, 2),
              static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(certificateAttributes[0].ulValueLen, 3u);
    EXPECT_EQ(f()->C_GetObjectSize(session, certificates[0], &size), static_cast<CK_RV>(CKR_OK));
    // The size of a certificate object is the length of its encoded value, which the size query
    // for CKA_VALUE has just reported.
    EXPECT_EQ(size, certificateAttributes[1].ulValueLen);
    EXPECT_GT(size, 100u);

    // Behind each handle, the card core's object of the same thing, for
    // programs that share the module's card core.
    for (CK_OBJECT_HANDLE object : pairObjects) {
        SCOPED_TRACE(object);
        Tarnel::Core::CoreObject* core = nullptr;
        CK_OBJECT_CLASS objectClass = 0;
        CK_ATTRIBUTE coreAttributes[] = {{CKA_CORE_OBJECT, &core, sizeof core},
                                         {CKA_CLASS, &objectClass, sizeof objectClass}};
        ASSERT_EQ(f()->C_GetAttributeValue(session, object, coreAttributes, 2), static_cast<CK_RV>(CKR_OK));
        // The value of this attribute is a pointer into the module's process, 8 bytes long, and
        // has a meaning only inside this process.
        ASSERT_EQ(coreAttributes[0].ulValueLen, 8u);
        ASSERT_NE(core, nullptr);
        EXPECT_NE(core->GetCardObjectId(), 0u);
        if (objectClass == CKO_CERTIFICATE) {
            // The kind is asserted before the static_cast, which does no check of its own; the
            // same goes for the key branch.
            ASSERT_EQ(core->GetKind(), Tarnel::Core::CoreObject::KindCertificate);
            EXPECT_EQ(static_cast<Tarnel::Core::Certificate*>(core)->GetDerLength(), size);
        } else {
            ASSERT_EQ(core->GetKind(), Tarnel::Core::CoreObject::KindKey);
            EXPECT_EQ(static_cast<Tarnel::Core::Key*>(core)->GetKeyType(),
                      objectClass == CKO_PUBLIC_KEY ? Tarnel::Core::Key::TypeRsaPublic
                                                    : Tarnel::Core::Key::TypeRsaPrivate);
        }
        // Asking again gives the same pointer, so a program may compare core objects by address.
        Tarnel::Core::CoreObject* again = nullptr;
        CK_ATTRIBUTE sameObject = {CKA_CORE_OBJECT, &again, sizeof again};
        ASSERT_EQ(f()->C_GetAttributeValue(session, object, &sameObject, 1), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(again, core) << "one core object per handle";
    }

    ASSERT_EQ(f()->C_Logout(session), static_cast<CK_RV>(CKR_OK));
    CK_ATTRIBUTE afterLogout[] = {{CKA_SIGN, &sign, sizeof sign}};
    // The handle is still known after the logout, but the private key no longer shows its
    // attributes, not even CKA_SIGN. A handle that was never given out gets
    // CKR_OBJECT_HANDLE_INVALID instead, so the two cases can be told apart.
    EXPECT_EQ(f()->C_GetAttributeValue(session, key, afterLogout, 1), static_cast<CK_RV>(CKR_ATTRIBUTE_SENSITIVE));
    EXPECT_EQ(afterLogout[0].ulValueLen, CK_UNAVAILABLE_INFORMATION);
    EXPECT_EQ(f()->C_GetAttributeValue(session, 65000, afterLogout, 1),
              static_cast<CK_RV>(CKR_OBJECT_HANDLE_INVALID));
    // FindAll finished its last search, so there is none to continue.
    EXPECT_EQ(f()->C_FindObjects(session, &size, 1, &size), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));
    EXPECT_EQ(f()->C_CloseSession(session), static_cast<CK_RV>(CKR_OK));
}

// Takes a card key through the refusals of C_SignInit, a wrong input length and the size protocol
// to a PSS signature, then checks the log for secret bytes.
TEST_F(ModuleTest, SigningWithACardKey)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(2));
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), static_cast<CK_RV>(CKR_OK));
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY, publicKey = CKO_PUBLIC_KEY;
    CK_ATTRIBUTE privateKeys = {CKA_CLASS, &privateKey, sizeof privateKey};
    CK_ATTRIBUTE publicKeys = {CKA_CLASS, &publicKey, sizeof publicKey};
    const std::vector<CK_OBJECT_HANDLE> publics = FindAll(f(), session, &publicKeys, 1);
    ASSERT_FALSE(publics.empty());
    CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
    // The login is checked before the key: this public key gives CKR_USER_NOT_LOGGED_IN here and
    // CKR_KEY_TYPE_INCONSISTENT once the user is logged in.
    EXPECT_EQ(f()->C_SignInit(session, &pkcs, publics[0]), static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));

    CK_UTF8CHAR pin[] = "123456";
    ASSERT_EQ(f()->C_Login(session, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_OK));
    const std::vector<CK_OBJECT_HANDLE> keys = FindAll(f(), session, &privateKeys, 1);
    ASSERT_FALSE(keys.empty());
    const CK_OBJECT_HANDLE key = keys[0];
    CK_MECHANISM sha1 = {CKM_SHA_1, nullptr, 0};
    // The salt has to be as long as the hash. SHA-256 gives 32 bytes, so the parameters with 20
    // are refused and those with 32 are used for the signatures below. The mechanisms point to
    // these structs, which must outlive them.
    CK_RSA_PKCS_PSS_PARAMS salt20 = {CKM_SHA256, CKG_MGF1_SHA256, 20}, salt32 = {CKM_SHA256, CKG_MGF1_SHA256, 32};
    CK_MECHANISM pss20 = {CKM_RSA_PKCS_PSS, &salt20, sizeof salt20}, pss32 = {CKM_RSA_PKCS_PSS, &salt32, sizeof salt32};
    struct InitRow {
        const char* name;
        CK_MECHANISM* mechanism;
        CK_OBJECT_HANDLE key;
        CK_RV expected;
    } inits[] = {
        {"a public key", &pkcs, publics[0], CKR_KEY_TYPE_INCONSISTENT},
        {"an unknown key", &pkcs, 65000, CKR_KEY_HANDLE_INVALID},
        {"a digest mechanism", &sha1, key, CKR_MECHANISM_INVALID},
        {"PSS with a 20-byte salt over SHA-256", &pss20, key, CKR_MECHANISM_PARAM_INVALID},
    };
    for (const InitRow& row : inits) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f()->C_SignInit(session, row.mechanism, row.key), row.expected);
    }

    // PSS takes exactly the hash; a wrong length ends the operation.
    CK_BYTE hash[33] = {1, 2, 3};
    CK_BYTE signature[512];
    CK_ULONG length = sizeof signature;
    ASSERT_EQ(f()->C_SignInit(session, &pss32, key), static_cast<CK_RV>(CKR_OK));
    // A second C_SignInit is accepted and takes the place of the first, whereas a second
    // C_DigestInit returns CKR_OPERATION_ACTIVE.
    EXPECT_EQ(f()->C_SignInit(session, &pss32, key), static_cast<CK_RV>(CKR_OK)) << "replaces the signing";
    EXPECT_EQ(f()->C_Sign(session, hash, 33, signature, &length), static_cast<CK_RV>(CKR_DATA_LEN_RANGE));
    // The length is right this time, but the failure above has already ended the signing, so a new
    // C_SignInit is needed.
    EXPECT_EQ(f()->C_Sign(session, hash, 32, signature, &length), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));

    // The size protocol keeps the operation: a size query, a buffer one
    // byte short, then the signature.
    ASSERT_EQ(f()->C_SignInit(session, &pss32, key), static_cast<CK_RV>(CKR_OK));
    length = 0;
    ASSERT_EQ(f()->C_Sign(session, hash, 32, nullptr, &length), static_cast<CK_RV>(CKR_OK));
    // 128 bytes correspond to a 1024-bit RSA key, the lower limit for a plausible answer; the
    // exact size depends on the card's key.
    ASSERT_GE(length, 128u);
    const CK_ULONG signatureLength = length;
    length = signatureLength - 1;
    EXPECT_EQ(f()->C_Sign(session, hash, 32, signature, &length), static_cast<CK_RV>(CKR_BUFFER_TOO_SMALL));
    EXPECT_EQ(length, signatureLength);
    // The refused call has put the needed size back into length, so the same variable can be
    // passed on unchanged.
    ASSERT_EQ(f()->C_Sign(session, hash, 32, signature, &length), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(length, signatureLength);
    const std::string log = g_module.Log();
    EXPECT_NE(log.find("    velikost podpisu: " + std::to_string(signatureLength)), std::string::npos);
    // The log is searched for 16 bytes from inside the signature in hexadecimal, and after that
    // for the PIN in the same form, since a byte dump would show them that way and not as text.
    EXPECT_EQ(log.find(HexOf(signature + 8, 16)), std::string::npos) << "signature bytes in the log";
    EXPECT_EQ(log.find(HexOf(pin, 6)), std::string::npos) << "the PIN in the log";

    ASSERT_EQ(f()->C_Logout(session), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_DecryptInit(session, &pkcs, key), static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));
    EXPECT_EQ(f()->C_CloseSession(session), static_cast<CK_RV>(CKR_OK));
}

// Enters a wrong PIN twice and then the right one, and reads the token flags after each login, so
// the flags have to follow the card's try counter while the session stays open.
TEST_F(ModuleTest, TokenFlagsFollowTheTriesLeft)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(2));
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), static_cast<CK_RV>(CKR_OK));
    CK_UTF8CHAR pin[] = "123456", wrong[] = "111111";
    // Masks out the flags that have nothing to do with the user PIN, such as CKF_SO_PIN_COUNT_LOW,
    // which this card reports throughout.
    const CK_FLAGS pinFlags = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED;
    struct Step {
        CK_UTF8CHAR* pin;
        CK_RV rv;
        CK_FLAGS flags;
    };
    // The first wrong PIN sets the low-count flag, the second adds the final-try flag, and the
    // right PIN clears both. The order must stay: after CKF_USER_PIN_FINAL_TRY another wrong PIN
    // would lock the card for the tests that follow.
    const Step steps[] = {
        {wrong, CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW},
        {wrong, CKR_PIN_INCORRECT, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY},
        {pin, CKR_OK, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(f()->C_Login(session, CKU_USER, step.pin, 6), step.rv);
        CK_TOKEN_INFO token;
        ASSERT_EQ(f()->C_GetTokenInfo(slot, &token), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(token.flags & pinFlags, step.flags);
    }
    f()->C_CloseSession(session);
}

// Changes the PINs of the card in reader 1; a fresh card takes its place
// afterwards, however far the test got, so that the tests after it find
// the PIN they know.
TEST_F(ModuleTest, PinChangesAndTheSoSettingUpTheUserPin)
{
    // Declared before the first ASSERT, so its destructor runs on each way out of the test,
    // including an early return after a failure.
    struct FreshCardAfterwards {
        ~FreshCardAfterwards()
        {
            // The module lets go of the card before it is pulled. The tear-down finalises once
            // more afterwards, which is harmless because its result is ignored.
            f()->C_Finalize(nullptr);
            EXPECT_EQ(PullCard(), 0);
            EXPECT_EQ(PutCardBack(), 0);
        }
    } freshCard;
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(1));
    CK_SESSION_HANDLE ro = 0, rw = 0;
    ASSERT_NO_FATAL_FAILURE(OpenReadOnlyAndReadWrite(slot, ro, rw));
    CK_UTF8CHAR pin[] = "123456", wrong[] = "111111", changed[] = "654321", reset[] = "222222", puk[] = "12345678";
    // Changing a PIN needs a read-write session, but no login: the old PIN in the call is the
    // proof, as the successful change below shows.
    EXPECT_EQ(f()->C_SetPIN(ro, pin, 6, changed, 6), static_cast<CK_RV>(CKR_SESSION_READ_ONLY));
    EXPECT_EQ(f()->C_SetPIN(rw, wrong, 6, changed, 6), static_cast<CK_RV>(CKR_PIN_INCORRECT));
    ASSERT_EQ(f()->C_SetPIN(rw, pin, 6, changed, 6), static_cast<CK_RV>(CKR_OK)) << "from a public session";
    // The old PIN must be refused now, which costs a try; the login with the new one comes right
    // after it.
    EXPECT_EQ(f()->C_Login(rw, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_PIN_INCORRECT));
    ASSERT_EQ(f()->C_Login(rw, CKU_USER, changed, 6), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_InitPIN(rw, reset, 6), static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN)) << "the user is not the SO";
    ASSERT_EQ(f()->C_Logout(rw), static_cast<CK_RV>(CKR_OK));
    // The read-only session has to be gone before the SO login below, which would otherwise return
    // CKR_SESSION_READ_ONLY_EXISTS.
    ASSERT_EQ(f()->C_CloseSession(ro), static_cast<CK_RV>(CKR_OK));

    ASSERT_EQ(f()->C_Login(rw, CKU_SO, puk, 8), static_cast<CK_RV>(CKR_OK));
    // The SO sets the user PIN without knowing the one before it; the logins that follow show that
    // the previous PIN has stopped working and the new one is accepted.
    ASSERT_EQ(f()->C_InitPIN(rw, reset, 6), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_Logout(rw), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_Login(rw, CKU_USER, changed, 6), static_cast<CK_RV>(CKR_PIN_INCORRECT));
    EXPECT_EQ(f()->C_Login(rw, CKU_USER, reset, 6), static_cast<CK_RV>(CKR_OK));
    // The read-write session is still open, and a token with open sessions is not initialised,
    // even with the correct PUK.
    EXPECT_EQ(f()->C_InitToken(slot, puk, 8, nullptr), static_cast<CK_RV>(CKR_SESSION_EXISTS));
    f()->C_CloseSession(rw);

    const std::string log = g_module.Log();
    // The original PIN and the PUK are not in this list: the serial number 7890123456789012, which
    // the module can write to its log, contains both as digits.
    for (const char* secret : {"654321", "222222", "111111"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The harness's helpers pull and put back the card of reader 1.
class SlotEventTest : public ModuleTest {
protected:
    // Reads the whole log anew on each call and counts the places where the text occurs. Tests use
    // it both to see how far a wait has got and to count reported events.
    static size_t CountOf(const std::string& text)
    {
        const std::string log = g_module.Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    // A C_WaitForSlotEvent on a thread of its own.
    struct Wait {
        // Must be joined before the Wait is destroyed, as a joinable std::thread ends the program
        // in its destructor. Finish does that.
        std::thread thread;
        std::atomic<bool> done{false};
        // Starts with an error code, so a wait that did not run cannot be taken for a successful
        // one.
        std::atomic<CK_RV> rv{CKR_GENERAL_ERROR};
        // Not atomic: the waiting thread writes it, and the test reads it after Finish has joined
        // that thread.
        CK_SLOT_ID reported = 0;

        // Starts the wait and returns once it has listed `readers` readers
        // ("Reader [...]" lines in the log).
        void Start(size_t readers)
        {
            // Counted before the thread starts; otherwise lines that the wait writes early would
            // be part of the starting value and the loop below would wait for too many.
            const size_t before = CountOf("Reader [");
            thread = std::thread([this] {
                rv = f()->C_WaitForSlotEvent(0, &reported, nullptr);
                done = true;
            });
            // Polls for up to 6000 times 5 ms, about 30 seconds, and stops early when the wait has
            // already returned. Running out of time is not reported here; the checks after Finish
            // show the outcome.
            for (int i = 0; i < 6000 && !done && CountOf("Reader [") < before + readers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        // Joins the wait; one still pending after a generous while (an
        // event that was never reported) is ended by C_Finalize and fails.
        void Finish()
        {
            // 3000 times 10 ms gives the event about 30 seconds to arrive.
            for (int i = 0; i < 3000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) {
                ADD_FAILURE() << "the wait did not end";
                // Finalising makes the pending C_WaitForSlotEvent return, so the join after it
                // does not block for good.
                f()->C_Finalize(nullptr);
            }
            thread.join();
        }
    };
};

// Pulls the card and puts it back, once during a wait and once between two waits. Each wait must
// return the slot of reader 1, and the session on the pulled card must be closed.
TEST_F(SlotEventTest, PullingAndPuttingBackTheCardEndTheWait)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SLOT_ID slot = SlotOf(Reader(1));
    ASSERT_NE(slot, 0u);
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), static_cast<CK_RV>(CKR_OK));

    // Each change either while the wait runs or before it starts (between
    // two waits of an application): neither may be lost.
    struct Step {
        const char* name;
        int (*change)();
        bool duringTheWait;
    };
    // The steps build on each other: the card is in the reader at the start, pulling and putting
    // back alternate, and the last step leaves a card in place.
    const Step steps[] = {
        {"pulled during the wait", PullCard, true},
        {"put back during the wait", PutCardBack, true},
        {"pulled before the wait", PullCard, false},
        {"put back before the wait", PutCardBack, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A new object for each step, since the flags and the thread serve a single wait.
        Wait wait;
        int status = 0;
        if (step.duringTheWait) {
            // 6 is the number of PC/SC readers, two for each of the three harness readers. Once
            // they are all listed the wait knows the state before the change.
            wait.Start(6);
            status = step.change();
            // If the harness could not change the card, no event will come, and without this the
            // wait would run into the time limit of Finish.
            if (status != 0)
                f()->C_Finalize(nullptr); // ends the wait
        } else {
            status = step.change();
            if (status == 0)
                wait.Start(6);
        }
        // No thread was started when a change before the wait failed, and joining it then would
        // throw.
        if (wait.thread.joinable())
            wait.Finish();
        // Checked after Finish on purpose: an ASSERT returns from the test, and the thread must
        // have been joined by then.
        ASSERT_EQ(status, 0);
        EXPECT_EQ(wait.rv.load(), static_cast<CK_RV>(CKR_OK));
        // The reader keeps its slot ID when its card goes and comes back, so an application can go
        // on using it.
        EXPECT_EQ(wait.reported, slot);
        if (step.change == PullCard) {
            // The removal closed the session of the pulled card.
            CK_SESSION_INFO info;
            EXPECT_EQ(f()->C_GetSessionInfo(session, &info), static_cast<CK_RV>(CKR_SESSION_HANDLE_INVALID));
        } else {
            CK_TOKEN_INFO token;
            EXPECT_EQ(f()->C_GetTokenInfo(slot, &token), static_cast<CK_RV>(CKR_OK));
            // The session that the next pull is expected to close.
            ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session),
                      static_cast<CK_RV>(CKR_OK));
        }
    }
    // Two pulls and two insertions give exactly two events of each kind, so a change made between
    // waits is reported once, neither lost nor repeated.
    EXPECT_EQ(CountOf("Event=EventCardRemoved"), 2u);
    EXPECT_EQ(CountOf("Event=EventCardInserted"), 2u);
    // The card stays in the reader (put back by the last step) for the
    // tests after this one; a card put back stops with the harness's pcscd.
    f()->C_CloseSession(session);
}

// Starts a wait with no card change coming and ends it with C_Finalize from the test's own thread,
// the way an application has to stop its waiting thread.
TEST_F(SlotEventTest, FinalizeFromAnotherThreadEndsThePendingWait)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    CK_ULONG count = 0;
    ASSERT_EQ(f()->C_GetSlotList(CK_FALSE, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    Wait wait;
    // Returns after as many reader lines as there are slots, so that C_Finalize is called when the
    // wait is under way.
    wait.Start(count);
    EXPECT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    wait.Finish();
    // A cancelled wait reports the missing initialisation and not an event, so the caller can tell
    // that no slot has changed.
    EXPECT_EQ(wait.rv.load(), static_cast<CK_RV>(CKR_CRYPTOKI_NOT_INITIALIZED));
    // A new initialisation waits again normally (the cancellation is over).
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_GetSlotList(CK_FALSE, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(count, 6u);
}
