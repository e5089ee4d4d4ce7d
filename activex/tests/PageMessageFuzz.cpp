// Page messages through the directive check and the cookie completion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "activex/AxException.h"
#include "activex/CookieCompletion.h"
#include "activex/Directive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::string content;
        if (qelax::CheckDirective(text, content) && qelax::CheckPurposeCookie(text))
            qelax::CompleteCookieCall(text, [](const std::string&, const std::string& name, std::string& cookie) {
                cookie = name + "=1";
                return name != "missing";
            });
    } catch (const qelax::AxException&) {
    } catch (const std::exception&) {
    }
    return 0;
}
