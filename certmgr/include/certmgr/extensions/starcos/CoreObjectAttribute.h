// The card-core object behind a token object of our own module (the
// module's vendor attribute that carries its address). Asked for only on a
// card whose reader has the card core bound: never of a foreign module.
#pragma once

namespace Tarnel {
namespace Core {
class CoreObject;
}
} // namespace Tarnel

namespace QelCertMgrc {

class Card;
class Object;

namespace Extensions {
namespace Starcos {

// The object's card-core object; InternalError "CoreObject is null" when the
// module gives none, and for a value that is no address.
Tarnel::Core::CoreObject* GetCoreObject(Card* card, const Object& object);

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
