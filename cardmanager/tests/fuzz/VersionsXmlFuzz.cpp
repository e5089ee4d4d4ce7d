// Any bytes as a downloaded versions.xml, read the way the update dialog
// reads it: the file, the entry for the installed version, its checks and
// the download paths of its files, which never leave the download folder.
#include "QelUpdate.h"
#include "VersionsXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QString>

namespace {

void Write(const std::string& path, const void* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string down = [] {
        char pattern[] = "/tmp/qelversionsfuzz-XXXXXX";
        const std::string base = mkdtemp(pattern);
        ::setenv("QEL_PROGRAMDATA", base.c_str(), 1);
        static const std::string cleanup = base;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(cleanup, ignored);
        });
        const std::string folder = updateFolder().toStdString() + "/down";
        std::filesystem::create_directories(folder + "/update");
        const std::string url = "https://updates.example/dist/versions.xml\n";
        Write(folder + "/update/._QEL_UPGRADE_url", url.data(), url.size());
        return folder;
    }();
    Write(down + "/versions.xml", data, size);
    QelUpdate update;
    if (!update.FindUrl())
        std::abort();
    if (!update.LoadVersionsXml())
        return 0;
    // The installed version of the dialog's check is empty without a
    // service answer: the default entry, as for any unknown version.
    if (!update.SelectInstaller())
        return 0;
    update.CheckNewVersionAgainstVersionsXml();
    const QString folder = QString::fromStdString(down) + QLatin1Char('/');
    for (int i = -1; i < update.GetDownloadCount(); ++i) {
        const QString path = update.GetDownloadedFilePath(i);
        if (!path.isEmpty() && (!path.startsWith(folder) || path.indexOf(QLatin1Char('/'), folder.size()) >= 0))
            std::abort();
    }
    return 0;
}
