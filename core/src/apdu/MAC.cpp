#include "core/MAC.h"

namespace Tarnel {
namespace Core {

MAC::MAC(const Cipher& cipher) : cipher_(cipher.Clone()) {}

MAC::~MAC() = default;

} // namespace Core
} // namespace Tarnel
