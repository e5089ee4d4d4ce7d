// The type language and the conversion of input values into C memory.
#include "agent/CInvDataTypeAlloc.h"
#include "agent/HostException.h"
#include "agent/LibraryManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace QelREVOduroruVodu {
namespace {

struct ParseCase {
    const char* text;
    const char* base;
    const char* code;
    int pointers;
    bool isArray;
    int length;
    int lengthParameter;
};

TEST(TypeLanguage, ParsesTypeTexts)
{
    const ParseCase cases[] = {
        {"const char*", "char", "p", 1, false, 0, 0},
        {"unsigned long", "long", "l", 0, false, 0, 0},
        {"long int", "long", "l", 0, false, 0, 0},
        {"", "int", "i", 0, false, 0, 0},
        {"unsigned", "int", "i", 0, false, 0, 0},
        {"char[]", "char", "p", 0, true, 0, 0},
        {"char[#2]", "char", "p", 0, true, 0, 2},
        {"int[3]", "int", "p", 0, true, 3, 0},
        {"void**", "void", "p", 2, false, 0, 0},
        {"double", "double", "d", 0, false, 0, 0},
        {"long long", "long long", "e", 0, false, 0, 0},
        {"address", "address", "p", 0, false, 0, 0},
        {"void", "void", "", 0, false, 0, 0},
    };
    LibraryManager manager;
    CInvDataTypeAlloc alloc(manager);
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        ParamDescription d(c.text);
        alloc.ParseDataType(d);
        EXPECT_EQ(d.baseName, c.base);
        EXPECT_EQ(d.formatCode, c.code);
        EXPECT_EQ(d.pointerCount, c.pointers);
        EXPECT_EQ(d.isArray, c.isArray);
        EXPECT_EQ(d.arrayLength, c.length);
        EXPECT_EQ(d.lengthParameter, c.lengthParameter);
    }
}

TEST(TypeLanguage, RefusesTypeTextsOutsideTheLanguage)
{
    const struct {
        const char* text;
        int code;
        const char* detail;
    } cases[] = {
        {"char const*", 10047, "Unknown type: char const"},
        {"int*[2]", 10047, "Unknown type: int*"},
        {" int", 10047, "Unknown type:  int"},
        {"bool", 10047, "Unknown type: bool"},
        {"int[x]", 10048, "IsArray(): Error when regex_search."},
        {"int[99999999999]", 10048, "IsArray(): Error when regex_search."},
    };
    LibraryManager manager;
    CInvDataTypeAlloc alloc(manager);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParamDescription d(c.text);
        try {
            alloc.ParseDataType(d);
            ADD_FAILURE() << "accepted";
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetDetail(), c.detail);
        }
    }
}

// The memory that parameter i's value leads to.
void* Target(void** parameters, size_t i)
{
    void* p;
    std::memcpy(&p, parameters[i], sizeof p);
    return p;
}

TEST(TypeLanguage, WritesInputValuesIntoCMemory)
{
    LibraryManager manager;
    CInvDataTypeAlloc alloc(manager);
    void** p = nullptr;
    const Json values = Json::parse(R"(["abc","ab",[1,2,3],3,5,null,"1A2B3C",null,true,-1,"x",7,1234,null])");
    const std::string codes =
        alloc.SetParams({"char[]", "wchar_t[]", "int[#4]", "int", "long*", "long*", "void*", "void**", "long",
                         "signed int", "address", "unsigned short", "void*", "char[]"},
                        values, p);
    EXPECT_EQ(codes, "pppipppplipspp");
    EXPECT_EQ(std::memcmp(Target(p, 0), "abc", 4), 0);
    const char16_t ab[] = {u'a', u'b', 0};
    EXPECT_EQ(std::memcmp(Target(p, 1), ab, sizeof ab), 0);
    const int ints[] = {1, 2, 3};
    EXPECT_EQ(std::memcmp(Target(p, 2), ints, sizeof ints), 0);
    EXPECT_EQ(*static_cast<int*>(p[3]), 3);
    EXPECT_EQ(*static_cast<long*>(Target(p, 4)), 5);
    EXPECT_EQ(*static_cast<long*>(Target(p, 5)), 0);
    EXPECT_EQ(Target(p, 6), reinterpret_cast<void*>(0x1A2B3C));
    EXPECT_NE(Target(p, 7), nullptr);
    EXPECT_EQ(*static_cast<void**>(Target(p, 7)), nullptr);
    EXPECT_EQ(*static_cast<long*>(p[8]), 1);
    EXPECT_EQ(*static_cast<int*>(p[9]), -1);
    EXPECT_EQ(*static_cast<void**>(p[10]), nullptr);
    EXPECT_EQ(*static_cast<uint16_t*>(p[11]), 7);
    EXPECT_EQ(Target(p, 12), reinterpret_cast<void*>(0x1234)); // a number is read as its text
    EXPECT_EQ(*static_cast<char*>(Target(p, 13)), '\0');       // null is the empty text
}

