/*
 * Drives the shared dialog and busy-indicator windows from the GUI thread and from short-lived
 * worker threads, then looks up the resulting windows by their text. Worker calls are queued to
 * the GUI thread, so a test has to let events run before it can see their effect. Texts depend on
 * the language set in the translator when a window is shown. The last tests open stacks of modal
 * windows and check which of them becomes the transient parent of a box that is not modal, since
 * that decides whether the user can still reach it.
 */
#include "QmlShell.h"

#include "cardmanager/MetaTypes.h"
#include "certmgr/Exceptions.h"

#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <memory>

namespace {

using CommonDialogTest = QmlShellFixture;
using QelCertMgrc::Exceptions::CardError;
using QelCertMgrc::Exceptions::NotAuthorized;

// Runs `work` on a thread of its own and waits for it.
void OnWorkerThread(const std::function<void()>& work)
{
    // The caller is blocked in wait() while `work` runs, so calls queued to the GUI thread are
    // delivered later, once the test lets events run. Work that itself waited for the GUI thread
    // would deadlock here.
    QThread* worker = QThread::create(work);
    worker->start();
    worker->wait();
    delete worker;
}

// Finds the button by object name. A missing button gives a marker text, so the comparison fails
// with a readable message instead of a null dereference.
QString LabelOf(QQuickWindow* window, const char* button)
{
    QObject* found = window->findChild<QObject*>(QLatin1String(button));
    return found ? found->property("label").toString() : QStringLiteral("<no button>");
}

// A Quick window passes key events to its active focus item, so the window has to be active and
// have such an item first. sendEvent delivers directly, and the key handlers have run when this
// returns.
void Press(QQuickWindow* window, int key)
{
    window->requestActivate();
    WaitFor([window] { return window->isActive() && window->activeFocusItem(); });
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
}

TEST_F(CommonDialogTest, MessageFromAWorkerThreadAppearsOnTheGuiThread)
{
    OnWorkerThread([] {
        QMetaObject::invokeMethod(CommonDialog::instance(), "displayMessage", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("worker says")));
    });
    ASSERT_TRUE(WaitFor([] { return WindowsWith("messageText", QStringLiteral("worker says")).size() == 1; }));
    QQuickWindow* window = WindowsWith("messageText", QStringLiteral("worker says")).first();
    EXPECT_EQ(QStringLiteral("close"), window->property("imageType").toString());
    EXPECT_EQ(QStringLiteral("Error"), window->property("windowTitle").toString());
    // The window must live on the GUI thread although the request came from a worker.
    EXPECT_EQ(QGuiApplication::instance()->thread(), window->thread());
    EXPECT_TRUE(window->isVisible());

    // Closed by the user, the window goes away by itself.
    QPointer<QQuickWindow> watched(window);
    // The window is not deleted here. The QPointer turns null when the window's own clean-up after
    // closing has destroyed it.
    window->close();
    EXPECT_TRUE(WaitFor([&watched] { return watched.isNull(); }));
}

TEST_F(CommonDialogTest, QuestionLabelsDependOnTheIcon)
{
    const std::vector<std::tuple<CommonDialog::IconType, QString, QString, QString>> cases = {
        {CommonDialog::Help, "help", "YES", "NO"},
        {CommonDialog::Info, "info", "OK", "CANCEL"},
        {CommonDialog::Warning, "warning", "OK", "CANCEL"},
        {CommonDialog::Close, "close", "OK", "CANCEL"},
    };
    // Help asks a yes-or-no question, and the other three icons get OK and CANCEL.
    for (const auto& [icon, image, ok, cancel] : cases) {
        const QString text = QStringLiteral("question %1").arg(image);
        // The callback type is spelled out because nullptr does not tell it.
        showDialogWindow<std::function<void()>>(text, QStringLiteral("Q"), icon, nullptr, nullptr);
        // The text differs per icon, so windows left open by earlier rounds are not counted.
        auto windows = WindowsWith("dialogText", text);
        ASSERT_EQ(1, windows.size());
        EXPECT_EQ(image, windows.first()->property("imageType").toString());
        EXPECT_EQ(ok, LabelOf(windows.first(), "okButton")) << image.toStdString();
        EXPECT_EQ(cancel, LabelOf(windows.first(), "cancelButton")) << image.toStdString();
    }
}

