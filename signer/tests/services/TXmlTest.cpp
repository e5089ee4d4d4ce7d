/*
 * Takes TXml through building, reading, loading and saving a document, and checks beside the
 * results what the object's error record holds. Calls answer 1 or a node when they succeed and 0
 * or an empty node when they fail. The record outlasts the call that set it, so a test that
 * expects no error after a failure has to clear it first. An empty Node passed to a call means no
 * particular node: new elements then go under the root, and searches cover the whole document.
 */
#include "signer/services/TXml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/OpenSslCli.h"
#include "testsupport/Spawn.h"
#include <vector>

namespace {

// Only for an object that has a document: without one SaveToBuffer answers 0, which counts as a
// failure here.
std::string Saved(TXml& xml) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(xml.SaveToBuffer(bytes), 1);
    return std::string(bytes.begin(), bytes.end());
}

// Hands over the bytes with their length and converts nothing, so the parser sees the encoding
// that the text declares.
int Load(TXml& xml, const std::string& text) {
    return xml.LoadXml(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(TXmlTest, NewDocumentWithDeclarationRootAndComment) {
    TXml plain;
    ASSERT_EQ(plain.New("Root", ""), 1);
    EXPECT_EQ(Saved(plain), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root/>\n");

    TXml commented;
    ASSERT_EQ(commented.New("Root", "made here"), 1);
    EXPECT_EQ(Saved(commented), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root/>\n<!--made here-->\n");

    commented.SetError(5, "earlier");
    // With both arguments empty New answers 0 and leaves the record alone, so the 5 set before is
    // still there.
    EXPECT_EQ(commented.New("", ""), 0);
    EXPECT_EQ(commented.ErrorCode(), 5);
    // A second declaration or root is refused and recorded.
    EXPECT_EQ(commented.New("Other", ""), 0);
    EXPECT_NE(commented.ErrorCode(), 0);
}

TEST(TXmlTest, ElementsTextsAndAttributes) {
    TXml xml;
    TXml::Node none = xml.AddElement("Lost", TXml::Node{});
    EXPECT_FALSE(none);
    EXPECT_EQ(xml.ErrorCode(), TXml::kNoDocument);
    // Compared only up to the comma after the code, which leaves the wording that follows open.
    EXPECT_EQ(xml.GetErrorText().rfind("TXml::AddElement():name=Lost error: code = 0x80004003, ", 0), 0u)
        << xml.GetErrorText();

    ASSERT_EQ(xml.New("Root", ""), 1);
    // The empty parent stands for the root, so Item ends up inside Root in the saved text.
    TXml::Node item = xml.AddElement("Item", "", {{"x", "1"}, {"y", "2"}}, TXml::Node{});
    ASSERT_TRUE(item);
    xml.AddElement("Count", int64_t{42}, item);
    // Text goes in raw, is escaped when saved and comes back raw from GetElmData, so callers must
    // not escape it themselves.
    xml.AddElement("Name", "a & <b>", item);
    // A name with a space is refused, and the saved text below shows that nothing was added for
    // it.
    EXPECT_FALSE(xml.AddElement("bad name", TXml::Node{}));
    EXPECT_EQ(Saved(xml), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><Item x=\"1\" y=\"2\"><Count>42</Count>"
                          "<Name>a &amp; &lt;b&gt;</Name></Item></Root>\n");

    std::string text = "unchanged";
    EXPECT_EQ(xml.GetElmData("Name", item, text), 1);
    EXPECT_EQ(text, "a & <b>");
    // An empty name reads the node that is passed in, here the one found by the path; a name is
    // looked up from that node.
    EXPECT_EQ(xml.GetElmData("", xml.GetElmNode("//Count", TXml::Node{}), text), 1);
    EXPECT_EQ(text, "42");
    // Set again so that the failed read can be seen to leave the caller's string as it was.
    text = "unchanged";
    EXPECT_EQ(xml.GetElmData("Missing", item, text), 0);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(xml.ErrorCode(), TXml::kNotFound);
    EXPECT_EQ(xml.GetErrorText().rfind("TXml::GetElmData():name=Missing error: code = 0x00000490", 0), 0u)
        << xml.GetErrorText();

    // The kNotFound from the read above would otherwise still be there when the code is compared
    // with 0. GetElmNode treats a missing node as a plain answer and records nothing, unlike
    // GetElmData.
    xml.ClearError();
    EXPECT_FALSE(xml.GetElmNode("Missing", item));
    EXPECT_EQ(xml.ErrorCode(), 0);
    // An expression that is not valid XPath is an error, unlike a valid one that finds nothing.
    EXPECT_FALSE(xml.GetElmNode("((", item));
    EXPECT_NE(xml.ErrorCode(), 0);

    EXPECT_EQ(xml.GetElmAttr("y", item, text), 1);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(xml.GetElmAttr("z", item, text), 0);
    EXPECT_EQ(xml.ErrorCode(), TXml::kNotFound);
}

TEST(TXmlTest, TypedReadsFollowStreamExtraction) {
    TXml xml;
    ASSERT_EQ(xml.New("R", ""), 1);
    struct Case {
        const char* text;
        int readsNumber;
        // A number ends at the first character that does not fit, so "12abc" gives 12, and a
        // leading space is skipped. 99999999999 does not fit into int32_t, so the read fails and
        // the -1 stays.
        int32_t number;
        int readsBool;
        // The words TRUE and false are understood; otherwise the number decides, 0 as false and 12
        // as true. A number that overflows fails here as well.
        bool flag;
    } cases[] = {
        {"12abc", 1, 12, 1, true}, {" 7", 1, 7, 1, true},      {"abc", 0, -1, 0, false},
        {"TRUE", 0, -1, 1, true},  {"false", 0, -1, 1, false}, {"0", 1, 0, 1, false},
        {"99999999999", 0, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TXml::Node node = xml.AddElement("V", c.text, TXml::Node{});
        int32_t number = -1;
        // Starts as the opposite of what is expected, so a read that reports success without
        // writing the flag cannot pass.
        bool flag = !c.flag;
        EXPECT_EQ(xml.GetElmData("", node, number), c.readsNumber);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(xml.GetElmData("", node, flag), c.readsBool);
        // After a failed read only the result counts; the value of the flag is left open.
        if (c.readsBool) {
            EXPECT_EQ(flag, c.flag);
        }
    }
}

TEST(TXmlTest, NodesByTagNameAndByPath) {
    TXml xml;
    ASSERT_EQ(Load(xml, "<a><b id='1'><b id='2'/></b><c><b id='3'/></c></a>"), 1);
    // A plain tag name finds elements at any depth, so the b nested in another b counts too.
    EXPECT_EQ(xml.GetNodes("b", TXml::Node{}).size(), 3u);
    TXml::Node c = xml.GetElmNode("/a/c", TXml::Node{});
    ASSERT_TRUE(c);
    // Starting from a node limits the search to what lies below it, which leaves only the b with
    // id 3.
    const auto under = xml.GetNodes("b", c);
    ASSERT_EQ(under.size(), 1u);
    std::string id;
    EXPECT_EQ(xml.GetElmAttr("id", under[0], id), 1);
    EXPECT_EQ(id, "3");
    std::vector<std::pair<std::string, std::string>> pairs;
    EXPECT_EQ(xml.Get("b", pairs), 3u);
    EXPECT_EQ(pairs[0], std::make_pair(std::string("b"), std::string("element")));
}

// Besides broken text, both kinds of DOCTYPE are refused: one that defines an entity and one that
// names an outside DTD.
TEST(TXmlTest, LoadingRefusesWhatIsNotAPlainDocument) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "at line "},
        {"<a><b></a>", "at line 1"},
        {"<a/>\n<b/>", "at line 2"},
        {"<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", "at line "},
        {"<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", "at line "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TXml xml;
        // Gives the failing load something to lose: the old document may be replaced only once the
        // new text has parsed.
        ASSERT_EQ(xml.New("Kept", ""), 1);
        EXPECT_EQ(Load(xml, c.text), 0);
        EXPECT_EQ(xml.GetErrorText().rfind("TXml::LoadXml() error: code = 0x", 0), 0u) << xml.GetErrorText();
        EXPECT_NE(xml.GetErrorText().find(c.line), std::string::npos) << xml.GetErrorText();
        // The document loaded before stays.
        EXPECT_TRUE(xml.GetElmNode("/Kept", TXml::Node{}));
    }
}

TEST(TXmlTest, LoadedDocumentIsSavedInItsOwnEncoding) {
    TXml xml;
    const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>";
    ASSERT_EQ(Load(xml, latin), 1);
    std::string text;
    EXPECT_EQ(xml.GetElmData("/a", TXml::Node{}, text), 1);
    // The single Latin-1 byte e9 is read as the two UTF-8 bytes c3 a9. Saving turns it back into
    // e9, as the next check shows.
    EXPECT_EQ(text, "\xc3\xa9");
    EXPECT_NE(Saved(xml).find("<a>\xe9</a>"), std::string::npos);
}

TEST(TXmlTest, TransformAndValidateAnswerTheirFailures) {
    TXml xml;
    std::vector<uint8_t> out;
    EXPECT_EQ(xml.TransformXsl({'<', 'a', '/', '>'}, out, {}), 0);
    EXPECT_EQ(xml.ErrorCode(), TXml::kTransformFailed);
    // This error text names the parameters and carries no code, unlike those of the other calls.
    EXPECT_EQ(xml.GetErrorText(), "TXml::TransformXsl parameters ('sourcexml','xsl')");
    EXPECT_EQ(xml.Validate(nullptr, 0), 0);
    EXPECT_EQ(xml.ErrorCode(), TXml::kInvalidData);
    // FormatError puts the code in lower-case hex in front of the text, which holds the same code
    // again in upper case.
    EXPECT_EQ(xml.FormatError().rfind("0x8007000d TXml::Validate() error: code = 0x8007000D, ", 0), 0u)
        << xml.FormatError();
    TXml empty;
    // Saving without a document answers 0 but records no error, so a caller has to look at the
    // result and not at ErrorCode.
    EXPECT_EQ(empty.SaveToBuffer(out), 0);
    EXPECT_EQ(empty.ErrorCode(), 0);
}

} // namespace

namespace {

std::string FileText(const std::string& path) {
    const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Only the exit status is wanted, 0 for a well-formed file, so both output streams of the child
// are dropped.
int XmllintStatus(const std::string& path) {
    TestSupport::SpawnActions quiet;
    quiet.Open(1, "/dev/null", O_WRONLY).Open(2, "/dev/null", O_WRONLY);
    return TestSupport::WaitExitStatus(TestSupport::Spawn({"xmllint", "--noout", path}, quiet));
}

TEST(TXmlTest, LoadReadsLocalFilesOnly) {
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "doc.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><A n=\"1\">text</A></Root>\n");
    TestSupport::WriteText(dir / "bad.xml", "<Root><A></Root>");
    // Nothing writes to this fifo, so a Load that opened it and waited for data would hang the
    // test.
    ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool wide;
        int result;
        const char* label; // in the recorded error
    };
    // LoadFromFile() marks a file that was read but did not parse. Load() marks a path turned away
    // earlier: missing, a web address, a fifo or a directory.
    const Case cases[] = {
        {dir / "doc.xml", false, 1, ""},
        {dir / "doc.xml", true, 1, ""},
        {dir / "bad.xml", false, 0, "LoadFromFile()"},
        {dir / "missing.xml", true, 0, "Load()"},
        {"http://127.0.0.1:9/doc.xml", false, 0, "Load()"},
        {dir / "fifo.xml", false, 0, "Load()"},
        {dir.Path(), false, 0, "Load()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TXml xml;
        // Widens each char by itself, which is right only for ASCII paths.
        const int loaded = c.wide ? xml.Load(std::u16string(c.path.begin(), c.path.end())) : xml.Load(c.path);
        EXPECT_EQ(loaded, c.result);
        if (c.result == 1) {
            std::string text;
            EXPECT_EQ(xml.GetElmData("/Root/A", TXml::Node{}, text), 1);
            EXPECT_EQ(text, "text");
            EXPECT_EQ(xml.ErrorCode(), 0);
        } else {
            EXPECT_NE(xml.ErrorCode(), 0);
            EXPECT_NE(xml.GetErrorText().find(c.label), std::string::npos) << xml.GetErrorText();
        }
    }
}

TEST(TXmlTest, WideTextIsParsedWhateverItsDeclarationSays) {
    TXml xml;
    ASSERT_EQ(xml.LoadXml(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><Root><A>\u017elut\u00fd</A></Root>"), 1)
        << xml.GetErrorText();
    std::string text;
    EXPECT_EQ(xml.GetElmData("/Root/A", TXml::Node{}, text), 1);
    // Whatever the input form, reads give UTF-8: U+017E comes back as c5 be and U+00FD as c3 bd.
    EXPECT_EQ(text, "\xc5\xbelut\xc3\xbd");
    EXPECT_EQ(xml.LoadXml(u"<Root><A></Root>"), 0);
    EXPECT_NE(xml.GetErrorText().find("LoadXml()"), std::string::npos);
}

TEST(TXmlTest, SavedFileIsWellFormedAndReadsBackWhole) {
    TestSupport::TempDir dir;
    TXml xml;
    ASSERT_EQ(xml.New("Root", "made here"), 1);
    xml.AddElement("Item", "a < b & \"c\"", {{"id", "7"}}, TXml::Node{});
    {
        // The stream lives in its own block so that the file is flushed and closed before xmllint
        // and the code below read it.
        std::ofstream file(dir / "saved.xml", std::ios::binary);
        ASSERT_EQ(xml.Save(file), 1);
    }
    EXPECT_EQ(XmllintStatus(dir / "saved.xml"), 0);
    std::vector<uint8_t> buffer;
    ASSERT_EQ(xml.SaveToBuffer(buffer), 1);
    std::ifstream in(dir / "saved.xml", std::ios::binary);
    // Three stale bytes show that ReadStream replaces the content of the buffer and does not
    // append to it.
    std::vector<uint8_t> read = {1, 2, 3};
    ASSERT_EQ(TXml::ReadStream(in, read), 1);
    EXPECT_EQ(read, buffer);
    EXPECT_EQ(std::string(read.begin(), read.end()), FileText(dir / "saved.xml"));

    std::stringstream empty;
    // An empty stream is a success and empties the buffer; it is not reported as a read failure.
    EXPECT_EQ(TXml::ReadStream(empty, read), 1);
    EXPECT_TRUE(read.empty());
    TXml none;
    std::stringstream untouched;
    // Without a document Save answers 0 and must not write even a declaration.
    EXPECT_EQ(none.Save(untouched), 0);
    EXPECT_TRUE(untouched.str().empty());
}

TEST(TXmlTest, CreatedElementsBelongToTheDocument) {
    TXml none;
    EXPECT_FALSE(none.CreateElement("A", "x"));
    EXPECT_EQ(none.ErrorCode(), TXml::kNoDocument);

    TXml xml;
    ASSERT_EQ(xml.New("Root", ""), 1);
    // CreateElement checks names as AddElement does: an invalid one gives an empty handle.
    EXPECT_FALSE(xml.CreateElement("not a name", ""));
    const TXml::Node made = xml.CreateElement("Loose", "text");
    ASSERT_TRUE(made);
    // Not appended: the document does not show it (and it is freed with its handle).
    std::string saved;
    xml.GetXmlText(saved);
    EXPECT_EQ(saved.find("Loose"), std::string::npos);
    TXml::Node kept;
    {
        // Destroyed at the end of the block while kept lives on, so the handle outlasts the TXml
        // that made it.
        TXml shortLived;
        ASSERT_EQ(shortLived.New("Root", ""), 1);
        kept = shortLived.CreateElement("Kept", "");
    }
    // The handle keeps its document alive.
    ASSERT_TRUE(kept);
}

} // namespace
