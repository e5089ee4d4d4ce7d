#include "agent/CInvDataTypeAlloc.h"
#include "agent/AgentText.h"
#include "agent/CallKit.h"
#include "agent/HostException.h"

#include <platform/TextConv.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QelREVOduroruVodu {
namespace {

constexpr int32_t kPointerSize = static_cast<int32_t>(sizeof(void*));

const char kNoLength[] = "Array length not indicated.";
const char kNoLengthValue[] = "Unable to get array length from the input parametr.";

bool IsEmptyValue(const Json& value)
{
    return value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
}

void ReplaceFirst(std::string& text, const std::string& what, const std::string& by)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), by);
}

// Levels of pointers between a parameter's value and its data.
int32_t LevelsOf(const ParamDescription& d)
{
    return (d.isArray ? 1 : 0) + d.pointerCount;
}

void* PointerAt(const void* address)
{
    void* pointer;
    std::memcpy(&pointer, address, sizeof pointer);
    return pointer;
}

template <typename T>
void Put(void* destination, T value)
{
    std::memcpy(destination, &value, sizeof value);
}

// The standard stream extraction of a pointer: hexadecimal digits, an
// optional leading 0x; no digit gives null.
void* ReadAddress(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value >> 60)
            return nullptr; // more than a pointer holds
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        any = true;
    }
    return any ? reinterpret_cast<void*>(static_cast<uintptr_t>(value)) : nullptr;
}

// Bytes of a well-formed UTF-8 sequence at `at`, 0 when none starts there.
size_t WellFormedSequence(const unsigned char* bytes, size_t size, size_t at)
{
    const unsigned char lead = bytes[at];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (size - at < length || bytes[at + 1] < low || bytes[at + 1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF)
            return 0;
    return length;
}

// The most bytes a text takes as a string of the response (quotes, escapes,
// and a replacement character for each byte that is not UTF-8); counting
// stops once past `limit`.
int64_t ResponseStringBytes(const char* text, size_t size, int64_t limit)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    int64_t total = 2;
    for (size_t i = 0; i < size && total <= limit;) {
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            const size_t length = WellFormedSequence(bytes, size, i);
            total += length ? static_cast<int64_t>(length) : 3;
            i += length ? length : 1;
            continue;
        }
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
            total += 2;
        else if (c < 0x20)
            total += 6;
        else
            total += 1;
        ++i;
    }
    return total;
}

// The bytes the value of an output description reads, as far as its text
// and the lengths known now tell.
int64_t DeclaredBytes(const OutputDescription& o, const CInvDataTypeAlloc::LengthOf& lengthOf)
{
    const ParamDescription& d = o.description;
    if (o.name == "string") {
        int64_t length = d.arrayLength > 0 ? d.arrayLength : 0;
        if (d.isArray && d.arrayLength == 0 && d.lengthParameter > 0)
            length = std::max<int64_t>(lengthOf(d.lengthParameter), 0);
        return length * (d.baseName == "wchar_t" ? 2 : 1);
    }
    if (o.name == "int" || o.name == "long")
        return 4;
    if (o.name == "address")
        return kPointerSize;
    return 0;
}

std::string OutputsTooLarge(const char* where, const std::string& what, int64_t bound)
{
    return std::string(where) + ": the outputs of the call " + what + " more than the " + std::to_string(bound) +
           " bytes a message may have";
}

} // namespace

bool ReadDecimal32(const std::string& text, int32_t& number)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            return false;
        any = true;
    }
    if (!any)
        return false;
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    number = static_cast<int32_t>(value);
    return true;
}

CInvDataTypeAlloc::CInvDataTypeAlloc(LibraryManager& manager) : m_manager(manager), m_log(L"CInvDataTypeAlloc")
{
    InitTypeTable();
}

CInvDataTypeAlloc::~CInvDataTypeAlloc()
{
    m_typeTable.clear();
    ClearFreeRegister();
}

