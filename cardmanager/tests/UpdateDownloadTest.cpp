// One file of an update fetched to disk from the scripted service on
// 127.0.0.1: kept only whole, bounded in size, in silence and in time,
// never written through a link.
#include "ProgramDataFixture.h"
#include "UpdateService.h"

#include "DownloadTarget.h"
#include "UpdateDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <common/QelLog.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each test gets its own scripted service and program data folder from the fixture. A fetch runs
// on the test's own thread: the helpers start the download and then turn Qt's event loop by hand
// until the done signal has stored its result.
class UpdateDownloadTest : public ProgramDataFixture {
protected:
    // Qt's network classes need an application object. It is created once and not deleted, so it
    // lasts for the whole process; argc and argv are static because QCoreApplication keeps
    // referring to them.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "cardmanager_update_test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
    std::string Target() const { return Folder() + "/setup.msi"; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(service_.port()) + path;
    }
    // Runs one download; nothing when no answer came within 20 s.
    std::optional<bool> Fetch(const std::string& path, const UpdateDownload::Limits& limits)
    {
        return FetchUrl(Url(path), limits);
    }
    // Takes the full address, so a caller can add a user and password to it. An empty result means
    // that done was not emitted in time, which is different from false, a download that reported
    // failure.
    std::optional<bool> FetchUrl(const std::string& url, const UpdateDownload::Limits& limits)
    {
        // Declared before the download, so it is destroyed after the download that uses it.
        QNetworkAccessManager network;
        UpdateDownload download(network, QUrl(QString::fromStdString(url)), QString::fromStdString(Target()), limits);
        std::optional<bool> result;
        // Connected before start(), so a result given during start() itself is not missed.
        QObject::connect(&download, &UpdateDownload::done, [&result](bool whole) { result = whole; });
        download.start();
        QElapsedTimer clock;
        clock.start();
        while (!result && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return result;
    }

    UpdateService service_;
};

// A missing file reads as an empty string. Links are followed, so the text alone does not show
// whether the path is a link.
std::string TextOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files a writer left beside the target (new files, old contents).
std::vector<std::string> LeftBeside(const std::string& folder)
{
    std::vector<std::string> names;
    // rfind with position 0 matches only at the start of the name: ".qel-x" counts, "setup.msi"
    // does not. A folder that does not exist throws here.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".qel-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(UpdateDownloadTest, KeptOnlyWholeAndWithinItsBounds)
{
    const std::string body(300000, 'M');
    const UpdateDownload::Limits defaults = UpdateDownload::defaults(false);
    // The 300000-byte body is three times this size bound, while silence (30) and total time
    // (1800) are left wide, so only the size can fail the row.
    const UpdateDownload::Limits small{100000, 30, 1800};
    // An announced value of 0 means the row sets no length of its own. 3ull << 30 is 3221225472
    // bytes, more than the default bound accepts; 400000 is 100000 more than the body delivers.
    const struct {
        const char* name;
        const char* delivery;
        unsigned long long announced;
        UpdateDownload::Limits limits;
        bool whole;
    } rows[] = {
        {"whole", "", 0, defaults, true},
        {"whole without a length", "chunked", 0, defaults, true},
        {"announces more than the bound", "", 3ull << 30, defaults, false},
        {"ends before its length", "", 400000, defaults, false},
        {"larger than the bound", "", 0, small, false},
        {"larger than the bound without a length", "chunked", 0, small, false},
        {"silent too long", "stall", 0, UpdateDownload::Limits{defaults.maxBytes, 1, 1800}, false},
        {"longer than its deadline", "drip", 0, UpdateDownload::Limits{defaults.maxBytes, 30, 1}, false},
    };
    for (const auto& row : rows) {
        // Each row uses the same target, so a file kept by an earlier row would otherwise satisfy
        // or spoil the existence check.
        std::filesystem::remove(Target());
        service_.serveFile("/dist/setup.msi", std::string(row.delivery) == "drip" ? body.substr(0, 100) : body,
                           row.announced);
        service_.deliver("/dist/setup.msi", row.delivery);
        const std::optional<bool> whole = Fetch("/dist/setup.msi", row.limits);
        ASSERT_TRUE(whole.has_value()) << row.name;
        EXPECT_EQ(*whole, row.whole) << row.name;
        EXPECT_EQ(std::filesystem::exists(Target()), row.whole) << row.name;
        if (row.whole) {
            // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 300000
            // characters.
            EXPECT_TRUE(ReadFile(Target()) == body) << row.name;
        }
        EXPECT_EQ(LeftBeside(Folder()), std::vector<std::string>()) << row.name;
    }
    // An answer other than 200, and a file that cannot be made.
    EXPECT_EQ(Fetch("/dist/missing.msi", defaults), std::optional<bool>(false));
    QNetworkAccessManager network;
    // The address is one the service knows, so the failure comes from the empty target path.
    UpdateDownload nowhere(network, QUrl(QString::fromStdString(Url("/dist/setup.msi"))), QString(), defaults);
    std::optional<bool> result;
    QObject::connect(&nowhere, &UpdateDownload::done, [&result](bool whole) { result = whole; });
    nowhere.start();
    for (int i = 0; i < 20 && !result; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(result, std::optional<bool>(false));
}

// The records of the card manager's log, kept in memory.
class MemoryLogger : public QelLog::LoggerImpl {
public:
    // Records of every level are kept, one per line.
    void Log(uint8_t, const std::string& text) override { lines += text + "\n"; }
    std::unique_ptr<FuncScope> CreateFuncScope(const char*, int, const char*, uint8_t) override { return nullptr; }
    std::string lines;
};

// A failed download's error, which Qt gives with the address, is logged
// without the address's user and password.
TEST_F(UpdateDownloadTest, AFailureIsLoggedWithoutTheAddressCredentials)
{
    auto* logger = new MemoryLogger;
    // Level and logger are shared by the whole process, so both are put back before the checks.
    const uint8_t level = QelLog::GetLogLevel();
    QelLog::SetLogLevel(QelLog::LevelAll);
    QelLog::SetLogger(logger);
    const std::string host = "127.0.0.1:" + std::to_string(service_.port());
    const std::optional<bool> result =
        FetchUrl("http://qtuser:qtsecret@" + host + "/dist/none.msi", UpdateDownload::defaults(false));
    // Copied while the logger is still installed; the checks then do not depend on its lifetime.
    const std::string lines = logger->lines;
    QelLog::SetLogger(nullptr);
    QelLog::SetLogLevel(level);
    EXPECT_EQ(result, std::optional<bool>(false));
    // Shows that the address was logged at all. Without it, an empty log would pass the two checks
    // below.
    EXPECT_NE(lines.find("http://" + host + "/dist/none.msi"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("qtsecret"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("qtuser"), std::string::npos) << lines;
}

// A link in the download folder is never written through: under the file's
// name it refuses the file.
TEST(DownloadTargetTest, LinksAreNotFollowed)
{
    TestSupport::TempDir dir;
    const std::string victim = dir.Path() + "/victim";
    const std::string target = dir.Path() + "/setup.msi";
    {
        std::ofstream(victim, std::ios::trunc) << "victim";
    }
    ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    DownloadTarget file(QString::fromStdString(target));
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("MSI", 3));
    // Opening and writing succeed with the link in place; the refusal comes only when the file is
    // to take its final name.
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(TextOf(victim), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    // The target object is still alive here, so the leftovers must be gone once commit() has
    // failed, not only after destruction.
    EXPECT_EQ(LeftBeside(dir.Path()), std::vector<std::string>());

    // Removes the link itself, not the file it names, which frees the name for the second half.
    std::filesystem::remove(target);
    DownloadTarget whole(QString::fromStdString(target));
    ASSERT_TRUE(whole.open());
    ASSERT_TRUE(whole.write("MSI", 3));
    ASSERT_TRUE(whole.commit());
    EXPECT_EQ(TextOf(target), "MSI");
    // Exactly owner read and write, 0600, whatever the umask would have allowed.
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(LeftBeside(dir.Path()), std::vector<std::string>());
}

} // namespace
