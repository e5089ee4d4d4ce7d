// A card read that code on the GUI thread needs at once: it runs on the
// worker thread, after the operations queued there before it (so it never
// runs beside one), while this thread keeps handling its events (so a PIN
// window that an earlier operation waits on can still be answered).
#pragma once

#include <functional>

void runOnWorkerThread(const std::function<void()>& work);

// The same, for a read that may throw: its exception is thrown here.
void readOnWorkerThread(const std::function<void()>& read);
