#include "platform/DynamicLibraryLoader.h"
#include "platform/SystemError.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(DynamicLibraryLoaderTest, LoadsResolvesAndFrees)
{
    LibraryHandle library = LoadLibraryFile(QEL_LOADER_PROBE);
    ASSERT_NE(library, nullptr) << LibraryLoaderErrorText();
    SetLastSystemError(0);
    auto answer = reinterpret_cast<int (*)()>(LibrarySymbol(library, "ProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(LastSystemError(), 0u) << "a found symbol leaves the last error alone";

    EXPECT_EQ(LibrarySymbol(library, "NoSuchFunction"), nullptr);
    EXPECT_EQ(LastSystemError(), kErrorProcNotFound);
    EXPECT_NE(LibraryLoaderErrorText().find("NoSuchFunction"), std::string::npos);
    FreeLibraryFile(library);
}

TEST(DynamicLibraryLoaderTest, FailuresSetTheModuleError)
{
    for (const char* name : {"/nonexistent/libnothing.so", "", "/etc/hostname"}) {
        SetLastSystemError(0);
        EXPECT_EQ(LoadLibraryFile(name), nullptr) << name;
        EXPECT_EQ(LastSystemError(), kErrorModuleNotFound) << name;
        EXPECT_FALSE(LibraryLoaderErrorText().empty()) << name;
    }
    EXPECT_EQ(LibrarySymbol(nullptr, "x"), nullptr);
    EXPECT_EQ(LastSystemError(), kErrorProcNotFound);
    FreeLibraryFile(nullptr);
}
