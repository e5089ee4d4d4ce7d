/*
 * Runs UpdateDownloader::GetFileList against a test service and checks the request it sends, the
 * entries and version it returns, its result codes and its log text. File and ListPayload build
 * the payload, OkAnswer or ErrorAnswer wraps it, and Run hands it to the service before making the
 * call. The XML schema is a second gate in front of the function's own checks, so rows that need
 * to get past it install a permissive schema with AcceptAnyAnswer first. The log and the last
 * server error are read after the call, when the downloader is already gone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExchangeFixture.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpdateDownloader.h"
#include "upgrade/UpgradeLog.h"

namespace {

// Forty hexadecimal digits shared by the entries. They are only compared as text, so no file with
// this hash is needed.
const std::string kHash = "A9993E364706816ABA3E25717850C26C9CD0D89D";

// `extra` lands in front of Path, which is where the callers put Location and DontTouch. The size
// is text rather than a number, so that a row can send padded digits or no digits at all.
std::string File(const std::string& path, const std::string& extra = "", const std::string& size = "3")
{
    return "<File>" + extra + "<Path>" + path + "</Path><Hash>" + kHash + "</Hash><FileSize>" + size +
           "</FileSize></File>";
}

// `dirs` is inserted as it stands between the version and the file list, so a caller passes whole
// DirList elements: none, one or two of them.
std::string ListPayload(const std::string& files, const std::string& dirs = "", const std::string& version = "1.2.3.4")
{
    return "<Version>" + version + "</Version>" + dirs + "<FileList>" + files + "</FileList>";
}

class GetFileListTest : public ExchangeFixture {
protected:
    // The answer must be in place before GetFileList is called. `remote` and `version` are passed
    // on without being cleared, which lets a test see what the function does with values that are
    // already there.
    int32_t Run(UpdateService& service, const std::string& answer, UpdateFileList& remote,
                std::vector<uint32_t>& version, const std::string& mode = "length", int status = 200)
    {
        service.answer(answer, mode, status);
        Config config = ConfigFor(service);
        UpdateDownloader downloader(config);
        return downloader.GetFileList(&remote, &version);
    }
};

TEST_F(GetFileListTest, RequestIsTheDocumentOfTheProtocol)
{
    // The text writer, asked for "utf-8", names the encoding as its handler
    // does.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<QEL>\n"
                                 "  <Request product_version=\"1.0\" product_name=\"Qel Upgrade\">\n"
                                 "    <Header>\n"
                                 "      <Type version=\"1\">qel_upgrade</Type>\n"
                                 "      <SubType>getfilelist</SubType>\n"
                                 "      <ClientApp>TarnelMgr</ClientApp>\n"
                                 "      <DistroID>QEL-CZ</DistroID>\n"
                                 "    </Header>\n"
                                 "    <Body/>\n"
                                 "  </Request>\n"
                                 "</QEL>\n";
    // Both transports have to produce the same document byte for byte. Each gets its own service,
    // so requests() must hold exactly one entry.
    for (auto transport : {UpdateService::Transport::Plain, UpdateService::Transport::Tls}) {
        UpdateService service(transport);
        UpdateFileList remote;
        std::vector<uint32_t> version;
        ASSERT_EQ(Run(service, OkAnswer(ListPayload(File("a.dll"))), remote, version), QELUPGR_OK) << LogText();
        ASSERT_EQ(service.requests(), std::vector<std::string>{expected});
    }
    // The library runs inside the test process, so the process id in its log lines is the test's
    // own.
    EXPECT_NE(LogText().find("INFO  " + std::to_string(getpid())), std::string::npos);
    // The text stops at the colon before the port, so the check holds whatever port the service
    // listens on.
    EXPECT_NE(LogText().find("GetFileList: Creating RequestPoster object. Address= http://127.0.0.1:"), std::string::npos);
}

TEST_F(GetFileListTest, GoodListGivesEntriesAndVersion)
{
    UpdateService service;
    UpdateFileList remote;
    std::vector<uint32_t> version;
    // The sizes also show how leniently a number is read: " 0 " gives 0 and "  123abc" gives 123,
    // because reading skips leading blanks and stops at the first character that is no digit. A
    // size without leading digits is refused, as RefusedAnswers shows.
    std::string answer = OkAnswer(ListPayload(
        File("bin/app.dll", "<Location>program_folder</Location>") + File("qelsys.dll", "<Location>system_folder</Location>", " 0 ") +
            File("qelcom.dll", "<Location>system_folder_com</Location>", "7") +
            File("app.ini", "<DontTouch>yes</DontTouch>") + File("žluť/kůň.txt", "<Location>windows</Location>") +
            File("empty.txt", "<Location/>", "  123abc"),
        "<DirList><Dir><Path>plugins/</Path></Dir><Dir><Path>data</Path><DontTouch>yes</DontTouch></Dir>"
        "<Dir><Location>system_folder</Location><Path>qel/x/</Path></Dir></DirList>"));
    ASSERT_EQ(Run(service, answer, remote, version), QELUPGR_OK) << LogText();
    EXPECT_EQ(version, (std::vector<uint32_t>{1, 2, 3, 4}));
    // Each entry reads location, path, flags, hash and size, and a folder ends after its flags. A
    // missing or empty Location counts as program_folder (1), while "windows" gives 0. DontTouch
    // turns flags 1 into 5. Files come first although the answer lists the folders before them,
    // and the folder sent as "data" gains the closing backslash that "plugins/" already had as a
    // slash.
    EXPECT_EQ(Describe(remote), "1|bin\\app.dll|1|" + kHash + "|3;2|qelsys.dll|1|" + kHash + "|0;3|qelcom.dll|1|" + kHash +
                                    "|7;1|app.ini|5|" + kHash + "|3;0|žluť\\kůň.txt|1|" + kHash + "|3;1|empty.txt|1|" +
                                    kHash + "|123;1|plugins\\|1;1|data\\|5;2|qel\\x\\|1;");
    // The log quotes paths as the server sent them, with forward slashes, although the list holds
    // backslashes.
    EXPECT_NE(LogText().find("GetFileList: Adresář \"plugins/\" přidán do filelistu."), std::string::npos);
    EXPECT_NE(LogText().find("GetFileList: Soubor \"bin/app.dll\" přidán do filelistu."), std::string::npos);
}

TEST_F(GetFileListTest, RefusedAnswers)
{
    // `anySchema` swaps the answer's schema for one that lets the row through to the function's
    // own checks, and `mode` chooses how the service sends the body. Both have defaults, so most
    // rows need not name them.
    struct Case {
        const char* name;
        std::string answer;
        int32_t code;
        std::string logged;
        bool anySchema = false;
        std::string mode = "length";
    };
    const std::string html = "<html><head><title>500</title></head><body><p>Internal error<br></body></html>";
    // A repeated element is reported like a missing one: a second OK gives "neobsahuje element
    // OK", and two file lists give the message for no files. The size 4294967296 is one more than
    // a 32-bit field can hold. The bad hash row builds the same File text twice, once to change
    // and once to find where the hash starts, and puts a G, which is no hexadecimal digit, in
    // place of its first character. The path rows cover parent, empty and dot components
    // separately, because each has to be refused wherever it stands in the path.
    const std::vector<Case> cases = {
        {"maintenance", OkAnswer(ListPayload(File("a")), " repo_update=\"yes\""), QELUPGR_ERR_REPO_UPDATE,
         "INFO  " + std::to_string(getpid())},
        {"error answer", ErrorAnswer("<Code>42</Code><Message>Busy</Message>"), QELUPGR_ERR_SERVER,
         "GetFileList: Server vrátil chybovou odpověď 42 : Busy"},
        {"chunked without length", OkAnswer(ListPayload(File("a"))), QELUPGR_ERR_HTTPS, "Line: 201", false, "chunked"},
        {"HTML error page", html, QELUPGR_ERR_ANSWER, "Server response not well-formed"},
        {"size without digits", OkAnswer(ListPayload(File("a", "", "abc"))), QELUPGR_ERR_ANSWER,
         "GetFileList: Neplatná velikost spravovaného souboru \"a\"."},
        {"size beyond 32 bits", OkAnswer(ListPayload(File("a", "", "4294967296"))), QELUPGR_ERR_ANSWER, "Neplatná velikost"},
        {"DontTouch in the system folder", OkAnswer(ListPayload(File("a", "<Location>system_folder</Location><DontTouch>yes</DontTouch>"))),
         QELUPGR_ERR_ANSWER, "GetFileList: Příznak DontTouch nastaven pro soubor mimo program_folder."},
        {"DontTouch folder in the system folder",
         OkAnswer(ListPayload(File("a"), "<DirList><Dir><Location>system_folder</Location><DontTouch>yes</DontTouch><Path>d/</Path></Dir></DirList>")),
         QELUPGR_ERR_ANSWER, "GetFileList: Příznak DontTouch nastaven pro složku mimo program_folder."},
        {"parent folder", OkAnswer(ListPayload(File("../x"))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"inner parent folder", OkAnswer(ListPayload(File("a/../../x"))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"absolute path", OkAnswer(ListPayload(File("/etc/x"))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"empty component", OkAnswer(ListPayload(File("a//x"))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"dot component", OkAnswer(ListPayload(File("./x"))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"backslash", OkAnswer(ListPayload(File("a\\..\\x"))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"file ending with a slash", OkAnswer(ListPayload(File("a/"))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"empty path", OkAnswer(ListPayload(File(""))), QELUPGR_ERR_ANSWER, "míří mimo svou složku"},
        {"parent folder as a folder", OkAnswer(ListPayload(File("a"), "<DirList><Dir><Path>../</Path></Dir></DirList>")),
         QELUPGR_ERR_ANSWER, "GetFileList: Cesta spravovaného adresáře \"../\" míří mimo svou složku."},
        {"bad hash", OkAnswer(ListPayload(File("a", "", "1").replace(File("a", "", "1").find(kHash), 1, "G"))),
         QELUPGR_ERR_HASH_CHAR, "Nepodařilo se načíst hash spravovaného souboru \"a\"."},
        {"no version", OkAnswer("<FileList>" + File("a") + "</FileList>"), QELUPGR_ERR_ANSWER,
         "GetFileList: Odpověď neobsahuje element Version."},
        {"no file list", OkAnswer("<Version>1</Version>"), QELUPGR_ERR_ANSWER, "GetFileList: Odpověď neobsahuje žádné soubory."},
        {"empty file list", OkAnswer("<Version>1</Version><FileList/>"), QELUPGR_ERR_ANSWER,
         "GetFileList: Odpověď neobsahuje žádné soubory."},
        {"two file lists", OkAnswer(ListPayload(File("a")) + "<FileList>" + File("b") + "</FileList>"), QELUPGR_ERR_ANSWER,
         "GetFileList: Odpověď neobsahuje žádné soubory."},
        {"two OK elements", OkAnswer("<OK/>" + ListPayload(File("a"))), QELUPGR_ERR_ANSWER,
         "GetFileList: Odpověď neobsahuje element OK.", true},
        {"no path", OkAnswer(ListPayload("<File><Hash>" + kHash + "</Hash><FileSize>1</FileSize></File>")),
         QELUPGR_ERR_ANSWER, "GetFileList: Chybí cesta spravovaného souboru 0.", true},
        {"no folder path", OkAnswer(ListPayload(File("a"), "<DirList><Dir/></DirList>")), QELUPGR_ERR_ANSWER,
         "GetFileList: Chybí cesta spravovaného adresáře 0.", true},
        {"no hash", OkAnswer(ListPayload(File("a") + "<File><Path>b</Path><FileSize>1</FileSize></File>")),
         QELUPGR_ERR_ANSWER, "GetFileList: Chybí hash spravovaného souboru \"b\".", true},
        {"no size", OkAnswer(ListPayload("<File><Path>a</Path><Hash>" + kHash + "</Hash></File>")), QELUPGR_ERR_ANSWER,
         "GetFileList: Chybí velikost spravovaného souboru \"a\".", true},
        {"unknown status", "<QEL><Body status=\"busy\"/></QEL>", QELUPGR_ERR_ANSWER, "GetFileList: ", true},
        {"no body", "<QEL/>", QELUPGR_ERR_ANSWER, "GetFileList: ", true},
    };
    UpdateService service;
    for (const Case& c : cases) {
        // The framework calls SetUp once per test, not once per row. Removing the folder and
        // calling SetUp by hand gets rid of a permissive schema left by an earlier row, which
        // would otherwise let later answers past the real one.
        std::filesystem::remove_all(schemaDir);
        SetUp();
        if (c.anySchema)
            AcceptAnyAnswer("qelupgr_getfilelist_A_v1.rng");
        UpdateFileList remote;
        std::vector<uint32_t> version;
        EXPECT_EQ(Run(service, c.answer, remote, version, c.mode), c.code) << c.name << "\n" << LogText();
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.name << "\n" << LogText();
        // The maintenance row carries a complete, valid list, so empty outputs show that
        // repo_update is acted on before anything is stored.
        if (c.code == QELUPGR_ERR_REPO_UPDATE) {
            EXPECT_EQ(Describe(remote), "");
            EXPECT_TRUE(version.empty());
        }
    }
}

TEST_F(GetFileListTest, ErrorAnswerKeepsTheLastServerError)
{
    struct Case {
        std::string error;
        const wchar_t* kept;
    };
    // A missing code becomes "unknown" and a missing message "unspecified". A code that is a
    // single blank counts as missing too, while the message beside it is kept.
    const Case cases[] = {
        {"<Code>42</Code><Message>Busy</Message>", L"42 : Busy"},
        {"", L"unknown : unspecified"},
        {"<Code> </Code><Message>Údržba</Message>", L"unknown : Údržba"},
    };
    UpdateService service;
    for (const Case& c : cases) {
        UpdateFileList remote;
        std::vector<uint32_t> version;
        EXPECT_EQ(Run(service, ErrorAnswer(c.error), remote, version), QELUPGR_ERR_SERVER);
        // Run has already destroyed the downloader here, so the text has to be kept outside it.
        // Each row also has to replace the text of the row before.
        EXPECT_STREQ(GetLastServerError(), c.kept);
    }
}

TEST_F(GetFileListTest, ListsAndVersionAsTheReadersTakeThem)
{
    struct Case {
        const char* name;
        std::string payload;
        std::string entries;
        std::vector<uint32_t> version;
    };
    // Numbers are read until one is missing, with a single character of whatever kind between
    // them. "2..9" gives only 2, since a second dot stands where a number should start, "v1.2"
    // gives nothing, and " 7-8_9" gives 7, 8 and 9. None of these is an error. A second DirList,
    // even an empty one, makes the folders of the first disappear without a refusal, unlike a
    // second FileList.
    const std::vector<Case> cases = {
        {"two folder lists yield no folders", ListPayload(File("a"), "<DirList><Dir><Path>x/</Path></Dir></DirList><DirList/>", "2..9"),
         "1|a|1|" + kHash + "|3;", {2}},
        {"version that starts with no number", ListPayload(File("a"), "", "v1.2"), "1|a|1|" + kHash + "|3;", {}},
        {"version with another separator", ListPayload(File("a"), "", " 7-8_9"), "1|a|1|" + kHash + "|3;", {7, 8, 9}},
    };
    UpdateService service;
    for (const Case& c : cases) {
        UpdateFileList remote;
        // The 5 is there to show that the numbers are appended to what the vector holds. A caller
        // who reuses a vector has to clear it first.
        std::vector<uint32_t> version{5};
        ASSERT_EQ(Run(service, OkAnswer(c.payload), remote, version), QELUPGR_OK) << c.name << LogText();
        EXPECT_EQ(Describe(remote), c.entries) << c.name;
        std::vector<uint32_t> expected{5};
        expected.insert(expected.end(), c.version.begin(), c.version.end());
        EXPECT_EQ(version, expected) << c.name;
    }
}

TEST_F(GetFileListTest, CertificateOfAnotherCaEndsTheExchange)
{
    UpdateService service(UpdateService::Transport::Tls);
    // Makes the client trust a different authority from the one behind the service's certificate.
    // It is set before Run, so it is in place when the connection is opened, and the final 1 lets
    // it replace an existing value.
    setenv("QEL_TRUST_BUNDLE", TestPki::Get().otherCaCertificate.c_str(), 1);
    UpdateFileList remote;
    std::vector<uint32_t> version;
    EXPECT_EQ(Run(service, OkAnswer(ListPayload(File("a"))), remote, version), QELUPGR_ERR_HTTPS);
    EXPECT_NE(LogText().find("GetFileList: Nastala vyjímka v HTTP(S) komunikaci: Error in HTTPS connection.\nLibrary error number: "),
              std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("Line: 192"), std::string::npos);
    // No request reached the service, so the exchange ended at the certificate and not at the
    // answer.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(GetFileListTest, MissingSchemaFailsBeforeAnythingIsSent)
{
    UpdateService service;
    // The service still has a good answer to give, so the failure can only come from the missing
    // schema. The empty request list below shows that the schema is loaded before the request goes
    // out.
    std::filesystem::remove(schemaDir + "/qelupgr_getfilelist_A_v1.rng");
    UpdateFileList remote;
    std::vector<uint32_t> version;
    EXPECT_EQ(Run(service, OkAnswer(ListPayload(File("a"))), remote, version), QELUPGR_ERR_ANSWER);
    EXPECT_NE(LogText().find("GetFileList: Nastala vyjímka ve validaci XML odpovědi: Specification parsing failed"),
              std::string::npos)
        << LogText();
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(GetFileListTest, MissingArgumentsAreRefused)
{
    UpdateService service;
    Config config = ConfigFor(service);
    UpdateDownloader downloader(config);
    UpdateFileList remote;
    std::vector<uint32_t> version;
    // Each pointer is null in turn while the other is valid, so one check cannot stand in for the
    // other.
    EXPECT_EQ(downloader.GetFileList(nullptr, &version), QELUPGR_ERR_ARGUMENT);
    EXPECT_EQ(downloader.GetFileList(&remote, nullptr), QELUPGR_ERR_ARGUMENT);
    EXPECT_NE(LogText().find("GetFileList: Fuknce byla zavolána s neplatnými parametry."), std::string::npos);
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
