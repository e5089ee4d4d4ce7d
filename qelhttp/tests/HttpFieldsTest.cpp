// The client's pure parts: the error table, reply header fields,
// Content-Disposition parameters and the proxy rules.
#include <qelhttp/HeaderFields.h>
#include <qelhttp/HttpException.h>
#include <qelhttp/HttpReplyValues.h>
#include <qelhttp/ProxySelection.h>

#include "ProxyRegistry.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QelHttp;

namespace {

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace

TEST(HttpException, TextsCodesAndCopies)
{
    const struct {
        int code;
        const wchar_t* text;
    } rows[] = {
        {101, L"An internal error."},
        {105, L"Error while communicating with the server."},
        {120, L"HTTP(s) Service Unavailable - http status code 503."},
        {127, L"Password contains invalid characters"},
        {138, L"Response is not time valid."},
        {139, L"Not implemented."},
        {100, L"Unspecified error"},
        {140, L"Unspecified error"},
        {-1, L"Unspecified error"},
    };
    for (const auto& row : rows) {
        const HttpException e(row.code, L"detail");
        EXPECT_EQ(e.Code, row.code);
        EXPECT_STREQ(e.Description, row.text) << row.code;
        const HttpException copy = e;
        EXPECT_STREQ(copy.Description, row.text);
        EXPECT_NE(copy.Description, e.Description);
        EXPECT_EQ(copy.Detail, L"detail");
    }
}

TEST(HeaderFields, Lookup)
{
    const std::string header = "HTTP/1.1 200 OK\r\n"
                               "content-TYPE:  text/plain \t\r\n"
                               "  X-Quoted:\"a b\"\r\n"
                               "X-One-Quote: \"\r\n"
                               ": no name\r\n"
                               "no colon\n"
                               "Content-Type: second\r\n"
                               "X-Empty:\r\n\r\n";
    const struct {
        const char* name;
        bool found;
        const char* value;
    } rows[] = {
        {"Content-Type", true, "text/plain"}, {"x-quoted", true, "a b"}, {"X-One-Quote", true, "\""},
        {"X-Empty", true, ""},                {"no colon", false, ""},   {"Missing", false, ""},
        {"", false, ""},
    };
    for (const auto& row : rows) {
        std::string value;
        EXPECT_EQ(FindHeaderField(Bytes(header), row.name, value), row.found) << row.name;
        if (row.found) {
            EXPECT_EQ(value, row.value) << row.name;
        }
    }
    std::string value;
    const std::string longName(kMaxFieldBytes + 1, 'N');
    EXPECT_FALSE(FindHeaderField(Bytes(longName + ": v\r\n"), longName, value));
    EXPECT_FALSE(FindHeaderField(Bytes("A: " + std::string(kMaxFieldBytes + 1, 'v') + "\r\n"), "A", value));
    EXPECT_TRUE(FindHeaderField(Bytes("A: " + std::string(kMaxFieldBytes, 'v') + "\r\n"), "A", value));
}

TEST(HeaderFields, DispositionParameters)
{
    using Map = std::map<std::string, std::string>;
    const struct {
        const char* value;
        Map parameters;
    } rows[] = {
        {"attachment; filename=a.zip", {{"FILENAME", "a.zip"}}},
        {"attachment; filename=\"a.zip\"", {{"FILENAME", "a.zip"}}},
        {"attachment; filename=a.zip; size=10", {{"FILENAME", "a.zip"}, {"SIZE", "10"}}},
        {"attachment", {}},
        {"inline;; =x; k=1; K = \" 2 \"", {{"K", "2"}}},
        {"", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DispositionParameters(row.value), row.parameters) << row.value;
}

TEST(ReplyValues, TransferEncodingAndDispositionNames)
{
    HttpResponse reply;
    for (const wchar_t* encoding : {L"base64", L"BASE64", L"x-base64"}) {
        reply.TransferEncoding = encoding;
        EXPECT_TRUE(IsBase64Transfer(reply)) << encoding;
    }
    reply.TransferEncoding = L"binary";
    EXPECT_FALSE(IsBase64Transfer(reply));
    EXPECT_EQ(DispositionName(reply), L"");
    EXPECT_EQ(DispositionFileNameStar(reply), L"");
    reply.ContentDisposition = {{L"NAME", L"y"}, {L"FILENAME", L"a b.pdf"}, {L"FILENAME*", L"UTF-8''a%20b.pdf"}};
    EXPECT_EQ(DispositionName(reply), L"y");
    EXPECT_EQ(DispositionFileName(reply), L"a b.pdf");
    EXPECT_EQ(DispositionFileNameStar(reply), L"UTF-8''a%20b.pdf");
}

TEST(ReplyValues, Base64OfTransfers)
{
    auto code = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const HttpException& e) {
            return e.Code;
        }
        return 0;
    };
    std::vector<unsigned char> out = {'x'};
    EXPECT_EQ(Base64DecodeHttp("", out), 0u);
    EXPECT_EQ(Base64DecodeHttp("-----BEGIN X-----\r\naGVs\r\nbG8=\r\n-----END X-----\r\n", out), 5u);
    EXPECT_EQ(std::string(out.begin(), out.end()), "xhello");
    EXPECT_EQ(code([&] { Base64DecodeHttp("*not base64*", out); }), 125);
    EXPECT_EQ(code([&] { Base64DecodeHttp(nullptr, out); }), 102);
    std::string text = "=";
    EXPECT_EQ(Base64EncodeHttp(out.data(), out.size(), text), 8u);
    EXPECT_EQ(text, "=eGhlbGxv");
    EXPECT_EQ(code([&] { Base64EncodeHttp(out.data(), 0, text); }), 102);
    EXPECT_EQ(code([&] { Base64EncodeHttp(nullptr, 1, text); }), 102);
}

