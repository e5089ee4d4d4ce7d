/*
 * Turns numeric error codes into messages in Czech, Slovak or English, for the library's own
 * exception type. One static table holds the texts; MessageOf looks a code up there, and the
 * member functions call it with the code kept in the base class. Clone and ReThrow let a handler
 * keep an error and raise it again later with its type intact. The free text given to the
 * constructor is separate from the table and plays no part in the translated messages.
 */
#include "pades/PadesException.h"

#include <platform/TextConv.h>

#include <array>
#include <map>

namespace QelPades2Lib {
namespace {

// Czech, Slovak, English; UTF-8.
using Row = std::array<const char*, 3>;

// Serves codes the table lacks, such as 108 to 121, 125 and 127, so that a lookup ends with a full
// row whatever the code.
const Row kUnknown = {"Neznámá chyba.", "Neznáma chyba.", "Unknown error."};

// The map is built on the first call and shared from then on; the language makes that first
// initialisation thread-safe. Its rows point to string literals, so a reference taken from it
// stays good while the program runs.
const std::map<int32_t, Row>& Table()
{
    // The three texts of a row are picked by index, so their order must stay the same in each
    // entry. A key may appear once: the map silently drops a second entry with the same code.
    static const std::map<int32_t, Row> table = {
        {0, {"Operace proběhla v pořádku.", "Operácia prebehla v poriadku.", "No error occured."}},
        {100, {"Neplatná hodnota parametru.", "Neplatná hodnota parametru.", "Invalid parameter value."}},
        {101, {"Chyba při podpisu.", "Chyba pri podpise.", "Sign error."}},
        {102,
         {"Nebyl alokován dostatečně velký prostor pro podpis.",
          "Nebol alokovaný dostatočne veľký priestor pre podpis.", "Not enough space for signature allocated."}},
        {103, {"Nebyl nalezen žádný podpis.", "Nebol nájdený žiadny podpis.", "No signature found."}},
        {104, {"Typ podpisu není podporován.", "Typ podpisu nie je podporovaný.", "Signature type not supported."}},
        {105, {"Zatím nenaimplementováno.", "Zatiaľ nenaimplementované.", "Not implemented yet."}},
        {106,
         {"Podpis už obsahuje časové razítko.", "Podpis už obsahuje časovú pečiatku.",
          "Signature already contains timestamp."}},
        {107, {"Neplatný podpis.", "Neplatný podpis.", "Invalid signature."}},
        {122,
         {"Nepodařilo se načíst požadovaný soubor.", "Nepodarilo sa načítať požadovaný súbor.",
          "Failed to load requested file."}},
        {123, {"Chyba enkódování Base64.", "Chyba enkódovania Base64.", "Base64 encoding error."}},
        {124, {"Chyba dekódování Base 64.", "Chyba dekódovania Base 64.", "Base64 decoding error."}},
        {126,
         {"Podpis nebyl úspěšně ověřen", "Podpis nebol úspešne overen", "Signature was not successfully verified"}},
        {128,
         {"Podpis nepokrývá celou revizi", "Podpis nepokrýva celú revíziu", "Signature doesn't cover whole revision"}},
        {129,
         {"Podpis nepokrývá celý dokument", "Podpis nepokrýva celý dokument",
          "Signature doesn't cover whole document"}},
        {130, {"Inicializace se nezdařila.", "Inicializácia sa nepodarila.", "Initialization failed."}},
        {131,
         {"Chyba v průběhu deinicializace knihovny.", "Chyba v priebehu deinicializácie knižnice.",
          "Deinitialiaztion failed."}},
        {132, {"Nebyl nalezen podepsaný dokument.", "Nebol nájdený podepsany dokument.", "No message is present."}},
        {133,
         {"Nebyla nalezena položka SignatureDictionary.", "Nebola nájdená položka SignatureDictionary.",
          "No SignatureDictionary item is present."}},
        {134,
         {"Položka SubFilter obsahuje chybnou hodnotu.", "Položka SubFilter obsahuje zlú hodnotu.",
          "Item SubFilter contains incorrect value."}},
        {135,
         {"Nebyla nalezena struktura SignedCades.", "Nebola nájdená štruktúra SignedCades.",
          "No SignedCades structure is present."}},
        {136,
         {"Nebyla nalezena položka SignatureInfo.", "Nebola nájdená položka SignatureInfo.",
          "No SignatureInfo item is present."}},
        {137,
         {"Nepodařilo se vytvořit validační proces.", "Nepodarilo sa vytvoriť validačný proces.",
          "Unable to create validation process."}},
        {138, {"Nepodporovaný proces ověření.", "Nepodporovaný proces overenia.", "Unsupported validation process."}},
        {139,
         {"Pro specifikovaný objekt nebyla nalezena hodnota POE.",
          "Pre špecifikovaný objekt nebola nájdená hodnota POE.",
          "POE value was not found for the specified object."}},
        {140, {"Operace není podporována.", "Operácia nie je podporovaná.", "Operation not supported."}},
        {141,
         {"Operace nemůže být za daného stavu provedena.", "Operácia nemôže byť za daného stavu vykonaná.",
          "Operation can not be performed under the current state."}},
        {142, {"Certifikát není časově platný.", "Certifikát nie je časovo platný.", "Certificate is not time valid."}},
        {143,
         {"Uplatňování caution period pro získání stavu revokace certifikátu.",
          "Uplatňovanie caution period pre zistenie stavu revokaci certifikátu.",
          "Applying a cautionary period for obtaining the revocation status of a certificate."}},
        {144,
         {"Získání veškerých potřebných validačních dat se nezdařilo.",
          "Získanie všetkých potrebných validačných dát zlyhalo.",
          "Retrieving of all needed validation data failed."}},
        {145,
         {"Nebyl nalezen požadovaný certifikát.", "Nebol nájdený požadovaný certifikát.",
          "The requested certificate was not found."}},
    };
    return table;
}

} // namespace

// The text is passed on as a C string, so it ends at its first null character.
PadesException::PadesException(int32_t code, const std::wstring& text) : QelException(code, text.c_str()) {}

// Needs no exception object, so a bare code can be translated too. For example, 102 with English
// gives "Not enough space for signature allocated.", while 125 is not in the table and gives
// "Unknown error." in the chosen language.
std::wstring PadesException::MessageOf(int32_t code, int language)
{
    const auto found = Table().find(code);
    const Row& row = found != Table().end() ? found->second : kUnknown;
    // The language constants double as column indexes, so their values must match the order of the
    // texts in a row. A language other than Czech or Slovak falls back to English, which also
    // keeps the index inside the row.
    const int column = language == Czech || language == Slovak ? language : English;
    // The literals are UTF-8, so this source must stay in that encoding or the accented letters
    // come out wrong.
    return qelwin::Utf8ToWideLossy(row[static_cast<size_t>(column)]);
}

std::wstring PadesException::GetMessage(int language) const
{
    return MessageOf(errorNumber_, language);
}

// Fixed to English whatever language the user works in; GetMessage is the one to call for a
// translated text.
std::wstring PadesException::GetErrorDescription() const
{
    return GetMessage(English);
}

// Returns a heap copy that the caller must delete. It keeps the code and text after the caught
// exception is gone.
qelstd::QelException* PadesException::Clone() const
{
    return new PadesException(*this);
}

// Throws a copy typed as PadesException, so handlers for this type match even when the call is
// made through a base class pointer.
void PadesException::ReThrow() const
{
    throw PadesException(*this);
}

} // namespace QelPades2Lib
