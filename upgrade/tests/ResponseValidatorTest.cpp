#include <gtest/gtest.h>

#include <filesystem>
#include <libxml/parser.h>

#include "TestFiles.h"
#include "upgrade/ResponseDocument.h"
#include "upgrade/ResponseValidator.h"
#include "upgrade/XMLException.h"

namespace {

const std::string kSchemaDir = QEL_UPGRADE_SCHEMA_DIR;

std::string SchemaFor(const std::string& fixtureName)
{
    return kSchemaDir + (fixtureName.rfind("file-", 0) == 0 ? "/qelupgr_getfile_A_v1.rng" : "/qelupgr_getfilelist_A_v1.rng");
}

bool AcceptedByValidator(const std::string& schema, const std::string& path)
{
    ResponseValidator validator(schema);
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    bool accepted = false;
    try {
        accepted = validator.validate(document) == 0;
    } catch (const XMLException&) {
    }
    xmlFreeDoc(document);
    return accepted;
}

bool AcceptedByXmllint(const std::string& schema, const std::string& path)
{
    try {
        RunCommand("xmllint --noout --nonet --relaxng " + ShellQuote(schema) + " " + ShellQuote(path) + " 2>/dev/null");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(ResponseValidator, AgreesWithXmllintOnEveryAnswerFixture)
{
    size_t fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QEL_TEST_DIR) + "/data/answers")) {
        std::string name = entry.path().filename();
        bool good = name.find("-good-") != std::string::npos;
        std::string schema = SchemaFor(name);
        EXPECT_EQ(AcceptedByXmllint(schema, entry.path()), good) << name;
        EXPECT_EQ(AcceptedByValidator(schema, entry.path()), good) << name;
        ++fixtures;
    }
    EXPECT_GE(fixtures, 10u);
}

TEST(ResponseValidator, UnusableSchemaIsAnXmlException)
{
    TempDir dir;
    WriteFile(dir.file("broken.rng"), "<grammar xmlns=\"http://relaxng.org/ns/structure/1.0\"><start><ref name=\"none\"/></start></grammar>");
    const std::string cases[] = {dir.file("missing.rng"), dir.file("broken.rng")};
    for (const std::string& schema : cases) {
        try {
            ResponseValidator validator(schema);
            ADD_FAILURE() << "loaded " << schema;
        } catch (const XMLException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Specification parsing failed with following errors:\n", 0), 0u);
            EXPECT_GT(std::string(e.what()).size(), std::string("Specification parsing failed with following errors:\n").size());
        }
    }
}

TEST(ResponseValidator, ErrorsNameTheOffendingElement)
{
    ResponseValidator validator(kSchemaDir + "/qelupgr_getfile_A_v1.rng");
    std::string text = "<QEL><Response><Body status=\"ok\"><OK/><Stray/></Body></Response></QEL>";
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    try {
        validator.validate(document);
        ADD_FAILURE() << "accepted";
    } catch (const XMLException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Response validation failed with the following errors:\n", 0), 0u);
        EXPECT_NE(std::string(e.what()).find("Stray"), std::string::npos) << e.what();
    }
    xmlFreeDoc(document);
}

TEST(ResponseDocument, TextAttributesAndParents)
{
    std::string text = "<r a=\"1\"><t>\r\n\t  x y \n</t><b>   </b><c><![CDATA[z]]></c><d><e/>after</d><n/></r>";
    ResponseDocument doc;
    doc.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET));
    ASSERT_FALSE(doc.empty());
    xmlNodePtr root = doc.root();
    auto one = [&](const char* path) {
        auto nodes = doc.evaluate(path, root);
        return nodes.empty() ? nullptr : nodes[0];
    };
    EXPECT_EQ(doc.text(one("./t")), std::string("x y"));
    EXPECT_EQ(doc.text(one("./t/text()")), std::string("x y"));
    EXPECT_EQ(doc.text(one("./b")), std::nullopt) << "blank";
    EXPECT_EQ(doc.text(one("./c")), std::nullopt) << "CDATA does not count";
    EXPECT_EQ(doc.text(one("./d")), std::string("after"));
    EXPECT_EQ(doc.text(one("./n")), std::nullopt);
    EXPECT_EQ(doc.text(nullptr), std::nullopt);
    EXPECT_EQ(doc.attribute(root, "a"), std::string("1"));
    EXPECT_EQ(doc.attribute(root, "b"), std::nullopt);
    EXPECT_EQ(doc.parent(one("./t")), root);
    xmlNodePtr document = doc.parent(root);
    EXPECT_EQ(doc.parent(document), document);
    EXPECT_TRUE(doc.evaluate("count(//t)", nullptr).empty()) << "a number is no node set";
    EXPECT_TRUE(doc.evaluate("//[", nullptr).empty()) << "a bad expression finds nothing";
    EXPECT_EQ(doc.evaluate("//*", nullptr).size(), 7u);
}

} // namespace