TEST_F(CommonDialogTest, ReturnAcceptsEscapeRejectsAnyOtherCloseRunsNeither)
{
    struct Case {
        const char* name;
        std::function<void(QQuickWindow*)> answer;
        // Expected numbers of calls, not flags, so a callback that runs twice fails as well.
        int accepted;
        int rejected;
    };
    const std::vector<Case> cases = {
        {"Return", [](QQuickWindow* w) { Press(w, Qt::Key_Return); }, 1, 0},
        {"Enter", [](QQuickWindow* w) { Press(w, Qt::Key_Enter); }, 1, 0},
        {"Escape", [](QQuickWindow* w) { Press(w, Qt::Key_Escape); }, 0, 1},
        {"close", [](QQuickWindow* w) { w->close(); }, 0, 0},
    };
    for (const Case& c : cases) {
        int accepted = 0;
        int rejected = 0;
        // The case name doubles as the dialog text and identifies the window of this round.
        const QString text = QString::fromLatin1(c.name);
        // Both callbacks refer to the counters of this round by reference. The window has to be
        // gone before the round ends, which the wait below checks.
        CommonDialog::instance()->displayDialog(text, QStringLiteral("Q"), CommonDialog::Help,
                                                [&accepted] { ++accepted; }, [&rejected] { ++rejected; });
        auto windows = WindowsWith("dialogText", text);
        ASSERT_EQ(1, windows.size());
        QPointer<QQuickWindow> window(windows.first());
        c.answer(window);
        // Deletion of the window is the end of the answer, so the counters are compared after it.
        EXPECT_TRUE(WaitFor([&window] { return window.isNull(); })) << c.name;
        EXPECT_EQ(c.accepted, accepted) << c.name;
        EXPECT_EQ(c.rejected, rejected) << c.name;
    }
}

// The last argument of NotAuthorized selects the text: 0 for the PIN, 1 for the PUK, 2 for the PIN
// of the secure storage. Library errors show their code in decimal, so 0xE0 appears as 224 and
// 0x7777 as 30583. A code without a known text leaves the message line empty but keeps the number
// and the diagnostics.
TEST_F(CommonDialogTest, ExceptionTexts)
{
    struct Case {
        QString language;
        std::function<void()> show;
        QString expected;
    };
    const QString english0x6 = QStringLiteral("PKCS #11 library error.\nError number: 6.\n"
                                              "Message: The requested function could not be performed.\n"
                                              "Diagnostics: C_Sign failed");
    const std::vector<Case> cases = {
        {"en", [] { showException(NotAuthorized(1, L"x", 0xA0, 1)); }, "Incorrect PUK entered."},
        {"en", [] { showException(NotAuthorized(1, L"x", 0xA0, 0)); }, "Incorrect PIN entered."},
        {"cs", [] { showException(NotAuthorized(1, L"x", 0xA0, 2)); }, "Zadán chybný PIN pro zabezpečené úložiště."},
        {"en", [] { showException(CardError(1, L"C_Sign failed", 0x6)); }, english0x6},
        {"sk", [] { showException(CardError(1, L"d", 0xE0)); },
         "Chyba v PKCS #11 knižnici.\nČíslo chyby: 224.\n"
         "Správa: V momente zavolanie funkcie nebola v čítačke prítomná čipová karta.\nDiagnostika: d"},
        {"en", [] { showException(CardError(1, L"d", 0x7777)); },
         "PKCS #11 library error.\nError number: 30583.\nMessage: \nDiagnostics: d"},
        {"en", [] { showException(qelstd::StdLibException(100, L"past the end")); },
         "PKCS #11 library error.\nError number: 100.\nDescription: Out of bounds.\nDiagnostics: past the end"},
    };
    for (const Case& c : cases) {
        // The language has to be set before the exception is shown, as the expected text is in
        // that language.
        translator_->setLanguage(c.language);
        c.show();
        // No wait is needed: called on the GUI thread, showException has made the window by the
        // time it returns.
        EXPECT_EQ(1, WindowsWith("messageText", c.expected).size()) << c.expected.toStdString();
    }
}

