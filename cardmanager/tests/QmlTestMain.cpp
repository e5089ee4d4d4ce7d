// Runs the QML test cases of qml/ with the shell's resources, QML types,
// translator ("qelTr", English), a plain PIN dialog model ("dialogModel":
// pin, pin2, result) and "testSupport", through which a test takes the
// program's card manager and model as "cmanager" and "cmodel" over a
// Tarnel.ini of its own in a temporary ProgramData folder: without a card,
// or with the test card (a softhsm2 token made once per run, see
// TestCard.h) loaded, its certificates asked at the loopback stand-in of the
// authority's lookup service, or (in the pcscd test of the main window's
// sections) with the simulated card of one of the harness's readers loaded
// over our module.
#include "cardmanager/BusyIndicator.h"
#include "cardmanager/QelTranslator.h"
#include "cardmanager/QmlTypes.h"
#include "cardmanager/Resources.h"

#include "QmlWarnings.h"
#include "SimulatedCardSettings.h"
#include "TestCard.h"
#include "CardManager.h"
#include "model/CKeyCertPair.h"
#include "model/CModel.h"
#include "certmgr/Reader.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "cardmanager/CommonDialog.h"
#include "workers/WorkerThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <QtQuickTest/quicktest.h>

#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir& programData()
{
    static QTemporaryDir dir;
    return dir;
}

QString iniPath() { return programData().path() + QStringLiteral("/Qel Tarnel/Tarnel.ini"); }

} // namespace