TEST(TypeLanguage, ACallWithoutParametersHasNoParameterArray)
{
    LibraryManager manager;
    CInvDataTypeAlloc alloc(manager);
    void** p = reinterpret_cast<void**>(&manager);
    EXPECT_EQ(alloc.SetParams({}, Json(), p), "");
    EXPECT_EQ(p, nullptr);
}

TEST(TypeLanguage, RefusesValuesThatDoNotFit)
{
    const struct {
        std::vector<std::string> types;
        const char* values;
        int code; // 0: the JSON reading's own error
        const char* detail;
    } cases[] = {
        {{"int[]"}, "[[1]]", 10049, "Array length not indicated."},
        {{"int[#2]", "int"}, "[[1], \"x\"]", 10049, "Unable to get array length from the input parametr."},
        {{"int[#5]"}, "[[1]]", 10049, "Unable to get array length from the input parametr."},
        {{"long"}, "[null]", 10051, "AllocInputType(): Input variable empty"},
        {{"address"}, "[null]", 10051, "AllocInputType(): Input variable empty"},
        {{"int[2]"}, "[5]", 10050, "AllocInputType(): Wanted to copy array, but Json val is not an array"},
        {{"char[]"}, "[5]", 10052, "AllocInputType(): Wanted to copy string, but Json val is not a string"},
        {{"void*"}, "[[1]]", 10055, "CopyAtomicType(): Unable to retype string to address in memory"},
        {{"char[3]"}, "[\"abc\"]", 10009, "AllocInputType(): value does not fit the array of 3 'char[3]'"},
        {{"int[2]"}, "[[1,2,3]]", 10009, "AllocInputType(): value does not fit the array of 2 'int[2]'"},
        {{"long**"}, "[5]", 10009, "AllocInputType(): a pointer chain of several levels takes no value: 'long**'"},
        {{"void"}, "[5]", 10009, "SetParams(): a parameter of type 'void' cannot be passed"},
        {{"int[#1]"}, "[100000000]", 10001, "AllocMemory(): Unable to allocate memory"},
        {{"unsigned int"}, "[-1]", 0, ""},
        {{"int"}, "[4294967296]", 0, ""},
        {{"int"}, "[\"5\"]", 0, ""},
        {{"int"}, "{\"a\":1}", 0, ""},
    };
    LibraryManager manager;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        CInvDataTypeAlloc alloc(manager);
        void** p = nullptr;
        try {
            alloc.SetParams(c.types, Json::parse(c.values), p);
            ADD_FAILURE() << "accepted";
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetDetail(), c.detail);
        } catch (const std::runtime_error&) {
            EXPECT_EQ(c.code, 0);
        }
    }
}

TEST(TypeLanguage, ReadsOutputDescriptions)
{
    LibraryManager manager;
    CInvDataTypeAlloc alloc(manager);
    OutputDescription o("  #2   unsigned long*  long ");
    alloc.ParseOutputType(o);
    EXPECT_EQ(o.parameterNumber, 2);
    EXPECT_EQ(o.name, "long");
    EXPECT_EQ(o.description.baseName, "long");
    EXPECT_EQ(o.description.pointerCount, 1);
    for (const char* bad : {"", "   ", "#x long", "#1 bool string", "unsigned long"}) {
        SCOPED_TRACE(bad);
        OutputDescription b(bad);
        try {
            alloc.ParseOutputType(b);
            ADD_FAILURE() << "accepted";
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), 10053);
            EXPECT_EQ(e.GetDetail(), std::string("ParseOutputType(): error when parsing output data type ") + bad);
        }
    }
}

} // namespace
} // namespace QelREVOduroruVodu