// The second argument is the language: 0 Czech, 1 Slovak, 2 English. A code without a text, such
// as 0x8, and a language out of range, such as 3, both give an empty string.
TEST_F(CommonDialogTest, Pkcs11TextsByLanguage)
{
    EXPECT_EQ(QStringLiteral("Žádná chyba."), pkcs11ErrorText(0, 0));
    EXPECT_EQ(QStringLiteral("Žiadosť o podpis bola odmietnutá užívateľom."), pkcs11ErrorText(0x200, 1));
    EXPECT_EQ(QStringLiteral("The specified PIN is incorrect."), pkcs11ErrorText(0xA0, 2));
    EXPECT_TRUE(pkcs11ErrorText(0x8, 2).isEmpty());
    EXPECT_TRUE(pkcs11ErrorText(0x0, 3).isEmpty());
}

// Receives the queued values of a worker.
class Receiver : public QObject {
    Q_OBJECT
public slots:
    // Called by name through the event queue, so it has to be a slot and its argument types must
    // be known to the meta-type system.
    void take(QSharedPointer<qelstd::QelException> e, std::function<void()> f, CommonDialog::IconType icon)
    {
        exception = e;
        callable = f;
        iconType = icon;
        thread = QThread::currentThread();
    }

public:
    // Shared ownership keeps the exception alive after the worker that made it has ended.
    QSharedPointer<qelstd::QelException> exception;
    std::function<void()> callable;
    CommonDialog::IconType iconType = CommonDialog::Info;
    // Null until take() has run, which makes it the sign of arrival. No lock is needed, as the
    // slot runs on the thread that reads it.
    QThread* thread = nullptr;
};

TEST_F(CommonDialogTest, QueuedExceptionsAndCallablesArriveIntact)
{
    Receiver receiver;
    std::atomic<int> calls{0};
    OnWorkerThread([&receiver, &calls] {
        // The worker's pointer goes out of scope before delivery. The copy in the queued event
        // keeps the object.
        QSharedPointer<qelstd::QelException> e(new NotAuthorized(7, L"wrong PUK", 0xA0, 1));
        std::function<void()> f = [&calls] { ++calls; };
        // Q_ARG passes the type by its written name, which has to match the slot's signature. A
        // queued call also copies each argument, so an unregistered type would make the call fail.
        QMetaObject::invokeMethod(&receiver, "take", Qt::QueuedConnection,
                                  Q_ARG(QSharedPointer<qelstd::QelException>, e), Q_ARG(std::function<void()>, f),
                                  Q_ARG(CommonDialog::IconType, CommonDialog::Warning));
    });
    ASSERT_TRUE(WaitFor([&receiver] { return receiver.thread != nullptr; }));
    EXPECT_EQ(QGuiApplication::instance()->thread(), receiver.thread);
    // The cast succeeds only if the object kept its derived type on the way. Copying it as a
    // QelException would have cut off the PIN kind.
    auto* notAuthorized = dynamic_cast<NotAuthorized*>(receiver.exception.data());
    ASSERT_NE(nullptr, notAuthorized);
    EXPECT_EQ(1, notAuthorized->GetPinKind());
    EXPECT_EQ(std::wstring(L"wrong PUK"), notAuthorized->GetErrorMessage());
    EXPECT_EQ(CommonDialog::Warning, receiver.iconType);
    // The callable refers to `calls` by reference and runs here on the GUI thread, after the
    // worker has finished.
    receiver.callable();
    EXPECT_EQ(1, calls);

    // The exception slot of the common dialog shows it.
    QMetaObject::invokeMethod(CommonDialog::instance(), "displayException", Qt::QueuedConnection,
                              Q_ARG(QSharedPointer<qelstd::QelException>, receiver.exception));
    EXPECT_TRUE(WaitFor([] { return WindowsWith("messageText", QStringLiteral("Incorrect PUK entered.")).size() == 1; }));
}

