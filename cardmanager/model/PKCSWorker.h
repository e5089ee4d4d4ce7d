// The worker that runs the card operations on the one worker thread, and
// that thread.
#pragma once

#include "cardmanager/QmlTypes.h"

#include <QObject>

class CModel;
class PKCS11Interface;
class QThread;

class PKCSWorker : public QObject {
    Q_OBJECT
public:
    PKCSWorker(PKCS11Interface* facade, CModel* model);

public slots:
    // Makes the reader at that position current and loads its card.
    void setReader(int selectedIndex);

signals:
    void loadCardFinished(CardLoadResult::Result result);

private:
    PKCS11Interface* facade_;
    CModel* model_;
};

// Created and started on first use.
QThread* GetWorkerThread();
// Quits the thread's event loop and waits for it.
void StopWorkerThread();
