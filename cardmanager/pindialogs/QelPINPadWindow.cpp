/*
 * Puts up a notice window on request and takes it down again, driven by two posted events.
 * PINDialogEvent leads to Open, which loads the QML document, fills in the texts that textsFor
 * picks and keeps the window in window_; ClosePINDialogEvent closes the window and deletes the
 * controller. No answer is passed back, so a window that cannot be made is simply left out.
 */
#include "pindialogs/QelPINPadWindow.h"

#include "pindialogs/PINDialogEvents.h"

#include "common/QelLog.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {

const char kDocument[] = "qrc:/qml/QelPINDialogs/QelPINPadWindow.qml";

} // namespace

QelPINPadWindow::QelPINPadWindow(QQmlEngine* engine) : QObject(nullptr), engine_(engine) {}

QelPINPadWindow::~QelPINPadWindow() { delete window_.data(); }

bool QelPINPadWindow::event(QEvent* e)
{
    if (e->type() == PINDialogEvent::eventType()) {
        const auto* request = static_cast<PINDialogEvent*>(e);
        Open(request->dialogType(), request->pinKind());
        return true;
    }
    if (e->type() == ClosePINDialogEvent::eventType()) {
        // The window closes first, through the connection made in Open; the destructor then
        // deletes it. After the delete no member may be used.
        emit CloseNow();
        delete this;
        return true;
    }
    return QObject::event(e);
}

// The keys are only marked for translation in the switch and looked up by tr at the end, in the
// same "QelPINPadWindow" context. pinKind is compared whole, not as bits: a login with kind 6
// finds no texts and returns false. Types 1 and 2 ignore pinKind.
bool QelPINPadWindow::textsFor(int dialogType, int pinKind, QString* title, QString* text)
{
    const char* titleKey = nullptr;
    const char* textKey = nullptr;
    switch (dialogType) {
    case 0:
        if (pinKind == 1) {
            titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadLogin_title");
            textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadLogin_text");
        } else if (pinKind == 2) {
            titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadLoginPUK_title");
            textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadLoginPUK_text");
        } else if (pinKind == 4) {
            titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadLoginSecureStorage_title");
            textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadLoginSecureStorage_text");
        }
        break;
    case 1:
        titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadChangePin_title");
        textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadChangePin_text");
        break;
    case 2:
        titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadUnlockPin_title");
        textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadUnlockPin_text");
        break;
    case 3:
        if (pinKind == 1) {
            titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadInitPin_title");
            textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadInitPin_text");
        } else if (pinKind == 2) {
            titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadInitPuk_title");
            textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadInitPuk_text");
        } else if (pinKind == 4) {
            titleKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadInitSecureStoragePin_title");
            textKey = QT_TRANSLATE_NOOP("QelPINPadWindow", "PINPadInitSecureStoragePin_text");
        } else {
            QelLog::LogError() << "Invalid value of argument dialogType (" << dialogType << ")";
        }
        break;
    default:
        QelLog::LogError() << "Invalid value of argument dialogType (" << dialogType << ")";
        break;
    }
    if (!titleKey)
        return false;
    *title = tr(titleKey);
    *text = tr(textKey);
    return true;
}

void QelPINPadWindow::Open(int dialogType, int pinKind)
{
    auto scope = QelLog::MakeFuncScope(__FILE__, __LINE__, "QelPINPadWindow::Open", QelLog::LevelTrace);
    dialogType_ = dialogType;
    QelLog::LogDebug() << "Open: component " << kDocument << " loading";
    QQmlComponent component(engine_, QUrl(QLatin1String(kDocument)));
    if (!component.isReady())
        QelLog::LogWarning() << "Open: component " << kDocument << " not ready!";
    QObject* object = component.create();
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        // Only a notice: the PIN pad works without it.
        delete object;
        return;
    }
    // Keeps the QML engine's garbage collector from deleting the window, which this class deletes
    // itself.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    QString title;
    QString text;
    // For a request without texts the window keeps whatever title and text its document gives it.
    if (textsFor(dialogType, pinKind, &title, &text)) {
        window->setProperty("windowTitle", title);
        window->setProperty("windowText", text);
    }
    connect(this, &QelPINPadWindow::CloseNow, window, &QWindow::close);
    // A second request replaces the window of the first; if the new one cannot be made, the return
    // above leaves the old one in place.
    delete window_.data();
    window_ = window;
    QelLog::LogDebug() << "Open: opening window";
}