void CInvDataTypeAlloc::InitTypeTable()
{
    // x86-64 Linux: a long slot is the native 8-byte long, pointers and
    // addresses 8 bytes; a wchar_t is one UTF-16 unit.
    m_typeTable = {
        {"char", {1, "c", 0}},        {"wchar_t", {2, "2", 0}}, {"short", {2, "s", 1}},
        {"int", {4, "i", 2}},         {"long", {8, "l", 3}},    {"long long", {8, "e", 4}},
        {"float", {4, "f", 5}},       {"double", {8, "d", 6}},  {"void", {0, "", 0}},
        {"*", {kPointerSize, "p", 7}}, {"address", {kPointerSize, "p", 0}}, {"2", {2, "2", 0}},
        {"4", {4, "4", 0}},           {"8", {8, "8", 0}},
    };
}

void CInvDataTypeAlloc::ParseDataType(ParamDescription& d) const
{
    std::string t = d.text;
    d.pointerCount = 0;
    while (!t.empty() && t.back() == '*') {
        t.pop_back();
        ++d.pointerCount;
    }
    size_t at = t.find("const ");
    d.constSeen = at != std::string::npos;
    if (d.constSeen)
        t.erase(at, 6);
    d.signednessSeen = false;
    for (const char* word : {"unsigned ", "signed ", "unsigned", "signed"}) {
        at = t.find(word);
        if (at != std::string::npos) {
            t.erase(at, std::strlen(word));
            d.signednessSeen = true;
            d.unsignedSeen = word[0] == 'u';
            break;
        }
    }
    d.isArray = IsArray(t, d.arrayLength, d.lengthParameter);
    if (t.empty() || t == " ")
        t = "int";
    ReplaceFirst(t, "long int", "long");
    d.baseName = t;
    auto row = m_typeTable.find(t);
    if (row == m_typeTable.end())
        throw HostException(10047, "Unknown type: " + t);
    if (d.pointerCount != 0 || d.isArray) {
        const DataTypeInfo& pointer = m_typeTable.at("*");
        d.formatCode = pointer.formatCode;
        d.kitTypeText = std::to_string(pointer.kitType);
    } else {
        d.formatCode = row->second.formatCode;
        d.kitTypeText = std::to_string(row->second.kitType);
    }
    d.size = row->second.size;
}

bool CInvDataTypeAlloc::IsArray(std::string& text, int32_t& arrayLength, int32_t& lengthParameter)
{
    arrayLength = 0;
    lengthParameter = 0;
    // The first "[" followed by a "]" on the same line, as \[(.*?)\] finds it.
    size_t open = std::string::npos, close = std::string::npos;
    for (size_t i = 0; i < text.size() && close == std::string::npos; ++i) {
        if (text[i] == '[') {
            open = i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            open = std::string::npos;
        } else if (text[i] == ']' && open != std::string::npos) {
            close = i;
        }
    }
    if (close == std::string::npos)
        return false;
    // The leftmost "[" of the line segment starts the match.
    size_t start = open;
    while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r')
        --start;
    start = text.find('[', start);
    const std::string inner = text.substr(start + 1, close - start - 1);
    text.erase(start);
    if (inner.empty())
        return true;
    int32_t number = 0;
    const bool isParameter = inner[0] == '#';
    if (!ReadDecimal32(isParameter ? inner.substr(1) : inner, number))
        throw HostException(10048, "IsArray(): Error when regex_search.");
    (isParameter ? lengthParameter : arrayLength) = number;
    return true;
}

