// Calls of the fixture library and of the agent's own functions through the
// function caller, and the library manager's loading rules.
#include "agent/AgentLog.h"
#include "agent/FunctionCaller.h"
#include "agent/HostException.h"
#include "agent/HostFunctions.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace QelREVOduroruVodu {
namespace {

const char kLib[] = "testlib";

// The fixture's own counters, read through a handle of the test's own.
struct Counts {
    long frees = 0, uninits = 0, moreCalls = 0;
};

class Fixture {
public:
    Fixture() : m_handle(::dlopen(QEL_TESTLIB_PATH, RTLD_NOW)) {}
    ~Fixture()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    Counts Read() const
    {
        Counts c;
        reinterpret_cast<long (*)(long*, long*, long*)>(::dlsym(m_handle, "QtlCounts"))(&c.frees, &c.uninits,
                                                                                       &c.moreCalls);
        return c;
    }
    void SetUninitResult(long result) const
    {
        reinterpret_cast<void (*)(long)>(::dlsym(m_handle, "QtlSetUninitResult"))(result);
    }

private:
    void* m_handle;
};

Json Call(FunctionCaller& caller, const std::string& library, const std::string& function, const Json& inParams,
          const Json& values, const Json& outParams, const std::string& returns = "long")
{
    Json call = {{"library", library},
                 {"function",
                  {{"name", function}, {"return", returns}, {"inParams", inParams}, {"inParamsVal", values},
                   {"outParams", outParams}}}};
    return Json::parse(caller.Perform(call.dump()));
}

void LoadFixture(FunctionCaller& caller)
{
    ASSERT_TRUE(caller.Manager().Load(kLib, "https://example.test/lib.json", "/opt/qel/testlib/", QEL_TESTLIB_PATH,
                                      0, 2));
    caller.Manager().Record(kLib)->bufferFreeingFunction = "QtlFree";
}

TEST(HostFunctions, TextProtocol)
{
    char buffer[16];
    int32_t size = 8;
    EXPECT_EQ(GetNativeHostVersion(buffer, &size), 0);
    EXPECT_EQ(size, 8);
    EXPECT_STREQ(buffer, "2.0.7.0");
    size = 7;
    buffer[0] = 'x';
    EXPECT_EQ(GetNativeHostVersion(buffer, &size), 10002);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(buffer[0], 'x');
    size = sizeof buffer;
    EXPECT_EQ(GetSpVersion(buffer, &size), 0);
    EXPECT_STREQ(buffer, "0");
}

TEST(HostFunctions, OsVersionIsTheSystemsPrettyName)
{
    // The shell reads os-release as the system's own tools do.
    FILE* shell = ::popen(". /etc/os-release 2>/dev/null || . /usr/lib/os-release; printf %s \"$PRETTY_NAME\"", "r");
    ASSERT_NE(shell, nullptr);
    char expected[512] = {};
    const size_t n = std::fread(expected, 1, sizeof expected - 1, shell);
    ASSERT_EQ(::pclose(shell), 0);
    ASSERT_GT(n, 0u);
    char buffer[512];
    int32_t size = sizeof buffer;
    EXPECT_EQ(GetOsVersion(buffer, &size), 0);
    EXPECT_STREQ(buffer, expected);
    EXPECT_EQ(size, static_cast<int32_t>(n + 1));
}

TEST(FunctionCaller, HostVersionWithOneRecallForMoreData)
{
    FunctionCaller caller;
    for (int capacity : {100, 4}) {
        SCOPED_TRACE(capacity);
        const Json r = Call(caller, "QelREVOduroruVodu", "GetNativeHostVersion", {"char[#2]", "long*"},
                            Json::array({"", capacity}), {"#1 char[#2] string"});
        EXPECT_EQ(r["function"]["returnVal"], 0);
        EXPECT_EQ(r["function"]["outParamsVal"], Json::array({std::string("2.0.7.0\0", 8)}));
        EXPECT_EQ(r.find("inParamsVal"), r.end());
        EXPECT_EQ(r["type"], "response");
    }
}

// What a call states about its buffers decides nothing: the agent's own
// functions write only into the memory the agent allocated for the call, by
// its real size.
TEST(FunctionCaller, HostFunctionsWriteOnlyIntoTheCallsMemory)
{
    FunctionCaller caller;
    const std::string version("2.0.7.0\0", 8);
    const struct {
        const char* function;
        Json inParams, values, outParams, returnVal, outputs;
    } served[] = {
        // 1 byte stated as 1000: too small by its real size, so the one
        // further call gets the size the function asked for.
        {"GetHostErrorString", {"int", "char[1]", "long*"}, Json::parse("[10050, null, 1000]"), {"#2 char[#3] string"},
         0, Json::array({GetHostErrorText(10050) + '\0'})},
        {"GetOsVersion", {"char*", "long*"}, Json::parse(R"(["", 4096])"), Json::array(), 10002, Json::array()},
        {"GetNativeHostVersion", {"char[8]", "long*"}, Json::parse("[null, 4096]"), {"#1 char[8] string"}, 0,
         Json::array({version})},
        {"GetNativeHostVersion", {"char[7]", "long*"}, Json::parse("[null, 4096]"), {"#2 long* long"}, 10002,
         Json::array()},
    };
    for (const auto& c : served) {
        SCOPED_TRACE(c.inParams.dump());
        const Json r = Call(caller, "QelREVOduroruVodu", c.function, c.inParams, c.values, c.outParams);
        EXPECT_EQ(r["function"]["returnVal"], c.returnVal);
        EXPECT_EQ(r["function"]["outParamsVal"], c.outputs);
    }

    const std::string foreign = "is not memory the agent allocated for this call";
    const struct {
        const char* function;
        Json inParams, values, outParams;
        int code;
        std::string detail;
    } refused[] = {
        {"GetUsbSupport", {"void*"}, Json::array({"DEADBEEF"}), Json::array(), 10009,
         "GetUsbSupport(): the address given for 'result' " + foreign},
        {"GetNativeHostVersion", {"void*", "long*"}, Json::parse(R"(["DEADBEEF", 100])"), Json::array(), 10009,
         "GetNativeHostVersion(): the address given for 'buffer' " + foreign},
        // A size passed by value is an address nobody allocated.
        {"GetHostErrorString", {"int", "char[200]", "int"}, Json::parse("[1, null, 200]"), Json::array(), 10009,
         "GetHostErrorString(): the address given for 'size' " + foreign},
        {"GetSpVersion", {"char[8]", "char*"}, Json::parse(R"([null, "x"])"), Json::array(), 10009,
         "GetSpVersion(): the address given for 'size' " + foreign + ", or too small"},
        // The text fills the pointer slot; the slot leads nowhere.
        {"GetNativeHostVersion", {"char**", "long*"}, Json::parse("[null, 8]"), {"#1 char[8]* string"}, 10053,
         "ParseOutputType(): error when parsing output data type #1 char[8]* string: it leads out of the memory of "
         "the call"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.inParams.dump());
        try {
            Call(caller, "QelREVOduroruVodu", c.function, c.inParams, c.values, c.outParams);
            ADD_FAILURE() << "performed";
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetDetail(), c.detail);
        }
    }
    // The caller goes on serving calls.
    const Json r = Call(caller, "QelREVOduroruVodu", "GetNativeHostVersion", {"char[8]", "long*"},
                        Json::parse("[null, 8]"), {"#1 char[] string"});
    EXPECT_EQ(r["function"]["outParamsVal"], Json::array({"2.0.7.0"}));
}

