// Chooses the card reader whose card the program works with: at start, on
// the user's request, on reload and by name for the removal wizard. It owns
// the facade and the card model, hands reader choices to the card worker on
// the worker thread and checks the card the worker loaded. It also starts
// the diagnostic programs.
#pragma once

#include "workers/LoadedReader.h"
#include "workers/ReaderList.h"

#include "cardmanager/QmlTypes.h"

#include <QObject>
#include <QString>

#include <string>

class CModel;
class PKCS11Interface;
class PKCSWorker;
class QGuiApplication;
class QQmlEngine;

class CardManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool readerSelected READ isReaderSelected NOTIFY readerSelectedChanged)
    Q_PROPERTY(bool viewCertDetailSupported READ viewCertDetailSupported CONSTANT)

public:
    CardManager(QGuiApplication* app, QQmlEngine* engine);
    ~CardManager() override;

    void loadModule(const std::wstring& fileName);
    // Loads the reader of that slot description (exactly); a name not
    // found gives its message and loadingFinished(NoReaderFound).
    void selectReaderByName(const std::wstring& readerName);

    CModel* model() const { return model_; }
    PKCS11Interface* pkcs11() const { return pkcs11_; }
    bool isReaderSelected() const { return readerSelected_; }
    // Whether the system's certificate viewer is there.
    bool viewCertDetailSupported() const;
    const std::wstring& readerName() const { return readerName_; }

    Q_INVOKABLE void selectReader(bool appStart = false);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void runDiagnostic();

signals:
    void readerSelectedChanged();
    void loadingFinished(CardLoadResult::Result result);
    void setReaderRequested(int selectedIndex);
    // To the worker, which lists the readers (the GUI thread never does:
    // the listing lets the card go while reads of it may be queued).
    void readersRequested(ReaderList request);

public slots:
    void onLoadCardFinished(CardLoadResult::Result result);
    // The worker's reading of the loaded reader, which comes just before
    // the load's result.
    void onLoadedReaderRead(LoadedReader reader) { loadedReader_ = reader; }
    // The worker's listing, handled as its request asked.
    void onReadersListed(ReaderList list);

private:
    void clearSelection();
    void setReaderSelected(bool selected);
    CardLoadResult::Result checkLoadedCard();
    void requestReaders(ReaderList::Purpose purpose, const QString& name = QString());
    // The start's one reader, or the choice window, or the message that
    // there is none.
    void offerReaders(const ReaderList& list);
    void runProbe();
    void showProbeOutput(const QString& output);

    PKCS11Interface* pkcs11_;
    CModel* model_;
    bool readerSelected_ = false;
    std::wstring readerName_;
    LoadedReader loadedReader_;
    QQmlEngine* engine_;
    PKCSWorker* worker_;
};
