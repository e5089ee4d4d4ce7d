// The properties file reader: any bytes give the PKCS12 text and at most
// 100 history entries, or an OvkxException with a code of the file's own.
#include "ExtensionLog.h"
#include "OvkxException.h"
#include "PropertiesFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QelPennonExt::NamedLogger logger(nullptr);
    const std::vector<uint8_t> xml(data, data + size);
    std::wstring pkcs12;
    size_t entries = 0;
    try {
        QelPennonExt::ReadProperties(xml, logger, pkcs12, [&](const QelPennonExt::HistoryText& item) {
            if (item.pem.empty() || ++entries > QelPennonExt::kMaxHistory)
                std::abort();
        });
    } catch (const QelPennonExt::OvkxException& error) {
        const int32_t code = error.GetErrorNumber();
        if (code != 104 && (code < 109 || code > 112))
            std::abort();
    }
    return 0;
}