std::string CInvDataTypeAlloc::SetParams(const std::vector<std::string>& types, const Json& values,
                                         void**& parameters)
{
    if (values.is_object())
        throw std::runtime_error("JSON value of the input values is an object, not an array");
    std::string codes;
    const size_t n = types.size();
    parameters = nullptr;
    m_parameterLevels.assign(n, 0);
    m_parameterBytes.assign(n, 0);
    if (n >= 1)
        parameters = static_cast<void**>(AllocMemory(static_cast<int64_t>(n), m_typeTable.at("*").size,
                                                     L"array of " + std::to_wstring(n) + L" pointers to parameters."));
    static const Json null;
    for (size_t i = 0; i < n; ++i) {
        ParamDescription d(types[i]);
        ParseDataType(d);
        if (d.baseName == "void" && !d.isArray && d.pointerCount == 0)
            throw HostException(10009, "SetParams(): a parameter of type '" + d.text + "' cannot be passed");
        if (d.isArray && d.arrayLength == 0)
            GetArrayLength(d, values, i);
        const Json& value = values.is_array() && i < values.size() ? values[i] : null;
        parameters[i] = AllocInputType(d, true, value);
        // The levels this call's memory really has: an array is one.
        m_parameterLevels[i] = d.isArray ? 1 : d.pointerCount;
        m_parameterBytes[i] = m_lastDataBytes;
        codes += d.formatCode;
    }
    m_log.DebugF(L"SetParams: function cinv signature: %ls", WLine(codes).c_str());
    return codes;
}

void CInvDataTypeAlloc::GetArrayLength(ParamDescription& d, const Json& values, size_t index) const
{
    if (d.lengthParameter != 0) {
        const int64_t k = d.lengthParameter;
        if (!values.is_array() || k < 1 || static_cast<size_t>(k) > values.size())
            throw HostException(10049, kNoLengthValue);
        try {
            d.arrayLength = static_cast<int32_t>(static_cast<uint32_t>(ReadUnsigned(values[k - 1], UINT64_MAX)));
        } catch (const std::exception&) {
            throw HostException(10049, kNoLengthValue);
        }
        return;
    }
    if (d.baseName == "char" || d.baseName == "wchar_t") {
        const Json& value = values.is_array() && index < values.size() ? values[index] : Json();
        d.arrayLength = static_cast<int32_t>(std::min<size_t>(ReadText(value).size() + 1, INT32_MAX));
        return;
    }
    throw HostException(10049, kNoLength);
}

void* CInvDataTypeAlloc::AllocInputType(const ParamDescription& d, bool copy, const Json& value)
{
    const int32_t pointerSize = m_typeTable.at("*").size;
    const bool empty = IsEmptyValue(value);
    if (d.isArray) {
        void* holder = AllocMemory(1, pointerSize, L"pointer to array");
        void* array = AllocMemory(d.arrayLength, d.size,
                                  L"array of " + std::to_wstring(d.arrayLength) + L" '" + W(d.text) + L"'");
        Put(holder, array);
        m_lastDataBytes = array ? static_cast<int64_t>(d.arrayLength) * d.size : 0;
        if (!copy || empty)
            return holder;
        const std::string fitFailure =
            "AllocInputType(): value does not fit the array of " + std::to_string(d.arrayLength) + " '" + d.text + "'";
        if (d.baseName == "char" || d.baseName == "wchar_t") {
            if (!value.is_string())
                throw HostException(10052, "AllocInputType(): Wanted to copy string, but Json val is not a string");
            const std::string text = value.get<std::string>();
            if (d.baseName == "char") {
                if (static_cast<int64_t>(text.size()) + 1 > d.arrayLength)
                    throw HostException(10009, fitFailure);
                std::memcpy(array, text.data(), text.size());
            } else {
                const std::u16string units = qelwin::WideToUtf16(StringToWide(text)).value_or(std::u16string());
                if (static_cast<int64_t>(units.size()) + 1 > d.arrayLength)
                    throw HostException(10009, fitFailure);
                std::memcpy(array, units.data(), units.size() * 2);
            }
            return holder;
        }
        if (!value.is_array())
            throw HostException(10050, "AllocInputType(): Wanted to copy array, but Json val is not an array");
        if (static_cast<int64_t>(value.size()) > d.arrayLength || (d.size <= 0 && d.baseName != "void"))
            throw HostException(10009, fitFailure);
        if (d.baseName == "void")
            throw HostException(10009, "AllocInputType(): an array of 'void' takes no values");
        for (size_t j = 0; j < value.size(); ++j)
            CopyAtomicType(d, static_cast<char*>(array) + j * static_cast<size_t>(d.size), value[j]);
        return holder;
    }
    if (d.pointerCount >= 1) {
        void* first = AllocMemory(1, pointerSize, L"pointer");
        void* last = first;
        for (int32_t level = 1; level < d.pointerCount; ++level) {
            void* next = AllocMemory(1, pointerSize, L"pointer");
            Put(last, next);
            last = next;
        }
        m_lastDataBytes = d.pointerCount > 1 ? pointerSize : 0;
        if (d.pointerCount == 1) {
            void* data = AllocMemory(1, d.size, L" '" + W(d.text) + L"'");
            Put(last, data);
            m_lastDataBytes = data ? d.size : 0;
        }
        if (copy && !empty) {
            if (d.baseName == "void")
                CopyAtomicType(d, last, value);
            else if (d.pointerCount == 1)
                CopyAtomicType(d, PointerAt(last), value);
            else
                throw HostException(10009, "AllocInputType(): a pointer chain of several levels takes no value: '" +
                                               d.text + "'");
        }
        return first;
    }
    void* memory = AllocMemory(1, d.size, L" '" + W(d.text) + L"'");
    m_lastDataBytes = 0;
    if (copy) {
        if (empty)
            throw HostException(10051, "AllocInputType(): Input variable empty");
        CopyAtomicType(d, memory, value);
    }
    return memory;
}

