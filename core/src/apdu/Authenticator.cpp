#include "core/Authenticator.h"

namespace Tarnel {
namespace Core {

Authenticator::~Authenticator() = default;

} // namespace Core
} // namespace Tarnel