TEST(ProxyRules, SchemeEntries)
{
    const struct {
        const char* list;
        const char* url;
        const char* proxy; // null: none
    } rows[] = {
        {"http=h:1;https=s:2", "https://x/", "s:2"},
        {"http=h:1;https=s:2", "http://x/", "h:1"},
        {"https=s:2", "http://x/", "s:2"},
        {"http=h:1", "https://x/", "h:1"},
        {"ftp=f:3", "http://x/", nullptr},
        {"https=s:2;http=h:1", "httpsX://x/", "s:2"},
    };
    for (const auto& row : rows) {
        const auto proxy = ProxyOfScheme(row.list, row.url);
        if (row.proxy)
            EXPECT_EQ(proxy.value_or("<none>"), row.proxy) << row.list << " " << row.url;
        else
            EXPECT_FALSE(proxy) << row.list << " " << row.url;
    }
}

TEST(ProxyRules, BypassWildcards)
{
    const struct {
        const char* host;
        const char* pattern;
        bool match;
    } rows[] = {
        {"a.example.com", "*.example.com", true}, {"example.com", "*.example.com", false},
        {"x.a.example.com", "*.example.com", true}, {"a", "?", true},
        {"ab", "?", false},                         {"", "", true},
        {"a", "", false},                           {"Example.com", "example.com", false},
        {"host", "*", true},                        {"abcabd", "*abd", true},
        {"10.1.2.3", "10.*", true},                 {"10.1.2.3", "10.?.2.3", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BypassMatches(row.host, row.pattern), row.match) << row.host << " " << row.pattern;
}

TEST(ProxyRules, UrlHost)
{
    const struct {
        const char* url;
        const char* host;
    } rows[] = {
        {"http://host/p", "host"},     {"https://host:8443/p", "host"}, {"http://host?q", "host"},
        {"http://host", "host"},       {"noscheme", "noscheme"},         {"http:///path", "http:///path"},
        {"a://b/c://d/e", "d"},        {"http://h\n/x", "http://h\n/x"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UrlHost(row.url), row.host) << row.url;
}

TEST(ProxyRules, SelectionFromTheUsersConfiguration)
{
    ProxyRegistry registry;
    QelCrypt2Lib::Logger silent;
    const struct {
        bool enabled;
        const char* list;
        const char* bypass;
        const wchar_t* url;
        const char* proxy; // null: none
    } rows[] = {
        {true, "p:8080", "", L"http://a.example/", "p:8080"},
        {false, "p:8080", "", L"http://a.example/", nullptr},
        {true, "p:8080", "", L"http://localhost:99/", nullptr},
        {true, "p:8080", "", L"http://127.0.0.1/", nullptr},
        {true, "p:8080", "*.example", L"http://a.example/", nullptr},
        {true, "p:8080", "other;*.example", L"http://a.example:81/x", nullptr},
        {true, "p:8080", "*.example", L"http://example/", "p:8080"},
        {true, "http=h:1;https=s:2", "", L"https://a.example/", "s:2"},
        {true, "http=h:1;https=s:2", "", L"http://a.example/", "h:1"},
        {true, "ftp=f:3", "", L"http://a.example/", nullptr},
        {true, ":", "", L"http://a.example/", nullptr},
        {true, "a:1;b:2", "", L"http://a.example/", "a:1;b:2"},
    };
    for (const auto& row : rows) {
        registry.Set(row.enabled, row.list, row.bypass);
        const auto proxy = SelectProxy(row.url, silent);
        if (row.proxy)
            EXPECT_EQ(proxy.value_or("<none>"), row.proxy) << row.list << " " << row.bypass;
        else
            EXPECT_FALSE(proxy) << row.list << " " << row.bypass;
    }
    registry.Remove();
    EXPECT_FALSE(SelectProxy(L"http://a.example/", silent));
}