class QmlTestSupport : public QObject {
    Q_OBJECT
public:
    explicit QmlTestSupport(QQmlEngine* engine) : QObject(engine), engine_(engine) {}
    ~QmlTestSupport() override
    {
        // The module lets go of the token before its folder goes.
        manager_.reset();
        if (card_.made())
            SoftHsm::Remove();
    }
    Q_INVOKABLE void setContextObject(const QString& name, QObject* object)
    {
        engine_->rootContext()->setContextProperty(name, object);
    }
    // The program's card manager and model as "cmanager" and "cmodel", made
    // once per engine; gives the model.
    Q_INVOKABLE QObject* useProgramModel()
    {
        if (!manager_) {
            auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
            manager_ = std::make_unique<CardManager>(app, engine_);
            // Handed to QML, it stays the manager's.
            QQmlEngine::setObjectOwnership(manager_->model(), QQmlEngine::CppOwnership);
        }
        engine_->rootContext()->setContextProperty(QStringLiteral("cmanager"), manager_.get());
        engine_->rootContext()->setContextProperty(QStringLiteral("cmodel"), manager_->model());
        return manager_->model();
    }
    // Whether the harness's simulated cards are there (the pcscd test).
    Q_INVOKABLE bool hasSimulatedCards() const { return !CardSimEnv("CARDSIM_READER_1").empty(); }
    // The program's model over our module with the simulated card of the
    // harness's reader `number` (1, 2, ...) loaded through the reader's
    // choice, its PIN windows answered (a card already loaded and present
    // stays); null when the load failed.
    Q_INVOKABLE QObject* useSimulatedCard(int number)
    {
        const std::string wanted = CardSimEnv(("CARDSIM_READER_" + std::to_string(number)).c_str());
        if (wanted.empty())
            return nullptr;
        pin_ = QStringLiteral("123456");
        if (!manager_) {
            writeIni(QString::fromStdString("[Minidriver]\nLogLevel=5\n" + SimulatedCardCoreSettings() +
                                            "[Pkcs11]\nProtectAuthPath=0\n"));
            QelCertMgrc::InitMgrcExt();
        }
        QObject* model = useProgramModel();
        CModel* cardModel = manager_->model();
        if (cardModel->cardPresent() && cardModel->cardInfo() &&
            cardModel->readerName().toStdString().rfind(wanted, 0) == 0)
            return model;
        if (!moduleLoaded_) {
            const std::string module = QEL_PKCS11_MODULE;
            manager_->loadModule(std::wstring(module.begin(), module.end()));
            moduleLoaded_ = true;
        }
        std::wstring reader;
        for (QelCertMgrc::Reader* candidate : manager_->pkcs11()->GetReaders(true, true)) {
            const std::wstring description = candidate->GetSlotInfo().description;
            if (QString::fromStdWString(description).toStdString().rfind(wanted, 0) == 0 && candidate->IsCardPresent())
                reader = description;
        }
        if (reader.empty())
            return nullptr;
        int loaded = CardLoadResult::Pending;
        QObject context;
        QObject::connect(manager_.get(), &CardManager::loadingFinished, &context,
                         [&loaded](CardLoadResult::Result result) { loaded = result; });
        manager_->selectReaderByName(reader);
        QElapsedTimer waited;
        waited.start();
        while ((loaded == CardLoadResult::Pending || !cardModel->cardPresent() || !cardModel->cardInfo()) &&
               waited.elapsed() < 20000) {
            answerPinWindows();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return loaded == CardLoadResult::Success && cardModel->cardPresent() ? model : nullptr;
    }
    // The program's model with the test card loaded afresh (the token made
    // whole again first when a case took something off it); null when the
    // load failed.
    Q_INVOKABLE QObject* useLoadedCard()
    {
        QObject* model = useProgramModel();
        return card_.load(*manager_, iniPath()) ? model : nullptr;
    }
    // The model without the card again.
    Q_INVOKABLE void dropCard()
    {
        if (manager_)
            manager_->model()->clearCardData();
    }
    // What pkcs11-tool lists over our module of the simulated card in the
    // harness's reader `number` (its public objects).
    Q_INVOKABLE QString listSimulatedCard(int number) const
    {
        const std::string wanted = CardSimEnv(("CARDSIM_READER_" + std::to_string(number)).c_str());
        const std::string tool = SoftHsm::ToolPrefix() + "pkcs11-tool --module " QEL_PKCS11_MODULE;
        const QStringList lines = QString::fromStdString(SoftHsm::Run(tool + " -L 2>&1")).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // "Slot 1 (0x1): <reader>"
            const int colon = line.indexOf(QStringLiteral("): "));
            if (wanted.empty() || !line.startsWith(QStringLiteral("Slot ")) || colon < 0 ||
                !line.mid(colon + 3).startsWith(QString::fromStdString(wanted)))
                continue;
            const int open = line.indexOf(QStringLiteral("(0x"));
            const QString slot = line.mid(open + 1, colon - open - 1);
            return QString::fromStdString(SoftHsm::Run(tool + " --slot " + slot.toStdString() + " --list-objects 2>&1"));
        }
        return QString();
    }
    // Answers the PIN windows open now with the loaded card's PIN; gives
    // how many there were.
    Q_INVOKABLE int answerPinWindows() const
    {
        int answered = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick || !quick->isVisible() || quick->metaObject()->indexOfSignal("closingClicked()") < 0 ||
                quick->property("answeredByTest").toBool())
                continue;
            QQuickItem* field = itemNamed(quick->contentItem(), QStringLiteral("pinField"));
            if (!field)
                continue;
            quick->setProperty("answeredByTest", true);
            field->setProperty("text", pin_);
            QMetaObject::invokeMethod(quick, "finish", Q_ARG(QVariant, true));
            ++answered;
        }
        return answered;
    }
    // The QML warnings since the last call.
    Q_INVOKABLE QStringList takeWarnings()
    {
        if (!warnings_)
            warnings_ = std::make_unique<QmlWarnings>(engine_);
        const QStringList texts = warnings_->texts();
        // One collector at a time: each chains to the handler before it.
        warnings_.reset();
        warnings_ = std::make_unique<QmlWarnings>(engine_);
        return texts;
    }
    // Waits until the worker thread has done what was queued on it before
    // (its answers are delivered by the next turn of the event loop).
    Q_INVOKABLE void waitForWorker() const
    {
        if (manager_)
            QMetaObject::invokeMethod(manager_->model()->worker(), [] {}, Qt::BlockingQueuedConnection);
    }
    // How many of the objects are still there.
    Q_INVOKABLE int aliveCount(const QVariantList& objects) const
    {
        int alive = 0;
        for (const QVariant& object : objects)
            alive += object.value<QObject*>() != nullptr ? 1 : 0;
        return alive;
    }
    // The same for the online lookups' thread.
    Q_INVOKABLE void waitForLookups() const
    {
        auto* context = new QObject;
        context->moveToThread(lookupThread());
        QMetaObject::invokeMethod(context, [] {}, Qt::BlockingQueuedConnection);
        context->deleteLater();
    }
    // What pkcs11-tool lists of the test card's token.
    Q_INVOKABLE QString listCard() const { return card_.listing(); }
    // The lookup service's answer from now on: the test card's qualified
    // certificate, or no certificate at all.
    Q_INVOKABLE void answerLookup(bool withCertificate) { card_.answer(withCertificate); }
    // Asks the lookup service again about the pair's certificate.
    Q_INVOKABLE void checkValidity(QObject* pair) const
    {
        if (auto* keyCertPair = qobject_cast<CKeyCertPair*>(pair))
            keyCertPair->CheckCertValidity();
    }
    Q_INVOKABLE void writeIni(const QString& text) const
    {
        QFile file(iniPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }
    Q_INVOKABLE QString readIni() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Closes the message and question windows that show now (those of the
    // common dialog, which no case holds), so that none is left to the
    // next case; gives their texts.
    Q_INVOKABLE QStringList closeBoxes() const
    {
        QStringList texts;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            const QVariant message = window->property("messageText");
            const QVariant question = window->property("dialogText");
            if (!window->isVisible() || (!message.isValid() && !question.isValid()) ||
                window == BusyIndicator::instance()->window())
                continue;
            texts.append(message.isValid() ? message.toString() : question.toString());
            window->close();
            window->hide();
        }
        return texts;
    }
    // Closes the message windows showing `text`; gives how many there were.
    Q_INVOKABLE int closeMessages(const QString& text) const
    {
        int closed = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->property("messageText").toString() == text) {
                window->deleteLater();
                ++closed;
            }
        return closed;
    }

