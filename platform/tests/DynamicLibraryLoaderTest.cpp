/*
 * Loads a small probe library, resolves a symbol in it and frees it, then checks the pointer
 * results against the last error and the loader's error text. The probe exports ProbeAnswer, which
 * returns 42, so calling it proves that the resolved address is usable. The LoadedModules tests
 * watch the process's module list around the same calls, to tell taking a reference from loading.
 */
#include "platform/DynamicLibraryLoader.h"
#include "platform/LastError.h"
#include "platform/LoadedModules.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(DynamicLibraryLoaderTest, LoadsResolvesAndFrees)
{
    LibraryHandle library = LoadLibraryFile(QEL_LOADER_PROBE);
    ASSERT_NE(library, nullptr) << LibraryLoaderErrorText();
    // Cleared first, so that the zero expected below shows that a successful lookup wrote nothing.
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
    // An absent path, an empty name and an existing file that is no shared library must all end in
    // the same code.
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

namespace {

bool Listed(const std::string& path)
{
    for (const std::string& loaded : LoadedModulePaths())
        if (loaded == path)
            return true;
    return false;
}

} // namespace

TEST(LoadedModulesTest, OnlyAModuleAlreadyLoadedIsReferencedAndNothingIsLoadedBySearch)
{
    // These checks need the probe to be absent at the start, so the test above must have released
    // its handle.
    const std::string probe = QEL_LOADER_PROBE;
    ASSERT_FALSE(Listed(probe));
    SetLastError(0);
    EXPECT_EQ(ReferenceLoadedLibrary(probe), nullptr);
    EXPECT_EQ(GetLastError(), kErrorModuleNotFound);
    EXPECT_FALSE(Listed(probe)) << "asking for a module must not load it";
    EXPECT_EQ(ReferenceLoadedLibrary(""), nullptr);

    LibraryHandle loaded = LoadLibraryFile(probe);
    ASSERT_NE(loaded, nullptr) << LibraryLoaderErrorText();
    EXPECT_TRUE(Listed(probe));
    LibraryHandle second = ReferenceLoadedLibrary(probe);
    ASSERT_EQ(second, loaded);
    // The second reference keeps the module loaded after the first is gone.
    FreeLibraryFile(loaded);
    EXPECT_TRUE(Listed(probe));
    auto answer = reinterpret_cast<int (*)()>(LibrarySymbol(second, "ProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    FreeLibraryFile(second);
    // Two handles were taken and two given back, so only now may the path leave the list.
    EXPECT_FALSE(Listed(probe));
}
