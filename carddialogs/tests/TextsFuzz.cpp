// Fuzz target: the texts file parser and the lookups over what it produced.

#include "TextsParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Feeds arbitrary bytes to ParseTexts and, if the root is an object, looks up a few keys in three
// language sections. Input that the parser refuses by an exception is a normal outcome, so what
// counts is a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const nlohmann::json texts = QelCardDialogs::Detail::ParseTexts(reinterpret_cast<const char*>(data), size);
        if (!texts.is_object())
            return 0;
        for (const char* section : {"English", "Czech", "Slovak"}) {
            const auto found = texts.find(section);
            if (found == texts.end() || !found->is_object())
                continue;
            for (const char* key : {"Ok", "Cancel", "EnterPin", "VerifyPin"}) {
                const auto text = found->find(key);
                // The type is checked first because get would throw on a number or an object.
                if (text != found->end() && text->is_string())
                    (void)text->get<std::string>().size();
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
