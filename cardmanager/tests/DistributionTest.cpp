// The distribution values from the registry and the program version forms
// that the start of the program logs.
#include "ProgramDataFixture.h"
#include "TarnelRegistry.h"

#include "cardmanager/Distribution.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>

namespace {

class DistributionTest : public ProgramDataFixture {
protected:
    void TearDown() override
    {
        // The application version is global to the process, so a version left set here would leak
        // into later tests.
        QCoreApplication::setApplicationVersion(QString());
        ProgramDataFixture::TearDown();
    }
};

TEST_F(DistributionTest, DefaultsAndRegistryValues)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("6.1.0.15"));
    // With nothing set in the registry, the defaults appear, and the fourth version part, 15, is
    // dropped.
    EXPECT_EQ(QStringLiteral("QEL_VAR='qel', QEL_ENV='prod', QEL_DIST='qel', VER='6.1.0'"),
              distributionText(distributionValues()));
    // The spaces around the value are trimmed: " qelx " is read back as "qelx".
    SetTarnelValue("QEL_VAR", " qelx ");
    SetTarnelValue("QEL_ENV", "test");
    SetTarnelValue("QEL_DIST", "Tarnel Česko");
    EXPECT_EQ(QStringLiteral("QEL_VAR='qelx', QEL_ENV='test', QEL_DIST='Tarnel Česko', VER='6.1.0'"),
              distributionText(distributionValues()));
}

// The README's command sets the values the program reads: with /reg:64 the
// key itself, while the default view writes below WOW6432Node.
TEST_F(DistributionTest, RegistrySetToolWritesTheViewItIsGiven)
{
    // Single quotes keep the shell from consuming the key's backslashes. The value is unquoted, so
    // it must be one plain word. An empty view adds only a space, so the tool gets no view
    // argument.
    const auto set = [](const char* view, const char* value) {
        const std::string command = std::string("'") + QEL_REGISTRY_SET_TOOL + "' " + view +
                                    " HKLM 'SOFTWARE\\Qel\\Tarnel' QEL_ENV sz " + value;
        return std::system(command.c_str());
    };
    ASSERT_EQ(0, set("", "default-view"));
    // Entry 1 is QEL_ENV. It keeps its default because the write landed in the other view; this
    // must be checked before the /reg:64 write below replaces it.
    EXPECT_EQ(QStringLiteral("prod"), distributionValues().value(1));
    ASSERT_EQ(0, set("/reg:32", "thirty-two"));
    EXPECT_EQ(QStringLiteral("prod"), distributionValues().value(1));
    ASSERT_EQ(0, set("/reg:64", "sixty-four"));
    EXPECT_EQ(QStringLiteral("sixty-four"), distributionValues().value(1));
    EXPECT_NE(0, set("/reg:16", "none"));
}

TEST_F(DistributionTest, VersionForms)
{
    // The text keeps up to three dotted parts as written, while the numbers are always four, with
    // 0 for a missing, empty or non-numeric part. "6..2.x.9" gives "6..2" and 6, 0, 2, 0; its
    // fifth part is ignored.
    const struct {
        const char* version;
        const char* text;
        std::vector<unsigned> numbers;
    } cases[] = {
        {"6.1.0.15", "6.1.0", {6, 1, 0, 15}},
        {"6.1", "6.1", {6, 1, 0, 0}},
        {"6..2.x.9", "6..2", {6, 0, 2, 0}},
        {"", "", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        QCoreApplication::setApplicationVersion(QString::fromUtf8(c.version));
        EXPECT_EQ(QString::fromUtf8(c.text), programVersionText()) << c.version;
        // Held in a variable so that begin and end below belong to the same container.
        const QVector<unsigned> numbers = programVersionNumbers();
        EXPECT_EQ(c.numbers, std::vector<unsigned>(numbers.begin(), numbers.end())) << c.version;
    }
}

TEST(WindowsVersionTest, StandInIsTenByDefault) { EXPECT_TRUE(isWindows10OrLater()); }

} // namespace
