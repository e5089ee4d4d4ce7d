// The build's identity as the log shows it.
#pragma once

namespace Tarnel {
namespace Pkcs11 {

constexpr const char* kVersionText = "v5.1.5.0";
constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 1;
constexpr const char* kArchitecture = "x64";

const char* BuildDate();
const char* BuildTime();
// 12 hexadecimal digits of the source revision ("000000000000" when the
// build had none).
const char* SourceRevision();
// Full path of the calling process's executable, or "unknown".
const char* ProcessPath();

} // namespace Pkcs11
} // namespace Tarnel