TEST(FunctionCaller, ResponseTextIsCompactWithSortedKeys)
{
    FunctionCaller caller;
    int32_t usb = -1;
    // Without a USB bus to read the call fails with 10010 and reads no output.
    const int32_t code = GetUsbSupport(&usb);
    const std::string outputs = code == 0 ? std::to_string(usb) : "";
    const std::string text = caller.Perform(
        R"({"library":"QelREVOduroruVodu","function":{"name":"GetUsbSupport","return":"long","inParams":["long*"],)"
        R"("inParamsVal":[0],"outParams":["#1 long* long"]}})");
    EXPECT_EQ(text, R"({"function":{"inParams":["long*"],"name":"GetUsbSupport","outParams":["#1 long* long"],)"
                    R"("outParamsVal":[)" + outputs + R"(],"return":"long","returnVal":)" + std::to_string(code) +
                        R"(},"library":"QelREVOduroruVodu","type":"response"})");
}

TEST(FunctionCaller, AHostErrorInsideTheDynamicCallIsRaisedAfterIt)
{
    // InitHost writes a directive; with nobody reading the output it fails.
    std::signal(SIGPIPE, SIG_IGN);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const int savedOutput = ::dup(STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[1]);
    int code = 0;
    std::string detail;
    {
        FunctionCaller caller;
        try {
            Call(caller, "QelREVOduroruVodu", "InitHost", Json::array(), Json(), Json::array());
        } catch (const HostException& e) {
            code = e.GetCode();
            detail = e.GetDetail();
        }
        // The caller goes on serving calls.
        const Json r = Call(caller, "QelREVOduroruVodu", "GetSpVersion", {"char[4]", "long*"}, Json::array({"", 4}),
                            {"#1 char[] string"});
        EXPECT_EQ(r["function"]["outParamsVal"], Json::array({"0"}));
    }
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    EXPECT_EQ(code, 10003);
    EXPECT_EQ(detail.rfind("SendStdoutMessage(): unable to write to STDOUT: ", 0), 0u) << detail;
}

TEST(FunctionCaller, RoundTripsThroughTheFixtureLibrary)
{
    Fixture fixture;
    const long freesBefore = fixture.Read().frees;
    FunctionCaller caller;
    LoadFixture(caller);
    const struct {
        const char* function;
        Json inParams, values, outParams, expected;
        const char* returns;
        Json returnVal;
    } cases[] = {
        {"QtlCopyText", {"char[]", "char[#3]", "long*"}, Json::parse(R"(["héllo", "", 2])"),
         {"#2 char[#3] string"}, Json::array({std::string("h\xc3\xa9llo\0", 7)}), "long", 0},
        {"QtlWideUpper", {"wchar_t[]", "wchar_t[16]"}, Json::parse(R"(["abč", null])"), {"#2 wchar_t[] string"},
         Json::array({"ABč"}), "long", 0},
        {"QtlSum", {"int[#2]", "int", "long*"}, Json::parse(R"([[1, 2, 39], 3, null])"), {"#3 long* long"},
         Json::array({42}), "long", 0},
        {"QtlStoreNative", {"long*"}, Json::parse("[null]"), {"#1 long* long"}, Json::array({-5}), "long", 0},
        {"QtlNegate", {"long"}, Json::parse("[-7]"), Json::array(), Json::array(), "long", 7},
        {"QtlHalf", {"double"}, Json::parse("[3]"), Json::array(), Json::array(), "double", 0},
        {"QtlAllocText", {"char[]", "char**"}, Json::parse(R"(["a", null])"), {"#2 char[]* string", "#2 char[]* string"},
         Json::array({"a!", "a!"}), "long", 0},
        {"QtlAllocPair", {"char[]", "char**", "char**"}, Json::parse(R"(["b", null, null])"),
         {"#2 char[]* string", "#3 char[]* string", "#2 char[]* string"}, Json::array({"b!", "b?", "b!"}), "long",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const Json r = Call(caller, kLib, c.function, c.inParams, c.values, c.outParams, c.returns);
        EXPECT_EQ(r["function"]["returnVal"], c.returnVal);
        EXPECT_EQ(r["function"]["outParamsVal"], c.expected);
    }
    // Each allocated text goes back once, however many descriptions read it.
    EXPECT_EQ(fixture.Read().frees - freesBefore, 3);

    const Json handle = Call(caller, kLib, "QtlStoreHandle", {"void**"}, Json::parse("[null]"), {"#1 void** address"});
    const std::string address = handle["function"]["outParamsVal"][0];
    EXPECT_EQ(address.size(), 16u);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const Json used = Call(caller, kLib, "QtlReadHandle", {"void*", "long*"}, Json::array({address, 0}),
                           {"#2 long* long"});
    EXPECT_EQ(used["function"]["outParamsVal"], Json::array({42}));
}

TEST(FunctionCaller, CallsForMoreDataOnceOnly)
{
    Fixture fixture;
    const long before = fixture.Read().moreCalls;
    FunctionCaller caller;
    LoadFixture(caller);
    const Json r = Call(caller, kLib, "QtlAlwaysMore", {"char[#2]", "long*"}, Json::array({"", 1}),
                        {"#1 char[#2] string"});
    EXPECT_EQ(r["function"]["returnVal"], 2);
    EXPECT_EQ(r["function"]["outParamsVal"], Json::array());
    EXPECT_EQ(fixture.Read().moreCalls - before, 2);
}

TEST(FunctionCaller, RefusesCallsWithTheirHostErrors)
{
    FunctionCaller caller;
    LoadFixture(caller);
    const struct {
        const char* library;
        const char* function;
        Json inParams, values, outParams;
        const char* returns;
        int code;
        std::string detail;
    } cases[] = {
        {"nolib", "f", Json::array(), Json(), Json::array(), "long", 10015,
         "Unable to call function 'f'. As library 'nolib' is not loaded"},
        {kLib, "QtlMissing", Json::array(), Json(), Json::array(), "long", 10044,
         "function 'QtlMissing' in library 'testlib' was not found. Error message from cinv: "},
        // Symbols of the library's dependencies are no entry points of it.
        {kLib, "getpid", Json::array(), Json(), Json::array(), "long", 10044,
         "function 'getpid' in library 'testlib' was not found. Error message from cinv: 'getpid' is not an export "
         "of the library itself"},
        {kLib, "strlen", {"char[]"}, Json::array({"abc"}), Json::array(), "long", 10044,
         "function 'strlen' in library 'testlib' was not found. Error message from cinv: 'strlen' is not an export "
         "of the library itself"},
        {kLib, "QtlNegate", {"bool"}, Json::array({1}), Json::array(), "long", 10047, "Unknown type: bool"},
        {kLib, "QtlNegate", {"long[x]"}, Json::array({1}), Json::array(), "long", 10048,
         "IsArray(): Error when regex_search."},
        {kLib, "QtlSum", {"int[]", "int", "long*"}, Json::parse("[[1],1,0]"), Json::array(), "long", 10049,
         "Array length not indicated."},
        // Each value within its bound, all of them together not.
        {kLib, "QtlNegate", {"char[67108864]", "char[67108864]", "char[1]"}, Json(), Json::array(), "long", 10001,
         "AllocMemory(): Unable to allocate memory: the call's values would take more than 134217728 bytes together"},
        {kLib, "QtlNegate", {"long"}, Json::array({nullptr}), Json::array(), "long", 10051,
         "AllocInputType(): Input variable empty"},
        {kLib, "QtlCopyText", {"const char*", "char[]", "long*"}, Json::parse("[\"a\", 5, 2]"), Json::array(),
         "long", 10052, "AllocInputType(): Wanted to copy string, but Json val is not a string"},
        {kLib, "QtlNegate", {"long"}, Json::array({1}), Json::array(), "unsigned long", 10053,
         "ParseOutputType(): error when parsing output data type unsigned long"},
        {kLib, "QtlReadHandle", {"void*", "long*"}, Json::parse("[{\"a\":1}, 0]"), Json::array(), "long", 10055,
         "CopyAtomicType(): Unable to retype string to address in memory"},
        {kLib, "QtlStoreNative", {"long*"}, Json::array({0}), {"#1 char[64] string"}, "long", 10053,
         "ParseOutputType(): error when parsing output data type #1 char[64] string: it reads past the memory of "
         "the parameter"},
        {kLib, "QtlHalf", {"double"}, Json::array({1}), {"#1 long* long"}, "double", 10053,
         "ParseOutputType(): error when parsing output data type #1 long* long: it names no parameter passed by "
         "address at that depth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        try {
            Call(caller, c.library, c.function, c.inParams, c.values, c.outParams, c.returns);
            ADD_FAILURE() << "performed";
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetDetail().substr(0, c.detail.size()), c.detail);
        }
    }
}

// The values a call reads back take no more than the bound of a message
// together; what a call states is checked before anything is allocated.
TEST(FunctionCaller, OutputsTakeNoMoreThanTheBound)
{
    FunctionCaller caller(1000);
    LoadFixture(caller);
    const QelTesting::LogCapture capture(AgentLogDomain());
    const std::string text(400, 'a'), control(400, '\x01');
    const struct {
        const char* what;
        Json inParams, values, outParams;
        std::string detail; // empty: served
        bool allocated;
    } cases[] = {
        {"one output within", {"char[]", "char[#3]", "long*"}, Json::array({text, "", 401}), {"#2 char[#3] string"}, "",
         true},
        {"two outputs of one buffer", {"char[]", "char[#3]", "long*"}, Json::array({text, "", 600}),
         {"#2 char[#3] string", "#2 char[#3] string"},
         "BoundOutputs(): the outputs of the call would take more than the 1000 bytes a message may have", false},
        {"a length stated in the type", {"char[]", "char[1001]", "long*"}, Json::array({"b", "", 1001}),
         {"#2 char[1001] string"},
         "BoundOutputs(): the outputs of the call would take more than the 1000 bytes a message may have", false},
        // 401 bytes, but six of the response each.
        {"escaped in the response", {"char[]", "char[#3]", "long*"}, Json::array({control, "", 401}),
         {"#2 char[#3] string"},
         "StoreOutputValue(): the outputs of the call take more bytes than a message may have, at '#2 char[#3] string'",
         true},
        // The library asks for 2001 bytes on the first call.
        {"a length the library asks for", {"char[]", "char[#3]", "long*"}, Json::array({std::string(2000, 'c'), "", 2}),
         {"#2 char[#3] string"},
         "BoundOutputs(): the outputs of the call would take more than the 1000 bytes a message may have", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QelTesting::LogCapture::Lines().clear();
        try {
            const Json r = Call(caller, kLib, "QtlCopyText", c.inParams, c.values, c.outParams);
            EXPECT_EQ(c.detail, "");
            EXPECT_EQ(r["function"]["outParamsVal"], Json::array({text + '\0'}));
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), 10001);
            EXPECT_EQ(e.GetDetail(), c.detail);
        }
        bool allocated = false;
        for (const auto& line : QelTesting::LogCapture::Lines())
            allocated = allocated || line.text.rfind(L"freeing memory: ", 0) == 0;
        EXPECT_EQ(allocated, c.allocated);
    }
}

