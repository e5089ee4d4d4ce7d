// The update description versions.xml and the card manager's update steps
// that need no update service: the control file, the choice of the entry,
// the version check and the download paths.
#include "LogLines.h"
#include "ProgramDataFixture.h"
#include "TarnelRegistry.h"

#include "QelUpdate.h"
#include "VersionsXml.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Writes small XML and control files into the fixture's program data folder and checks what the
// update code makes of them, so the outcome rests on local files alone. The two string helpers
// build version entries, which one fixture hands straight to VersionsXml and the other places
// where QelUpdate looks for them. VersionsXml is tested for which files it accepts and which entry
// it selects. QelUpdate is taken through FindUrl, LoadVersionsXml and SelectInstaller in that
// order, after which the download count and paths are read. The accepted address schemes depend on
// QEL_ENV, so the tests set it before those steps.
std::string Version(const std::string& body)
{
    return "<Version>" + body + "</Version>";
}

std::string Entry(const std::string& oldVersion, const std::string& msi = "https://h/setup.msi",
                  const std::string& extra = "<MsiParameters>/qn</MsiParameters>")
{
    return Version("<NewVersion>6.2.0</NewVersion>" +
                   (oldVersion.empty() ? std::string() : "<OldVersion> " + oldVersion + " </OldVersion>") +
                   "<MsiUrl>" + msi + "</MsiUrl><MsiMethod>install</MsiMethod>" + extra);
}

class VersionsXmlTest : public ProgramDataFixture {
protected:
    // The body goes in unescaped, so an unclosed element in it makes the whole document malformed.
    // Each call writes the same path and replaces the file of the call before.
    VersionsXml Read(const std::string& body)
    {
        const std::string path = Folder() + "/versions.xml";
        WriteFile(path, "<?xml version=\"1.0\"?>\n<Versions>" + body + "</Versions>");
        return VersionsXml::NewFromFile(QString::fromStdString(path));
    }
};

TEST_F(VersionsXmlTest, FileRules)
{
    // A refused file keeps no entries, even where some of them were well formed. An empty list is
    // valid, and so is a missing MsiParameters, while a second one is refused.
    const struct {
        const char* name;
        std::string body;
        bool valid;
        int entries;
    } rows[] = {
        {"one entry per version", Entry("6.0.0") + Entry("6.1.0") + Entry(""), true, 3},
        {"no versions", "", true, 0},
        {"two default entries", Entry("") + Entry(""), false, 0},
        {"two MsiUrl", Version("<NewVersion>6.2.0</NewVersion><MsiUrl>https://a/x</MsiUrl><MsiUrl>https://a/y</MsiUrl>"
                               "<MsiMethod>m</MsiMethod>"),
         false, 0},
        {"no MsiMethod", Version("<NewVersion>6.2.0</NewVersion><MsiUrl>https://a/x</MsiUrl>"), false, 0},
        {"two NewVersion", Version("<NewVersion>1</NewVersion><NewVersion>2</NewVersion><MsiUrl>https://a/x</MsiUrl>"
                                   "<MsiMethod>m</MsiMethod>"),
         false, 0},
        {"missing MsiParameters", Entry("6.0.0", "https://h/setup.msi", ""), true, 1},
        {"two MsiParameters", Entry("6.0.0", "https://h/a", "<MsiParameters>a</MsiParameters><MsiParameters>b</MsiParameters>"),
         false, 0},
        {"MsiUrl not a URL", Entry("6.0.0", "http://[bad"), false, 0},
        {"bad DependencyUrl", Entry("6.0.0", "https://h/a", "<DependencyUrl>http://[x</DependencyUrl>"), false, 0},
        {"not XML", "<Version>", false, 0},
    };
    for (const auto& row : rows) {
        const VersionsXml versions = Read(row.body);
        EXPECT_EQ(versions.isValid(), row.valid) << row.name;
        EXPECT_EQ(versions.allEntries().size(), row.entries) << row.name;
        // Reading alone selects nothing: the index stays at -1 until SelectVersion is called.
        EXPECT_EQ(versions.selected(), -1) << row.name;
    }
    EXPECT_FALSE(VersionsXml::NewFromFile(QStringLiteral("/nonexistent/versions.xml")).isValid());
}

