#pragma once
// A module with its own copy of the card dialogs (as another deliverable in
// the same process has): it starts and stops the toolkit its copy uses.

#include <cstddef>

extern "C" {
__attribute__((visibility("default"))) bool qel_peer_start();
__attribute__((visibility("default"))) void qel_peer_stop();
__attribute__((visibility("default"))) bool qel_peer_is_running();
// A hash of the thread on which the peer's copy runs its calls.
__attribute__((visibility("default"))) std::size_t qel_peer_call_thread();
}
