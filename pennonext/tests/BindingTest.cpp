// The binding of the client signing library: loading by path, a library
// that lacks a name, the answers of a binding that is not loaded, and the
// release functions that take null.
#include "ExtensionTestHome.h"
#include "QelPennonDll.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <filesystem>

using QelPennonExt::QelPennonDll;

namespace {

// Every method that needs the library answers "not loaded".
void ExpectNotLoaded(QelPennonDll& dll)
{
    std::wstring wide;
    std::string narrow;
    std::vector<std::string> pems;
    std::vector<TimeStampHandle*> stamps;
    std::vector<uint8_t> bytes;
    CertificateHandle* certificate = nullptr;
    const int32_t notLoaded = QelPennonDll::kNotLoaded;
    EXPECT_FALSE(dll.IsLoaded());
    EXPECT_EQ(dll.Initialize("/x/"), notLoaded);
    EXPECT_EQ(dll.Finalize(), notLoaded);
    EXPECT_EQ(dll.GetVersionLibrary(wide), notLoaded);
    EXPECT_EQ(dll.GetErrorMessage(0, 2, wide), notLoaded);
    EXPECT_EQ(dll.OpenWinCertStore(false, pems), notLoaded);
    EXPECT_EQ(dll.LoadCertificatePem("x", &certificate), notLoaded);
    EXPECT_EQ(dll.FreeCertificate(nullptr), notLoaded);
    EXPECT_EQ(dll.GetPadesTimeStamps("eA==", stamps), notLoaded);
    EXPECT_EQ(dll.SignCms("c", "d", narrow), notLoaded);
    EXPECT_EQ(dll.ComputeHash("eA==", 1, narrow), notLoaded);
    EXPECT_EQ(dll.Base64Decode("eA==", bytes), notLoaded);
    EXPECT_EQ(dll.SetPadesFont("/x"), notLoaded);
}

} // namespace

TEST(BindingTest, NotLoadedAndIncompleteLibrariesAnswerNotLoaded)
{
    QelPennonDll dll;
    ExpectNotLoaded(dll);
    EXPECT_EQ(dll.Unload(), 0);

    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir / "stub");
    std::filesystem::create_symlink(QEL_PENNONEXT_STUB, dir / "stub/libQelPennon.so");
    EXPECT_EQ(dll.Load(dir / "stub/"), QelPennonDll::kEntryPointMissing);
    ExpectNotLoaded(dll);
    EXPECT_EQ(dll.Load(dir / "missing/"), QelPennonDll::kNotLoaded);
    EXPECT_EQ(dll.Load(""), QelPennonDll::kNotLoaded);
    // The name is the home path and the file name glued, never a search.
    EXPECT_EQ(dll.Load(dir / "stub"), QelPennonDll::kNotLoaded);
    ExpectNotLoaded(dll);
}

TEST(BindingTest, LoadedLibraryAndReleasesOfNull)
{
    ASSERT_EQ(PennonExtTest::ExtensionHome::Started().Status(), 0);
    QelPennonDll& dll = QelPennonDll::Instance();
    ASSERT_TRUE(dll.IsLoaded());
    EXPECT_EQ(dll.Load("/no/such/home/"), 0); // loaded already: nothing done
    EXPECT_EQ(dll.FreeCertificate(nullptr), 0);
    EXPECT_EQ(dll.FreeCipher(nullptr), 0);
    EXPECT_EQ(dll.FreeTimeStamp(nullptr), 0);
    EXPECT_EQ(dll.FreeBuffer(nullptr), 0);
    std::wstring version;
    ASSERT_EQ(dll.GetVersionLibrary(version), 0);
    EXPECT_EQ(version, L"QelPennon Version 2.7.0.0");
    std::string hash;
    ASSERT_EQ(dll.ComputeHash("YWJj", 1, hash), 0);
    EXPECT_EQ(hash, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    std::vector<uint8_t> bytes{9};
    ASSERT_EQ(dll.Base64Decode("YWJj", bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
    std::string encoded;
    ASSERT_EQ(dll.Base64Encode(bytes, encoded), 0);
    EXPECT_EQ(encoded, "YWJj");
}
