// "DeleteCerts": the host's certificates out of a provider's user store; a
// refused removal is logged, kept as the last error and passed over.
#include "JsonApi/JsonApi.h"

#include "pki2/ICertStore.h"
#include "pki2/Log.h"
#include "pki2/Utils.h"

#include <crypt2/CryptException.h>

namespace QelPKI2Lib {

bool JsonApi::DeleteCerts(const Json::Value& in, Json::Value&)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"ProviderName", "ReaderName", "X509PEM"}, "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, true},
                               {"ReaderName", Json::stringValue, false},
                               {"X509PEM", Json::arrayValue, true}}))
        return false;
    std::unique_ptr<ICertStore> store = UserStoreOf(in, "DeleteCerts", false);
    if (!store)
        return false;
    const auto recordRefusal = [](Json::ArrayIndex index, const qelstd::QelException& e) {
        const std::string text = Utils::EncodeToCodePage(e.ToString());
        Log::Error() << text;
        m_LastError =
            "ProcessJSON::DeleteCerts: Failed to delete certificate [" + std::to_string(index) + "]: " + text;
    };
    const Json::Value& list = in["X509PEM"];
    for (Json::ArrayIndex index = 0; index < list.size(); ++index) {
        if (!CheckMemberType(list[index], "", Json::stringValue, "X509PEM"))
            return false;
        // A removal refused by the library, a card or a token is passed
        // over; the host learns from the last error that this one stayed. A
        // text that is no certificate ends the method.
        try {
            store->DeleteCertificate(list[index].asCString());
        } catch (const QelCrypt2Lib::CryptException&) {
            throw;
        } catch (const qelstd::QelException& e) {
            recordRefusal(index, e);
        }
    }
    return true;
}

} // namespace QelPKI2Lib