TEST(FunctionCaller, AMessageSizedZeroTextIsRefusedWhileItIsRead)
{
    // At the default bound: 64 MiB less 16 of zero bytes fit, the text they
    // make in the response does not.
    FunctionCaller caller;
    try {
        Call(caller, "QelREVOduroruVodu", "GetNativeHostVersion", {"char[67108848]", "long*"},
             Json::parse("[null, 67108848]"), {"#1 char[67108848] string"});
        ADD_FAILURE() << "performed";
    } catch (const HostException& e) {
        EXPECT_EQ(e.GetCode(), 10001);
        EXPECT_EQ(e.GetDetail(), "StoreOutputValue(): the outputs of the call take more bytes than a message may "
                                 "have, at '#1 char[67108848] string'");
    }
}

TEST(LibraryManager, LoadsByAbsolutePathOnly)
{
    const char* path = std::getenv("PATH");
    const std::string pathBefore = path ? path : "";
    {
        LibraryManager manager;
        EXPECT_TRUE(manager.IsLoaded("QelREVOduroruVodu"));
        EXPECT_FALSE(manager.IsLoaded(kLib));
        try {
            manager.Load(kLib, "u", "/opt/a/", "libqeltestlib.so", 0, 2);
            ADD_FAILURE() << "loaded through the search path";
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), 10042);
            EXPECT_EQ(e.GetDetail(), "Load: unable to load library: 'libqeltestlib.so'. Error message from cinv: "
                                     "not an absolute path: 'libqeltestlib.so'");
        }
        EXPECT_FALSE(manager.IsLoaded(kLib));
        EXPECT_TRUE(manager.Load(kLib, "u", "/opt/b/", QEL_TESTLIB_PATH, 0, 2));
        EXPECT_TRUE(manager.Load(kLib, "other", "/opt/c/", "/nonexistent.so", 0, 2)); // already loaded
        EXPECT_EQ(manager.Record(kLib)->configurationUrl, "u");
        const std::string now = std::getenv("PATH");
        EXPECT_EQ(now, pathBefore + ":/opt/a/:/opt/b/");
    }
    ::setenv("PATH", pathBefore.c_str(), 1);
}

