// Container names qualified by their reader, and back.
#include <gtest/gtest.h>

#include "signer/cryptoapi/QualifiedContainer.h"

TEST(QualifiedContainer, NamesAndTheirParts) {
    struct Case {
        std::string reader;
        std::string container;
        std::string name;
    };
    const Case cases[] = {
        {"Cardsim Signer A 00 00", "Qel-Key-1", "\\\\.\\Cardsim Signer A 00 00\\Qel-Key-1"},
        {"Reader", "", "\\\\.\\Reader\\"},
        {"", "Qel-Key-1", "Qel-Key-1"},
        {"Reader", "with\\backslash", "\\\\.\\Reader\\with\\backslash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QualifiedContainerName(c.reader, c.container), c.name);
        const auto parts = SplitQualifiedContainer(c.name);
        EXPECT_EQ(parts.first, c.reader);
        EXPECT_EQ(parts.second, c.container);
    }
    // A reader given qualified already stays as it is.
    EXPECT_EQ(QualifiedContainerName("\\\\.\\Reader\\", "Key"), "\\\\.\\Reader\\Key");
    // The prefix with no separator after it: a reader alone.
    EXPECT_EQ(SplitQualifiedContainer("\\\\.\\Reader"), std::make_pair(std::string("Reader"), std::string()));
    EXPECT_EQ(SplitQualifiedContainer(""), std::make_pair(std::string(), std::string()));
}