void CInvDataTypeAlloc::CopyAtomicType(const ParamDescription& d, void* destination, const Json& value) const
{
    const std::string& base = d.baseName;
    const bool asUnsigned = d.unsignedSeen;
    if (base == "void") {
        std::string text;
        try {
            text = ReadText(value);
        } catch (const std::exception&) {
            throw HostException(10055, "CopyAtomicType(): Unable to retype string to address in memory");
        }
        Put(destination, ReadAddress(text));
    } else if (base == "double") {
        Put(destination, ReadDouble(value));
    } else if (base == "float") {
        Put(destination, static_cast<float>(ReadDouble(value)));
    } else if (base == "char") {
        if (!d.signednessSeen) {
            if (!value.is_string())
                throw std::runtime_error("JSON value is not a string for a 'char'");
            const std::string text = value.get<std::string>();
            Put(destination, text.empty() ? '\0' : text[0]);
        } else {
            const int64_t number = asUnsigned ? static_cast<int64_t>(ReadUnsigned(value, UINT32_MAX))
                                              : ReadSigned(value, INT32_MIN, INT32_MAX);
            Put(destination, static_cast<uint8_t>(number));
        }
    } else if (base == "wchar_t") {
        if (!d.signednessSeen)
            Put(destination, static_cast<uint16_t>(ReadSigned(value, INT64_MIN, INT64_MAX)));
    } else if (base == "short") {
        const int64_t number = asUnsigned ? static_cast<int64_t>(ReadUnsigned(value, UINT32_MAX))
                                          : ReadSigned(value, INT32_MIN, INT32_MAX);
        Put(destination, static_cast<uint16_t>(number));
    } else if (base == "int") {
        if (asUnsigned)
            Put(destination, static_cast<uint32_t>(ReadUnsigned(value, UINT32_MAX)));
        else
            Put(destination, static_cast<int32_t>(ReadSigned(value, INT32_MIN, INT32_MAX)));
    } else if (base == "long") {
        // The reading keeps 32 bits; the slot is the native long.
        if (asUnsigned)
            Put(destination, static_cast<long>(static_cast<uint32_t>(ReadUnsigned(value, UINT64_MAX))));
        else
            Put(destination, static_cast<long>(static_cast<int32_t>(ReadSigned(value, INT64_MIN, INT64_MAX))));
    } else if (base == "long long") {
        if (asUnsigned)
            Put(destination, ReadUnsigned(value, UINT64_MAX));
        else
            Put(destination, ReadSigned(value, INT64_MIN, INT64_MAX));
    }
    // "address", "2", "4" and "8" take no value: their memory stays zero.
}

