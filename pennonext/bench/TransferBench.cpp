// Peak memory of a 200 MB download into the content store and of its
// upload, each in a process of its own, beside the body's size; the goal
// is at most 2.5 times the body. Run on demand (`make bench-transfer`),
// never by the tests.
#include <pennonext/QelPennonExt.h>

#include <tsa/PeerProcess.h>

#include <cstdio>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr long long kBodyBytes = 200LL << 20;

// Runs `work` in a child; its peak resident size in bytes (-1 on failure).
template <typename Work>
long long PeakOf(Work work)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

bool Download(const std::string& url, std::string* id)
{
    char* contentId = nullptr;
    char* header = nullptr;
    int32_t status = 0;
    if (OvkxContentDownload(url.c_str(), &contentId, &status, &header) != 0)
        return false;
    if (id != nullptr)
        *id = contentId;
    OvkxFreeBuffer(contentId);
    OvkxFreeBuffer(header);
    return true;
}

// The peak of a process that did nothing but start.
long long Baseline()
{
    return PeakOf([] { return true; });
}

void Report(const char* what, long long peak, long long baseline)
{
    const double ratio = static_cast<double>(peak - baseline) / static_cast<double>(kBodyBytes);
    std::printf("%-9s peak %7.1f MB above the start, body %5.1f MB: %.2fx (goal at most 2.5x)%s\n", what,
                static_cast<double>(peak - baseline) / 1048576.0, static_cast<double>(kBodyBytes) / 1048576.0, ratio,
                ratio <= 2.5 ? "" : "  MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s content_peer.py\n", argv[0]);
        return 2;
    }
    char* script = realpath(argv[1], nullptr);
    if (script == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    const std::string peerScript = script;
    std::free(script);
    char folder[] = "/tmp/transfer-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 2;
    int result = 0;
    {
        QelTesting::PeerProcess peer({"python3", peerScript, folder}, folder);
        const std::string base = "http://127.0.0.1:" + std::to_string(peer.Port());
        const std::string large = base + "/large/" + std::to_string(kBodyBytes);
        const long long baseline = Baseline();
        const long long download = PeakOf([&] { return Download(large, nullptr); });
        // The upload's process downloads first; its peak after the download
        // is what the upload adds, measured against the download's own.
        const long long both = PeakOf([&] {
            std::string id;
            if (!Download(large, &id))
                return false;
            char* response = nullptr;
            int32_t status = 0;
            const bool sent = OvkxContentUpload(id.c_str(), (base + "/discard").c_str(), &status, &response) == 0;
            OvkxFreeBuffer(response);
            return sent && status == 200;
        });
        if (download < 0 || both < 0) {
            std::fprintf(stderr, "a transfer failed\n");
            result = 1;
        } else {
            Report("download", download, baseline);
            Report("upload", both, baseline);
        }
    }
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return result;
}
