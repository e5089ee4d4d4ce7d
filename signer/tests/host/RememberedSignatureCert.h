// The signature role's remembered certificate of the COM signer, as the
// hosts' tests set it in the user registry before the module is loaded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Registry.h"

inline void RememberSignatureCert(const std::string& pem) {
    qelwin::HKEY key = nullptr;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_CURRENT_USER, "Software\\Qel\\qelsign\\certs\\1", 0, nullptr, 0,
                                      qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const qelwin::DWORD one = 1;
    EXPECT_EQ(qelwin::RegSetValueExA(key, "ncerts", 0, qelwin::REG_DWORD, reinterpret_cast<const qelwin::BYTE*>(&one),
                                     sizeof one),
              0);
    EXPECT_EQ(qelwin::RegSetValueExA(key, "0", 0, qelwin::REG_SZ, reinterpret_cast<const qelwin::BYTE*>(pem.c_str()),
                                     static_cast<qelwin::DWORD>(pem.size() + 1)),
              0);
    qelwin::RegCloseKey(key);
}
