#include "common/LoggedUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(LoggedUrl, CredentialsNeverShow)
{
    const struct {
        const wchar_t* address;
        const wchar_t* logged;
    } rows[] = {
        {L"http://host/path?q=1#f", L"http://host/path?q=1#f"},
        {L"http://user:secret@host:8080/path", L"http://host:8080/path"},
        {L"https://user@host", L"https://host"},
        {L"http://user:secret;auth=NTLM@host/", L"http://host/"},
        {L"user:secret@proxy:3128", L"proxy:3128"},
        {L"proxy:3128", L"proxy:3128"},
        {L"http://[::1]:80/x", L"http://[::1]:80/x"},
        // Passwords that end the authority where libcurl reads it.
        {L"http://user:se/cret@host/path", L"http://host/path"},
        {L"http://user:se?cret@host", L"http://host"},
        {L"http://user:se#cret@host:81/", L"http://host:81/"},
        {L"user:se/cret@proxy:3128", L"proxy:3128"},
        {L"http://user:12/secret@host/", L"http://host/"},
        {L"http://us/er:secret@host", L"http://host"},
        {L"http://user:p%40ss@host/", L"http://host/"},
        // A '@' after the credentials' own keeps the host libcurl connects to.
        {L"https://u:p@host/?a=1@b", L"https://host/?a=1@b"},
        {L"http://u@host:8080/x@y#z@w", L"http://host:8080/x@y#z@w"},
        {L"http://u:p;auth=NTLM@host/a@b", L"http://host/a@b"},
        {L"u:p@proxy:3128/a@b", L"proxy:3128/a@b"},
        {L"http://user:p@ss@host/", L"http://host/"},
        // Without a scheme at its start, a "://" further on belongs to a
        // password, a path or a query, not to a scheme.
        {L"user:secret@proxy:3128/?to=http://x", L"proxy:3128/?to=http://x"},
        {L"user:se://cret@proxy:3128", L"proxy:3128"},
        {L"u:p@host/a://b@c", L"host/a://b@c"},
        {L" http://u:p@host/", L" http://host/"},
        // White space in the password, backslashes for slashes, no scheme.
        {L"http://u:se cret@host/", L"http://host/"},
        {L"http:\\\\u:secret@host\\x", L"http:\\\\host\\x"},
        {L"//u:secret@host/path", L"//host/path"},
        // Not an address at all.
        {L"", L""},
        {L"no address", L"no address"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.address, row.address + wcslen(row.address)));
        EXPECT_EQ(qelstd::LoggedUrl(row.address), row.logged);
        // The narrow form the same.
        const std::wstring wide(row.address), logged(row.logged);
        EXPECT_EQ(qelstd::LoggedUrl(std::string(wide.begin(), wide.end())), std::string(logged.begin(), logged.end()));
    }
}

// Error texts of libraries name the address they failed on.
TEST(LoggedUrl, AddressesInsideATextLoseTheirCredentials)
{
    const struct {
        const char* text;
        const char* logged;
    } rows[] = {
        {"Error transferring http://qtuser:qtsecret@127.0.0.1:8080/dist/x.msi - server replied: Not Found",
         "Error transferring http://127.0.0.1:8080/dist/x.msi - server replied: Not Found"},
        {"from 'https://u:p@a/' to \"ftp://v:q@b/c\"", "from 'https://a/' to \"ftp://b/c\""},
        {"<https://u:p@host/?a=1@b>", "<https://host/?a=1@b>"},
        {"no address here: a://", "no address here: a://"},
        {"Unsupported proxy syntax in 'u:secret@proxy:3128': Bad scheme",
         "Unsupported proxy syntax in 'proxy:3128': Bad scheme"},
        {"Unsupported proxy scheme for 'socks9://u:secret@proxy'", "Unsupported proxy scheme for 'socks9://proxy'"},
        {"'kept' and 'mail@example'", "'kept' and 'example'"},
        // A password that holds a quote or an angle bracket.
        {"Unsupported proxy syntax in 'u:se'cret@proxy:3128': Bad scheme",
         "Unsupported proxy syntax in 'proxy:3128': Bad scheme"},
        {"Unsupported proxy scheme for 'socks9://u:se'cret@proxy'", "Unsupported proxy scheme for 'socks9://proxy'"},
        {"Error transferring http://u:se'cr\"et@host/x - server replied",
         "Error transferring http://host/x - server replied"},
        {"<https://u:se>cret@host/?a=1@b>", "<https://host/?a=1@b>"},
        {"'u:p@h':x@y", "'h':x@y"},
        // Each address of a list, up to where the next one starts.
        {"http://u:p@h1/,http://c:d@h2/", "http://h1/,http://h2/"},
        {"http://u:p@h1,http://c:d@h2", "http://h1,http://h2"},
        {"http://u:p@h1 http://c:d@h2", "http://h1 http://h2"},
        {"a (//u:secret@h1/) and //h2/x", "a (//h1/) and //h2/x"},
        // User information with white space in it goes whole.
        {"http://u:se cret@host/", "http://host/"},
        {"get http://u:se cret@host and more", "get http://host and more"},
        {"http://us er:pa ss w@rd@host:81/x", "http://host:81/x"},
        {"'http://u:se cret@host/' refused", "'http://host/' refused"},
        // Without a scheme, and with backslashes for slashes.
        {"//u:secret@host/path", "//host/path"},
        {"http:\\\\u:secret@host/", "http:\\\\host/"},
        {"HTTP:/\\u:secret@host\\x", "HTTP:/\\host\\x"},
        {"http:\\\\u:se\\cret@host\\x y", "http:\\\\host\\x y"},
        {"at \\\\u:secret@server\\share", "at \\\\server\\share"},
        // A line break ends an address.
        {"http://u:secret@host\r\nnext http://v:q@h2/", "http://host\r\nnext http://h2/"},
        {"proxy http://u:p@[::1]:8080/x", "proxy http://[::1]:8080/x"},
        {"mail me@x, then http://h/a?b=1", "mail me@x, then http://h/a?b=1"},
        // A password holding a slash and a "//", or a quote before white space.
        {"http://u:se,//cret@host/", "http://host/"},
        {"x http://u:se/cr@et@host/ y", "x http://host/ y"},
        {"\"http://u:se\" cret@h/\" refused", "\"http://h/\" refused"},
        {"", ""},
    };
    for (const auto& row : rows) {
        const std::string logged = qelstd::LoggedText(row.text);
        EXPECT_EQ(logged, row.logged) << row.text;
        for (const char* credential : {"secret", "cret", "u:p", "c:d", "v:q", "pa ss"})
            EXPECT_EQ(logged.find(credential), std::string::npos) << row.text;
    }
}

} // namespace
