// Windows Installer's product queries over the Debian package database.
// An upgrade code (a GUID text) names a product through the REG_SZ value of
// that name below HKEY_LOCAL_MACHINE\SOFTWARE\Qel\UpgradeCodes, whose data
// is a Debian package name; the package, when installed, is the product and
// its name is its product code. "/usr/bin/dpkg-query -W" tells its summary
// ("InstalledProductName") and version ("VersionString"). Callers that find
// no product read the uninstall key as on Windows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace qelwin {

constexpr LONG ERROR_UNKNOWN_PRODUCT = 1605;
constexpr LONG ERROR_UNKNOWN_PROPERTY = 1608;

// MsiEnumRelatedProducts: the product code of the index-th installed product
// of the upgrade code (there is at most one); ERROR_NO_MORE_ITEMS when none.
LONG MsiEnumRelatedProducts(const std::string& upgradeCode, DWORD reserved, DWORD index, std::string& productCode);

// MsiGetProductInfo for "InstalledProductName", "VersionString" and
// "InstallLocation" (the REG_SZ value of that name below
// HKEY_LOCAL_MACHINE\SOFTWARE\Qel\Products\<product code>, written by the
// package's installer; empty when it wrote none);
// ERROR_UNKNOWN_PRODUCT for a package that is not installed,
// ERROR_UNKNOWN_PROPERTY for other properties.
LONG MsiGetProductInfo(const std::string& productCode, const std::string& property, std::string& value);

} // namespace qelwin
