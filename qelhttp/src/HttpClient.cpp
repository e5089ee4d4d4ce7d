#include "qelhttp/HttpClient.h"

namespace QelHttp {

void HttpClient::Reset()
{
    LastStatus = 0;
    ContentType.clear();
    ExpectedContentType.clear();
    Cookie.clear();
    ClientCertificate = nullptr;
    UserName.clear();
    Password.clear();
    ProxyServer.clear();
    UseProxy = false;
}

} // namespace QelHttp