// An address the file gives that is no URL is logged without its credentials.
TEST_F(VersionsXmlTest, AnInvalidAddressIsLoggedWithoutCredentials)
{
    // The second address has a blank inside its password, so a log line could hold only the part
    // after the blank. That is why "cret" is searched for as well as the whole word.
    for (const char* bad : {"http://u:secret@[bad/setup.msi", "https://u:se cret@[bad"}) {
        LogLines log;
        EXPECT_FALSE(Read(Entry("6.0.0", bad)).isValid()) << bad;
        // The error has to be there, or the two searches below would pass on a log that says
        // nothing.
        EXPECT_TRUE(log.Contains(QelLog::LevelError, "is not valid")) << log.Dump();
        EXPECT_EQ(log.Dump().find("secret"), std::string::npos) << log.Dump();
        EXPECT_EQ(log.Dump().find("cret"), std::string::npos) << log.Dump();
    }
}

TEST_F(VersionsXmlTest, SelectionPrefersTheInstalledVersion)
{
    // The default entry stands in the middle: 6.0.0 has index 0, the default 1 and 6.1.0 index 2.
    // A choice that just took the first or the last entry would fail one of the checks below.
    VersionsXml versions = Read(Entry("6.0.0") + Entry("") + Entry("6.1.0", "https://h/a.msi",
                                                                   "<DependencyUrl>https://h/d1</DependencyUrl>"
                                                                   "<DependencyUrl> https://h/d2 </DependencyUrl>"
                                                                   "<MsiParameters>/qn</MsiParameters>"));
    ASSERT_TRUE(versions.isValid());
    EXPECT_EQ(versions.defaultEntry(), 1);
    versions.SelectVersion(QStringLiteral("6.1.0"));
    EXPECT_EQ(versions.selected(), 2);
    ASSERT_NE(versions.selectedEntry(), nullptr);
    // The installer comes first and the dependencies follow in file order, trimmed. QelUpdate's
    // download indexes rely on this order: 0 is the installer, 1 the first dependency.
    EXPECT_EQ(versions.selectedEntry()->urls,
              (QList<QUrl>{QUrl("https://h/a.msi"), QUrl("https://h/d1"), QUrl("https://h/d2")}));
    EXPECT_EQ(versions.selectedEntry()->msiParameters, QStringLiteral("/qn"));
    // No entry names 5.9.0, so the default at index 1 replaces the earlier selection of index 2.
    versions.SelectVersion(QStringLiteral("5.9.0"));
    EXPECT_EQ(versions.selected(), 1);
    VersionsXml withoutDefault = Read(Entry("6.0.0"));
    withoutDefault.SelectVersion(QStringLiteral("5.9.0"));
    // Without a default an unknown version leaves no selection, and selectedEntry() is null, so a
    // caller has to check it before use.
    EXPECT_EQ(withoutDefault.selected(), -1);
    EXPECT_EQ(withoutDefault.selectedEntry(), nullptr);
}

class QelUpdateTest : public ProgramDataFixture {
protected:
    std::string Down() const { return dir_.Path() + "/Qel Tarnel/update/down"; }
    // The control file naming versions.xml, and versions.xml itself where
    // the dialog would have put it.
    void Place(const std::string& url, const std::string& versions)
    {
        // The control file lies one folder deeper than versions.xml, so making this path creates
        // the folder for both.
        QDir().mkpath(QString::fromStdString(Down() + "/update"));
        WriteFile(Down() + "/update/._QEL_UPGRADE_url", url);
        // The root element is called V here, not Versions as in the other fixture. The entries
        // still load in the tests below, so the root's name does not matter to the reader.
        WriteFile(Down() + "/versions.xml", "<V>" + versions + "</V>");
    }
};

