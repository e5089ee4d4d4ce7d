#include "http/WindowsHttpClient.h"

#include "http/HttpClientException.h"

#include <common/LoggedUrl.h>

#include <platform/CertStore.h>
#include <platform/LastError.h>

#include <cstdio>

namespace QelHttpClientLib {

using namespace qelwin;

WindowsHttpClient::WindowsHttpClient(const wchar_t* loggerName, const Calls& calls)
    : HttpClient(loggerName), m_calls(calls)
{
}

WindowsHttpClient::~WindowsHttpClient()
{
    CloseHandles();
}

void WindowsHttpClient::Reset()
{
    HttpClient::Reset();
    CloseHandles();
    m_nStatus = 0;
    m_bSecure = false;
    m_wszPath.clear();
    StoreFlags = 0x14000;
    m_clientCertContext.reset();
}

const wchar_t* WindowsHttpClient::SharedStatusName(int status)
{
    switch (status) {
    case 0: return L"OK";
    case -1: return L"INT_LAST_ERR";
    case -4: return L"INT_INVALID_HANDLE";
    case -5: return L"INT_OPEN_REQ_ERR";
    case -6: return L"INT_SEND_REQ_ERR";
    case -7: return L"INT_READ_REQ_ERR";
    case -8: return L"Wrong Content-Type in HTTP reply.";
    case -9: return L"INT_NO_CERT";
    case -10: return L"INT_NO_SERVER_URL";
    case -11: return L"INT_CRACK_URL_ERR";
    case -12: return L"INT_OPEN_ERR";
    case -13: return L"INT_CONNECT_TO_SERVER_ERR";
    default: return nullptr;
    }
}

void WindowsHttpClient::Start(const wchar_t* url, bool withBody, const unsigned char* data, size_t size,
                              const wchar_t* connectLine)
{
    HttpStatus = 0;
    m_nStatus = 0;
    CloseHandles();
    CheckRequest(url, withBody, data, size);
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"Connect (Address:%ls UseProxy:%ls)", qelstd::LoggedUrl(url).c_str(), UseProxy ? L"TRUE" : L"FALSE");
    SetLastError(0);
    m_nStatus = Connect(url);
    if (m_nStatus != 0) {
        m_logger.ErrorF(connectLine, StatusText().c_str());
        CloseHandles();
        ThrowHttpClientException(105);
    }
}

void WindowsHttpClient::TakeReply(Bytes& reply, bool checkType, bool (*contentType)(HINTERNET, std::wstring&))
{
    std::wstring type;
    if (checkType && !contentType(m_hRequest, type))
        return;
    if (checkType && type.find(ReplyContentType) == std::wstring::npos) {
        ReadBody(nullptr);
        m_nStatus = -8;
        return;
    }
    reply.clear();
    m_nStatus = ReadBody(&reply) ? 0 : -1;
}

void WindowsHttpClient::CloseHandles()
{
    for (HINTERNET* h : {&m_hRequest, &m_hConnect, &m_hSession}) {
        if (*h)
            m_calls.close(*h);
        *h = nullptr;
    }
}

std::wstring WindowsHttpClient::StatusText() const
{
    std::wstring text = L"Status: " + std::to_wstring(m_nStatus);
    if (m_nStatus == -3)
        text += L"\nHTTP status: " + std::to_wstring(HttpStatus);
    else if (const wchar_t* name = m_calls.statusName(m_nStatus))
        text += std::wstring(L"\n") + name;
    const uint32_t error = GetLastError();
    if (error != 0) {
        wchar_t hex[16];
        std::swprintf(hex, 16, L"%08X", error);
        text += L", 0x" + std::wstring(hex) + L" (" + std::to_wstring(error) + L")";
    }
    return text;
}

bool WindowsHttpClient::ReadBody(Bytes* reply)
{
    for (;;) {
        DWORD available = 0;
        if (!m_calls.available(m_hRequest, available))
            return false;
        if (available == 0)
            return true;
        std::vector<unsigned char> chunk(available);
        DWORD read = 0;
        if (!m_calls.read(m_hRequest, chunk.data(), available, read))
            return false;
        if (reply)
            reply->insert(reply->end(), chunk.begin(), chunk.begin() + read);
    }
}

const CertContext* WindowsHttpClient::FindClientCertificate()
{
    if (!ClientCertificate || !ClientCertificate->GetX509())
        return nullptr;
    auto store = CertStore::OpenSystem(L"MY", StoreFlags);
    if (!store)
        return nullptr;
    const Bytes der = ClientCertificate->Export();
    m_clientCertContext = store->FindFirst(CERT_FIND_EXISTING, CertBytes(der.begin(), der.end()));
    return m_clientCertContext ? &*m_clientCertContext : nullptr;
}

} // namespace QelHttpClientLib
