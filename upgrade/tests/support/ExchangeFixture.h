// A configured library against the scripted update service: schemas in a
// folder of their own, the log started and emptied, the test CA trusted.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "UpdateService.h"
#include "upgrade/Config.h"
#include "upgrade/UpdateFileList.h"

class ExchangeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The library's configuration for `service`.
    Config ConfigFor(const UpdateService& service) const;
    // Replaces a schema of the folder by one that accepts any document, so
    // that the readers' own checks show.
    void AcceptAnyAnswer(const std::string& schemaFile) const;
    // An answer with status "ok" around `payload`.
    static std::string OkAnswer(const std::string& payload, const std::string& okAttributes = "");
    static std::string ErrorAnswer(const std::string& errorContent);
    // "location|path|state|hash|size;" per file, "location|path|state;" per folder.
    static std::string Describe(const UpdateFileList& list);
    static std::string LogText();

    TempDir dir;
    std::string schemaDir;
};
