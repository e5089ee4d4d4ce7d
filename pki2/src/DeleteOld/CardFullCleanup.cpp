#include "DeleteOld/CardFullCleanup.h"

#include "pki2/DeleteCert.h"
#include "pki2/GlobalOpts.h"
#include "pki2/Log.h"

namespace QelPKI2Lib {

int RunCardFullCleanup(const qelstd::QelBasicString<wchar_t>& providerName,
                       const qelstd::QelBasicString<wchar_t>& readerName, int operation, void* parentWindow,
                       bool before)
{
    GlobalOpts& options = GlobalOpts::GetInstance();
    const int language = options.m_dictionary.GetLanguageIndex(std::string());
    const int deleted = QelDeleteOldCertLibNS::DeleteCert::Delete(
        static_cast<unsigned>(options.m_profile), providerName, readerName,
        static_cast<QelDeleteOldCertLibNS::beforeDeleteOperations>(operation), language, parentWindow, before);
    Log::Debug() << "Deleted " << deleted << " objects from card";
    return deleted;
}

} // namespace QelPKI2Lib
