// Values of the agent's machine key for tests, and the signed files of a
// signer whose key IDs the tests configure.
#pragma once

#include "agent/WinRegistry.h"

#include <platform/Registry.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace AgentTesting {

using TestSupport::Bytes;

inline const std::string kProductId = "0123456789ABCDEF0123456789ABCDEF01234567";
inline const std::string kDevelopmentId = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";

inline void SetMachineValue(const char* name, qelwin::DWORD type, const void* data, qelwin::DWORD size)
{
    using namespace qelwin;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, QelREVOduroruVodu::kAgentRegistryKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void SetMachineString(const char* name, const std::string& value)
{
    SetMachineValue(name, qelwin::REG_SZ, value.c_str(), static_cast<qelwin::DWORD>(value.size() + 1));
}

inline void SetMachineDword(const char* name, uint32_t value)
{
    SetMachineValue(name, qelwin::REG_DWORD, &value, 4);
}

inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A signed file: magic, signer name, key ID, length, signature, payload.
inline Bytes SignedFile(const std::string& keyId, const Bytes& signature, const Bytes& payload)
{
    return TestSupport::Join({Text("QELSIG1"), Bytes(20, 'N'), Text(keyId),
                              TestSupport::Le32(static_cast<uint32_t>(signature.size())), signature, payload});
}

} // namespace AgentTesting
