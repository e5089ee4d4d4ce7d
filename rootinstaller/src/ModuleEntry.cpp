// The exports of libQelRoot.so: registration installs the CA certificates
// of QelRootCertificates.pem beside the module; unregistration does nothing.
#include <cstdint>

#include "platform/ModulePath.h"
#include "rootinstaller/RootCertificates.h"

#define QELROOT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr char kCertificateFile[] = "QelRootCertificates.pem";
}

QELROOT_EXPORT int32_t DllRegisterServer() {
    const std::string folder = qelwin::ModuleDirectoryOf(reinterpret_cast<const void*>(&DllRegisterServer));
    return qelroot::InstallRootCertificatesFrom(folder + "/" + kCertificateFile);
}

QELROOT_EXPORT int32_t DllUnregisterServer() { return 0; }
