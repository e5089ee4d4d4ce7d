// Cookie requests completed into calls, with a cookie store of the test.
#include <gtest/gtest.h>

#include <json/json.h>

#include <map>

#include "activex/AxBase64.h"
#include "activex/AxException.h"
#include "activex/AxJson.h"
#include "activex/CookieCompletion.h"

using namespace qelax;

namespace {

std::string Request(const std::string& requestList, const std::string& extra = ",\"purpose\":\"cookie\"") {
    Json::Value call;
    call["function"]["name"] = "SetCookie";
    call["function"]["inParamsVal"][0] = requestList;
    call["function"]["inParamsVal"][1] = 7;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return "{\"type\":\"directive\",\"id\":5" + extra + ",\"content\":\"" +
           AxBase64Encode(Json::writeString(builder, call)) + "\"}";
}

struct Store {
    std::map<std::string, std::string> cookies{{"a", "a=1"}, {"b", "b=2"}};
    std::vector<std::string> asked;
    CookieReader Reader() {
        return [this](const std::string& url, const std::string& name, std::string& cookie) {
            asked.push_back(url + " " + name);
            auto it = cookies.find(name);
            if (it == cookies.end())
                return false;
            cookie = it->second;
            return true;
        };
    }
};

int CodeOf(const std::string& text, Store& store) {
    try {
        CompleteCookieCall(text, store.Reader());
    } catch (const AxException& e) {
        return e.Code();
    } catch (const std::exception&) {
        return 11010;
    }
    return 0;
}

} // namespace

TEST(CookieCompletion, JoinsTheCookiesIntoTheFirstParameterAndKeepsTheRest) {
    Store store;
    const std::string text =
        Request("[{\"url\":\"http://127.0.0.1/\",\"name\":\"a\"},{\"url\":\"http://127.0.0.1/\",\"name\":\"b\"}]");
    ASSERT_TRUE(CheckPurposeCookie(text));
    Json::Value completed;
    ASSERT_TRUE(ParseJson(CompleteCookieCall(text, store.Reader()), completed));
    EXPECT_EQ(completed["type"].asString(), "call");
    EXPECT_EQ(completed["purpose"].asString(), "cookie");
    EXPECT_EQ(completed["id"].asInt(), 5);
    Json::Value call;
    ASSERT_TRUE(ParseJson(AxBase64Decode(completed["content"].asString()), call));
    EXPECT_EQ(call["function"]["inParamsVal"][0].asString(), "a=1; b=2");
    EXPECT_EQ(call["function"]["inParamsVal"][1].asInt(), 7);
    EXPECT_EQ(call["function"]["name"].asString(), "SetCookie");
    EXPECT_EQ(store.asked, (std::vector<std::string>{"http://127.0.0.1/ a", "http://127.0.0.1/ b"}));

    Json::Value one;
    ASSERT_TRUE(ParseJson(CompleteCookieCall(Request("[{\"url\":\"u\",\"name\":\"b\"}]"), store.Reader()), one));
    ASSERT_TRUE(ParseJson(AxBase64Decode(one["content"].asString()), call));
    EXPECT_EQ(call["function"]["inParamsVal"][0].asString(), "b=2");
}

TEST(CookieCompletion, RefusesWithTheBridgesCodes) {
    const struct {
        std::string text;
        int code;
    } cases[] = {
        {"{\"type\":\"directive\",\"purpose\":\"cookie\",\"content\":\"!!\"}", 11009},
        {"{\"type\":\"directive\",\"purpose\":\"cookie\",\"content\":\"" + AxBase64Encode("null") + "\"}", 11007},
        {"{\"type\":\"directive\",\"purpose\":\"cookie\",\"content\":\"" + AxBase64Encode("{}") + "\"}", 11007},
        {"{\"type\":\"directive\",\"purpose\":\"cookie\",\"content\":\"" + AxBase64Encode("{\"a\":1}") + "\"}", 11009},
        {"{\"type\":\"directive\",\"purpose\":\"cookie\",\"content\":\"" + AxBase64Encode("{\"function\":5}") + "\"}",
         11010},
        {"{\"type\":\"directive\",\"purpose\":\"cookie\",\"content\":5}", 11010},
        {Request("[]"), 11007},
        {Request("null"), 11007},
        {Request("not json"), 11009},
        {Request("[5]"), 11010},
        {Request("[{\"url\":\"u\",\"name\":\"a\"},{\"url\":\"u\",\"name\":\"missing\"}]"), 11008},
        {"not json", 11009},
        {"null", 11007},
        {"{}", 11007},
    };
    for (const auto& c : cases) {
        Store store;
        EXPECT_EQ(CodeOf(c.text, store), c.code) << c.text;
    }
}

TEST(CookieCompletion, LineBreakInContentEndsTheBase64Text) {
    Store store;
    std::string text = Request("[{\"url\":\"u\",\"name\":\"a\"}]");
    const size_t content = text.find("\"content\":\"") + 20;
    text.insert(content, "\\n");
    EXPECT_EQ(CodeOf(text, store), 11009);
}

TEST(CheckPurposeCookie, OnlyCookiePurposeCounts) {
    EXPECT_TRUE(CheckPurposeCookie("{\"type\":\"directive\",\"purpose\":\"cookie\"}"));
    EXPECT_FALSE(CheckPurposeCookie("{\"type\":\"directive\",\"purpose\":\"Cookie\"}"));
    EXPECT_FALSE(CheckPurposeCookie("{\"type\":\"directive\",\"content\":\"close\"}"));
    EXPECT_THROW(CheckPurposeCookie("null"), AxException);
    EXPECT_THROW(CheckPurposeCookie("{}"), AxException);
}
