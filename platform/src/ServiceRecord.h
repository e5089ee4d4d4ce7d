// What the service control calls and the helper share: the service
// records, the access check, and the framing of the word lists they send.
#pragma once

#include "platform/ServiceControl.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace qelwin {

struct ServiceRecord {
    std::string name;
    std::string commandLine;
    std::string account;
    std::vector<ServiceAccessEntry> access;
};

std::string ServiceRecordPath(const std::string& name);
std::string ServiceSocketPath();
// A service name is one file name: not empty, no "/", not "." or "..".
bool IsServiceName(const std::string& name);
// 0, or a Windows error: ERROR_SERVICE_DOES_NOT_EXIST for a missing
// record, ERROR_ACCESS_DENIED for one that root did not write alone.
uint32_t LoadServiceRecord(const std::string& name, ServiceRecord& record);
uint32_t SaveServiceRecord(const ServiceRecord& record);
// The rights the record's access list grants the user (all for root).
uint32_t GrantedServiceAccess(const ServiceRecord& record, uid_t uid);

// A list of words: its count, then each word's length and bytes (32-bit
// little-endian lengths); at most 256 words of 64 KiB each.
bool SendWords(int fd, const std::vector<std::string>& words);
// A control code on the socket of a started service (32-bit
// little-endian).
bool SendControl(int fd, DWORD control);

// The service the dispatcher runs, whose handler takes the controls;
// DeliverServiceControl calls it (with `wait`, once it is registered, up to
// a few seconds), false when there is none.
void SetDispatchedService(const std::string& name);
bool DeliverServiceControl(DWORD control, bool wait);
// The name of an open service handle granting `right`.
bool ServiceNameOf(SC_HANDLE service, DWORD right, std::string& name);
bool ReceiveWords(int fd, std::vector<std::string>& words);

} // namespace qelwin
