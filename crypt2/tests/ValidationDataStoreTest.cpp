/*
 * Exercises the store that keeps, for each piece of validation data, the earliest time at which it
 * is known to have existed. Adding an item again finds the entry by content and can only move its
 * time back, except that a stored 0 counts as no time and gives way to a real one. Items are kept
 * in separate lists by kind and looked up through the matching Find method.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/ValidationDataStore.h"

#include <gtest/gtest.h>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {



TEST(ValidationDataStore, KeepsTheEarliestTime)
{
    ValidationDataStore store;
    const X509Certificate good = ChainCert("good.pem");
    CryptTime found = 42;
    EXPECT_FALSE(store.FindCertificate(good, found));
    EXPECT_EQ(found, 42) << "a miss leaves the out-parameter alone";
    // The steps act on one entry in turn: 1000 replaces 2000, then 3000 is later and ignored, and
    // 0 is not taken for an even earlier time.
    const struct {
        CryptTime offered;
        CryptTime kept;
    } steps[] = {{2000, 2000}, {1000, 1000}, {3000, 1000}, {0, 1000}};
    for (const auto& step : steps) {
        const ValidationDataPOEItem& item = store.AddCertificate(good, &step.offered);
        EXPECT_EQ(item.GetTime(), step.kept) << step.offered;
        EXPECT_EQ(item.GetKind(), ValidationDataPOEItem::Certificate);
    }
    EXPECT_EQ(store.GetItems(0).size(), 1u);
    ASSERT_TRUE(store.FindCertificate(good.GetX509(), found));
    EXPECT_EQ(found, 1000);
    const CryptTime later = 5000;
    // A null time stores the entry with time 0. The certificate is loaded anew for the second
    // call, so the match rests on its content and not on the object.
    store.AddCertificate(ChainCert("inter.pem"), nullptr);
    store.AddCertificate(ChainCert("inter.pem"), &later);
    ASSERT_EQ(store.GetItems(0).size(), 2u);
    EXPECT_EQ(store.GetItems(0)[1]->GetTime(), 5000) << "a stored 0 is replaced";
    EXPECT_EQ(store.GetItems(0)[1]->GetCrl(), nullptr);
    EXPECT_FALSE(store.FindCertificate(X509Certificate(), found));
}

TEST(ValidationDataStore, CrlsOcspAndSignatureValues)
{
    ValidationDataStore store;
    const CryptTime t1 = 100, t2 = 50;
    store.AddCrl(ChainCrl("inter.crl.der"), &t1);
    store.AddCrl(ChainCrl("inter.crl.der"), &t2); // the same DER: one entry
    store.AddCrl(ChainCrl("root.crl.der"), &t1);
    EXPECT_EQ(store.GetItems(1).size(), 2u);
    CryptTime found = 0;
    ASSERT_TRUE(store.FindCrl(ChainCrl("inter.crl.der").GetX509Crl(), found));
    EXPECT_EQ(found, 50);

    const std::string good = ReadFile(PkiFile("chain/good.ocsp.der"));
    QelOcsp2Lib::OcspResponse response;
    response.Decode(reinterpret_cast<const unsigned char*>(good.data()), good.size());
    // A copy of the decoded response has to lead to the same entry and lower its time from 100 to
    // 50.
    QelOcsp2Lib::OcspResponse same = response;
    store.AddOcspResponse(response, &t1);
    store.AddOcspResponse(same, &t2);
    const std::string revoked = ReadFile(PkiFile("chain/revoked.ocsp.der"));
    QelOcsp2Lib::OcspResponse other;
    other.Decode(reinterpret_cast<const unsigned char*>(revoked.data()), revoked.size());
    store.AddOcspResponse(other, &t1);
    ASSERT_EQ(store.GetItems(2).size(), 2u);
    EXPECT_EQ(store.GetItems(2)[0]->GetTime(), 50);
    ASSERT_NE(store.GetItems(2)[0]->GetOcsp(), nullptr);

    const ByteArray value = ToBytes("signature");
    // Raw bytes are stored and matched by value; other bytes are a miss.
    store.AddKind5(value, &t1);
    EXPECT_TRUE(store.FindKind5(value, found));
    EXPECT_EQ(found, 100);
    EXPECT_FALSE(store.FindKind5(ToBytes("other"), found));
    // A kind outside the known range throws instead of giving an empty list.
    EXPECT_EQ(CodeOf([&] { store.GetItems(6); }), 102);
}

} // namespace
