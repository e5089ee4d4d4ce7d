#include "cardmanager/CommonDialog.h"

#include "cardmanager/QelTranslator.h"
#include "certmgr/Exceptions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QtGlobal>

namespace {

// A window object of a QML document in the common dialog's engine, without
// a context of its own; a document that is not ready is reported and the
// window is still made when the component allows.
QQuickWindow* createWindow(const char* url)
{
    QQmlEngine* engine = CommonDialog::instance()->engine();
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QLatin1String(url)));
    if (!component.isReady())
        qWarning("%s", qPrintable(component.errorString()));
    QObject* object = component.create();
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }

int languageIndex()
{
    QelTranslator* translator = CommonDialog::instance()->translator();
    const QString code = translator ? translator->getLanguage() : QString();
    if (code == QLatin1String("cs"))
        return 0;
    if (code == QLatin1String("sk"))
        return 1;
    return 2;
}

QString errorTitle() { return CommonDialog::tr("Error"); }

// The program's own boxes, questions and busy indicator: they come and go
// (each closes on its own), so that a window made their child would soon be
// blocked again by the window under them.
bool comesAndGoes(const QWindow* window)
{
    return window->property("messageText").isValid() || window->property("dialogText").isValid();
}

// The application-modal window that blocks the others now: the outermost of
// the chain of modal windows (a question opened from a modal wizard is the
// wizard's child), which stays while the windows it opened come and go; the
// windows that come and go on their own are passed over, and `leaving`, a
// window that is closing now.
QWindow* blockingWindow(const QWindow* leaving = nullptr)
{
    QWindow* window = QGuiApplication::modalWindow();
    if (window && (comesAndGoes(window) || window == leaving)) {
        window = nullptr;
        for (QWindow* shown : QGuiApplication::topLevelWindows())
            if (shown != leaving && shown->isVisible() && shown->modality() == Qt::ApplicationModal &&
                !comesAndGoes(shown))
                window = shown;
    }
    while (window && window->transientParent() && window->transientParent()->modality() != Qt::NonModal)
        window = window->transientParent();
    return window;
}

// Makes a box that leaves the other windows usable the child of the window
// that blocks them now, and again of the one under it whenever that window
// closes on its own before the box (a PIN window over the wizard, say): a box
// left without its parent under a modal window could be neither answered nor
// closed.
void followBlockingWindow(QWindow* box, const QWindow* leaving = nullptr)
{
    QWindow* blocking = blockingWindow(leaving);
    box->setTransientParent(blocking);
    if (!blocking)
        return;
    QObject::connect(blocking, &QWindow::visibleChanged, box, [box, blocking](bool visible) {
        if (!visible && box->transientParent() == blocking)
            followBlockingWindow(box, blocking);
    });
    QObject::connect(blocking, &QObject::destroyed, box, [box] {
        if (!box->transientParent())
            followBlockingWindow(box);
    });
}

} // namespace

CommonDialog* CommonDialog::instance()
{
    static CommonDialog* const dialog = [] {
        auto* created = new CommonDialog;
        if (QCoreApplication::instance())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return dialog;
}

void CommonDialog::init(QQmlEngine* engine, QelTranslator* translator)
{
    engine_ = engine;
    translator_ = translator;
}

QString CommonDialog::imageType(int icon)
{
    switch (icon) {
    case Info:
        return QStringLiteral("info");
    case Warning:
        return QStringLiteral("warning");
    case Help:
        return QStringLiteral("help");
    default:
        return QStringLiteral("close");
    }
}

void CommonDialog::displayException(QSharedPointer<qelstd::QelException> e)
{
    if (e)
        showException(*e);
}

void CommonDialog::displayException(CardManagerException e)
{
    showMessageBox(e.GetDescription(), Close, errorTitle());
}

void CommonDialog::displayMessage(QString message, CommonDialog::IconType icon, QString windowTitle)
{
    showMessageBox(message, icon, windowTitle);
}

void CommonDialog::displayMessage(QString message, CommonDialog::IconType icon)
{
    showMessageBox(message, icon, errorTitle());
}

void CommonDialog::displayMessage(QString message) { showMessageBox(message, Close, errorTitle()); }

void CommonDialog::displayDialog(QString message, QString windowTitle, CommonDialog::IconType icon,
                                 std::function<void()> onAccepted, std::function<void()> onRejected)
{
    showDialogWindow<std::function<void()>>(message, windowTitle, icon, std::move(onAccepted),
                                            std::move(onRejected));
}

void QelDialogWindowSignalHelperBase::onValueSelected()
{
    if (parent() && parent()->property("returnValue").toBool())
        accepted();
    else
        rejected();
}

void showMessageBox(const QString& message, CommonDialog::IconType icon, const QString& windowTitle, bool modal)
{
    QQuickWindow* window = createWindow("qrc:/qml/QelCommon/QelMessage.qml");
    if (!window)
        return;
    if (!modal) {
        window->setModality(Qt::NonModal);
        // A modal window blocks every window outside it: the box is then its
        // child, so that it can be closed while that window is open.
        followBlockingWindow(window);
    }
    window->setProperty("imageType", CommonDialog::imageType(icon));
    window->setProperty("windowTitle", windowTitle);
    window->setProperty("messageText", message);
    // Nothing else holds the window: it goes when the user closes it.
    QObject::connect(window, SIGNAL(closing(QQuickCloseEvent*)), window, SLOT(deleteLater()));
    window->show();
}

QQuickWindow* CommonDialogDetail::createDialogWindow(const QString& message, const QString& windowTitle,
                                                     CommonDialog::IconType icon)
{
    QQuickWindow* window = createWindow("qrc:/qml/QelCommon/QelDialogWindow.qml");
    if (!window)
        return nullptr;
    window->setProperty("imageType", CommonDialog::imageType(icon));
    window->setProperty("windowTitle", windowTitle);
    window->setProperty("dialogText", message);
    if (icon == CommonDialog::Help)
        window->setProperty("useYesNoLabel", true);
    return window;
}

void showException(const qelstd::QelException& e)
{
    showMessageBox(exceptionText(e), CommonDialog::Close, errorTitle());
}

QString exceptionText(const qelstd::QelException& e)
{
    using namespace QelCertMgrc::Exceptions;
    const QString pattern = QStringLiteral("%1.\n%2: %3.\n%4: %5\n%6: %7");
    QString text;
    const auto* cardError = dynamic_cast<const CardError*>(&e);
    const auto* notAuthorized = dynamic_cast<const NotAuthorized*>(&e);
    if (!cardError) {
        text = pattern.arg(QObject::tr("PKCS #11 library error"), QObject::tr("Error number"),
                           QString::number(e.GetErrorNumber()), QObject::tr("Description"),
                           fromWide(e.GetErrorDescription()), QObject::tr("Diagnostic"),
                           fromWide(e.GetErrorMessage()));
    } else if (notAuthorized && notAuthorized->GetResultCode() == 0xA0) {
        switch (notAuthorized->GetPinKind()) {
        case 1:
            text = QObject::tr("Incorrect PUK.");
            break;
        case 2:
            text = QObject::tr("Incorrect Secure Storage PIN.");
            break;
        default:
            text = QObject::tr("Incorrect PIN.");
            break;
        }
    } else {
        const unsigned long rv = cardError->GetResultCode();
        text = pattern.arg(QObject::tr("PKCS #11 library error"), QObject::tr("Error number"), QString::number(rv),
                           QObject::tr("Message"), pkcs11ErrorText(rv, languageIndex()), QObject::tr("Diagnostic"),
                           fromWide(e.GetErrorMessage()));
    }
    return text;
}
