// The font file of a visible signature, read whole: a regular file up to the
// bound; a FIFO or a device put under the font's name is refused without
// blocking, and a file past the bound without reading it.
#include "AllocationMeter.h"
#include "PDFFailure.h"
#include "PDFTestFile.h"

#include <testsupport/FifoTrap.h>

#include "pdfcore/PDFImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

// A sparse file of the size: it takes no room on the disk.
bool MakeSparse(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return made;
}

TEST(FileUtils, ARegularFileIsReadWhole)
{
    ScratchDir dir;
    const std::string path = dir.File("font.ttf");
    const std::string bytes("\x00\x01\x00\x00 font bytes", 15);
    WriteBytes(path, bytes);
    const PDFBytes read = FileUtils::LoadFromFile(Wide(path));
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);

    const std::string empty = dir.File("empty.ttf");
    WriteBytes(empty, "");
    EXPECT_TRUE(FileUtils::LoadFromFile(Wide(empty)).empty());

    const std::string bound = dir.File("bound.ttf");
    ASSERT_TRUE(MakeSparse(bound, static_cast<off_t>(FileUtils::kMaxFileSize)));
    EXPECT_EQ(FileUtils::LoadFromFile(Wide(bound)).size(), FileUtils::kMaxFileSize) << "the bound itself is read";
}

TEST(FileUtils, WhatIsNoRegularFileOrPastTheBoundIsRefused)
{
    ScratchDir dir;
    const std::string past = dir.File("past.ttf");
    ASSERT_TRUE(MakeSparse(past, static_cast<off_t>(FileUtils::kMaxFileSize) + 1));
    TestSupport::FifoTrap fifo(dir.File("fifo.ttf"));
    ASSERT_TRUE(fifo.Made());
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"a device without end", "/dev/zero"},
        {"a FIFO without writer", dir.File("fifo.ttf")},
        {"one byte past the bound", past},
        {"a folder", "/tmp"},
        {"no file", dir.File("missing.ttf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFFailure failure;
        AllocationMeter::Reset();
        EXPECT_TRUE(fifo.Finishes([&] { failure = FailureOf([&] { FileUtils::LoadFromFile(Wide(c.path)); }); }))
            << "the read blocked";
        EXPECT_EQ(failure.code, 49);
        EXPECT_EQ(failure.text, L"Error occured in loading file.");
        if (AllocationMeter::Counting()) {
            EXPECT_LT(AllocationMeter::PeakSinceReset(), size_t{1} << 20) << "nothing was read into memory";
        }
    }
}

} // namespace
