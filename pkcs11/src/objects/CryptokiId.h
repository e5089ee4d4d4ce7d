// The key identifier (CKA_ID) the module computes for an object, shared by
// a certificate and the two halves of its key pair.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

class CoreObject;
class ReaderCardPair;

// Computes the object's identifier and stores it in its attribute block
// (an empty one too). A private key whose public key the card does not
// give keeps an empty identifier (result 0). Core results: 100 when a
// public key gives none, 106 for a private key without a pair or a
// certificate without a public key, 101 for an object of an unknown kind.
int SetCryptokiID(CoreObject& object, ReaderCardPair* pair);

} // namespace Core
} // namespace Tarnel
