/*
 * Checks the message texts and the exception type that reports them. The table tests look texts up
 * by number and language, including numbers and languages that have no entry. The exception tests
 * compare the formatted string and the description derived from the error number, then copy,
 * rethrow and catch exceptions through their base class.
 */
#include "maintenance/IMException.h"
#include "maintenance/TextTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QelMaintenance;

namespace {

struct TextCase {
    // A function rather than a reference, so the table is fetched only when the loop calls it.
    const TextTable& (*table)();
    int32_t number;
    int language;
    const wchar_t* text;
};

TEST(MaintenanceTexts, TextsByNumberAndLanguage)
{
    // Languages 7 and -1 give the English text, as 2 does. A listed number with an empty text,
    // such as 101 in English, stays empty, while the unlisted 150 gets the unknown-error text.
    const TextCase cases[] = {
        {ProgressTexts, 5, 1, L"Aktualizácia úspešne ukončená"},
        {ProgressTexts, 0, 0, L"Aktualizace"},
        {ProgressTexts, 13, 2, L"Starting MSI installer."},
        {ProgressTexts, 9, 0, L"Detail chyby: "},
        {ProgressTexts, 14, 0, L"Neznámá chyba."},
        {ProgressTexts, -1, 1, L"Neznáma chyba."},
        {ProgressTexts, 7, 7, L"Update failed. Rollback to previous version succesfully done."},
        {ProgressTexts, 7, -1, L"Update failed. Rollback to previous version succesfully done."},
        {ErrorTexts, 0, 2, L"No error occured."},
        {ErrorTexts, 100, 0, L"Neplatná hodnota parametru."},
        {ErrorTexts, 101, 0, L"Požadovaný klíč nebyl nalezen."},
        {ErrorTexts, 101, 2, L""},
        {ErrorTexts, 102, 1, L""},
        {ErrorTexts, 150, 2, L"Unknown error."},
        {ErrorTexts, 150, 0, L"Neznámá chyba."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.table().GetText(c.number, c.language), c.text) << c.number << " / " << c.language;
}

TEST(MaintenanceTexts, LaterRowReplacesEarlier)
{
    const TextTable::Entry rows[] = {{1, {L"a", L"b", L"c"}}, {1, {L"x", L"y", L"z"}}};
    TextTable table(rows, 2, {L"d", L"d", L"d"});
    // Both rows have number 1; index 2 picks "z" from the later one, not "c".
    EXPECT_EQ(table.GetText(1, 2), L"z");
    EXPECT_EQ(table.GetText(2, 2), L"d");
}

TEST(MaintenanceException, ToStringNamesClassNumberMessageAndDescription)
{
    // The English text of 101 is empty, so the description shows its placeholder too.
    EXPECT_EQ(IMException(101).ToString(),
              L"class QelMaintenance::IMException (ErrorNumber: 101, ErrorMessage: <no message>, "
              L"ErrorDescription: <no description>)");
    EXPECT_EQ(IMException(100, L"Incorrect hash length.").ToString(),
              L"class QelMaintenance::IMException (ErrorNumber: 100, ErrorMessage: Incorrect hash length., "
              L"ErrorDescription: Invalid parameter value.)");
    EXPECT_EQ(IMException(150).GetErrorDescription(), L"Unknown error.");
    EXPECT_EQ(IMException(0).GetErrorDescription(), L"No error occured.");
}

TEST(MaintenanceException, CloneOutlivesOriginalAndRethrowKeepsType)
{
    std::unique_ptr<qelstd::QelException> clone;
    {
        // The inner block destroys the original before the clone is read.
        IMException original(136, L"deep");
        clone.reset(original.Clone());
    }
    EXPECT_EQ(clone->GetErrorNumber(), 136);
    EXPECT_EQ(clone->GetErrorMessage(), L"deep");
    try {
        // Called through the base pointer, yet it must throw the derived type: a copy sliced to
        // the base would miss the handler below.
        clone->Rethrow();
        FAIL() << "Rethrow returned";
    } catch (const IMException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 136);
    }
}

TEST(MaintenanceException, ThrowIMExceptionCarriesNumberAndMessage)
{
    try {
        ThrowIMException(129, L"text");
    } catch (const qelstd::QelException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 129);
        EXPECT_EQ(e.GetErrorMessage(), L"text");
        EXPECT_NE(dynamic_cast<const IMException*>(&e), nullptr);
    }
}

} // namespace
