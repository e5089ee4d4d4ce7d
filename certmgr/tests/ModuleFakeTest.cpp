// Modules, readers and the merged reader list against the scripted module.
#include "FakeModuleFixture.h"

#include "certmgr/Exceptions.h"
#include "certmgr/ModuleList.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/starcos/TarnelModule.h"

using namespace QelCertMgrc;

namespace {

// Drives PKCS11Module, Reader and ModuleList against fake libraries whose scripts set the answers
// and count the calls. A test fills the script, loads the module, refreshes the readers by passing
// true first to GetReaders, and compares the outcome with the counters. The script lives in the
// library, so it can be changed between two refreshes, and the fixture's own handle keeps it
// readable after the module object is gone. The function here reduces a reader list to its
// descriptions, so that order and content compare in one step.
std::vector<std::wstring> Descriptions(const qelstd::QelVector<Reader*>& readers)
{
    std::vector<std::wstring> result;
    for (Reader* reader : readers)
        result.push_back(reader->GetSlotInfo().description);
    return result;
}

} // namespace

using ModuleFakeTest = FakeModuleFixture;

TEST_F(ModuleFakeTest, RecognisesTheTarnelModuleByBothTexts)
{
    const struct {
        const char* manufacturer;
        const char* description;
        bool tarnel;
        bool gemalto;
    } cases[] = {
        {"Qel", "Qel Tarnel PKCS#11 Library", true, false},
        {"QEL", "Qel Tarnel PKCS#11 Library", false, false},
        {"Qel", "Qel Tarnel PKCS#11 Lib", false, false},
        {"Qe", "Qel Tarnel PKCS#11 Library", false, false},
        {"Gemalto", "Any", false, true},
        {"gemalto", "Any", false, false},
    };
    for (const auto& c : cases) {
        FakeScript* script = Script(QEL_FAKE_FULL);
        std::strcpy(script->manufacturer, c.manufacturer);
        std::strcpy(script->description, c.description);
        PKCS11Module module(Wide(QEL_FAKE_FULL));
        module.Initialize();
        EXPECT_EQ(module.GetInfo().manufacturer, Wide(c.manufacturer));
        // Both texts must match exactly, case included: "QEL" fails, and so does a description cut
        // to "Lib". The Gemalto check passes with a description as arbitrary as "Any".
        EXPECT_EQ(module.IsTarnelModule(), c.tarnel) << c.manufacturer << "/" << c.description;
        EXPECT_EQ(module.IsGemaltoModule(), c.gemalto) << c.manufacturer;
        EXPECT_EQ(module.GetTarnelModuleExtension() != nullptr, c.tarnel) << c.manufacturer << "/" << c.description;
        EXPECT_EQ(module.GetInfo().cryptokiVersionMinor, 20);
    }
}

TEST_F(ModuleFakeTest, SlotListRegrowsAndCountZeroCallsNothingMore)
{
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    AddSlot(script, "R0", CKR_OK);
    PKCS11Module module(Wide(QEL_FAKE_NOVENDOR));
    module.Initialize();
    EXPECT_TRUE(module.GetReaders(false, false).empty());
    EXPECT_EQ(script->calls[FAKE_GET_SLOT_LIST], 0u) << "no refresh, no call";

    script->growBy = 2;
    script->growTimes = 2;
    // Five slots are filled in, then the count is put back to 1, so that growing by 2 twice
    // uncovers slots that are already described.
    for (int i = 0; i < 4; ++i)
        AddSlot(script, "R", CKR_OK);
    script->slotCount = 1; // grows to 3, then 5 while the module answers "too small"
    auto& readers = module.GetReaders(true, false);
    ASSERT_EQ(readers.size(), 5u);
    // Entry 0 belongs to the opening call for the count. The fetches then offer room for 1, 3 and
    // 5 ids, as the count grows under them.
    EXPECT_EQ(script->slotListBufferSizes[1], 1u);
    EXPECT_EQ(script->slotListBufferSizes[2], 3u);
    EXPECT_EQ(script->slotListBufferSizes[3], 5u);
    // The fake's slot ids start at 10, so this checks both identity and order.
    for (size_t i = 0; i < readers.size(); ++i)
        EXPECT_EQ(readers[i]->GetSlotId(), 10 + i);

    script->slotCount = 0;
    // Reset so that the one call counted next is the count query alone: a count of 0 leaves
    // nothing to fetch.
    script->calls[FAKE_GET_SLOT_LIST] = 0;
    EXPECT_TRUE(module.GetReaders(true, false).empty());
    EXPECT_EQ(script->calls[FAKE_GET_SLOT_LIST], 1u);
}

