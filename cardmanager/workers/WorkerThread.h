// The one thread on which every card operation of the card manager runs.
#pragma once

class QThread;

// Created and started on the first call; the same thread afterwards.
QThread* workerThread();
// Ends the thread's event loop and waits for it; the workers on it are
// deleted as it finishes.
void stopWorkerThread(QThread* thread);
