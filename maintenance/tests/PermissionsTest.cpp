#include "maintenance/IMException.h"
#include "maintenance/Permissions.h"
#include "TempTree.h"

#include <platform/TextConv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QelMaintenance;

namespace {

std::wstring W(const std::string& text)
{
    return qelwin::Utf8ToWideLossy(text);
}

int ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qelstd::QelException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

Permissions BackupDacl()
{
    Permissions dacl;
    EXPECT_TRUE(dacl.AddAllowedAce(SidFromString(L"S-1-5-32-544"), kAllFileAccess));
    EXPECT_TRUE(dacl.AddAllowedAce(SidFromString(L"S-1-5-32-545"), kReadAndExecute));
    return dacl;
}

TEST(MaintenanceSid, StringForms)
{
    for (const wchar_t* text : {L"S-1-5-32-544", L"S-1-5-32-545", L"S-1-22-1-65534", L"S-1-22-2-100"})
        EXPECT_EQ(SidFromString(text).ToString(), text);
    EXPECT_EQ(SidFromString(L"S-1-22-1-0"), Sid::Administrators());
    for (const wchar_t* text : {L"", L"S-1-5-18", L"S-1-22-1-", L"S-1-22-1-01", L"S-1-22-1-4294967295", L"S-1-22-1-1x"}) {
        try {
            SidFromString(text);
            FAIL() << text;
        } catch (const qelstd::QelException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 100);
            EXPECT_EQ(e.GetErrorMessage(), L"ConvertStringSidToSid failed");
        }
    }
}

TEST(MaintenancePermissions, AddAllowedAceRefusesWhatTheMappingCannotExpress)
{
    Permissions dacl;
    EXPECT_FALSE(dacl.AddAllowedAce(Sid(), kAllFileAccess));
    EXPECT_FALSE(dacl.AddAllowedAce(Sid::Users(), 0x20001)); // no file, service or key mask
    EXPECT_TRUE(dacl.AddAllowedAce(Sid::Users(), kReadAndExecute));
    EXPECT_FALSE(dacl.AddAllowedAce(Sid::Users(), kAllFileAccess)); // one "other" entry only
    EXPECT_EQ(dacl.GetEntries().size(), 1u);
    EXPECT_EQ(dacl.GetEntries()[0].inheritance, kObjectInherit | kContainerInherit);
}

// Service and key masks belong to services and keys: a file cannot carry them.
TEST(MaintenancePermissions, ServiceAndKeyMasksAreNoFileAccess)
{
    TempTree tree;
    const std::wstring path = qelwin::Utf8ToWideLossy(tree.Write("f", "x"));
    for (uint32_t mask : {kServiceAllAccess, kServiceUserAccess, kKeyAllAccess, kKeyRead}) {
        Permissions dacl;
        EXPECT_TRUE(dacl.AddAllowedAce(Sid::Users(), mask)) << mask;
        try {
            dacl.SavePermissionsToFile(path);
            ADD_FAILURE() << mask;
        } catch (const qelstd::QelException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 128);
        }
    }
    Permissions unopened;
    try {
        unopened.SavePermissionsToService(nullptr);
        ADD_FAILURE();
    } catch (const qelstd::QelException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 128);
    }
}

TEST(MaintenancePermissions, EqualPermissionsComparesInOrder)
{
    Permissions a = BackupDacl();
    Permissions same = BackupDacl();
    Permissions swapped;
    swapped.AddAllowedAce(Sid::Users(), kReadAndExecute);
    swapped.AddAllowedAce(Sid::Administrators(), kAllFileAccess);
    Permissions otherMask;
    otherMask.AddAllowedAce(Sid::Administrators(), kAllFileAccess);
    otherMask.AddAllowedAce(Sid::Users(), kAllFileAccess);
    Permissions three = BackupDacl();
    three.AddAllowedAce(Sid::ForUser(65534), kAllFileAccess);
    EXPECT_TRUE(a.EqualPermissions(same));
    EXPECT_TRUE(Permissions().EqualPermissions(Permissions()));
    EXPECT_FALSE(a.EqualPermissions(swapped));
    EXPECT_FALSE(a.EqualPermissions(otherMask));
    EXPECT_FALSE(a.EqualPermissions(three));
}

class MaintenancePermissionsOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "owners and ACLs of other users need root";
    }
    TempTree tree;
};

TEST_F(MaintenancePermissionsOnDisk, BackupDaclRoundTripsAndShowsInGetfacl)
{
    const std::string folder = tree.Path() + "/backup";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string file = tree.Write("backup/f", "x");
    const Permissions dacl = BackupDacl();
    for (const auto& path : {folder, file}) {
        dacl.SavePermissionsToFile(W(path));
        Permissions::SetFileOwner(Sid::Administrators(), W(path));
        Permissions back;
        back.AddAllowedAce(Sid::ForUser(12345), kAllFileAccess);
        back.LoadPermissionsFromFile(W(path));
        EXPECT_TRUE(back.EqualPermissions(dacl)) << path;
        EXPECT_EQ(Permissions::GetFileOwner(W(path)), Sid::Administrators());
        const std::string acl = Shell("getfacl -cp '" + path + "'");
        EXPECT_NE(acl.find("user::---\nuser:root:rwx\ngroup::---\ngroup:root:rwx\nmask::rwx\nother::r-x\n"),
                  std::string::npos)
            << acl;
    }
    const std::string acl = Shell("getfacl -cp '" + folder + "'");
    EXPECT_NE(acl.find("default:user:root:rwx\n"), std::string::npos) << acl;
    EXPECT_NE(acl.find("default:other::r-x\n"), std::string::npos) << acl;
}

TEST_F(MaintenancePermissionsOnDisk, ChangesShowAsDifferences)
{
    const std::string file = tree.Write("f", "x");
    const Permissions dacl = BackupDacl();
    dacl.SavePermissionsToFile(W(file));
    Shell("setfacl -m u:nobody:r '" + file + "'");
    Permissions extra;
    extra.LoadPermissionsFromFile(W(file));
    EXPECT_FALSE(extra.EqualPermissions(dacl));
    ASSERT_EQ(extra.GetEntries().size(), 3u);

    const std::string plain = tree.Write("plain", "x");
    ::chmod(plain.c_str(), 0755);
    Permissions mode;
    mode.LoadPermissionsFromFile(W(plain));
    EXPECT_FALSE(mode.EqualPermissions(dacl));
    EXPECT_EQ(mode.GetEntries().size(), 3u); // owner, owning group, other

    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    Permissions::SetFileOwner(Sid::ForUser(nobody->pw_uid), W(file));
    EXPECT_EQ(Permissions::GetFileOwner(W(file)), Sid::ForUser(nobody->pw_uid));
}

TEST_F(MaintenancePermissionsOnDisk, FailuresRaiseTheirCodes)
{
    const std::string missing = tree.Path() + "/missing";
    const std::string link = tree.Path() + "/link";
    const std::string target = tree.Write("target", "x");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const Permissions dacl = BackupDacl();
    EXPECT_EQ(ErrorOf([&] { dacl.SavePermissionsToFile(W(missing)); }), 128);
    EXPECT_EQ(ErrorOf([&] { dacl.SavePermissionsToFile(W(link)); }), 128);
    Permissions loaded;
    EXPECT_EQ(ErrorOf([&] { loaded.LoadPermissionsFromFile(W(missing)); }), 127);
    EXPECT_EQ(ErrorOf([&] { loaded.LoadPermissionsFromFile(W(link)); }), 127);
    EXPECT_EQ(ErrorOf([&] { Permissions::GetFileOwner(W(missing)); }), 154);
    EXPECT_EQ(ErrorOf([&] { Permissions::SetFileOwner(Sid::Administrators(), W(missing)); }), 155);
    EXPECT_EQ(ErrorOf([&] { Permissions::SetFileOwner(Sid::Users(), W(target)); }), 155);
    Permissions::SetFileOwner(Sid::Administrators(), W(link));
    EXPECT_EQ(Permissions::GetFileOwner(W(link)), Sid::Administrators());
}

} // namespace
