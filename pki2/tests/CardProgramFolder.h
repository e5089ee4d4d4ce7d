// A card test's own settings folders and the smart-card key storage
// provider's PKCS#11 module (the card CSPs read it too) set to ours.
#pragma once

#include "testsupport/CardKeyStorage.h"
#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

class CardProgramFolder {
public:
    // Empty when the folder could not be made.
    static std::string Make(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return std::string();
        setenv("QEL_PROGRAMDATA", (pattern + "/pd").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (pattern + "/cfg").c_str(), 1);
        setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        const std::string module = QEL_PKCS11_MODULE;
        EXPECT_TRUE(TestSupport::SetCardKeyStorageModule(module));
        return pattern;
    }
    static void Remove(const std::string& folder)
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// A test with such a folder of its own, named after `Prefix`.
template <const char* Prefix>
class CardProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = CardProgramFolder::Make(Prefix);
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override { CardProgramFolder::Remove(m_folder); }

    std::string m_folder;
};
