/*
 * Splits an X509 name into wide-string fields such as country and common name. The constructor
 * duplicates the name and Fill reads the fields from that duplicate, so the caller may free its
 * own X509_NAME afterwards.
 */
#include "tsp/TspName.h"

#include "tsp/TspException.h"
#include "tsp/TspText.h"

#include <common/QelX509NameItems.h>

#include <cstring>

namespace QelTsp2Lib {

TspName::TspName() = default;

TspName::TspName(const X509_NAME* name)
{
    if (!name)
        ThrowTspException(102, L"pName=NULL");
    m_pName.reset(X509_NAME_dup(name));
    if (!m_pName)
        ThrowTspException(104);
    Fill();
}

TspName::TspName(const TspName& other) = default;

TspName& TspName::operator=(const TspName& other) = default;

TspName::~TspName() = default;

void TspName::Reset()
{
    m_pName.reset();
    for (std::wstring* text : {&m_wszCountry, &m_wszState, &m_wszLocality, &m_wszOrganization,
                               &m_wszOrganizationalUnit, &m_wszCommonName, &m_wszRegistrationNumber, &m_wszEmail})
        text->clear();
}

// Attributes with other OIDs are ignored, and a repeated attribute overwrites its field, so the
// last value stays. An absent attribute leaves its field empty.
void TspName::Fill()
{
    QEL_X509NAME_ITEM** items = QEL_X509Name_GetItems(m_pName.get(), "UTF-8", ' ');
    if (!items)
        ThrowTspException(114, L"pNameValues=NULL");
    static const char kPrefix[] = "Qel - ";
    // The array carries no count; a null pointer marks its end.
    for (QEL_X509NAME_ITEM** p = items; *p; ++p) {
        const std::string oid = (*p)->oid;
        const std::string value = (*p)->value;
        std::wstring* field = nullptr;
        std::string stored = value;
        if (oid == "2.5.4.6")
            field = &m_wszCountry;
        else if (oid == "2.5.4.8")
            field = &m_wszState;
        else if (oid == "2.5.4.7")
            field = &m_wszLocality;
        else if (oid == "2.5.4.10")
            field = &m_wszOrganization;
        else if (oid == "2.5.4.11")
            field = &m_wszOrganizationalUnit;
        else if (oid == "2.5.4.3")
            field = &m_wszCommonName;
        else if (oid == "1.2.840.113549.1.9.1")
            field = &m_wszEmail;
        else if (oid == "2.5.4.5" && value.compare(0, std::strlen(kPrefix), kPrefix) == 0) {
            // The serialNumber attribute is taken only when it begins with kPrefix, which is then
            // cut off: those 6 characters followed by 12345 are stored as 12345.
            field = &m_wszRegistrationNumber;
            stored = value.substr(std::strlen(kPrefix));
        }
        if (field)
            *field = ToWide(stored, "UTF-8");
    }
    QEL_X509Name_FreeItems(items);
}

} // namespace QelTsp2Lib