// An empty or relative entry of PATH means the current folder.
TEST(LibraryManager, PathGetsOnlyAbsoluteFolders)
{
    const char* path = std::getenv("PATH");
    const std::string pathBefore = path ? path : "";
    const struct {
        const char* before; // null: unset
        const char* folder;
        bool added;
        const char* after; // null: unset
    } cases[] = {
        {nullptr, "/opt/e/", true, "/opt/e/"},
        {"", "/opt/e/", true, "/opt/e/"},
        {"/usr/bin", "/opt/e/lib.so", true, "/usr/bin:/opt/e/"},
        {"/usr/bin", "lib.so", false, "/usr/bin"},
        {"/usr/bin", "", false, "/usr/bin"},
        {nullptr, "", false, nullptr},
        {"/usr/bin", "opt/e/", false, "/usr/bin"},
        {"/usr/bin", "/opt/e:x/", false, "/usr/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(unset)") + " + " + c.folder);
        if (c.before)
            ::setenv("PATH", c.before, 1);
        else
            ::unsetenv("PATH");
        EXPECT_EQ(AddToPATHVariable(c.folder), c.added);
        const char* now = std::getenv("PATH");
        if (c.after)
            EXPECT_STREQ(now, c.after);
        else
            EXPECT_EQ(now, nullptr);
    }
    ::setenv("PATH", pathBefore.c_str(), 1);
}

