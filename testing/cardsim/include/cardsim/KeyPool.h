// RSA keys made once per build (make-key-pool.sh) for the simulated card, so
// that tests need not wait for key generation. Within a process every key is
// handed out at most once, in a random order, and never one that a loaded
// card image already holds. The pool folder is CARDSIM_KEY_POOL when set
// (empty: no pool), else the build's own; CARDSIM_KEY_POOL_SHARE "i/n"
// limits a process to every n-th key from the i-th (KeyPool.cpp).
#pragma once
#include <string>

namespace CardSim::KeyPool {

// A PEM private key of that many bits not handed out before; empty when the
// pool has none left (the caller generates one then).
std::string TakeRsa(int bits);
// The key (PEM) is in use: it is never handed out.
void NoteInUse(const std::string& pem);

} // namespace CardSim::KeyPool
