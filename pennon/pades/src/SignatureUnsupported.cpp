/*
 * Refuses verification for signatures whose type the library does not handle: both overloads end
 * in PadesException 104, so neither returns normally.
 */
#include "pades/SignatureUnsupported.h"

#include "pades/PadesException.h"

#include <ctime>

namespace QelPades2Lib {

void SignatureUnsupported::Verify(const PadesVerifier&, QelCrypt2Lib::ValidationDataStore*, QelCrypt2Lib::CryptTime&)
{
    throw PadesException(104, L"Nepodporovaný typ podpisu");
}

void SignatureUnsupported::Verify(const PadesVerifier&, QelCrypt2Lib::CryptTime& time)
{
    // The time is settled before the throw, so it stays recorded although the call fails; zero is
    // replaced by the current time.
    m_verificationTime = time != 0 ? time : static_cast<QelCrypt2Lib::CryptTime>(std::time(nullptr));
    throw PadesException(104, L"Nepodporovaný typ podpisu");
}

} // namespace QelPades2Lib