TEST(LibraryManager, TheConfigurationAddressIsLoggedWithoutItsCredentials)
{
    const char* path = std::getenv("PATH");
    const std::string pathBefore = path ? path : "";
    const QelTesting::LogCapture capture(AgentLogDomain());
    {
        LibraryManager manager;
        EXPECT_TRUE(manager.Load(kLib, "https://user:secret@conf.example/lib.json", "/opt/d/", QEL_TESTLIB_PATH, 0, 2));
        EXPECT_EQ(manager.Record(kLib)->configurationUrl, "https://user:secret@conf.example/lib.json");
    }
    bool logged = false;
    for (const auto& line : QelTesting::LogCapture::Lines()) {
        EXPECT_EQ(line.text.find(L"secret"), std::wstring::npos);
        logged = logged || line.text.find(L"conf.example/lib.json") != std::wstring::npos;
    }
    EXPECT_TRUE(logged);
    ::setenv("PATH", pathBefore.c_str(), 1);
}

TEST(LibraryManager, ShutdownCallsTheUninitialiseFunctionOnceAndSurvivesItsFailure)
{
    Fixture fixture;
    const QelTesting::LogCapture capture(AgentLogDomain());
    const std::wstring failure = L"Failed to uninit library: 'testlib', error number: 9";
    for (long result : {0L, 9L}) {
        SCOPED_TRACE(result);
        fixture.SetUninitResult(result);
        const long before = fixture.Read().uninits;
        QelTesting::LogCapture::Lines().clear();
        {
            FunctionCaller caller;
            LoadFixture(caller);
            caller.Manager().Record(kLib)->uninitialisationCall =
                R"({"library":"testlib","function":{"name":"QtlUninit","return":"long"}})";
        }
        EXPECT_EQ(fixture.Read().uninits - before, 1);
        // A failing uninitialise call is logged; the library is unloaded all the same.
        bool logged = false, unloaded = false;
        for (const auto& line : QelTesting::LogCapture::Lines()) {
            logged = logged || (line.level == L"ERROR" && line.text.find(failure) != std::wstring::npos);
            unloaded = unloaded || line.text == L"UnLoad: disconnecting library testlib";
        }
        EXPECT_EQ(logged, result != 0);
        EXPECT_TRUE(unloaded);
    }
    fixture.SetUninitResult(0);
}

} // namespace
} // namespace QelREVOduroruVodu
