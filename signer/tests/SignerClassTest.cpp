// The Signer class in process: the member frame over a scripted engine,
// aggregation, hosting and the shared objects' lifetime.
#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/LastError.h"
#include "platform/com/TypeInfo.h"
#include "signer/CSigner.h"
#include "signer/SignerModule.h"
#include "signer/TLog.h"
#include "signer/TResource.h"

using namespace qelcom;

namespace {

// The caller owns one reference and has to release it. The pointer comes back as void* to the
// ISigner part of the object, so it is cast to ISigner first and then down to CSigner; going
// straight from void* to CSigner would skip the adjustment between the two.
CSigner* NewSigner() {
    void* object = nullptr;
    EXPECT_EQ(CSigner::Create(nullptr, IID_IDispatch, &object), S_OK);
    return static_cast<CSigner*>(static_cast<ISigner*>(object));
}

// Only counts its references. It lives on the test's stack and never deletes itself; the count
// starts at 1 for the test's own hold, so 2 means that one more is held.
class StubSite final : public IOleClientSite {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    int refs = 1;
};

// Stands for the controlling object of an aggregate. It offers no interface, so anything obtained
// in the test comes from the inner object, and its counter shows which AddRef and Release calls
// are passed on to it.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    int refs = 1;
};

} // namespace

TEST(SignerClass, FailedEngineCallGivesHresultFromLastError) {
    struct Case {
        uint32_t lastError;
        uint32_t expected;
    };
    // No error recorded gives the general failure 0x80090020. A small code is put into the Win32
    // range: 5 becomes 0x80070005. A value that already has the top bit set, 0x8009200B, passes
    // unchanged. Of a larger code only the low 16 bits are kept: 0x12345 gives 0x2345, hence
    // 0x80072345.
    const Case cases[] = {{0, 0x80090020}, {5, 0x80070005}, {0x8009200B, 0x8009200B}, {0x12345, 0x80072345}};
    for (const Case& c : cases) {
        BstrHolder out;
        // The callable plays the engine: it records an error and returns false, from which
        // TextMember makes the HRESULT.
        HRESULT hr = CSigner::TextMember(out.out(), [&](std::u16string&) {
            qelwin::SetLastError(c.lastError);
            return false;
        });
        EXPECT_EQ(static_cast<uint32_t>(hr), c.expected) << c.lastError;
        EXPECT_EQ(out.get(), nullptr);
    }
}

TEST(SignerClass, NullOutputNeverReachesTheEngine) {
    int calls = 0;
    // The callable would count and succeed if it were run, so a count of 0 shows that the null
    // check comes first.
    EXPECT_EQ(CSigner::TextMember(nullptr, [&](std::u16string&) { return ++calls > 0; }), E_POINTER);
    EXPECT_EQ(CSigner::ValueMember<int32_t>(nullptr, [&](int32_t&) { return ++calls > 0; }), E_POINTER);
    EXPECT_EQ(calls, 0);
    int32_t value = 7;
    // The HRESULT of a failure is made from the last error; it is cleared so that the general code
    // is certain below.
    qelwin::SetLastError(0);
    // The engine writes 9 before it fails, yet the caller's 7 stays: the result goes to a variable
    // in between and is copied out on success only.
    EXPECT_EQ(CSigner::ValueMember(&value, [](int32_t& v) { v = 9; return false; }), static_cast<HRESULT>(0x80090020));
    EXPECT_EQ(value, 7); // left as passed on failure
    EXPECT_EQ(CSigner::ValueMember(&value, [](int32_t& v) { v = 9; return true; }), S_OK);
    EXPECT_EQ(value, 9);
}

TEST(SignerClass, StringConversions) {
    const char16_t withZero[] = {u'a', u'b', 0, u'c', u'd'};
    BstrHolder in(SysAllocStringLen(withZero, 5));
    // Text is read up to the first zero, the raw bytes over the whole length of the BSTR: 5 units
    // of 2 bytes are 10.
    EXPECT_EQ(CSigner::StringIn(in.get()), u"ab");
    EXPECT_EQ(CSigner::BytesIn(in.get()), std::string(reinterpret_cast<const char*>(withZero), 10));
    EXPECT_EQ(CSigner::StringIn(nullptr), u"");
    BstrHolder out;
    EXPECT_EQ(CSigner::TextMember(out.out(), [](std::u16string&) { return true; }), S_OK);
    EXPECT_EQ(out.get(), nullptr); // empty text: null BSTR
    // Built with an explicit length; from the pointer alone the string would end after "ab".
    const std::u16string whole(withZero, 5);
    EXPECT_EQ(CSigner::TextMember(out.out(), [&](std::u16string& r) { r = whole; return true; }), S_OK);
    ASSERT_NE(out.get(), nullptr);
    // Text going out keeps its inner zero. The byte length leaves out the terminator, which is
    // checked separately at index 5.
    EXPECT_EQ(SysStringByteLen(out.get()), 10u);
    EXPECT_EQ(std::u16string(out.get(), SysStringLen(out.get())), whole);
    EXPECT_EQ(out.get()[5], 0);
}