void* CInvDataTypeAlloc::AllocMemory(int64_t count, int32_t size, const std::wstring& logName)
{
    if (size <= 0)
        return nullptr;
    if (count < 0 || count > kMaxAllocationBytes / size)
        throw HostException(10001, "AllocMemory(): Unable to allocate memory");
    if (count * size > kMaxCallAllocationBytes - m_allocatedBytes)
        throw HostException(10001, "AllocMemory(): Unable to allocate memory: the call's values would take more "
                                   "than " + std::to_string(kMaxCallAllocationBytes) + " bytes together");
    // libffi widens small results to a full register: never fewer bytes.
    const size_t bytes = std::max<size_t>(static_cast<size_t>(count * size), kReturnSlotBytes);
    void* memory = std::calloc(1, bytes);
    if (!memory)
        throw HostException(10001, "AllocMemory(): Unable to allocate memory");
    m_allocatedBytes += count * size;
    m_freeRegister.push_back(
        std::unique_ptr<FreeRegisterEntry>(new FreeRegisterEntry{memory, logName, "", count * size}));
    return memory;
}

int64_t CInvDataTypeAlloc::BytesFrom(const void* address) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (at == 0)
        return -1;
    for (const auto& entry : m_freeRegister) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(entry->address);
        const uintptr_t end = start + static_cast<uintptr_t>(entry->bytes);
        if (at == start || (at > start && at < end))
            return static_cast<int64_t>(end - at);
    }
    return -1;
}

int64_t CInvDataTypeAlloc::StatedLength(const Json& values, int32_t k)
{
    if (!values.is_array() || k < 1 || static_cast<size_t>(k) > values.size())
        return 0;
    try {
        return static_cast<uint32_t>(ReadUnsigned(values[static_cast<size_t>(k - 1)], UINT64_MAX));
    } catch (const std::exception&) {
        return 0;
    }
}

void CInvDataTypeAlloc::BoundOutputs(const std::vector<std::string>& outParams, const LengthOf& lengthOf,
                                     int64_t bound) const
{
    int64_t total = 0;
    for (const std::string& text : outParams) {
        OutputDescription o(text);
        ParseOutputType(o);
        total += DeclaredBytes(o, lengthOf);
        if (total > bound)
            throw HostException(10001, OutputsTooLarge("BoundOutputs()", "would take", bound));
    }
}

void CInvDataTypeAlloc::ClearFreeRegister()
{
    for (auto& entry : m_freeRegister) {
        if (entry->kind.empty()) {
            m_log.InfoF(L"freeing memory: %ls", entry->logName.c_str());
            std::free(entry->address);
        }
    }
    m_freeRegister.clear();
    m_allocatedBytes = 0;
}

std::string CInvDataTypeAlloc::PrepareReturnType(const std::string& returnDescription, void*& buffer)
{
    ParamDescription d(returnDescription);
    ParseDataType(d);
    if (d.baseName == "void" && d.pointerCount == 0 && !d.isArray) {
        buffer = nullptr;
        m_returnBytes = 0;
        return d.formatCode;
    }
    buffer = AllocInputType(d, false, Json());
    m_returnBytes = std::max<int64_t>(d.isArray || d.pointerCount ? kPointerSize : d.size, kReturnSlotBytes);
    return d.formatCode;
}

void CInvDataTypeAlloc::ParseOutputType(OutputDescription& o) const
{
    try {
        const std::vector<std::string> words = SplitOnBlanks(o.text);
        if (words.empty())
            throw std::runtime_error("no word");
        std::string type;
        if (words.size() == 1) {
            type = words[0];
            o.parameterNumber = -1;
        } else {
            if (!ReadDecimal32(words[0].substr(1), o.parameterNumber))
                throw std::runtime_error("no parameter number");
            for (size_t i = 1; i + 1 < words.size(); ++i)
                type += (i > 1 ? " " : "") + words[i];
            if (words.size() == 2)
                type = words[1];
        }
        o.name = words.back();
        o.description = ParamDescription(type);
        ParseDataType(o.description);
    } catch (...) {
        throw HostException(10053, "ParseOutputType(): error when parsing output data type " + o.text);
    }
}

