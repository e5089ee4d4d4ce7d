// The agent's one kind of failure: a host error code with its fixed text
// and a detail saying what went wrong in the case at hand.
#pragma once

#include <string>

#include "agent/AgentLog.h"

#define QELREVODURORUVODU_NAMESPACE QelREVOduroruVodu

namespace QELREVODURORUVODU_NAMESPACE {

// The table text of a host error code; "Unspecified error" outside it.
std::string GetHostErrorText(int code);

class HostException {
public:
    // Logs "Description: <text>. Message: <detail>" at ERROR.
    explicit HostException(int code, const std::string& detail = std::string());
    HostException(const HostException& other);
    HostException& operator=(const HostException& other);
    virtual ~HostException() = default;

    int GetCode() const { return m_code; }
    const std::string& GetDetail() const { return m_detail; }
    const std::string& GetDescription() const { return m_description; }
    // "Description: <text>   Message: <detail>" (the last part only with a detail).
    std::string GetMessageText() const;
    std::string GetMessageBase64() const;

private:
    int m_code;
    std::string m_detail;
    std::string m_description;
    LogChannel m_log;
};

} // namespace QELREVODURORUVODU_NAMESPACE
