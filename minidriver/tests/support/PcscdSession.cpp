/*
 * Keeps one module and one temporary folder for the whole program and builds ready-to-use tables
 * on them. ModuleEnvironment::SetUp has to run before an AcquiredTable is made, because
 * TheModule() is null until then and again after TearDown. The signing and container map helpers
 * work through a table's entries and give its buffers back through the table's own free callback.
 */
#include "PcscdSession.h"

#include <algorithm>
#include <cstdlib>

namespace MinidriverTest {
namespace {

Module*& LoadedModule()
{
    static Module* module = nullptr;
    return module;
}

} // namespace

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReaderName(int n)
{
    // With n = 1 and CARDSIM_READER_1 set to "Sim", the name is "Sim 00 00".
    return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00";
}

TestSupport::TempDir& Folder()
{
    static TestSupport::TempDir folder;
    return folder;
}

std::string LogPath()
{
    return Folder() / "minidriver.log";
}

Module* TheModule()
{
    return LoadedModule();
}

size_t LogCount(const std::string& text)
{
    // Counts lines, not occurrences: a line that holds the text twice adds 1. A log that does not
    // exist yet gives 0.
    size_t count = 0;
    for (const std::string& line : ReadLines(LogPath()))
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

void ModuleEnvironment::SetUp()
{
    const std::string ini = ini_();
    // A failure recorded inside ini_ does not stop it from returning a text, so it is caught here
    // before the module loads with it.
    ASSERT_FALSE(::testing::Test::HasFailure());
    LoadedModule() = new Module(Folder().Path(), ini);
    ASSERT_TRUE(LoadedModule()->Loaded()) << Module::Path();
}

void ModuleEnvironment::TearDown()
{
    if (::testing::UnitTest::GetInstance()->failed_test_count() > 0 && !Env("CARDSIM_WORKDIR").empty())
        TestSupport::WriteText(Env("CARDSIM_WORKDIR") + "/minidriver.log", ReadText(LogPath()));
    delete LoadedModule();
    LoadedModule() = nullptr;
}

AcquiredTable::AcquiredTable(int n, qelwin::DWORD version) : reader(ReaderName(n)), table(version, &reader)
{
    code = TheModule()->acquire(table.Data(), 0);
}

AcquiredTable::~AcquiredTable()
{
    // The field starts as zero, so null here means acquire attached nothing to delete. This body
    // runs before the members go, so the reader is still connected during deleteContext.
    if (table->pvVendorSpecific != nullptr)
        TheModule()->deleteContext(table.Data());
}

qelwin::DWORD AddMapRecord(qelwin::CARD_DATA* table, const std::u16string& name, uint16_t signatureBits)
{
    Bytes map = ReadFile(table, "mscp", "cmapfile").content;
    qelwin::CONTAINER_MAP_RECORD record{};
    // A name of 45 units is cut to its first 39; the zeroed record leaves the rest of the field 0.
    std::copy(name.begin(), name.begin() + static_cast<long>(std::min<size_t>(name.size(), 39)), record.wszGuid);
    record.bFlags = 0x01;
    record.wSigKeySizeBits = signatureBits;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    map.insert(map.end(), bytes, bytes + sizeof(record));
    return table->pfnCardWriteFile(table, const_cast<char*>("mscp"), const_cast<char*>("cmapfile"), 0, map.data(),
                                   static_cast<qelwin::DWORD>(map.size()));
}

SignResult SignHash(qelwin::CARD_DATA* table, uint8_t container, qelwin::DWORD keySpec, const Bytes& hash,
                    qelwin::ALG_ID algorithm)
{
    Bytes data = hash;
    qelwin::CARD_SIGNING_INFO info{};
    info.dwVersion = 1;
    info.bContainerIndex = container;
    info.dwKeySpec = keySpec;
    info.aiHashAlg = algorithm;
    info.pbData = data.data();
    info.cbData = static_cast<qelwin::DWORD>(data.size());
    SignResult result{table->pfnCardSignData(table, &info), {}};
    if (result.code == 0) {
        result.bytes.assign(info.pbSignedData, info.pbSignedData + info.cbSignedData);
        table->pfnCspFree(info.pbSignedData);
        // The entry returns the lowest byte first: 01 02 03 becomes 03 02 01.
        std::reverse(result.bytes.begin(), result.bytes.end());
    }
    return result;
}

} // namespace MinidriverTest
