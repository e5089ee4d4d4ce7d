/*
 * Checks how TSignerCertServices thins out certificate records by holder and kind, and how it
 * joins a reader and a key into a container name.
 */
#include "signer/TSignerCertServices.h"

#include <gtest/gtest.h>

namespace {

TCertInfo Holder(const std::string& userId, const std::string& subject, bool qualified, uint64_t notBefore) {
    TCertInfo record;
    record.userId = userId;
    record.subjectName = subject;
    record.notBefore = notBefore;
    // This one statement OID is what makes IsQualified answer true for the record.
    if (qualified)
        record.qcStatementOids.push_back("0.4.0.1862.1.1");
    return record;
}

// One record per holder and kind, the one that starts last, in the order
// the holders first appear.
TEST(TSignerCertServices, NewestPerHolderAndKind) {
    TSignerCertServices services;
    const std::vector<TCertInfo> records = {
        Holder("u1", "A", false, 10), Holder("u1", "A", false, 30), Holder("u1", "A", true, 20),
        Holder("", "B", false, 5),    Holder("", "B", false, 4),    Holder("u1", "A", false, 25),
    };
    std::vector<TCertInfo> out;
    // For u1 the plain records 10, 30 and 25 leave 30, and the qualified 20 stays beside it. B has
    // no user id and keeps 5 over 4.
    services.SelectNewestPerHolder(records, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].notBefore, 30u);
    EXPECT_FALSE(out[0].IsQualified());
    EXPECT_EQ(out[1].notBefore, 20u);
    EXPECT_TRUE(out[1].IsQualified());
    EXPECT_EQ(out[2].subjectName, "B");
    EXPECT_EQ(out[2].notBefore, 5u);
    EXPECT_EQ(services.MakeFullContainerName("Reader 0", "key"), "\\\\.\\Reader 0\\key");
}

} // namespace
