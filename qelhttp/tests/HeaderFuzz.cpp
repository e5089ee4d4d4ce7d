// Reply header bytes of any shape through the field lookup and the
// Content-Disposition parameters.
#include <qelhttp/HeaderFields.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> header(data, data + size);
    for (const char* name : {"Content-Type", "Content-Disposition", "Content-Transfer-Encoding"}) {
        std::string value;
        if (QelHttp::FindHeaderField(header, name, value))
            QelHttp::DispositionParameters(value);
    }
    return 0;
}