TEST_F(QelUpdateTest, ControlFileAndDownloadPaths)
{
    QelUpdate update;
    // This has to run before the first Place, which writes the control file.
    EXPECT_FALSE(update.FindUrl()); // no control file
    Place("  https://h/dist/versions.xml \r\n", "");
    ASSERT_TRUE(update.FindUrl());
    // Index -1 stands for versions.xml itself, and indexes from 0 on for the files of the selected
    // entry. The blanks and the line end around the address are gone.
    EXPECT_EQ(update.GetDownloadedUrl(-1), QUrl("https://h/dist/versions.xml"));
    EXPECT_EQ(update.GetDownloadedFilePath(-1).toStdString(), Down() + "/versions.xml");
    // Nothing has been selected yet, so index 0 has an empty address and the count is 0.
    EXPECT_EQ(update.GetDownloadedUrl(0), QUrl());
    EXPECT_EQ(update.GetDownloadCount(), 0);

    // The last part of the address is judged after percent decoding: setup%20x.msi becomes "setup
    // x.msi" and passes, while %5C, %2F and %00 decode to a backslash, a slash and a null
    // character, and %2E%2E to the parent folder.
    const struct {
        const char* url;
        bool plain;
    } names[] = {
        {"https://h/dist/setup%20x.msi", true}, {"https://h/dist/..", false},  {"https://h/dist/a%5Cb.msi", false},
        {"https://h/dist/a%2Fb.msi", false},    {"https://h/dist/", false},     {"https://h/%2E%2E", false},
        {"https://h/dist/%2E", false},          {"https://h/dist/a%00b", false},
    };
    for (const auto& row : names) {
        Place(row.url, "");
        QelUpdate one;
        // A bad file name does not make FindUrl fail. It shows only as an empty path, so whoever
        // writes the file has to test for that.
        ASSERT_TRUE(one.FindUrl()) << row.url;
        EXPECT_EQ(one.GetDownloadedFilePath(-1).isEmpty(), !row.plain) << row.url;
    }
}

// The control file's address is fetched by Qt, which takes any scheme: only
// HTTPS passes, plain HTTP for the local development server as well.
TEST_F(QelUpdateTest, ControlFileAddressIsHttps)
{
    const struct {
        const char* url;
        const char* environment;
        bool accepted;
    } rows[] = {
        {"https://h/dist/versions.xml", "prod", true},
        {"HTTPS://h/dist/versions.xml", "prod", true},
        {"http://h/dist/versions.xml", "prod", false},
        {"http://h/dist/versions.xml", "test", false},
        {"http://h:8080/dist/versions.xml", "devcl", true},
        {"https://h/dist/versions.xml", "devcl", true},
        {"file:///etc/versions.xml", "prod", false},
        {"file:///etc/versions.xml", "devcl", false},
        {"data:text/xml,%3CVersions/%3E", "prod", false},
        {"data:text/xml,%3CVersions/%3E", "devcl", false},
        {"ftp://h/versions.xml", "devcl", false},
    };
    for (const auto& row : rows) {
        // The setting has to be in place before FindUrl, which judges the scheme by it: the same
        // plain HTTP scheme passes for devcl and fails for prod and test.
        SetTarnelValue("QEL_ENV", row.environment);
        Place(row.url, "");
        QelUpdate update;
        EXPECT_EQ(update.FindUrl(), row.accepted) << row.url << " " << row.environment;
        // A refused address is not kept either, so a caller that overlooked the false result would
        // still get no address to fetch.
        EXPECT_EQ(update.GetDownloadedUrl(-1).isEmpty(), !row.accepted) << row.url << " " << row.environment;
    }
}

