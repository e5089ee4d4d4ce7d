#include "common/DottedOid.h"

#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <memory>
#include <string>

namespace {

using ObjectPtr = std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)>;

ObjectPtr Object(const std::string& dotted)
{
    return ObjectPtr(OBJ_txt2obj(dotted.c_str(), 1), ASN1_OBJECT_free);
}

TEST(DottedOid, TextUpTo127CharactersElseEmpty)
{
    EXPECT_EQ(qelstd::DottedOid(OBJ_nid2obj(NID_sha256)), "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(qelstd::DottedOid(nullptr), "");

    // "1.2." and then arcs of "1." up to the wanted length.
    const auto ofLength = [](size_t length) {
        std::string text = "1.2";
        while (text.size() + 2 <= length)
            text += ".1";
        return text;
    };
    const std::string longest = ofLength(127);
    ASSERT_EQ(longest.size(), 127u);
    const ObjectPtr fits = Object(longest);
    ASSERT_TRUE(fits);
    EXPECT_EQ(qelstd::DottedOid(fits.get()), longest);

    const std::string tooLong = longest + ".1";
    const ObjectPtr over = Object(tooLong);
    ASSERT_TRUE(over);
    EXPECT_EQ(qelstd::DottedOid(over.get()), "");
}

} // namespace
