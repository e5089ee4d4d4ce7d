/*
 * Maps the exception in flight to a status by throwing it again and matching its class, so one
 * catch clause in a caller can serve several libraries. Card errors carry a PKCS#11 result code
 * and go through CardErrorStatus.
 */
#include "ExceptionStatus.h"

#include "OvkStatus.h"

#include <pades/PadesException.h>

#include <certmgr/Exceptions.h>
#include <crypt2/CryptException.h>
#include <http/HttpClientException.h>
#include <pdfcore/PDFException.h>
#include <tsp/TspException.h>

namespace QelPennon {

int32_t CardErrorStatus(const QelCertMgrc::Exceptions::CardError& error)
{
    return MakeStatus(OVK_FAMILY_CERTMGR, static_cast<int32_t>(error.GetResultCode()));
}

int32_t CurrentExceptionStatus(int32_t other)
{
    try {
        // A bare throw with no exception being handled calls std::terminate, hence the need to be
        // inside a catch clause.
        throw;
    } catch (const QelCrypt2Lib::CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    } catch (const QelPDFCoreLib::PDFCoreException& e) {
        return MakeStatus(OVK_FAMILY_PDFCORE, e.GetErrorNumber());
    } catch (const QelPades2Lib::PadesException& e) {
        return MakeStatus(OVK_FAMILY_PADES, e.GetErrorNumber());
    } catch (const QelTsp2Lib::TspException& e) {
        return MakeStatus(OVK_FAMILY_TSP, e.GetErrorNumber());
    } catch (const QelHttpClientLib::HttpClientException& e) {
        return MakeStatus(OVK_FAMILY_HTTP, e.GetErrorNumber());
    } catch (const QelCertMgrc::Exceptions::CardError& e) {
        return CardErrorStatus(e);
    } catch (...) {
        return other;
    }
}

} // namespace QelPennon