TEST_F(ModuleFakeTest, TheTarnelModuleListsThroughItsVendorCall)
{
    FakeScript* script = Script(QEL_FAKE_FULL);
    MakeTarnel(script);
    AddSlot(script, "Reader", CKR_OK);
    PKCS11Module module(Wide(QEL_FAKE_FULL));
    module.Initialize();
    ASSERT_EQ(module.GetReaders(true, true).size(), 1u);
    // One call asks for the count and one for the ids. The second true given to GetReaders arrives
    // as the CK_TRUE below.
    EXPECT_EQ(script->slotListExCalls, 2u);
    EXPECT_EQ(script->lastInvalidateCache, CK_TRUE);
    EXPECT_EQ(script->calls[FAKE_GET_SLOT_LIST], 2u);
}

TEST_F(ModuleFakeTest, CardPresenceByTokenAnswer)
{
    const struct {
        CK_RV tokenResult;
        bool present;
    } cases[] = {{CKR_OK, true}, {CKR_TOKEN_NOT_PRESENT, false}, {CKR_TOKEN_NOT_RECOGNIZED, false}};
    for (const auto& c : cases) {
        FakeScript* script = Script(QEL_FAKE_NOVENDOR);
        AddSlot(script, "R", c.tokenResult);
        PKCS11Module module(Wide(QEL_FAKE_NOVENDOR));
        module.Initialize();
        EXPECT_EQ(module.GetReaders(true, false).at(0)->IsCardPresent(), c.present) << std::hex << c.tokenResult;
    }
    // A device error says nothing about presence, so it reaches the caller as CardError instead of
    // turning into false. Listing the reader still succeeds.
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    AddSlot(script, "R", CKR_DEVICE_ERROR);
    PKCS11Module module(Wide(QEL_FAKE_NOVENDOR));
    module.Initialize();
    Reader* reader = module.GetReaders(true, false).at(0);
    try {
        reader->IsCardPresent();
        FAIL();
    } catch (const Exceptions::CardError& e) {
        EXPECT_EQ(e.GetResultCode(), CKR_DEVICE_ERROR);
    }
}

TEST_F(ModuleFakeTest, MergedListPutsCardsFirstThenOneEmptyReaderPerDescription)
{
    FakeScript* first = Script(QEL_FAKE_NOVENDOR);
    AddSlot(first, "Same", CKR_TOKEN_NOT_PRESENT);  // loses to the second module's card
    AddSlot(first, "Zeta", CKR_TOKEN_NOT_PRESENT);  // listed (first met)
    AddSlot(first, "Card A", CKR_OK);
    AddSlot(first, "Twin", CKR_OK);
    FakeScript* second = Script(QEL_FAKE_NODIALOG); // another library: its own script
    AddSlot(second, "Same", CKR_OK);
    AddSlot(second, "Alpha", CKR_TOKEN_NOT_RECOGNIZED);
    AddSlot(second, "Zeta", CKR_TOKEN_NOT_PRESENT);
    AddSlot(second, "Twin", CKR_OK);

    ModuleList list;
    EXPECT_TRUE(list.GetReaders(true, false).empty());
    list.LoadModule(Wide(QEL_FAKE_NOVENDOR));
    list.LoadModule(Wide(QEL_FAKE_NODIALOG));
    EXPECT_TRUE(list.GetReaders(false, false).empty()) << "no refresh yet";
    auto& readers = list.GetReaders(true, false);
    // Readers with cards come first in load order and keep duplicates, so Twin stands twice. Among
    // those without a card, Same drops out because the second module has a card there, Zeta is
    // kept once, and Alpha precedes it although Zeta was met first.
    const std::vector<std::wstring> expected = {L"Card A", L"Twin", L"Same", L"Twin", L"Alpha", L"Zeta"};
    EXPECT_EQ(Descriptions(readers), expected);
    // The description cannot tell the two Zeta readers apart, so the owning module does.
    EXPECT_EQ(readers.back()->GetModule(), list.GetModules().at(0)) << "the first card-less Zeta";
    EXPECT_EQ(list.FindModule(Wide(QEL_FAKE_NODIALOG)), 1u);
    EXPECT_THROW(list.GetModules().at(2), qelstd::StdLibException);
    // An unknown file name ends in an exception, not in a special index.
    try {
        list.FindModule(L"other.so");
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetErrorDescription(), L"INvalid argument to parameter filename");
    }
}

