// Minidriver errors: the core-result table, the result at the entry
// boundary for each cause, the raise line, and the PIN identifier maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "common/QelLog.h"
#include "core/ReaderCardPair.h"

using namespace TarnelMinidriver;

namespace {

// Keeps what is logged in memory, in order and with its level, so that a test can compare whole
// lines and count them.
class CaptureLogger : public QelLog::LoggerImpl {
public:
    void Log(uint8_t level, const std::string& text) override { lines.emplace_back(level, text); }
    // With no scope object, entering and leaving functions adds nothing to `lines`; the exact
    // counts in RaiseAndBoundaryLines rest on this.
    std::unique_ptr<FuncScope> CreateFuncScope(const char*, int, const char*, uint8_t) override { return nullptr; }
    std::vector<std::pair<uint8_t, std::string>> lines;
};

class MinidriverErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The logger and the level are global to the process, so TearDown sets both back. The
        // member only gives the tests access to the captured lines.
        logger = new CaptureLogger();
        QelLog::SetLogger(logger);
        QelLog::SetLogLevel(QelLog::LevelDebug);
    }
    void TearDown() override
    {
        QelLog::SetLogLevel(0);
        QelLog::SetLogger(nullptr);
    }
    CaptureLogger* logger = nullptr;
};

// Runs the call and returns a copy of the exception, so that its fields can be checked after the
// handler has ended. Another exception type passes through to the test framework. If nothing is
// raised, a failure is recorded and a zeroed exception lets the caller go on.
template <typename Call>
const MinidriverException Raised(Call call)
{
    try {
        call();
    } catch (const MinidriverException& error) {
        return error;
    }
    ADD_FAILURE() << "nothing raised";
    return MinidriverException(0, 0, L"");
}

// ResultOfCurrentException takes no argument and works on the exception being handled, so it must
// be called inside the handler. A call that throws nothing gives 0.
uint32_t BoundaryResult(const std::function<void()>& call)
{
    try {
        call();
    } catch (...) {
        return ResultOfCurrentException();
    }
    return 0;
}

} // namespace

TEST_F(MinidriverErrors, CoreResultsBecomeScardCodes)
{
    struct Row {
        int32_t core;
        uint32_t result;
    };
    // Several core numbers share a result: 101 and 133 both give 0x80100004. 102 is here without a
    // reader-card pair, so it gets the general 0x8010001F.
    const Row rows[] = {
        {2, 0x8010006E},   {100, 0x80100006}, {101, 0x80100004}, {104, 0x80100008}, {105, 0x80100011},
        {107, 0x80100027}, {108, 0x80100011}, {113, 0x8010001A}, {114, 0x8010001C}, {115, 0x8010000C},
        {117, 0x80100001}, {118, 0x80100001}, {120, 0x80100028}, {121, 0x80100027}, {122, 0x8010002A},
        {123, 0x8010006C}, {124, 0x8010006B}, {127, 0x8010000A}, {133, 0x80100004}, {1, 0x8010001F},
        {106, 0x8010001F}, {119, 0x8010001F}, {126, 0x8010001F}, {102, 0x8010001F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.core);
        const MinidriverException error = Raised([&] { RaiseCoreResult(row.core, "context"); });
        EXPECT_EQ(error.GetErrorNumber(), 108);
        EXPECT_EQ(error.GetResult(), row.result);
        EXPECT_EQ(error.GetErrorMessage(), L"TarnelCore returned error " + std::to_wstring(row.core) +
                                               L", message: context");
        EXPECT_EQ(MinidriverResultFromError(error), row.result);
    }
    // Zero is success and must return normally; an exception would leave the test here and fail
    // it.
    RaiseCoreResult(0, "nothing");

    const MinidriverException expired = Raised([] { RaiseCoreResult(134, "login"); });
    EXPECT_EQ(expired.GetErrorNumber(), 109);
    EXPECT_EQ(expired.GetErrorMessage(), L"PIN expired. Mesage: login");
    EXPECT_EQ(MinidriverResultFromError(expired), 0x8010006Cu);

    // 102 takes the PC/SC result the pair recorded.
    Tarnel::Core::ReaderCardPair pair;
    pair.SetLastError(static_cast<int32_t>(0x80100069));
    // The same 102 gave 0x8010001F in the table above; with the pair it gives the recorded
    // 0x80100069.
    EXPECT_EQ(Raised([&] { RaiseCoreResult(102, &pair, ""); }).GetResult(), 0x80100069u);
}

