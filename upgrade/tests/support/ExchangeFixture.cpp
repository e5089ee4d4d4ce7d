/*
 * Prepares the process-wide state that an exchange test relies on, then builds the configuration,
 * answers and readable results the test works with. SetUp fills a schema folder private to the
 * test, and ConfigFor names that same folder, so a schema replaced through AcceptAnyAnswer applies
 * to configurations made before or after it. The trust bundle variable, the log and the hashing
 * state belong to the whole process, so tests in one process must run one after another.
 */
#include "ExchangeFixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/TextConv.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/Sha1Hash.h"
#include "upgrade/UpgradeLog.h"

void ExchangeFixture::SetUp()
{
    schemaDir = dir.file("schemas");
    std::filesystem::create_directories(schemaDir);
    // Copies are used because AcceptAnyAnswer overwrites files here; the schemas in the source
    // folder stay as they are.
    for (const auto& entry : std::filesystem::directory_iterator(QEL_UPGRADE_SCHEMA_DIR))
        std::filesystem::copy_file(entry.path(), schemaDir + "/" + entry.path().filename().string());
    setenv("QEL_TRUST_BUNDLE", TestPki::Get().caCertificate.c_str(), 1);
    // A failing ASSERT leaves SetUp at once; gtest then skips the test body but still calls
    // TearDown.
    ASSERT_EQ(StartLog(), QELUPGR_OK);
    ASSERT_EQ(SetLogLevel(3), QELUPGR_OK);
    ClearLog();
    ClearLastServerError();
    ASSERT_EQ(Sha1Hash::init(), QELUPGR_OK);
}

void ExchangeFixture::TearDown()
{
    unsetenv("QEL_TRUST_BUNDLE");
    Sha1Hash::close();
    SetLogLevel(0);
}

Config ExchangeFixture::ConfigFor(const UpdateService& service) const
{
    Config config;
    config.setClientApp("TarnelMgr");
    config.setDistroID("QEL-CZ");
    config.setAddress(service.address());
    config.setAgentName(L"Tarnel updater");
    // These are only path names: file() without its second argument creates no folder.
    config.setProgramPath(Wide(dir.file("program")));
    config.setDllPath(Wide(dir.file("program")));
    config.setDownloadPath(Wide(dir.file("download")));
    config.setRelaxNGPath(schemaDir);
    config.setVersion({1, 0});
    config.setLang(JazykCesky);
    return config;
}

void ExchangeFixture::AcceptAnyAnswer(const std::string& schemaFile) const
{
    // The pattern "any" refers to itself, so it matches elements of any name, nested to any depth,
    // with any attributes and text, for example <a b="c">t<d/></a>.
    WriteFile(schemaDir + "/" + schemaFile,
              "<grammar xmlns=\"http://relaxng.org/ns/structure/1.0\"><start><ref name=\"any\"/></start>"
              "<define name=\"any\"><element><anyName/><zeroOrMore><choice><attribute><anyName/></attribute>"
              "<text/><ref name=\"any\"/></choice></zeroOrMore></element></define></grammar>");
}

std::string ExchangeFixture::OkAnswer(const std::string& payload, const std::string& okAttributes)
{
    // `okAttributes` is pasted directly behind "<OK", so it must start with a space: " n=\"1\""
    // gives <OK n="1"/>. Neither argument is escaped.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QEL><Response><Body status=\"ok\"><OK" + okAttributes + "/>" +
           payload + "</Body></Response></QEL>\n";
}

std::string ExchangeFixture::ErrorAnswer(const std::string& errorContent)
{
    return "<?xml version=\"1.0\"?>\n<QEL><Response><Body status=\"error\"><Error>" + errorContent +
           "</Error></Body></Response></QEL>\n";
}

std::string ExchangeFixture::Describe(const UpdateFileList& list)
{
    std::ostringstream out;
    // Entries keep the order of the list, so comparing two descriptions also compares order.
    // Location and state appear as their numeric enum values.
    for (const FileListEntry& f : list.files)
        out << static_cast<int>(f.location) << "|" << qelwin::WideToUtf8Lossy(f.path) << "|" << static_cast<int>(f.state)
            << "|" << f.hash.print() << "|" << f.size << ";";
    for (const DirListEntry& d : list.dirs)
        out << static_cast<int>(d.location) << "|" << qelwin::WideToUtf8Lossy(d.path) << "|"
            << static_cast<int>(d.state) << ";";
    return out.str();
}

std::string ExchangeFixture::LogText()
{
    return qelwin::WideToUtf8Lossy(ReadLog(false));
}
