// Any bytes as Tarnel.ini, read through every getter of Settings.
#include "cardmanager/Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/qelsettingsfuzz-XXXXXX";
        std::string base = mkdtemp(pattern);
        ::setenv("QEL_PROGRAMDATA", base.c_str(), 1);
        const std::string product = base + "/Qel Tarnel";
        ::mkdir(product.c_str(), 0700);
        static const std::string cleanup = base;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(cleanup, ignored);
        });
        return product;
    }();
    const std::string path = folder + "/Tarnel.ini";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Settings s;
    volatile int sink = s.getKeyboardType() + s.getKeyboardSize() + s.getPinCacheValidity() +
                        s.getPinCacheValidityEsign() + s.getRememberPinCheckedByDefault() +
                        s.getRememberEsignPinCheckedByDefault() + s.getConfirmCacheUse() +
                        s.getConfirmEsignCacheUse() + s.isLogEnabled() + s.getCustomerCode() +
                        s.isUpdateEnabled() + s.isUpdateEditable() + s.getLogFile().size() +
                        s.getLanguageCode().size() + s.value(QStringLiteral("CACertificates/URL")).toString().size() +
                        s.value(QStringLiteral("CACertificates/Last-Modified")).toString().size();
    (void)sink;
    return 0;
}
