// Runs the QML test cases of qml/ with the shell's resources, QML types,
// translator ("qelTr", English), a plain PIN dialog model ("dialogModel":
// pin, pin2, result) and "testSupport", through which a test takes the
// program's card manager and model as "cmanager" and "cmodel" over a
// Tarnel.ini of its own in a temporary ProgramData folder: without a card,
// or with the test card (a softhsm2 token made once per run, see
// TestCard.h) loaded, its certificates asked at the loopback stand-in of the
// authority's lookup service.
#include "cardmanager/QelTranslator.h"
#include "cardmanager/QmlTypes.h"
#include "cardmanager/Resources.h"

#include "CardInfoDouble.h"
#include "QmlWarnings.h"
#include "TestCard.h"
#include "CardManager.h"
#include "model/CKeyCertPair.h"
#include "model/CModel.h"
#include "cardmanager/CommonDialog.h"
#include "workers/WorkerThread.h"

#include <QDir>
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
    // The address of a double's document.
    Q_INVOKABLE QUrl doubleUrl(const QString& name) const
    {
        return QUrl::fromLocalFile(QStringLiteral(QEL_TEST_DIR "/double/") + name);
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
    // Answers the PIN windows open now with the test card's PIN; gives how
    // many there were.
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
            field->setProperty("text", QString::fromLatin1(SoftHsm::kPin));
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
    // Deletes key-certificate pairs (the lists handed to QML let them go
    // without deleting them).
    Q_INVOKABLE void deletePairs(const QVariantList& pairs) const
    {
        for (const QVariant& pair : pairs)
            delete qobject_cast<CKeyCertPair*>(pair.value<QObject*>());
    }
    // Waits until the worker thread has done what was queued on it before
    // (its answers are delivered by the next turn of the event loop).
    Q_INVOKABLE void waitForWorker() const
    {
        if (manager_)
            QMetaObject::invokeMethod(manager_->model()->worker(), [] {}, Qt::BlockingQueuedConnection);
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
        registerCardInfoDouble();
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