int32_t CInvDataTypeAlloc::StoreOutputValue(const OutputDescription& o, Json& value, const void* address,
                                            int64_t readable, int64_t* room) const
{
    const int64_t limit = room ? *room : INT64_MAX;
    const auto take = [&](int64_t bytes) {
        if (!room)
            return;
        if (bytes > *room)
            throw HostException(10001, "StoreOutputValue(): the outputs of the call take more bytes than a message "
                                       "may have, at '" + o.text + "'");
        *room -= bytes;
    };
    const ParamDescription& d = o.description;
    const bool wide = d.baseName == "wchar_t";
    int64_t need = 0;
    if (o.name == "string")
        need = static_cast<int64_t>(d.arrayLength > 0 ? d.arrayLength : 0) * (wide ? 2 : 1);
    else if (o.name == "int" || o.name == "long")
        need = 4;
    else if (o.name == "address")
        need = kPointerSize;
    else
        return 0;
    if (need > 0 && !address)
        return 0;
    if (readable >= 0 && need > readable)
        throw HostException(10053, "ParseOutputType(): error when parsing output data type " + o.text +
                                       ": it reads past the memory of the parameter");
    const char* bytes = static_cast<const char*>(address);
    if (o.name == "string") {
        if (!wide) {
            take(bytes ? ResponseStringBytes(bytes, static_cast<size_t>(need), limit) : 2);
            value = std::string(bytes ? bytes : "", static_cast<size_t>(need));
        } else {
            std::u16string units;
            for (int64_t i = 0; i < need / 2; ++i) {
                char16_t unit;
                std::memcpy(&unit, bytes + 2 * i, 2);
                if (unit == 0)
                    break;
                units.push_back(unit);
            }
            const std::string text = WideToUtf8(qelwin::Utf16ToWide(units).value_or(std::wstring()));
            take(ResponseStringBytes(text.data(), text.size(), limit));
            value = text;
        }
        return 0;
    }
    if (o.name == "address") {
        take(2 + 2 * kPointerSize);
        char text[2 * sizeof(void*) + 1];
        std::snprintf(text, sizeof text, "%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(PointerAt(address))));
        value = std::string(text);
        return 0;
    }
    int32_t number;
    std::memcpy(&number, address, 4);
    take(static_cast<int64_t>(std::to_string(number).size()));
    value = number;
    return number;
}

int32_t CInvDataTypeAlloc::SetReturnValue(ResponseMessage& response, const std::string& returnDescription,
                                          const void* buffer)
{
    OutputDescription o(returnDescription);
    ParseOutputType(o);
    return StoreOutputValue(o, response.document["function"]["returnVal"], buffer, m_returnBytes);
}

int64_t CInvDataTypeAlloc::ReadableBehind(size_t index) const
{
    return m_parameterBytes[index];
}

void CInvDataTypeAlloc::ProcessOutputParams(ResponseMessage& response, const CallMessage& call,
                                            void** parameters, const FreeBuffer& freeBuffer, int64_t bound,
                                            bool libraryMemory)
{
    int64_t room = bound;
    Json& values = response.document["function"]["outParamsVal"];
    values = Json::array();
    // The library's memory goes back once all outputs are read, each block
    // once, however many descriptions lead to it.
    std::vector<void*> handBack;
    for (const std::string& text : call.outParams) {
        OutputDescription o(text);
        ParseOutputType(o);
        ParamDescription& d = o.description;
        const int32_t k = o.parameterNumber;
        int32_t levels = LevelsOf(d) - (d.baseName == "void" ? 1 : 0);
        if (k < 1 || static_cast<size_t>(k) > m_parameterLevels.size() || levels < 1 ||
            levels > m_parameterLevels[k - 1])
            throw HostException(10053, "ParseOutputType(): error when parsing output data type " + text +
                                           ": it names no parameter passed by address at that depth");
        void* a = PointerAt(parameters[k - 1]);
        int64_t readable = ReadableBehind(static_cast<size_t>(k - 1));
        for (int32_t level = 1; level < levels && a; ++level) {
            if (readable >= 0 && readable < kPointerSize)
                throw HostException(10053, "ParseOutputType(): error when parsing output data type " + text +
                                               ": it reads past the memory of the parameter");
            a = PointerAt(a);
            if (!a)
                break;
            // The library's memory from here on, unless it leads back into the call's.
            readable = BytesFrom(a);
            if (readable < 0 && !libraryMemory)
                throw HostException(10053, "ParseOutputType(): error when parsing output data type " + text +
                                               ": it leads out of the memory of the call");
        }
        if (d.isArray && d.arrayLength == 0) {
            if (d.lengthParameter != 0) {
                ReadArrayLength(o, call.inParams, parameters);
            } else if (!a) {
                d.arrayLength = 0;
            } else if (d.baseName == "char" || d.baseName == "wchar_t") {
                const size_t unit = d.baseName == "char" ? 1 : 2;
                const size_t limit = readable >= 0 ? static_cast<size_t>(readable) / unit : SIZE_MAX;
                size_t count = 0;
                const char* bytes = static_cast<const char*>(a);
                for (; count < limit; ++count) {
                    if (unit == 1 ? bytes[count] == 0 : (bytes[2 * count] == 0 && bytes[2 * count + 1] == 0))
                        break;
                }
                d.arrayLength = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
            } else {
                throw HostException(10049, kNoLength);
            }
        }
        // Each value and its separator.
        if (--room < 0)
            throw HostException(10001, OutputsTooLarge("ProcessOutputParams()", "take", bound));
        Json value;
        StoreOutputValue(o, value, a, readable, &room);
        if (levels > 1 && a && BytesFrom(a) < 0 && std::find(handBack.begin(), handBack.end(), a) == handBack.end())
            handBack.push_back(a);
        values.push_back(value);
    }
    if (freeBuffer)
        for (void* memory : handBack)
            freeBuffer(memory);
}

uint32_t CInvDataTypeAlloc::ReadArrayLength(OutputDescription& o, const std::vector<std::string>& types,
                                            void** parameters) const
{
    uint32_t length = 0;
    if (!StoredLength(o.description.lengthParameter, types, parameters, length))
        throw HostException(10049, kNoLengthValue);
    o.description.arrayLength = static_cast<int32_t>(length);
    return length;
}

bool CInvDataTypeAlloc::StoredLength(int32_t p, const std::vector<std::string>& types, void** parameters,
                                     uint32_t& length) const
{
    if (p < 1 || static_cast<size_t>(p) > types.size() || static_cast<size_t>(p) > m_parameterLevels.size())
        return false;
    ParamDescription t(types[static_cast<size_t>(p - 1)]);
    ParseDataType(t);
    length = 0;
    if (!t.signednessSeen) {
        if (t.isArray || t.pointerCount < 1)
            return false;
        const void* stored = PointerAt(parameters[p - 1]);
        uint64_t value = 0;
        if (stored)
            std::memcpy(&value, stored, static_cast<size_t>(std::min<int32_t>(std::max(t.size, 0), 8)));
        length = static_cast<uint32_t>(value);
    }
    return true;
}

void CInvDataTypeAlloc::FindLastArrayOutput(const std::vector<std::string>& outParams, OutputDescription& o) const
{
    for (auto it = outParams.rbegin(); it != outParams.rend(); ++it) {
        o = OutputDescription(*it);
        ParseOutputType(o);
        if (o.description.isArray)
            return;
    }
}

void CInvDataTypeAlloc::ReplaceParameter(const OutputDescription& o, void** parameters)
{
    const int32_t k = o.parameterNumber;
    if (k < 1 || static_cast<size_t>(k) > m_parameterLevels.size() || !o.description.isArray)
        throw HostException(10049, kNoLength);
    parameters[k - 1] = AllocInputType(o.description, false, Json());
    m_parameterBytes[static_cast<size_t>(k - 1)] = m_lastDataBytes;
}

} // namespace QelREVOduroruVodu
