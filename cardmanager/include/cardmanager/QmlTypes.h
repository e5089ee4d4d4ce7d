// The card manager's types for the QML engine and for queued signals, and
// the enumeration holders shared by the workers and the QML documents.
#pragma once

#include <QObject>

class CardLoadResult : public QObject {
    Q_OBJECT
public:
    enum Result { Pending = 0, Success = 1, CardNotInitialized = 2, NoCardInserted = 3, NoReaderFound = 4, Error = 5 };
    Q_ENUM(Result)
    CardLoadResult() = delete;
};

class OperationResult : public QObject {
    Q_OBJECT
public:
    enum Result { Success = 0, Failure = 1, Cancelled = 2 };
    Q_ENUM(Result)
    OperationResult() = delete;
};

class CertDelDialogType : public QObject {
    Q_OBJECT
public:
    enum Type { CertAndKey = 0, CertOnly = 1 };
    Q_ENUM(Type)
    CertDelDialogType() = delete;
};

// Once, after the main window exists and before any QML document is loaded.
void registerQmlTypes();
