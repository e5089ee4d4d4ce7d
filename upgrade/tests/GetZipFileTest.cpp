/*
 * Drives GetFile and GetZipFile of UpdateDownloader against a test service, comparing the received
 * bytes with the source files and checking requests, refusals and size limits. Source writes the
 * input files, Zip packs them with a Python script, Base64 encodes the result and the service
 * returns it inside an answer. GetFile hands its buffer to the caller, who frees it, while
 * GetZipFile stores the contents in the items, which own them. When an archive is refused halfway,
 * items filled before that point keep their content, and the tables record how many those are. The
 * tests need python3 and cmp on the machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <array>
#include <filesystem>

#include "ExchangeFixture.h"
#include "common/QelHelpers.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpdateDownloader.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/ZipExtraction.h"

namespace {

std::string Base64(const std::string& bytes)
{
    char* text = qel_base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<long>(bytes.size()),
                                   76, "\n");
    // The encoder's text is copied and then released here. A null result becomes an empty string,
    // and freeing null does nothing.
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

DownloadItem Item(FileLocation location, const std::wstring& path)
{
    DownloadItem item;
    item.location = location;
    item.path = path;
    return item;
}

class DownloadExchangeTest : public ExchangeFixture {
protected:
    // A source file of `size` bytes, different for every name.
    std::string Source(const std::string& name, size_t size)
    {
        std::string content;
        // The name alone decides the seed, so within one run the same name and size give the same
        // bytes, and two entries of an archive are unlikely to be mistaken for each other.
        unsigned seed = static_cast<unsigned>(std::hash<std::string>()(name));
        for (size_t i = 0; i < size; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Each third byte is a letter from a to g and the two after it come from the
            // generator: index 0 gives 'a', 3 gives 'd', 9 gives 'c'. The compression methods thus
            // get a mix of regular and irregular data. The unsigned seed wraps around on overflow,
            // which is well defined.
            content += static_cast<char>(i % 3 ? (seed >> 16) : 'a' + i % 7);
        }
        std::string path = dir.file("sources/" + name, true);
        WriteFile(path, content);
        return path;
    }

    // An archive made by python's zipfile: (method, entry name, source file).
    // `announce` is passed to make_zip.py before the entries.
    std::string Zip(const std::vector<std::array<std::string, 3>>& entries, bool announceLess = false,
                    const std::string& announce = "")
    {
        // All archives use this one file name. Returning the bytes instead of the path lets a
        // table build many archives one after another without a later one changing an earlier one.
        std::string out = dir.file("archive.zip");
        // `announce` is added without quoting, because it holds an option and perhaps its value as
        // separate words. It therefore has to begin with a space, as in " --announce 305".
        std::string command = "python3 " + ShellQuote(std::string(QEL_TEST_DIR) + "/support/make_zip.py") + " " +
                              ShellQuote(out) + (announceLess ? " --announce-less" : "") + announce;
        for (const auto& entry : entries)
            command += " " + entry[0] + " " + ShellQuote(entry[1]) + " " + ShellQuote(entry[2]);
        RunCommand(command);
        return ReadFile(out);
    }

    // True when `cmp` finds the bytes equal to the file's.
    bool SameAsFile(const unsigned char* content, uint32_t length, const std::string& path)
    {
        // Writing the received bytes to a file lets an outside program do the comparison. It
        // reports a difference in length as well as in content.
        std::string copy = dir.file("received");
        WriteFile(copy, std::string(reinterpret_cast<const char*>(content), length));
        try {
            RunCommand("cmp " + ShellQuote(copy) + " " + ShellQuote(path));
            return true;
        } catch (const std::exception&) {
            // A command that fails for another reason, such as a missing cmp, ends here too, so an
            // unexpected false need not mean different bytes.
            return false;
        }
    }
};

TEST_F(DownloadExchangeTest, GetFileReturnsTheServedBytes)
{
    UpdateService service;
    Config config = ConfigFor(service);
    // The sizes cover the ways Base64 can end: 3000 divides by three and needs no padding, 1
    // leaves one byte over and needs two padding characters, and 70001 leaves two and needs one.
    // Size 0 sends an empty File element, which is a valid empty file and not a missing one.
    for (size_t size : {0, 1, 3000, 70001}) {
        std::string source = Source("file" + std::to_string(size), size);
        service.answer(OkAnswer("<File>" + Base64(ReadFile(source)) + "</File>"));
        UpdateDownloader downloader(config);
        DownloadItem item = Item(FileLocation::ProgramFolder, L"sub\\dir\\app.dll");
        unsigned char* content = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(downloader.GetFile(&item, &content, &length), QELUPGR_OK) << size << LogText();
        EXPECT_EQ(length, size);
        EXPECT_TRUE(SameAsFile(content, length, source)) << size;
        // The buffer belongs to the caller after a successful call, so it is released in every
        // round.
        std::free(content);
    }
    std::string request = service.requests().back();
    EXPECT_NE(request.find("      <SubType>getfile</SubType>\n"), std::string::npos) << request;
    // The item's path was given with backslashes; the request has to carry it with forward
    // slashes.
    EXPECT_NE(request.find("    <Body>\n"
                           "      <DownloadRequest zip=\"no\">\n"
                           "        <File>\n"
                           "          <Location>program_folder</Location>\n"
                           "          <Path>sub/dir/app.dll</Path>\n"
                           "        </File>\n"
                           "      </DownloadRequest>\n"
                           "    </Body>\n"),
              std::string::npos)
        << request;
}

TEST_F(DownloadExchangeTest, GetFileRefusals)
{
    struct Case {
        const char* name;
        std::string answer;
        int32_t code;
        std::string logged;
    };
    const std::string badBase64 = "GetFile: Odpověď obsahuje neplatný element File. (Nepodařilo se převést soubor z kódování Base64.)";
    // The three bad texts fail in different ways: a character that Base64 does not use, seven
    // characters where groups of four are needed, and a second group after padding has already
    // ended the data. All of them lead to the same message. The maintenance row carries a good
    // File, so its refusal comes from the attribute alone.
    const std::vector<Case> cases = {
        {"no File", OkAnswer(""), QELUPGR_ERR_ANSWER, "GetFile: Odpověď neobsahuje element File."},
        {"character outside the alphabet", OkAnswer("<File>aGVs*bG8=</File>"), QELUPGR_ERR_ANSWER, badBase64},
        {"cut group", OkAnswer("<File>aGVsbG8</File>"), QELUPGR_ERR_ANSWER, badBase64},
        {"data after padding", OkAnswer("<File>aGk=aGk=</File>"), QELUPGR_ERR_ANSWER, badBase64},
        {"maintenance", OkAnswer("<File>aGk=</File>", " repo_update=\"yes\""), QELUPGR_ERR_REPO_UPDATE,
         "GetFile: Probíhá údržba repozitáře."},
        {"error answer", ErrorAnswer("<Code>7</Code><Message>Gone</Message>"), QELUPGR_ERR_SERVER,
         "GetFile: Server vrátil chybovou odpověď 7 : Gone"},
    };
    UpdateService service;
    Config config = ConfigFor(service);
    for (const Case& c : cases) {
        // Without this, a message logged by an earlier row could satisfy the search for this one.
        ClearLog();
        service.answer(c.answer);
        UpdateDownloader downloader(config);
        DownloadItem item = Item(FileLocation::ProgramFolder, L"a.dll");
        unsigned char* content = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(downloader.GetFile(&item, &content, &length), c.code) << c.name;
        // Holds for every refusal, so a caller has nothing to free after a failed call.
        EXPECT_EQ(content, nullptr) << c.name;
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.name << "\n" << LogText();
    }
    UpdateDownloader downloader(config);
    DownloadItem item;
    uint32_t length = 0;
    // No new answer is prepared for these two calls, since they have to fail on their arguments.
    EXPECT_EQ(downloader.GetFile(&item, nullptr, &length), QELUPGR_ERR_ARGUMENT);
    EXPECT_EQ(downloader.GetZipFile(nullptr), QELUPGR_ERR_ARGUMENT);
    EXPECT_NE(LogText().find("GetZipFile: Fuknce byla zavolána s neplatnými parametry."), std::string::npos);
}

TEST_F(DownloadExchangeTest, GetZipFileUnpacksEveryMethod)
{
    UpdateService service;
    Config config = ConfigFor(service);
    const std::string a = Source("a.dll", 5000), b = Source("b.txt", 0), c = Source("c.sys", 100000),
                      d = Source("d.dll", 777);
    // Each method packs the same four files, one of them empty, so a failure points to the method
    // and not to the data.
    for (const char* method : {"stored", "deflate", "bzip2"}) {
        // Entries stand in the order of the items below, because extraction compares entry i with
        // item i. Files for the system folders carry a folder prefix in the archive only: the item
        // c.sys in SystemFolder matches the entry _QEL_UPGRADE_SYSTEM/c.sys once its slash is
        // turned into a backslash. The line breaks around the Base64 text have to be tolerated.
        service.answer(OkAnswer("<ZIP>\n" +
                                Base64(Zip({{method, "bin/sub/a.dll", a},
                                            {method, "b.txt", b},
                                            {method, "_QEL_UPGRADE_SYSTEM/c.sys", c},
                                            {method, "_QEL_UPGRADE_SYSTEM_COM/x/d.dll", d}})) +
                                "\n</ZIP>"));
        std::vector<DownloadItem> items;
        items.push_back(Item(FileLocation::ProgramFolder, L"bin\\sub\\a.dll"));
        items.push_back(Item(FileLocation::ProgramFolder, L"b.txt"));
        items.push_back(Item(FileLocation::SystemFolder, L"c.sys"));
        items.push_back(Item(FileLocation::SystemFolderCom, L"x\\d.dll"));
        UpdateDownloader downloader(config);
        ASSERT_EQ(downloader.GetZipFile(&items), QELUPGR_OK) << method << "\n" << LogText();
        const std::string sources[] = {a, b, c, d};
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_TRUE(SameAsFile(items[i].content, items[i].length, sources[i])) << method << " " << i;
    }
    std::string request = service.requests().back();
    EXPECT_NE(request.find("      <DownloadRequest zip=\"yes\">\n"
                           "        <FileList>\n"
                           "          <File>\n"
                           "            <Location>program_folder</Location>\n"
                           "            <Path>bin/sub/a.dll</Path>\n"
                           "          </File>\n"),
              std::string::npos)
        << request;
    // The request tells the system folders apart by Location and sends the bare path, without the
    // prefix used inside the archive.
    EXPECT_NE(request.find("            <Location>system_folder_com</Location>\n"
                           "            <Path>x/d.dll</Path>\n"),
              std::string::npos)
        << request;
}

TEST_F(DownloadExchangeTest, GetZipFileRefusals)
{
    const std::string a = Source("a.dll", 300), b = Source("b.dll", 200);
    const std::string nameMismatch = "GetZipFile: Soubor v zip archivu neodpovida pozadovanemu souboru.";
    const std::string damaged = "GetZipFile: Soubor v zip archivu je poškozený.";
    struct Case {
        const char* name;
        std::string answer;
        int32_t code;
        std::string logged;
        size_t filledBefore; // items that keep their content
    };
    // A matching archive holds a.dll and then _QEL_UPGRADE_SYSTEM/s.dll. An extra entry is refused
    // on the count, before any name is compared. A system file without its prefix is noticed only
    // at the second entry, after a.dll was unpacked, hence the 1 in that row. Names are compared
    // with case, so A.dll does not match. The row with --announce 305 has a first entry of 300
    // bytes, five short of its announcement. Data that is no archive makes ExtractZipItems throw,
    // so it ends with the exception code and not the one for a bad answer.
    const std::vector<Case> cases = {
        {"wrong order", OkAnswer("<ZIP>" + Base64(Zip({{"deflate", "b.dll", b}, {"deflate", "a.dll", a}})) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, nameMismatch, 0},
        {"extra entry",
         OkAnswer("<ZIP>" + Base64(Zip({{"deflate", "a.dll", a}, {"deflate", "b.dll", b}, {"stored", "c.dll", b}})) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, "GetZipFile: Zip archiv neobsahuje požadované soubory (liší se počet souborů).", 0},
        {"system file at the top", OkAnswer("<ZIP>" + Base64(Zip({{"deflate", "a.dll", a}, {"deflate", "s.dll", b}})) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, nameMismatch, 1},
        {"case differs", OkAnswer("<ZIP>" + Base64(Zip({{"deflate", "A.dll", a}, {"deflate", "b.dll", b}})) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, nameMismatch, 0},
        {"more than announced",
         OkAnswer("<ZIP>" + Base64(Zip({{"stored", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}}, true)) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, "GetZipFile: Soubor v zip archivu je větší, než ohlašuje.", 0},
        {"damaged deflate data",
         OkAnswer("<ZIP>" + Base64(Zip({{"deflate", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}}, false,
                                       " --damage")) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, damaged, 0},
        {"wrong CRC",
         OkAnswer("<ZIP>" + Base64(Zip({{"stored", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}}, false,
                                       " --bad-crc")) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, damaged, 0},
        {"fewer bytes than announced",
         OkAnswer("<ZIP>" + Base64(Zip({{"deflate", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}}, false,
                                       " --announce 305")) + "</ZIP>"),
         QELUPGR_ERR_ANSWER, damaged, 0},
        {"bad Base64", OkAnswer("<ZIP>UEsDB%%%</ZIP>"), QELUPGR_ERR_ANSWER,
         "GetZipFile: Odpověď obsahuje neplatný element ZIP. (Nepodařilo se převést soubor z kódování Base64.)", 0},
        {"no ZIP", OkAnswer("<File>aGk=</File>"), QELUPGR_ERR_ANSWER, "GetZipFile: Odpověď neobsahuje element ZIP.", 0},
        {"empty archive", OkAnswer("<ZIP>" + Base64(Zip({})) + "</ZIP>"), QELUPGR_ERR_ANSWER,
         "GetZipFile: Zip archiv neobsahuje žádný soubor.", 0},
        {"no archive at all", OkAnswer("<ZIP>aGVsbG8gd29ybGQ=</ZIP>"), QELUPGR_ERR_EXCEPTION,
         "GetZipFile: Nastala neidentifikovatelná vyjímka: ZIP archive not opened", 0},
        {"maintenance", OkAnswer("<ZIP>" + Base64(Zip({{"deflate", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}})) + "</ZIP>",
                                 " repo_update=\"yes\""),
         QELUPGR_ERR_REPO_UPDATE, "GetZipFile: Probíhá údržba repozitáře.", 0},
    };
    UpdateService service;
    Config config = ConfigFor(service);
    for (const Case& c : cases) {
        ClearLog();
        service.answer(c.answer);
        // The items are built anew for each row, as content left by an earlier row would spoil the
        // check at the end of the loop.
        std::vector<DownloadItem> items;
        items.push_back(Item(FileLocation::ProgramFolder, L"a.dll"));
        items.push_back(Item(FileLocation::SystemFolder, L"s.dll"));
        UpdateDownloader downloader(config);
        EXPECT_EQ(downloader.GetZipFile(&items), c.code) << c.name << "\n" << LogText();
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.name << "\n" << LogText();
        // Extraction does not undo earlier entries when a later one is refused. A caller must
        // therefore go by the result code and not by whether an item has content.
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].content != nullptr, i < c.filledBefore) << c.name << " item " << i;
    }
}

TEST_F(DownloadExchangeTest, GetZipFileBoundsEachEntryAndTheirSum)
{
    // The sizes differ by one byte, so a limit of 1000 admits the first file and refuses the
    // second.
    const std::string a = Source("a.dll", 1000), b = Source("b.dll", 1001);
    const std::string entryTooLarge = "GetZipFile: Soubor v zip archivu je větší, než dovoluje nastavení.";
    const std::string sumTooLarge = "GetZipFile: Soubory v zip archivu jsou dohromady větší, než dovoluje nastavení.";
    struct Case {
        const char* name;
        uint64_t entryBytes;
        uint64_t archiveBytes;
        std::string archive;
        int32_t code;
        std::string logged;
        size_t filledBefore;
    };
    const TransferLimits defaults;
    // 4294967294 still fits in 32 bits, so only the configured entry limit can refuse it. With a
    // limit of 2000 for both, each file passes alone but 1000 + 1001 = 2001 exceeds the sum. The
    // last row sets the limits to exactly 1001 and 2001 and succeeds, which shows that a size
    // equal to its limit is allowed.
    const std::vector<Case> cases = {
        {"1 GiB announced at the defaults", defaults.entryBytes, defaults.archiveBytes,
         Zip({{"bzip2", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}}, false, " --announce 1073741824"),
         QELUPGR_ERR_ANSWER, entryTooLarge, 0},
        {"4 GiB - 2 announced at the defaults", defaults.entryBytes, defaults.archiveBytes,
         Zip({{"deflate", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}}, false, " --announce 4294967294"),
         QELUPGR_ERR_ANSWER, entryTooLarge, 0},
        {"second entry one byte over its limit", 1000, 10000,
         Zip({{"deflate", "a.dll", a}, {"stored", "_QEL_UPGRADE_SYSTEM/s.dll", b}}), QELUPGR_ERR_ANSWER, entryTooLarge, 1},
        {"sum one byte over its limit", 2000, 2000,
         Zip({{"deflate", "a.dll", a}, {"deflate", "_QEL_UPGRADE_SYSTEM/s.dll", b}}), QELUPGR_ERR_ANSWER, sumTooLarge, 1},
        {"both at their limits", 1001, 2001,
         Zip({{"deflate", "a.dll", a}, {"bzip2", "_QEL_UPGRADE_SYSTEM/s.dll", b}}), QELUPGR_OK, "", 2},
    };
    UpdateService service;
    for (const Case& c : cases) {
        ClearLog();
        service.answer(OkAnswer("<ZIP>" + Base64(c.archive) + "</ZIP>"));
        // Built inside the loop, so the limits of one row cannot carry over to the next.
        Config config = ConfigFor(service);
        // Starts from the defaults and changes the two sizes only. The remaining limits have to
        // stay nonzero, since setTransferLimits refuses, for example, a zero exchange time.
        TransferLimits limits;
        limits.entryBytes = c.entryBytes;
        limits.archiveBytes = c.archiveBytes;
        ASSERT_EQ(config.setTransferLimits(limits), 1);
        std::vector<DownloadItem> items;
        items.push_back(Item(FileLocation::ProgramFolder, L"a.dll"));
        items.push_back(Item(FileLocation::SystemFolder, L"s.dll"));
        UpdateDownloader downloader(config);
        EXPECT_EQ(downloader.GetZipFile(&items), c.code) << c.name << "\n" << LogText();
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.name << "\n" << LogText();
        // Sizes are checked and entries unpacked in the same pass. In the rows that fail at the
        // second entry, the first is therefore already filled, while a first entry that announces
        // too much leaves both items empty.
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].content != nullptr, i < c.filledBefore) << c.name << " item " << i;
    }
}

TEST(DownloadItem, MovesItsContentAndReleasesIt)
{
    DownloadItem first;
    first.path = L"a";
    // The item takes the buffer over, so the test does not free it. It comes from malloc, as these
    // buffers are released with free. The bytes are never read and can stay unset.
    first.setContent(static_cast<unsigned char*>(std::malloc(4)), 4);
    DownloadItem second(std::move(first));
    // The source has to give up its pointer in the move; otherwise both items would release the
    // same buffer.
    EXPECT_EQ(first.content, nullptr);
    EXPECT_EQ(first.length, 0u);
    EXPECT_EQ(second.length, 4u);
    DownloadItem third;
    third.setContent(static_cast<unsigned char*>(std::malloc(2)), 2);
    // The target already owns two bytes here, so the assignment has to let go of them before it
    // takes the four. The path has travelled through both moves, from first to second to third.
    third = std::move(second);
    EXPECT_EQ(third.length, 4u);
    EXPECT_EQ(third.path, L"a");
}

} // namespace

namespace {

TEST_F(DownloadExchangeTest, AnswersLoadNoExternalEntities)
{
    std::string secret = dir.file("secret.txt");
    // The file holds valid Base64, so if the entity were replaced by its content, GetFile would
    // succeed and return a length above 0.
    WriteFile(secret, "aGk=");
    UpdateService service;
    Config config = ConfigFor(service);
    // The document type declares an entity that points to the local file, and the File element
    // consists of nothing but a reference to it.
    service.answer("<?xml version=\"1.0\"?>\n<!DOCTYPE QEL [<!ENTITY x SYSTEM \"file://" + secret +
                   "\">]>\n<QEL><Response><Body status=\"ok\"><OK/><File>&x;</File></Body></Response></QEL>\n");
    UpdateDownloader downloader(config);
    DownloadItem item = Item(FileLocation::ProgramFolder, L"a.dll");
    unsigned char* content = nullptr;
    uint32_t length = 0;
    int32_t result = downloader.GetFile(&item, &content, &length);
    // Only the length is checked. The result code is printed but not fixed, so refusing the answer
    // and treating File as empty both pass.
    EXPECT_EQ(length, 0u) << "the entity's file was read: " << result;
    // Works for either outcome, as freeing null does nothing.
    std::free(content);
}

} // namespace