TEST_F(MinidriverErrors, EachCauseHasItsBoundaryResultAndDescription)
{
    struct Row {
        int32_t cause;
        uint32_t carried;
        uint32_t result;
        const wchar_t* description;
    };
    // Cause 108 passes on the code it carries, and falls back to 0x8010001F when that code is 0.
    const Row rows[] = {
        {100, 0, 0x80100001, L"Unspecified error"},       {101, 0, 0x80100001, L"An internal error."},
        {102, 0, 0x80100004, L"Invalid parameter value."}, {103, 0, 0x80100008, L"Out of bounds."},
        {104, 0, 0x80100006, L"Out of memory."},          {105, 0, 0x80100011, L"Base64 encoding error."},
        {106, 0, 0x80100011, L"Base64 decoding error."},  {107, 0, 0x80100011, L"Invalid path."},
        {108, 0x8010006B, 0x8010006B, L"Unspecified error"}, {108, 0, 0x8010001F, L"Unspecified error"},
        {109, 0x8010006C, 0x8010006C, L"Unspecified error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cause);
        const MinidriverException error(row.cause, row.carried, L"m");
        EXPECT_EQ(MinidriverResultFromError(error), row.result);
        EXPECT_EQ(error.GetDescription(), row.description);
        std::unique_ptr<qelstd::QelException> copy(error.Clone());
        // The copy is held through the base type. The reference cast throws if Clone loses the
        // derived type, and the result check shows that the carried code was copied too.
        EXPECT_EQ(MinidriverResultFromError(dynamic_cast<MinidriverException&>(*copy)), row.result);
    }
}

TEST_F(MinidriverErrors, RaiseAndBoundaryLines)
{
    // The raise line prints the code as an unsigned decimal, the boundary line as lowercase hex:
    // 0x8010006B is 2148532331.
    EXPECT_EQ(BoundaryResult([] { ThrowScardError(static_cast<int32_t>(0x8010006B), "wrong"); }), 0x8010006Bu);
    ASSERT_EQ(logger->lines.size(), 2u);
    EXPECT_EQ(logger->lines[0],
              std::make_pair(QelLog::LevelError,
                             std::string("Throwing exception. Cause: 108, errnum: 2148532331, message: wrong")));
    EXPECT_EQ(logger->lines[1], std::make_pair(QelLog::LevelError, std::string("Result of function is 0x8010006b")));

    logger->lines.clear();
    EXPECT_EQ(BoundaryResult([] { throw std::runtime_error("boom"); }), 0x8010001Fu);
    EXPECT_EQ(BoundaryResult([] { throw 5; }), 0x8010001Fu);
    // One line for each of the two calls: foreign exceptions get no "Result of function" line.
    ASSERT_EQ(logger->lines.size(), 2u);
    EXPECT_EQ(logger->lines[0].second, "Caught an std::exception: boom");
    EXPECT_EQ(logger->lines[1].second, "Caught a different exception!");

    logger->lines.clear();
    EXPECT_EQ(BoundaryResult([] { ThrowScardError(0); }), 0x8010001Fu);
    EXPECT_EQ(logger->lines[1].second, "Exception thrown without an error code");
}

TEST_F(MinidriverErrors, PinIdentifierMaps)
{
    // The index is the card's PIN reference. References 1 and 3 both become identifier 1, so the
    // two maps are not inverses: 3 becomes 1, and 1 goes back to 1.
    const qelwin::PIN_ID ids[] = {0, 1, 2, 1, 3, 4};
    for (uint32_t reference = 0; reference < 6; ++reference)
        EXPECT_EQ(MinidriverPinIdFromCardPin(reference), ids[reference]) << reference;
    EXPECT_EQ(Raised([] { MinidriverPinIdFromCardPin(6); }).GetResult(), 0x80100004u);
    // The index is the PIN identifier. Entry 0 only fills the place, since identifier 0 is refused
    // below.
    const uint32_t pins[] = {0, 1, 2, 4, 5};
    for (qelwin::PIN_ID id = 1; id <= 4; ++id)
        EXPECT_EQ(CardPinFromMinidriverPinId(id), pins[id]) << id;
    for (qelwin::PIN_ID id : {0u, 5u}) {
        const MinidriverException error = Raised([&] { CardPinFromMinidriverPinId(id); });
        EXPECT_EQ(error.GetResult(), 0x80100004u);
        EXPECT_EQ(error.GetErrorMessage(), L"Attempted to login with unknown PIN ID");
    }
}