TEST_F(QelUpdateTest, EntryChecks)
{
    // These entries have no OldVersion, so they are defaults and are chosen whatever version is
    // installed.
    auto entry = [](const std::string& msi, const std::string& dependency = std::string()) {
        return "<Version><NewVersion>6.2.0</NewVersion><MsiUrl>" + msi + "</MsiUrl><MsiMethod>install</MsiMethod>" +
               (dependency.empty() ? std::string() : "<DependencyUrl>" + dependency + "</DependencyUrl>") +
               "</Version>";
    };
    const std::string good = entry("https://h/setup.msi", "https://h/d.cab");
    // The count is that of the chosen entry even when SelectInstaller refuses it: the plain HTTP
    // installer gives false with a count of 1. Only a file without a matching entry gives 0. Two
    // files of the same name are refused because both would be saved as setup.msi in the one
    // download folder.
    const struct {
        const char* name;
        std::string versions;
        bool selected;
        int count;
        // The files that get no download path (they cannot be written).
        std::vector<int> pathless = {};
        const char* environment = "prod";
    } rows[] = {
        {"https entry", good, true, 2},
        {"plain http installer", entry("http://h/setup.msi"), false, 1},
        {"plain http installer for devcl", entry("http://h:8080/setup.msi"), true, 1, {}, "devcl"},
        {"file installer for devcl", entry("file:///tmp/setup.msi"), false, 1, {}, "devcl"},
        {"dependency named as the installer", entry("https://h/setup.msi", "https://other/x/setup.msi"), false, 2},
        {"no entry for the version", "<Version><NewVersion>6.2.0</NewVersion><OldVersion>1.0</OldVersion>"
                                     "<MsiUrl>https://h/a</MsiUrl><MsiMethod>m</MsiMethod></Version>",
         false, 0},
        {"installer named ..", entry("https://h/dist/.."), true, 1, {0}},
        {"installer named %2E%2E", entry("https://h/dist/%2E%2E"), true, 1, {0}},
        {"installer named %2e.", entry("https://h/dist/%2e."), true, 1, {0}},
        {"dependency named ..", entry("https://h/setup.msi", "https://h/d/.."), true, 2, {1}},
        {"dependency named %2E%2E", entry("https://h/setup.msi", "https://h/d/%2E%2E"), true, 2, {1}},
        {"dependency leaving by %2F..", entry("https://h/setup.msi", "https://h/d/%2F..%2Fx.cab"), true, 2, {1}},
    };
    const QString down = QString::fromStdString(Down()) + QLatin1Char('/');
    for (const auto& row : rows) {
        SetTarnelValue("QEL_ENV", row.environment);
        Place("https://h/versions.xml", row.versions);
        QelUpdate update;
        ASSERT_TRUE(update.FindUrl()) << row.name;
        ASSERT_TRUE(update.LoadVersionsXml()) << row.name;
        EXPECT_EQ(update.SelectInstaller(), row.selected) << row.name;
        EXPECT_EQ(update.GetDownloadCount(), row.count) << row.name;
        for (int i = 0; i < update.GetDownloadCount(); ++i) {
            const QString path = update.GetDownloadedFilePath(i);
            const bool pathless = std::find(row.pathless.begin(), row.pathless.end(), i) != row.pathless.end();
            EXPECT_EQ(path.isEmpty(), pathless) << row.name << " " << i;
            // A file that is written lands directly in the download folder.
            if (!path.isEmpty()) {
                // cleanPath resolves any ".." first, so a path that climbs out of the folder shows
                // up here as a different parent.
                EXPECT_EQ(QFileInfo(QDir::cleanPath(path)).absolutePath() + QLatin1Char('/'), down)
                    << row.name << " " << i;
            }
        }
    }
    // Without a service answer the offered version is empty: 6.2.0 differs.
    SetTarnelValue("QEL_ENV", "prod");
    Place("https://h/versions.xml", good);
    QelUpdate update;
    // These steps have to succeed first, so that the false result at the end comes from the
    // version check alone.
    ASSERT_TRUE(update.FindUrl());
    ASSERT_TRUE(update.LoadVersionsXml());
    ASSERT_TRUE(update.SelectInstaller());
    EXPECT_FALSE(update.CheckNewVersionAgainstVersionsXml());
}

TEST(UpdateEndpoint, EnvironmentsAndHostSettings)
{
    ::setenv("QEL_PROGRAMDATA", "/nonexistent", 1);
    EXPECT_EQ(updateEndpoint(QStringLiteral("prod")).toStdString(), "https://upgrade.qel.cz/cgi-bin/upgradeapp.cgi");
    // An unknown environment name falls back to the production address. Only test and devcl have
    // their own.
    EXPECT_EQ(updateEndpoint(QStringLiteral("other")).toStdString(), "https://upgrade.qel.cz/cgi-bin/upgradeapp.cgi");
    EXPECT_EQ(updateEndpoint(QStringLiteral("test")).toStdString(),
              "https://upgrade-test.qel.cz/cgi-bin/upgradeapp.cgi");
    EXPECT_EQ(updateEndpoint(QStringLiteral("devcl")).toStdString(), "http://localhost:8080/cgi-bin/upgradeapp.cgi");
    ::unsetenv("QEL_PROGRAMDATA");
}

} // namespace
