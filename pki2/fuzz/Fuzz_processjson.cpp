// Whole request texts through the JSON request processor, without any
// provider loaded; the reply must be JSON the library itself can read.
#include "pki2/QelPKI2.h"

#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string request(reinterpret_cast<const char*>(data), size);
    char* reply = nullptr;
    QelPKI2_ProcessJSON(request.c_str(), &reply);
    if (reply != nullptr) {
        Json::Value value;
        if (!Json::Reader().parse(reply, value) || !value.isObject())
            std::abort();
        QelPKI2_Free(reply);
    }
    char* error = nullptr;
    QelPKI2_GetError(&error);
    QelPKI2_Free(error);
    // Settings a request changed stay for the next: start each input afresh.
    QelPKI2_ProcessJSON("{\"Method\":\"SetProperty\",\"IN\":{\"Reset\":true}}", &reply);
    QelPKI2_Free(reply);
    return 0;
}
