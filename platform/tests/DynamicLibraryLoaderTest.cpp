#include "platform/DynamicLibraryLoader.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(DynamicLibraryLoaderTest, LoadsResolvesAndFrees)
{
    LibraryHandle library = LoadLibraryFile(QEL_LOADER_PROBE);
    ASSERT_NE(library, nullptr) << LibraryLoaderErrorText();
    SetLastError(0);
    auto answer = reinterpret_cast<int (*)()>(LibrarySymbol(library, "ProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetLastError(), 0u) << "a found symbol leaves the last error alone";

    EXPECT_EQ(LibrarySymbol(library, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), kErrorProcNotFound);
    EXPECT_NE(LibraryLoaderErrorText().find("NoSuchFunction"), std::string::npos);
    FreeLibraryFile(library);
}

TEST(DynamicLibraryLoaderTest, FailuresSetTheModuleError)
{
    for (const char* name : {"/nonexistent/libnothing.so", "", "/etc/hostname"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryFile(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), kErrorModuleNotFound) << name;
        EXPECT_FALSE(LibraryLoaderErrorText().empty()) << name;
    }
    EXPECT_EQ(LibrarySymbol(nullptr, "x"), nullptr);
    EXPECT_EQ(GetLastError(), kErrorProcNotFound);
    FreeLibraryFile(nullptr);
}
