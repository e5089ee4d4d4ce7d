/*
 * Checks how an upgrade code leads to an installed package and how that package's properties are
 * read. The link is a registry value whose name is the code and whose data is the package name.
 * Results are compared with what dpkg-query reports on the machine, so the openssl package must be
 * installed there.
 */
#include "platform/InstalledProducts.h"
#include "platform/Registry.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

using namespace qelwin;

namespace {

const char kCode[] = "{A235EACF-628C-4142-A237-50BB705F8307}";

// Uses the code as the value name and the package as its string data. The size passed is one more
// than the text's length because REG_SZ data includes its NUL.
void MapUpgradeCode(const std::string& code, const std::string& package)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\UpgradeCodes", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, code.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(package.c_str()),
                             static_cast<DWORD>(package.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

TEST(InstalledProducts, AMappedInstalledPackageIsTheProduct)
{
    storagetest::Sandbox sandbox;
    std::string product;
    // Without a mapping the enumeration ends at once.
    EXPECT_EQ(MsiEnumRelatedProducts(kCode, 0, 0, product), ERROR_NO_MORE_ITEMS);
    MapUpgradeCode(kCode, "openssl");
    // The upgrade code is a value name: its case does not matter.
    ASSERT_EQ(MsiEnumRelatedProducts("{a235eacf-628c-4142-a237-50bb705f8307}", 0, 0, product), ERROR_SUCCESS);
    EXPECT_EQ(product, "openssl");
    // One code maps to one package, so index 1 is already past the end.
    EXPECT_EQ(MsiEnumRelatedProducts(kCode, 0, 1, product), ERROR_NO_MORE_ITEMS);

    // The version is asked for at run time, as it changes with the system's packages.
    auto expected = storagetest::RunProgram({"dpkg-query", "-W", "-f=${Version}", "openssl"}, sandbox / "v.txt");
    ASSERT_EQ(expected.code, 0);
    auto summary =
        storagetest::RunProgram({"dpkg-query", "-W", "-f=${binary:Summary}", "openssl"}, sandbox / "s.txt");
    std::string value;
    ASSERT_EQ(MsiGetProductInfo("openssl", "VersionString", value), ERROR_SUCCESS);
    EXPECT_EQ(value, expected.out);
    ASSERT_EQ(MsiGetProductInfo("openssl", "InstalledProductName", value), ERROR_SUCCESS);
    EXPECT_EQ(value, summary.out);
    EXPECT_EQ(MsiGetProductInfo("openssl", "Publisher", value), ERROR_UNKNOWN_PROPERTY);
}

TEST(InstalledProducts, NoProductWithoutAnInstalledPackage)
{
    storagetest::Sandbox sandbox;
    // A name that is not installed, one that looks like an option, two names in one string and an
    // empty name: none may pass for a product.
    struct Case {
        const char* code;
        const char* package;
    } cases[] = {
        {"{00000000-0000-0000-0000-000000000001}", "qel-no-such-package"},
        {"{00000000-0000-0000-0000-000000000002}", "--help"},
        {"{00000000-0000-0000-0000-000000000003}", "openssl openssh-client"},
        {"{00000000-0000-0000-0000-000000000004}", ""},
    };
    for (const Case& c : cases) {
        MapUpgradeCode(c.code, c.package);
        // Filled beforehand, so the empty strings expected below show that a failing call clears
        // its output.
        std::string product = "x", value = "x";
        EXPECT_EQ(MsiEnumRelatedProducts(c.code, 0, 0, product), ERROR_NO_MORE_ITEMS) << c.package;
        EXPECT_EQ(product, "");
        EXPECT_EQ(MsiGetProductInfo(c.package, "VersionString", value), ERROR_UNKNOWN_PRODUCT) << c.package;
        EXPECT_EQ(value, "");
    }
}
