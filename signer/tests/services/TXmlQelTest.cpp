/*
 * Checks the request frame that TXmlQelReq builds and the way TXmlQelAnsw judges an answer.
 * Requests are compared as exact text and also read through xmllint, so the expectations do not
 * rest on TXml alone. Answers are loaded from text and judged by result code, status and error
 * text. The tests need xmllint to be installed and the golden files to be in the test directory.
 */
#include "signer/services/TXmlQelAnsw.h"
#include "signer/services/TXmlQelReq.h"

#include "testsupport/OpenSslCli.h"
#include "testsupport/Spawn.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value;
// after a failed save the caller still compares whatever bytes holds.
std::string Saved(TXml& xml) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(xml.SaveToBuffer(bytes), 1);
    return std::string(bytes.begin(), bytes.end());
}

// What `xmllint --xpath` finds in a document; the tool must succeed.
std::string XPath(const std::string& document, const std::string& expression) {
    TestSupport::TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(dir / "doc.xml", std::ios::binary) << document;
    TestSupport::SpawnActions actions;
    // The child's standard output goes to a file that is read after it has ended, so there is no
    // pipe to drain while waiting.
    actions.Open(1, dir / "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = TestSupport::Spawn({"xmllint", "--xpath", expression, dir / "doc.xml"}, actions);
    EXPECT_EQ(TestSupport::WaitExitStatus(pid), 0) << expression;
    std::ifstream in(dir / "out.txt", std::ios::binary);
    std::string found(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    // Drops one closing line feed so that results compare directly. The test for empty comes first
    // because back() on an empty string is undefined.
    if (!found.empty() && found.back() == '\n')
        found.pop_back();
    return found;
}

TEST(TXmlQelTest, RequestFrame) {
    // The empty client and subtype leave no elements behind: the header holds only Type.
    TXmlQelReq request("", "Certification Authority", "getcert4card", "");
    ASSERT_EQ(request.BuildFrame("8.3", "1"), 0);
    const std::string document = Saved(request);
    EXPECT_EQ(document, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        "<QEL><Request product_version=\"8.3\" product_name=\"Certification Authority\">"
                        "<Header><Type version=\"1\">getcert4card</Type></Header><Body/></Request></QEL>\n");
    EXPECT_EQ(XPath(document, "string(/QEL/Request/@product_version)"), "8.3");
    EXPECT_EQ(XPath(document, "string(/QEL/Request/@product_name)"), "Certification Authority");
    EXPECT_EQ(XPath(document, "string(/QEL/Request/Header/Type/@version)"), "1");
    EXPECT_EQ(XPath(document, "count(/QEL/Request/Body/*)"), "0");
}

TEST(TXmlQelTest, RequestHeaderWithSubtypeAndAShortenedClient) {
    // The client of 40 characters is cut to 32. An empty product name and version drop their
    // attributes, while an empty type version is still written as an empty attribute.
    TXmlQelReq request(std::string(40, 'c'), "", "t", "s");
    ASSERT_EQ(request.BuildFrame("", ""), 0);
    EXPECT_EQ(Saved(request), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QEL><Request><Header><Type version=\"\">t</Type>"
                              "<SubType>s</SubType><Client>" + std::string(32, 'c') +
                                  "</Client></Header><Body/></Request></QEL>\n");
}

// Wraps a body in a complete frame with a header. An empty body gives an answer that has no Body
// element at all.
std::string Answer(const std::string& type, const std::string& body) {
    return "<QEL><Answer product_version=\"8.3\"><Header><Type>" + type + "</Type></Header>" + body +
           "</Answer></QEL>";
}

// Text that does not parse gives 1132, a wrong frame 1135, a missing type 1136, a missing body or
// status 1137. An error without its Error element gives 1139, an unknown status 1140 and another
// type 1141. The type is looked for before the error is read: the row with code 17 but no header
// ends in 1136 with the info still empty.
TEST(TXmlQelTest, AnswerTable) {
    struct Case {
        std::string body;
        // 0 means that the answer was understood, not that the request succeeded: an error answer
        // with an Error element gives 0 too, and statusOk tells them apart.
        int result;
        // Set before the type is compared, so the row that fails with 1141 already has 1 here.
        int32_t statusOk;
        // Code and message as Text() joins them; "0: " is what it gives when no error was read.
        const char* info;
    } cases[] = {
        {"", 1132, 0, "0: "},
        {"<QEL>", 1132, 0, "0: "},
        {Answer("getcert4card", "<Body status=\"Ok\"><OK/></Body>"), 0, 1, "0: "},
        {Answer("GETCERT4CARD", "<Body status=\"OK\"><OK/></Body>"), 0, 1, "0: "},
        {Answer("getcert4card", "<Body status=\"okay\"/>"), 1140, 0, "0: "},
        {Answer("getcertinfo", "<Body status=\"ok\"><OK/></Body>"), 1141, 1, "0: "},
        // An error answer is not compared for its type.
        {Answer("getcertinfo", "<Body status=\"error\"><Error><Code>17</Code><Message>Card blocked</Message></Error></Body>"),
         0, 0, "17: Card blocked"},
        {Answer("getcert4card", "<Body status=\"ERROR\"><Error/></Body>"), 0, 0, "0: "},
        {Answer("getcert4card", "<Body status=\"error\"/>"), 1139, 0, "0: "},
        {Answer("getcert4card", "<Body/>"), 1137, 0, "0: "},
        {Answer("getcert4card", ""), 1137, 0, "0: "},
        {"<QEL><Answer><Body status=\"error\"><Error><Code>17</Code></Error></Body></Answer></QEL>", 1136, 0, "0: "},
        {"<QEL><Answer><Header/><Body status=\"ok\"/></Answer></QEL>", 1136, 0, "0: "},
        {"<QEL><Request/></QEL>", 1135, 0, "0: "},
        {"<Other><Answer/></Other>", 1135, 0, "0: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        TXmlQelAnsw answer("", "getcert4card", "");
        EXPECT_EQ(answer.LoadAnswer(std::vector<uint8_t>(c.body.begin(), c.body.end())), c.result);
        EXPECT_EQ(answer.Info().statusOk, c.statusOk);
        EXPECT_EQ(answer.Info().Text(), c.info);
    }
}

// Both comparisons ignore case, so the lower-case product name and "S" match. An empty expectation
// is not compared at all; a different subtype gives 1142 and a different product name 1143.
TEST(TXmlQelTest, AnswerComparedForProductNameAndSubtypeWhenAsked) {
    const std::string ok = "<QEL><Answer product_name=\"Certification Authority\"><Header><Type>t</Type>"
                           "<SubType>s</SubType></Header><Body status=\"ok\"><OK/></Body></Answer></QEL>";
    struct Case {
        const char* productName;
        const char* subtype;
        int result;
    } cases[] = {
        {"certification authority", "S", 0},
        {"Other", "s", 1143},
        {"Certification Authority", "x", 1142},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productName);
        TXmlQelAnsw answer(c.productName, "t", c.subtype);
        EXPECT_EQ(answer.LoadAnswer(std::vector<uint8_t>(ok.begin(), ok.end())), c.result);
    }
    // When a product name is asked for, an answer that carries none gives 1135, the code of a
    // wrong frame, and not the 1143 of a different name.
    const std::string unnamed = "<QEL><Answer><Header><Type>t</Type></Header><Body status=\"ok\"/></Answer></QEL>";
    TXmlQelAnsw named("Certification Authority", "t", "");
    EXPECT_EQ(named.LoadAnswer(std::vector<uint8_t>(unnamed.begin(), unnamed.end())), 1135);
}

} // namespace

namespace {

// A file that cannot be opened gives an empty string, which then fails the check of the
// declaration.
std::string GoldenFile(const std::string& name) {
    std::ifstream in(std::string(QEL_TEST_DIR) + "/golden/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

// The golden requests (which the message tests compare byte for byte) as
// another reader of XML sees them.
TEST(TXmlQelTest, GoldenRequestsReadByXmllint) {
    for (const char* name : {"getcert4card-request.xml", "getcertinfo-request.xml"}) {
        SCOPED_TRACE(name);
        const std::string document = GoldenFile(name);
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u);
        EXPECT_EQ(XPath(document, "string(/QEL/Request/@product_version)"), "8.3");
        EXPECT_EQ(XPath(document, "string(/QEL/Request/@product_name)"), "Certification Authority");
        EXPECT_EQ(XPath(document, "string(/QEL/Request/Header/Type/@version)"), "1");
    }
    const std::string cert4card = GoldenFile("getcert4card-request.xml");
    EXPECT_EQ(XPath(cert4card, "string(/QEL/Request/Body/CertificateValidity)"), "All");
    EXPECT_EQ(XPath(cert4card, "string(/QEL/Request/Body/CAServer)"), "QCA");
    EXPECT_EQ(XPath(GoldenFile("getcertinfo-request.xml"), "count(/QEL/Request/Body/Certificate/X509)"), "2");
}

} // namespace
