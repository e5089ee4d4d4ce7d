// A PIN converted on its way to a card leaves no copy in memory given back:
// a program of its own, whose global operator delete searches every block
// given back for the PIN's forms first.
#include <gtest/gtest.h>

#include <any>
#include <functional>

#include "platform/TextConv.h"
#include "testsupport/FreedMemoryWatch.h"

using namespace qelwin;
using TestSupport::FreedMemoryWatch;

namespace {

// The PIN as UTF-8, UTF-32 and UTF-16 bytes.
std::vector<std::vector<uint8_t>> Forms(const std::string& pin)
{
    const std::u16string utf16(pin.begin(), pin.end());
    const auto* begin = reinterpret_cast<const uint8_t*>(utf16.data());
    return {FreedMemoryWatch::Bytes(pin), FreedMemoryWatch::Bytes(std::wstring(pin.begin(), pin.end())),
            std::vector<uint8_t>(begin, begin + utf16.size() * sizeof(char16_t))};
}

template <typename T>
const T& Value(const std::optional<T>& result)
{
    return result.value();
}

template <typename T>
const T& Value(const T& result)
{
    return result;
}

// Checks a conversion's result and keeps it in `kept`.
template <typename Result, typename Expected>
void Check(std::any& kept, Result result, const Expected& expected)
{
    EXPECT_EQ(Value(result), expected);
    kept = std::move(result);
}

} // namespace

TEST(TextConvFreedMemory, ConversionsLeaveNoPinBehind)
{
    // A short PIN (the conversion buffers only) and a long passphrase (every
    // copy on the heap).
    for (const std::string pin : {"91827364", "correct horse battery staple 1"}) {
        const std::wstring wide(pin.begin(), pin.end());
        const std::u16string utf16(pin.begin(), pin.end());
        const std::string utf16le(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
        const struct {
            const char* name;
            std::function<void(std::any& kept)> convert;
        } cases[] = {
            {"Utf8ToWide", [&](std::any& kept) { Check(kept, Utf8ToWide(pin), wide); }},
            {"WideToUtf8", [&](std::any& kept) { Check(kept, WideToUtf8(wide), pin); }},
            {"WideToUtf16", [&](std::any& kept) { Check(kept, WideToUtf16(wide), utf16); }},
            {"Utf16ToWide", [&](std::any& kept) { Check(kept, Utf16ToWide(utf16), wide); }},
            {"WideToUtf16LeBytes", [&](std::any& kept) { Check(kept, WideToUtf16LeBytes(wide), utf16le); }},
            {"Utf16LeBytesToWide", [&](std::any& kept) { Check(kept, Utf16LeBytesToWide(utf16le), wide); }},
            {"Utf8ToCodePage", [&](std::any& kept) { Check(kept, Utf8ToCodePage(pin, 1250), pin); }},
            {"CodePageToUtf8", [&](std::any& kept) { Check(kept, CodePageToUtf8(pin, 1250), pin); }},
            {"NarrowToWide", [&](std::any& kept) { Check(kept, NarrowToWide(pin), wide); }},
            {"Utf8ToWideLossy", [&](std::any& kept) { Check(kept, Utf8ToWideLossy(pin), wide); }},
            {"WideToUtf8Lossy", [&](std::any& kept) { Check(kept, WideToUtf8Lossy(wide), pin); }},
        };
        for (const auto& c : cases) {
            std::any kept; // the result is the caller's to wipe: it goes after the watch
            FreedMemoryWatch watch(Forms(pin));
            c.convert(kept);
            EXPECT_EQ(watch.LeftBehind(), 0) << c.name << " of " << pin.size() << " characters";
        }
    }
}
