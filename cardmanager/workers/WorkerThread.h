// The one thread on which every card operation of the card manager runs,
// and the thread of the online lookups, which wait on the network and so
// never hold up a card operation.
#pragma once

#include <atomic>

class QThread;

// Created and started on the first call; the same thread afterwards.
QThread* workerThread();
// Ends the thread's event loop and waits for it; the workers on it are
// deleted as it finishes.
void stopWorkerThread(QThread* thread);

// Created and started on the first call; the same thread afterwards.
QThread* lookupThread();
// Set once the lookups are to end: a transfer under way stops at once.
const std::atomic<bool>& lookupsCancelled();
// Cancels the transfers, ends the thread (when it was ever started) and
// waits for it; its workers are deleted as it finishes.
void stopLookupThread();