private:
    static QQuickItem* itemNamed(QQuickItem* item, const QString& name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = itemNamed(child, name))
                return found;
        return nullptr;
    }

    QQmlEngine* engine_;
    std::unique_ptr<CardManager> manager_;
    TestCard card_;
    QString pin_ = QString::fromLatin1(SoftHsm::kPin);
    bool moduleLoaded_ = false;
    std::unique_ptr<QmlWarnings> warnings_;
};

class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QDir().mkpath(programData().path() + QStringLiteral("/Qel Tarnel"));
        ::setenv("QEL_PROGRAMDATA", programData().path().toLocal8Bit().constData(), 1);
        initCardManagerResources();
        registerQmlTypes();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* translator = new QelTranslator(engine);
        translator->setFolderAndLanguage(QStringLiteral("en"), QStringLiteral(":/i18n"));
        auto* dialogModel = new QQmlPropertyMap(engine);
        dialogModel->insert(QStringLiteral("pin"), QString());
        dialogModel->insert(QStringLiteral("pin2"), QString());
        dialogModel->insert(QStringLiteral("result"), false);
        engine->rootContext()->setContextProperty(QStringLiteral("qelTr"), translator);
        CommonDialog::instance()->init(engine, translator);
        engine->rootContext()->setContextProperty(QStringLiteral("dialogModel"), dialogModel);
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), new QmlTestSupport(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("cmodel"), nullptr);
        engine->rootContext()->setContextProperty(QStringLiteral("cmanager"), nullptr);
    }
    void cleanupTestCase() { stopWorkerThread(workerThread()); }
};

QUICK_TEST_MAIN_WITH_SETUP(cardmanager_qml, QmlTestSetup)

#include "QmlTestMain.moc"