TEST_F(ModuleFakeTest, AFailedRefreshLeavesTheListEmpty)
{
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    AddSlot(script, "Good", CKR_OK);
    AddSlot(script, "Bad", CKR_OK);
    ModuleList list;
    list.LoadModule(Wide(QEL_FAKE_NOVENDOR));
    // A good refresh comes first, so that there are two readers which the failed one could leave
    // behind.
    ASSERT_EQ(list.GetReaders(true, false).size(), 2u);
    // The first slot still answers well, yet no partial list may remain.
    script->slots[1].tokenResult = CKR_DEVICE_ERROR;
    EXPECT_THROW(list.GetReaders(true, false), Exceptions::CardError);
    EXPECT_TRUE(list.GetReaders(false, false).empty());
}

TEST_F(ModuleFakeTest, ASecondLoadOfAListedFileFailsAndKeepsTheFirst)
{
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    AddSlot(script, "R", CKR_OK);
    {
        // The list has its own block so that the finalisation done by its destructor can be
        // counted afterwards.
        ModuleList list;
        list.LoadModule(Wide(QEL_FAKE_NOVENDOR));
        try {
            // Both loads reach the same library copy, in which C_Initialize has already run.
            list.LoadModule(Wide(QEL_FAKE_NOVENDOR));
            FAIL();
        } catch (const Exceptions::InternalError& e) {
            EXPECT_EQ(e.GetErrorNumber(), 0x191);
            EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_Initialize");
        }
        EXPECT_EQ(list.GetModules().size(), 1u);
        EXPECT_EQ(script->calls[FAKE_FINALIZE], 0u) << "the discarded module must not finalise the first";
        // A refresh shows that the first module still works after the failed load.
        EXPECT_EQ(list.GetReaders(true, false).size(), 1u);
    }
    EXPECT_EQ(script->calls[FAKE_FINALIZE], 1u) << "finalised once, by the list";
    EXPECT_EQ(script->initialized, 0u);
}

TEST_F(ModuleFakeTest, LoadFailures)
{
    try {
        // The file is opened in the constructor, so this failure needs no Initialize call.
        PKCS11Module module(L"/nonexistent/libmissing.so");
        FAIL();
    } catch (const Exceptions::FileOpenFailed& e) {
        EXPECT_EQ(e.GetErrorDescription(), L"Failed to open file /nonexistent/libmissing.so");
        EXPECT_NE(e.GetErrorNumber(), 0);
    }
    try {
        // This library opens, but the lookup of its entry function fails, again during
        // construction.
        PKCS11Module module(Wide(QEL_FAKE_NOLIST));
        FAIL();
    } catch (const Exceptions::FuncLoadFailed& e) {
        EXPECT_EQ(e.GetErrorDescription(), L"Could not load functionC_GetFunctionList");
    }
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    // Here the file and its function list are good and C_Initialize itself fails. The module must
    // not enter the list, and nothing was started that would need finalising.
    script->forced[FAKE_INITIALIZE] = CKR_DEVICE_ERROR;
    ModuleList list;
    EXPECT_THROW(list.LoadModule(Wide(QEL_FAKE_NOVENDOR)), Exceptions::CardError);
    EXPECT_TRUE(list.GetModules().empty());
    EXPECT_EQ(script->calls[FAKE_FINALIZE], 0u);
}

TEST_F(ModuleFakeTest, InitTokenPadsOrCutsTheLabel)
{
    // The field holds 32 bytes of UTF-8, filled up with blanks. "Short" takes 5 and gets 27
    // blanks; the second label has four characters in 6 bytes and gets 26; the 40 digits are cut
    // to the first 32.
    const struct {
        const wchar_t* label;
        std::string field;
    } cases[] = {
        {L"Short", "Short" + std::string(27, ' ')},
        {L"\u00DA\u010Det", "\xC3\x9A\xC4\x8D" "et" + std::string(26, ' ')},
        {L"0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
    };
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    AddSlot(script, "R", CKR_OK);
    PKCS11Module module(Wide(QEL_FAKE_NOVENDOR));
    module.Initialize();
    Reader* reader = module.GetReaders(true, false).at(0);
    for (const auto& c : cases) {
        reader->InitToken(c.label, L"1234");
        // The field carries no terminating zero, so the length is given explicitly.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(script->lastInitTokenLabel), 32), c.field);
        EXPECT_EQ(script->lastInitTokenPinLength, 4u);
    }
    // An empty PIN is passed on with length 0, not refused.
    reader->InitToken(L"x", L"");
    EXPECT_EQ(script->lastInitTokenPinLength, 0u);
    // This result ends in an InternalError that names the function, not in a CardError.
    script->forced[FAKE_INIT_TOKEN] = CKR_PIN_EXPIRED;
    try {
        reader->InitToken(L"x", L"1");
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_InitToken");
    }
}
