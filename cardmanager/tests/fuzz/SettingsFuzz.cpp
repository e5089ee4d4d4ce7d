// Any bytes as Tarnel.ini, read through every getter of Settings, then
// written: a changed key and an added one read back as written.
#include "cardmanager/Settings.h"
#include "platform/IniFile.h"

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
    // The keyboard type replaces or adds a line in [Minidriver]; the date
    // goes after the list's address in [CACertificates].
    const int keyboardType = size > 0 && data[0] % 2 ? 1 : 3;
    {
        Settings writer; // writes when it goes
        writer.setKeyboardType(keyboardType);
        writer.setValue(QStringLiteral("CACertificates/Last-Modified"),
                        QStringLiteral("Mon, 01 Jan 2024 00:00:00 GMT"));
    }
    // Bytes the drivers' reader does not look at (past its bounds) may hide
    // what is added at the end.
    if (size >= Tarnel::Core::IniFile::kMaxFileSize / 2)
        return 0;
    Settings after;
    if (after.getKeyboardType() != keyboardType ||
        after.value(QStringLiteral("CACertificates/Last-Modified")).toString() !=
            QStringLiteral("Mon, 01 Jan 2024 00:00:00 GMT"))
        std::abort();
    return 0;
}
