/*
 * Looks up message texts by number and language in tables built from fixed rows. ProgressTexts and
 * ErrorTexts each build one table on the first call and return the same object from then on;
 * GetText picks the row and then the language column. A number without a row falls back to the
 * table's default row, which is kUnknown for both.
 */
#include "maintenance/TextTable.h"

namespace QelMaintenance {
namespace {

// Columns are positional: Czech, Slovak, English, matching cs, sk and en in GetText.
const TextRow kUnknown = {L"Neznámá chyba.", L"Neznáma chyba.", L"Unknown error."};

// The number in front is the key GetText searches for; the position in the array has no meaning.
const TextTable::Entry kProgressRows[] = {
    {0, {L"Aktualizace", L"Aktualizácia", L"Update"}},
    {1, {L"Aktualizace aplikace", L"Aktualizácia aplikácie", L"Application update"}},
    {2, {L"Aktualizace se nezdařila", L"Aktualizácia zlyhala", L"Update failed"}},
    {3, {L"Odstraňují se původní soubory", L"Odstraňovanie pôvodných súborov", L"Removing old files"}},
    {4, {L"Kopírují se nové soubory", L"Kopírovanie nových súborov", L"Copying new files"}},
    {5, {L"Aktualizace úspěšně dokončena", L"Aktualizácia úspešne ukončená", L"Update successfully finished"}},
    {6,
     {L"Čekání na ukončení klientské aplikace", L"Čakanie na ukončenie klientskej aplikácie",
      L"Waiting for close of client application"}},
    {7,
     {L"Aktualizace se nezdařila, návrat k původní verzi úspěšně proveden.",
      L"Aktualizácia zlyhala, návrat k pôvodnej verzii úspešne vykonaný.",
      L"Update failed. Rollback to previous version succesfully done."}},
    {8,
     {L"Aktualizace a návrat k původní verzi se nezdařil.", L"Aktualizácie a návrat k pôvodnej verzii sa nepodaril.",
      L"Update and rollback to previous version failed."}},
    {9, {L"Detail chyby: ", L"Detail chyby: ", L"Error detail: "}},
    {10,
     {L"Spouští se instalace prerekvizity.", L"Spúšťa sa inštalácia prerekvizity.",
      L"Prerequisite setup is starting."}},
    {11,
     {L"Spouští se po-aktualizační akce.", L"Spúšťa sa po-aktualizačné akcie.",
      L"Post upgrade actions are starting."}},
    {12,
     {L"Spouští se před-aktualizační akce.", L"Spúšťa sa pre-aktualizačné akcie.",
      L"Pre upgrade actions are starting."}},
    {13, {L"Spouští se MSI instalátor.", L"Spúšťa sa MSI inštalátor.", L"Starting MSI installer."}},
};

const TextTable::Entry kErrorRows[] = {
    {0, {L"Operace proběhla v pořádku.", L"Operácia prebehla v poriadku.", L"No error occured."}},
    {100, {L"Neplatná hodnota parametru.", L"Neplatná hodnota parametru.", L"Invalid parameter value."}},
    {101, {L"Požadovaný klíč nebyl nalezen.", L"", L""}},
    {102, {L"Nepodařilo se zkonvertovat hodnotu na požadovaný datový typ.", L"", L""}},
};

} // namespace

TextTable::TextTable(const Entry* entries, size_t count, const TextRow& defaultRow) : m_default(defaultRow)
{
    // Rows are stored under their number, so a repeated number would keep the last row.
    for (size_t i = 0; i < count; ++i)
        m_rows[entries[i].number] = entries[i].row;
}

std::wstring TextTable::GetText(int32_t number, int language) const
{
    auto it = m_rows.find(number);
    // In the progress table, number 13 with language 2 gives "Starting MSI installer.", while
    // number 14 gives "Unknown error." through the default row.
    const TextRow& row = it == m_rows.end() ? m_default : it->second;
    switch (language) {
    case 0: return row.cs;
    case 1: return row.sk;
    // Every language value other than 0 and 1 means English.
    default: return row.en;
    }
}

const TextTable& ProgressTexts()
{
    // The row count comes from the array size, so adding a row needs no change here.
    static const TextTable table(kProgressRows, sizeof kProgressRows / sizeof kProgressRows[0], kUnknown);
    return table;
}

const TextTable& ErrorTexts()
{
    static const TextTable table(kErrorRows, sizeof kErrorRows / sizeof kErrorRows[0], kUnknown);
    return table;
}

} // namespace QelMaintenance