TEST_F(CommonDialogTest, EnumerationHoldersCannotBeCreated)
{
    QQmlComponent component(engine_);
    // The type is known to QML but only as a holder of enumerators, so the error must be the
    // registered reason and not an unknown type.
    component.setData("import QtQuick 2.9\nimport cz.qel.notifications 1.0\nCardLoadResult {}", QUrl());
    EXPECT_TRUE(component.isError());
    EXPECT_TRUE(component.errorString().contains(QStringLiteral("Access to enums only")))
        << component.errorString().toStdString();

    QQmlComponent reader(engine_);
    reader.setData("import QtQuick 2.9\nimport cz.qel.notifications 1.0\n"
                   "QtObject { property int a: CardLoadResult.NoReaderFound; property int b: CertDelDialogType.CertOnly;"
                   " property int c: OperationResult.Cancelled }",
                   QUrl());
    QScopedPointer<QObject> values(reader.create());
    ASSERT_TRUE(values) << reader.errorString().toStdString();
    // The numbers are fixed here because QML code sees enumerators as plain integers.
    EXPECT_EQ(4, values->property("a").toInt());
    EXPECT_EQ(1, values->property("b").toInt());
    EXPECT_EQ(2, values->property("c").toInt());
}

TEST_F(CommonDialogTest, BusyIndicatorWindowIsMadeOnFirstNeedAndKeepsItsMessage)
{
    BusyIndicator* busy = BusyIndicator::instance();
    IBusyIndicator front;
    // A hide without an earlier show must not create the window. The events processed next give a
    // queued hide the chance to do so.
    OnWorkerThread([&front] { front.hide(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(nullptr, busy->window());

    OnWorkerThread([&front] {
        front.setMessage(QStringLiteral("Loading data"));
        front.show();
    });
    ASSERT_TRUE(WaitFor([busy] { return busy->window() && busy->window()->isVisible(); }));
    EXPECT_EQ(QStringLiteral("Loading data"), busy->window()->property("messageText").toString());
    EXPECT_EQ(QStringLiteral("Operation in progress"), busy->window()->property("windowTitle").toString());

    front.hide();
    ASSERT_TRUE(WaitFor([busy] { return !busy->window()->isVisible(); }));
    // The language changes while the window is hidden. On the next show the title is translated
    // anew, while the message stays as the caller gave it.
    translator_->setLanguage(QStringLiteral("sk"));
    front.show();
    ASSERT_TRUE(WaitFor([busy] { return busy->window()->isVisible(); }));
    EXPECT_EQ(QStringLiteral("Loading data"), busy->window()->property("messageText").toString());
    EXPECT_EQ(QStringLiteral("Prebieha operácia"), busy->window()->property("windowTitle").toString());
}

// A box that leaves the other windows usable, shown while a modal window is
// open, is the child of the outermost modal window (not of a question over
// it, nor of the busy indicator or another box), so that it is not blocked;
// without a modal window it has no parent.
TEST_F(CommonDialogTest, BoxThatIsNotModalIsTheChildOfTheModalWindowOpen)
{
    // The modality is set before show(), as a change on a visible window takes effect only after
    // it is hidden and shown again. The caller owns the window.
    auto modalWindow = [](QWindow* parent) {
        auto* window = new QWindow;
        window->setTransientParent(parent);
        window->setModality(Qt::ApplicationModal);
        window->show();
        return window;
    };
    // Shows a box that is not modal and returns its transient parent. The pointer made from -1 is
    // a marker that is never dereferenced: it differs from nullptr and from a real window, so a
    // missing, doubled or modal box fails both kinds of check. The boxes are deleted so that the
    // next call finds just its own.
    auto boxParent = [] {
        showMessageBox(QStringLiteral("lookup failed"), CommonDialog::Close, QStringLiteral("Error"), false);
        const QList<QQuickWindow*> boxes = WindowsWith("messageText", QStringLiteral("lookup failed"));
        QWindow* parent = boxes.size() == 1 ? boxes.first()->transientParent() : reinterpret_cast<QWindow*>(-1);
        const bool notModal = boxes.size() == 1 && boxes.first()->modality() == Qt::NonModal;
        for (QQuickWindow* box : boxes)
            delete box;
        return notModal ? parent : reinterpret_cast<QWindow*>(-1);
    };
    EXPECT_EQ(nullptr, boxParent());
    QWindow main;
    main.show();
    std::unique_ptr<QWindow> wizard(modalWindow(&main));
    EXPECT_EQ(wizard.get(), boxParent());
    {
        // Now two modal windows are open, and the box must go to the outer one, which outlives the
        // question.
        std::unique_ptr<QWindow> question(modalWindow(wizard.get()));
        EXPECT_EQ(wizard.get(), boxParent());
    }
    IBusyIndicator front;
    OnWorkerThread([&front] { front.show(); });
    BusyIndicator* busy = BusyIndicator::instance();
    ASSERT_TRUE(WaitFor([busy] { return busy->window() && busy->window()->isVisible(); }));
    // Makes sure that the busy window really is the topmost modal window, otherwise the next check
    // would show nothing new.
    ASSERT_EQ(busy->window(), QGuiApplication::modalWindow());
    EXPECT_EQ(wizard.get(), boxParent());
    front.hide();
    ASSERT_TRUE(WaitFor([busy] { return !busy->window()->isVisible(); }));
    // Nor of a modal box over the wizard, which closes on its own.
    showMessageBox(QStringLiteral("card failed"), CommonDialog::Close, QStringLiteral("Error"));
    ASSERT_EQ(1, WindowsWith("messageText", QStringLiteral("card failed")).size());
    EXPECT_EQ(wizard.get(), boxParent());
    for (QQuickWindow* box : WindowsWith("messageText", QStringLiteral("card failed")))
        delete box;
    // The main window is still visible, but it is not modal and so does not become a parent.
    wizard.reset();
    EXPECT_EQ(nullptr, boxParent());
}

// A PIN window is application-modal, has no parent and is deleted when it
// closes: a box shown over it, while it was up over the wizard, must go to the
// wizard, or it is left blocked under it, neither answered nor closed.
TEST_F(CommonDialogTest, BoxOverAWindowThatClosesOnItsOwnGoesToTheModalWindowUnder)
{
    QWindow main;
    main.show();
    QWindow wizard;
    wizard.setTransientParent(&main);
    wizard.setModality(Qt::ApplicationModal);
    wizard.show();
    // The window on top can go away by deletion or by hiding, and the box has to move to the
    // wizard in both cases.
    for (const bool deleted : {true, false}) {
        auto* pinWindow = new QWindow;
        pinWindow->setModality(Qt::ApplicationModal);
        pinWindow->show();
        ASSERT_EQ(pinWindow, QGuiApplication::modalWindow());
        const QString text = deleted ? QStringLiteral("lookup failed, deleted") : QStringLiteral("lookup failed, hidden");
        showMessageBox(text, CommonDialog::Close, QStringLiteral("Error"), false);
        const QList<QQuickWindow*> boxes = WindowsWith("messageText", text);
        ASSERT_EQ(1, boxes.size());
        QPointer<QQuickWindow> box(boxes.first());
        // While the PIN window is up it is the parent, as it has no transient parent of its own
        // that would lead to the wizard.
        EXPECT_EQ(pinWindow, box->transientParent());
        if (deleted)
            delete pinWindow;
        else
            pinWindow->hide();
        // The box must survive the end of its parent. The QPointer shows this without touching a
        // deleted window.
        ASSERT_FALSE(box.isNull());
        EXPECT_EQ(&wizard, box->transientParent()) << text.toStdString();
        EXPECT_TRUE(box->isVisible());
        // A click on its button through the window system closes it: the
        // box is not blocked by the wizard, which stays.
        QQuickItem* button = nullptr;
        // Walks the visual item tree for an item that has a label and is marked as recommended. It
        // is a std::function because a lambda cannot call itself by name.
        std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            if (item->property("label").isValid() && item->property("recommended").toBool())
                button = item;
            for (QQuickItem* child : item->childItems())
                find(child);
        };
        find(box->contentItem());
        ASSERT_NE(nullptr, button);
        // The centre of the button is mapped to window coordinates, so the click takes the normal
        // input path, where a modal window could block it.
        QTest::mouseClick(box.data(), Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        EXPECT_TRUE(WaitFor([&box] { return box.isNull(); })) << text.toStdString();
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(&wizard, QGuiApplication::modalWindow());
        // In the hidden case the PIN window still exists and is freed here. In the other case it
        // was deleted above.
        if (!deleted)
            delete pinWindow;
    }
}

} // namespace

#include "CommonDialogTest.moc"
