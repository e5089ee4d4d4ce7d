// The reply text: the styled writer's layout, texts in the code page byte
// for byte, escapes kept.
#include "JsonApi/JsonReplyText.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

TEST(JsonReplyTextTest, CodePageBytesPassUnchangedInTheStyledLayout)
{
    Json::Value reply;
    reply["DN"] = std::string("CN=P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2");
    reply["Provider"][0]["ProviderName"] = "\xC8" "esk\xE1";
    reply["Provider"][0]["ProviderType"] = 3;
    reply["Escapes"] = std::string("a\"b\\u0001c\x01" "d\n");
    reply["Empty"] = Json::Value(Json::objectValue);
    EXPECT_EQ(QelPKI2Lib::JsonReplyText(reply),
              "{\n"
              "   \"DN\" : \"CN=P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2\",\n"
              "   \"Empty\" : {},\n"
              "   \"Escapes\" : \"a\\\"b\\\\u0001c\\u0001d\\n\",\n"
              "   \"Provider\" : [\n"
              "      {\n"
              "         \"ProviderName\" : \"\xC8" "esk\xE1\",\n"
              "         \"ProviderType\" : 3\n"
              "      }\n"
              "   ]\n"
              "}\n");
    // Without texts of the code page the text is the styled writer's own.
    Json::Value plain;
    plain["Version"] = "1.0";
    plain["List"].append(1);
    EXPECT_EQ(QelPKI2Lib::JsonReplyText(plain), Json::StyledWriter().write(plain));
}

} // namespace