// Hosting is for the whole process and for good: it runs in a child, so
// the file operations of the tests after it are not refused.
static void HostOneObjectAndCheckAll() {
    CSigner* a = NewSigner();
    CSigner* b = NewSigner();
    TResource::GetInstance()->SetLanguage(2);
    // Shows that file operations are allowed to begin with, so the refusal below is the effect of
    // the hosting.
    EXPECT_TRUE(b->Engine().CheckFileOperation());
    StubSite site;
    void* ole = nullptr;
    // This adds a reference to a; oleObject is released before a, so that a's own Release can
    // return 0.
    ASSERT_EQ(a->QueryInterface(IID_IOleObject, &ole), S_OK);
    auto* oleObject = static_cast<IOleObject*>(ole);
    // A null site does not count as hosting, so clearing a site leaves file operations allowed.
    EXPECT_EQ(oleObject->SetClientSite(nullptr), S_OK);
    EXPECT_FALSE(TSigner::IsHosted());
    EXPECT_EQ(oleObject->SetClientSite(&site), S_OK);
    // The object keeps a reference of its own to the site, from 1 to 2.
    EXPECT_EQ(site.refs, 2);
    EXPECT_EQ(oleObject->DoVerb(0), E_NOTIMPL);
    // b never got a site: the refusal is held for the process, not for the object.
    EXPECT_FALSE(b->Engine().CheckFileOperation());
    EXPECT_EQ(b->Engine().GetLastErrorNumber(), 7121u);
    EXPECT_EQ(b->Engine().GetLastErrorStr(), "File operation not permitted.");
    oleObject->Release();
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(site.refs, 1); // the site is let go with the object
    // The hosted object is gone by now, and an object made afterwards is refused all the same.
    CSigner* later = NewSigner();
    EXPECT_FALSE(later->Engine().CheckFileOperation());
    later->Release();
    b->Release();
    // Failed expectations of the child are not seen by the parent; the exit code carries them
    // over, and 0 is what the test below asks for.
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(SignerClass, HostingOneObjectStopsFileOperationsOfAll) {
    EXPECT_EXIT(HostOneObjectAndCheckAll(), ::testing::ExitedWithCode(0), "");
}

TEST(SignerClass, ErrorTextsTakeTheOperationsArgument) {
    struct Case {
        uint32_t number;
        std::string argument;
        std::string text;
    };
    // The argument goes into the text as it is: the percent signs in "100%s %d %n" are not read as
    // a format again. A text without a place for it, such as 7121, ignores the argument, and
    // number 1 has no text.
    const Case cases[] = {
        {5000, "My CSP", "Cannot use the required CSP 'My CSP'."},
        {5000, "", "Cannot use the required CSP ''."},
        {7001, "", "Language  is not supported."},
        {7001, "XX", "Language XX is not supported."},
        {7002, "7", "Language 7 is not supported."},
        {7104, "/tmp/a b.pdf", "The file name association is incomplete or invalid /tmp/a b.pdf."},
        {7105, "c.txt", "Error while processing file c.txt."},
        {706, "bad tag", "An unexpected ASN error bad tag occurred."},
        {7104, "100%s %d %n", "The file name association is incomplete or invalid 100%s %d %n."},
        {7121, "ignored", "File operation not permitted."},
        {1, "", ""},
    };
    // Released, and the shared log and texts set back, on every way out.
    std::unique_ptr<CSigner, void (*)(CSigner*)> signer(NewSigner(), [](CSigner* engine) {
        qelwin::SetLastError(0);
        TLog::GetInstance()->SetLevel(0);
        TResource::GetInstance()->SetLanguage(0);
        engine->Release();
    });
    TResource::GetInstance()->SetLanguage(2);
    TLog::GetInstance()->SetLevel(255);
    for (const Case& c : cases) {
        // Empties the shared log, so the one record counted below is from this SetLastError alone.
        TLog::GetInstance()->Trim(0, 0);
        // A pending system error would add a second record, as the end of this test shows.
        qelwin::SetLastError(0);
        signer->Engine().SetLastError(c.number, c.argument);
        // Read before the getters, which trace their own records.
        std::vector<std::string> records;
        TLog::GetInstance()->GetRecords(records);
        EXPECT_EQ(signer->Engine().GetLastErrorNumber(), c.number);
        EXPECT_EQ(signer->Engine().GetLastErrorStr(), c.text) << c.number;
        ASSERT_EQ(records.size(), 1u) << c.number;
        EXPECT_NE(records[0].find("ERR  error " + std::to_string(c.number) + ": " + c.text + "\n"), std::string::npos)
            << records[0];
    }
    // Without its argument a text is filled with nothing, never with a
    // missing one.
    for (uint32_t number : {5000u, 7001u, 7104u, 7105u, 706u, 712u, 751u}) {
        // The form without an argument. A '%' left in the text would mean a place that was not
        // filled.
        signer->Engine().SetLastError(number);
        EXPECT_EQ(signer->Engine().GetLastErrorStr().find("(null)"), std::string::npos) << number;
        EXPECT_EQ(signer->Engine().GetLastErrorStr().find('%'), std::string::npos) << number;
    }
    // A failure after a system error: a second record, and the error stays.
    TLog::GetInstance()->Trim(0, 0);
    // This is the platform's last error, not the engine's. The engine logs it after its own
    // record, in hexadecimal and decimal, and must leave it set, because the HRESULT of a member
    // is made from it.
    qelwin::SetLastError(5);
    signer->Engine().SetLastError(7102);
    EXPECT_EQ(qelwin::GetLastError(), 5u);
    std::vector<std::string> records;
    TLog::GetInstance()->GetRecords(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[1].find("0x00000005 (5)"), std::string::npos) << records[1];
}

TEST(SignerClass, AggregatedObjectDelegatesToItsOuter) {
    Outer outer;
    void* object = nullptr;
    // With an outer object only IUnknown may be asked for at creation. It is the inner object's
    // own IUnknown, which does not pass its calls on and by which the creator controls the
    // object's life.
    EXPECT_EQ(CSigner::Create(&outer, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(CSigner::Create(&outer, IID_IUnknown, &object), S_OK);
    auto* inner = static_cast<IUnknown*>(object);
    void* signer = nullptr;
    // ISigner is not answered under its own identifier; the interface is reached through
    // IDispatch, as in NewSigner.
    EXPECT_EQ(inner->QueryInterface(IID_ISigner, &signer), E_NOINTERFACE);
    EXPECT_EQ(signer, nullptr);
    ASSERT_EQ(inner->QueryInterface(IID_IDispatch, &signer), S_OK);
    EXPECT_EQ(outer.refs, 2); // the interface counts on the outer object
    // Goes to the outer object's counter, from 2 back to 1, and does not end the inner object.
    static_cast<ISigner*>(signer)->Release();
    EXPECT_EQ(outer.refs, 1);
    // The inner object still lives on the reference from Create, so the module has to stay loaded
    // until it is released.
    EXPECT_EQ(SignerModule::CanUnloadNow(), S_FALSE);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(SignerModule::CanUnloadNow(), S_OK);
}

TEST(SignerClass, ServerUnlockWithoutALockIsIgnored) {
    void* factory = nullptr;
    ASSERT_EQ(SignerModule::GetClassObject(CLSID_Signer, IID_IClassFactory, &factory), S_OK);
    auto* classFactory = static_cast<IClassFactory*>(factory);
    // The factory is held here, yet the module may be unloaded: objects and server locks count, a
    // factory does not.
    EXPECT_EQ(SignerModule::CanUnloadNow(), S_OK);
    // The lock count must not go below zero. At -1 the object made next would bring a shared total
    // back to 0, and the module would look free to unload while the object is in use.
    EXPECT_EQ(classFactory->LockServer(0), S_OK);
    CSigner* signer = NewSigner();
    EXPECT_EQ(SignerModule::CanUnloadNow(), S_FALSE) << "a stray unlock before the object";
    EXPECT_EQ(classFactory->LockServer(0), S_OK);
    EXPECT_EQ(SignerModule::CanUnloadNow(), S_FALSE) << "a stray unlock while the object lives";
    EXPECT_EQ(classFactory->LockServer(1), S_OK);
    // The last object goes while a lock is held, so the lock alone has to keep the module; its own
    // unlock then frees it.
    EXPECT_EQ(signer->Release(), 0u);
    EXPECT_EQ(SignerModule::CanUnloadNow(), S_FALSE) << "the server lock holds";
    EXPECT_EQ(classFactory->LockServer(0), S_OK);
    EXPECT_EQ(SignerModule::CanUnloadNow(), S_OK);
    classFactory->Release();
}

TEST(SignerClass, TypeInformationIndexes) {
    CSigner* signer = NewSigner();
    unsigned count = 0;
    EXPECT_EQ(signer->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    // There is one type description, at index 0. The locale in the second argument does not choose
    // between descriptions: 0x409 and 0 give the same object.
    EXPECT_EQ(signer->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(signer->GetTypeInfo(0, 0x409, nullptr), E_POINTER);
    ASSERT_EQ(signer->GetTypeInfo(0, 0x409, &info), S_OK);
    ASSERT_NE(info, nullptr);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IID_ISigner);
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    // No table beyond IDispatch's, so not dual.
    EXPECT_EQ(attributes->wTypeFlags, TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    EXPECT_EQ(attributes->cImplTypes, 1); // IDispatch
    // The three methods of IUnknown and the four of IDispatch.
    EXPECT_EQ(attributes->cbSizeVft, 7 * sizeof(void*));
    // What GetTypeAttr hands out belongs to the type information and goes back to it, before info
    // itself is released.
    info->ReleaseTypeAttr(attributes);
    BstrHolder name, help;
    // Starts at 9 so that the 0 expected below must have been written by the call.
    uint32_t context = 9;
    EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, name.out(), help.out(), &context, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name.get()), u"ISigner");
    EXPECT_EQ(std::u16string(help.get()), u"ISigner v1.92 Interface");
    EXPECT_EQ(context, 0u);
    // Outputs may be left out: here the last two are null, and in the next call the help text as
    // well.
    EXPECT_EQ(info->GetDocumentation(1, name.out(), help.out(), nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name.get()), u"Reset");
    EXPECT_EQ(std::u16string(help.get()), u"method Reset");
    EXPECT_EQ(info->GetDocumentation(0x83, name.out(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
    ITypeInfo* again = nullptr;
    EXPECT_EQ(signer->GetTypeInfo(0, 0, &again), S_OK);
    EXPECT_EQ(again, info); // one for the module's life
    void* asTypeInfo = nullptr;
    EXPECT_EQ(info->QueryInterface(IID_ITypeInfo, &asTypeInfo), S_OK);
    // The object describes a dispatch interface but is none itself.
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, &asTypeInfo), E_NOINTERFACE);
    again->Release();
    info->Release();
    signer->Release();
}

TEST(SignerClass, ReleasingAnObjectWhileAnotherThreadLogs) {
    TLog::GetInstance()->SetLevel(0xFF);
    TResource::GetInstance()->SetLanguage(2);
    // Stays alive through the loop, so the defaults checked at the end are restored by the release
    // of other objects and not only by that of the last one.
    CSigner* kept = NewSigner();
    std::atomic<bool> stop{false};
    // Uses the shared log and error texts without holding any object, while the main thread makes
    // and releases engines that reset both. The flag is atomic because the two threads share it.
    std::thread writer([&] {
        std::string text;
        while (!stop) {
            TLog::Write(8, "TSigner.cpp trace %d", 1);
            TResource::GetInstance()->FormatErrorText(text, 8001);
        }
    });
    // Each round creates an engine and drops its only reference at once, so the clean-up runs
    // fifty times beside the writer.
    for (int i = 0; i < 50; ++i)
        NewSigner()->Release();
    stop = true;
    // Joined before the checks: a thread still joinable when its object is destroyed ends the
    // program.
    writer.join();
    // Released engines put the shared log and texts back to their defaults.
    EXPECT_EQ(TLog::GetInstance()->GetLevel(), 0u);
    EXPECT_EQ(TResource::GetInstance()->GetLanguageStr(), "CZ");
    kept->Release();
}
