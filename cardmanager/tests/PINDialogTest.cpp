// The PIN-dialog controllers offscreen: the library's requests made on a
// worker thread open the PIN windows on the GUI thread and come back with
// the answer given through "dialogModel".
#include "PinWindows.h"
#include "QtPrinting.h"

#include "pindialogs/PINDialogWrapper.h"
#include "pindialogs/PINPadDialogWrapper.h"
#include "pindialogs/PinRules.h"
#include "pindialogs/QelPINPadWindow.h"

#include "model/CModel.h"

#include "certmgr/Exceptions.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

namespace {

using PINDialogTest = QmlShellFixture;

// Looks at the semaphore without taking from it, so asking again gives the same result. The wait
// must let this thread handle events, because the window that the request waits for lives here.
bool Finished(Outcome& outcome)
{
    return WaitFor([&outcome] { return outcome.done.available() > 0; });
}

TEST_F(PINDialogTest, LoginAnswerComesBackAndCancelGivesFalse)
{
    RequestThread thread;
    // One wrapper serves both requests. That is what makes the last check meaningful: a PIN kept
    // from the first would show up in the second.
    PINDialogWrapper wrapper(CommonDialog::instance(), engine_);
    Outcome typed;
    ShowOn(thread, wrapper, 0, 1, typed);
    QQuickWindow* window = WaitForPinWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(QStringLiteral("Enter PIN"), window->property("windowTitle").toString());
    Answer(window, QStringLiteral("123456"));
    ASSERT_TRUE(Finished(typed));
    // The result is 1 for an accepted entry, 0 for a cancelled one and -1 when showing the dialog
    // failed.
    EXPECT_EQ(1, typed.result.load());
    EXPECT_EQ(L"123456", typed.pin);
    // A login asks for one PIN, so the field for a new one stays empty.
    EXPECT_EQ(L"", typed.newPin);

    Outcome cancelled;
    ShowOn(thread, wrapper, 0, 1, cancelled);
    window = WaitForPinWindow();
    ASSERT_NE(nullptr, window);
    // An empty text stands for cancelling the window.
    Answer(window, QString());
    ASSERT_TRUE(Finished(cancelled));
    EXPECT_EQ(0, cancelled.result.load());
    // The earlier answer is not handed out again.
    EXPECT_EQ(L"", cancelled.pin);
}

TEST_F(PINDialogTest, LoginWindowForEachPinKind)
{
    struct Case {
        int pinKind;
        QString title;
        QString pinName;
        bool isPuk;
        bool safeStorage;
    };
    // Kind 2 asks for the PUK and kind 4 for the PIN of the protected repository. Kind 3 has no
    // window texts of its own and looks like kind 1.
    const std::vector<Case> cases = {
        {1, "Enter PIN", "PIN", false, false},
        {2, "Unblock PIN", "PUK", true, false},
        {4, "Enter PIN for the protected repository", "PIN", false, true},
        {3, "Enter PIN", "PIN", false, false},
    };
    RequestThread thread;
    PINDialogWrapper wrapper(CommonDialog::instance(), engine_);
    for (const Case& c : cases) {
        Outcome outcome;
        ShowOn(thread, wrapper, 0, c.pinKind, outcome);
        QQuickWindow* window = WaitForPinWindow();
        ASSERT_NE(nullptr, window) << c.pinKind;
        EXPECT_EQ(c.title, window->property("windowTitle").toString()) << c.pinKind;
        EXPECT_EQ(c.pinName, window->property("pinName").toString()) << c.pinKind;
        EXPECT_EQ(c.isPuk, window->property("isPuk").toBool()) << c.pinKind;
        EXPECT_EQ(c.safeStorage, window->property("safeStorage").toBool()) << c.pinKind;
        // The request thread is blocked until the window is answered, so each case has to end its
        // window before the next can open one.
        Answer(window, QString());
        ASSERT_TRUE(Finished(outcome)) << c.pinKind;
    }
}

TEST_F(PINDialogTest, KeyboardTypeDecidesTheOnScreenKeyboard)
{
    // Type 0 alone turns the on-screen keyboard off; with no setting at all it is on.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"[Minidriver]\nKeyboardType=2\n", true},
        {"[Minidriver]\nKeyboardType=1\n", true},
        {"[Minidriver]\nKeyboardType=0\n", false},
    };
    RequestThread thread;
    PINDialogWrapper wrapper(CommonDialog::instance(), engine_);
    for (const auto& [ini, forced] : cases) {
        // The wrapper already exists when the setting changes, so the value has to be read for
        // each window and not once at construction.
        WriteIni(ini);
        Outcome outcome;
        ShowOn(thread, wrapper, 0, 1, outcome);
        QQuickWindow* window = WaitForPinWindow();
        ASSERT_NE(nullptr, window) << ini;
        EXPECT_EQ(forced, window->property("forceVirtualKeyboard").toBool()) << ini;
        Answer(window, QString());
        ASSERT_TRUE(Finished(outcome)) << ini;
    }
}

// Searches depth first through the visual children, which need not be the same as the QObject
// children. A null root is returned as it is, so a missing item and a missing window both give
// null.
QQuickItem* ItemNamed(QQuickItem* root, const QString& name)
{
    if (!root || root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = ItemNamed(child, name))
            return found;
    return nullptr;
}

// The keyboard's order and size come from the program's own model as the
// windows read it ("cmodel"): shuffled for keyboard type 2, each window
// anew, in order for type 1.
TEST_F(PINDialogTest, KeyboardShuffleAndSizeComeFromTheProgramsModel)
{
    CModel model;
    // The engine keeps a plain pointer to this local model, so the property is set back to null
    // before the test ends.
    engine_->rootContext()->setContextProperty(QStringLiteral("cmodel"), &model);
    RequestThread thread;
    PINDialogWrapper wrapper(CommonDialog::instance(), engine_);
    const struct {
        const char* ini;
        bool randomized;
        bool large;
    } rows[] = {
        {"[Minidriver]\nKeyboardType=2\nKeyboardSize=2\n", true, true},
        {"[Minidriver]\nKeyboardType=1\nKeyboardSize=1\n", false, false},
    };
    for (const auto& row : rows) {
        WriteIni(row.ini);
        // Collects the different orders of the three rounds: a fixed keyboard leaves one entry, a
        // shuffled one more than one.
        std::set<QString> orders;
        for (int round = 0; round < 3; ++round) {
            Outcome outcome;
            ShowOn(thread, wrapper, 0, 1, outcome);
            QQuickWindow* window = WaitForPinWindow();
            ASSERT_NE(nullptr, window) << row.ini;
            QQuickItem* keyboard = ItemNamed(window->contentItem(), QStringLiteral("keyboard"));
            // The values are copied before the window is answered, since the keyboard may go away
            // with it. A missing keyboard is not reported yet: leaving here would keep the request
            // thread waiting for an answer.
            const bool randomized = keyboard && keyboard->property("randomized").toBool();
            const bool large = keyboard && keyboard->property("large").toBool();
            QString order;
            for (const QVariant& digit : keyboard ? keyboard->property("digits").toList() : QVariantList())
                order += digit.toString();
            Answer(window, QString());
            ASSERT_TRUE(Finished(outcome)) << row.ini;
            // Checked once the request has come back, for the reason above.
            ASSERT_NE(nullptr, keyboard) << row.ini;
            EXPECT_EQ(row.randomized, randomized) << row.ini;
            EXPECT_EQ(row.large, large) << row.ini;
            // Sorting shows that each digit is there exactly once, whatever the order:
            // "1234567890" becomes "0123456789".
            QString sorted = order;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(QStringLiteral("0123456789"), sorted) << row.ini;
            orders.insert(order);
        }
        // Three shuffles of ten digits all alike: about once in 10^13 runs.
        if (row.randomized) {
            EXPECT_GT(orders.size(), 1u) << row.ini;
        } else {
            // The unshuffled row ends with the zero, and all three windows have to show it like
            // that.
            EXPECT_EQ(std::set<QString>{QStringLiteral("1234567890")}, orders) << row.ini;
        }
    }
    engine_->rootContext()->setContextProperty(QStringLiteral("cmodel"), nullptr);
}

TEST_F(PINDialogTest, CardLengthsAndPatternsReachTheWindow)
{
    PinRules rules;
    // Lower-case letters and digits, a digit required.
    PinPolicy letters{true, 1, 4 | 1};
    // The first record has a minimum of 6 and an 8 as its third value. The 8 becomes the minimum
    // for a new PIN, while an existing PIN may still have 6 characters; the maximum stays 10.
    rules.applyCard(PinRecord{6, 10, 8}, PinRecord{8, 12, 0}, PinRecord{5, 9, 0}, letters, PinPolicy{});
    EXPECT_EQ(6, rules.oldPinMinLength);
    EXPECT_EQ(8, rules.pinMinLength);
    EXPECT_EQ(10, rules.pinMaxLength);

    RequestThread thread;
    PINDialogWrapper wrapper(CommonDialog::instance(), engine_);
    // The rules have to be set before the request, as the window takes its limits from the wrapper
    // when it opens.
    wrapper.setRules(rules);
    Outcome outcome;
    ShowOn(thread, wrapper, 0, 1, outcome);
    QQuickWindow* window = WaitForPinWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(8, window->property("pinMinLength").toInt());
    EXPECT_EQ(6, window->property("oldPinMinLength").toInt());
    EXPECT_EQ(10, window->property("pinMaxLength").toInt());
    // The 5 and 9 of the third record arrive as the storage PIN's own limits, apart from those of
    // the card PIN.
    EXPECT_EQ(5, window->property("pinStorageMinLength").toInt());
    EXPECT_EQ(9, window->property("pinStorageMaxLength").toInt());
    EXPECT_EQ(rules.pinRegexp, window->property("pinRegexp").toString());
    // The default policy gives the plain digits pattern, whose 4 to 12 is fixed and does not
    // follow the 8 to 12 of the second record.
    EXPECT_EQ(QStringLiteral("[0-9]{4,12}"), window->property("pukRegexp").toString());
    QQuickItem* field = ChildItem(window->contentItem(), QStringLiteral("pinField"));
    // All three texts have 8 characters and so fit the limits of 8 to 10; the pattern alone
    // decides. The first is accepted, the second uses a class that is not allowed, the third lacks
    // the required digit.
    field->setProperty("text", QStringLiteral("abcdefg1"));
    EXPECT_TRUE(field->property("acceptable").toBool());
    field->setProperty("text", QStringLiteral("ABCDEFGH"));
    EXPECT_FALSE(field->property("acceptable").toBool());
    field->setProperty("text", QStringLiteral("abcdefgh"));
    EXPECT_FALSE(field->property("acceptable").toBool());
    Answer(window, QString());
    ASSERT_TRUE(Finished(outcome));
}

// The builder's patterns as the PIN windows apply them: the field's
// validator and acceptance, and the windows' checks on Ok.
class PinPatternTest : public QmlShellFixture {
protected:
    // Builds an object from QML text. The caller owns it and it outlives the component. A failed
    // build is reported here but still returns null, so the caller has to check.
    std::unique_ptr<QObject> create(const QByteArray& document)
    {
        QQmlComponent component(engine_);
        // The address gives the text a place among the PIN dialogs, so QelPINField and
        // QelPINRules.js are found relative to it. No document of that name is needed.
        component.setData(document, QUrl(QStringLiteral("qrc:/qml/QelPINDialogs/PatternProbe.qml")));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_NE(nullptr, object) << component.errorString().toStdString();
        return object;
    }
};

TEST_F(PinPatternTest, PatternsAcceptAndRejectAsThePolicySays)
{
    struct Case {
        const char* name;
        PinPolicy policy;
        std::vector<std::pair<QString, bool>> pins;
    };
    // Some rows test the length and not the classes: "A!" has both required classes but just 2
    // characters, and "1abcdefghijk" is accepted with exactly 12. In "aB c" the space counts as
    // the punctuation. The three accepted texts of the punctuation row cover the space and all 32
    // ASCII marks between them.
    const std::vector<Case> cases = {
        {"not enabled: digits only", PinPolicy{false, 4, 4},
         {{"1234", true}, {"abcd", false}, {"1234567890123", false}, {"12345abc", false}, {"abc12345", false}}},
        {"lower case and digits, a digit required",
         PinPolicy{true, 1, 4 | 1},
         {{"abcd1", true}, {"abcde", false}, {"1abcdefghijk", true}, {"ABCD1", false}, {"abc", false}}},
        {"every class allowed, upper case and punctuation required",
         PinPolicy{true, 2 | 8, 1 | 2 | 4 | 8},
         {{"aB c", true}, {"aBcd", false}, {"ab!d", false}, {"A!", false}}},
        {"punctuation only", PinPolicy{true, 0, 8}, {{" !\"#$%&'()*+,-./", false}, {" !\"#$%&'()*+", true},
                                                       {",-./:;<=>?@[", true}, {"\\]^_`{|}~", true}}},
        {"lower case only, lower case required", PinPolicy{true, 4, 4}, {{"abcd", true}, {"abc1", false}}},
    };
    std::unique_ptr<QObject> field = create("import QtQuick 2.9\nQelPINField { minLength: 4; maxLength: 12 }\n");
    // A small object that passes its arguments on to the script, because a script function cannot
    // be invoked from C++ directly.
    std::unique_ptr<QObject> rules = create("import QtQml 2.2\nimport \"QelPINRules.js\" as Rules\nQtObject {\n"
                                            "  function acceptable(pattern, text) {\n"
                                            "    return Rules.acceptable({ min: 4, max: 12, regexp: pattern }, text) }\n}\n");
    ASSERT_TRUE(field && rules);
    for (const Case& c : cases) {
        const QString pattern = buildPinPattern(c.policy);
        // Checked first, because an invalid pattern would reject every text and so make the
        // rejecting rows pass for the wrong reason.
        ASSERT_TRUE(QRegularExpression(pattern).isValid()) << c.name << ": " << pattern.toStdString();
        // The pattern is changed before the texts, so each text is judged by the policy of its own
        // case.
        field->setProperty("regexp", pattern);
        for (const auto& [pin, accepted] : c.pins) {
            const std::string what = std::string(c.name) + ": " + pin.toStdString();
            field->setProperty("text", pin);
            // Longer input is cut at the maximum length.
            if (pin.size() <= 12)
                EXPECT_EQ(accepted, field->property("acceptable").toBool()) << what;
            else
                EXPECT_EQ(pin.left(12), field->property("text").toString()) << what;
            QVariant checked;
            // Functions written in QML without types take and return QVariant, so the arguments
            // have to be passed as such for the call to be found.
            ASSERT_TRUE(QMetaObject::invokeMethod(field.get(), "isAcceptable", Q_RETURN_ARG(QVariant, checked),
                                                  Q_ARG(QVariant, pin)));
            // Here the text arrives uncut, so the 13 digits of "1234567890123" are rejected,
            // although the field itself shortened them to 12.
            EXPECT_EQ(accepted, checked.toBool()) << what;
            // The windows' check on Ok has to agree with the field; otherwise a text shown as
            // acceptable could be refused, or the other way round.
            ASSERT_TRUE(QMetaObject::invokeMethod(rules.get(), "acceptable", Q_RETURN_ARG(QVariant, checked),
                                                  Q_ARG(QVariant, pattern), Q_ARG(QVariant, pin)));
            EXPECT_EQ(accepted, checked.toBool()) << what;
        }
    }
    // A policy that nobody filled in behaves like one that is not enabled.
    EXPECT_EQ(QStringLiteral("[0-9]{4,12}"), buildPinPattern(PinPolicy{}));
}

TEST_F(PINDialogTest, WorkQueuedWhileTheDialogWaitsRunsAfterShowReturns)
{
    RequestThread thread;
    PINDialogWrapper wrapper(CommonDialog::instance(), engine_);
    std::atomic<bool> showReturned{false};
    // -1 means that the second job has not run yet; later it holds what that job saw, 0 or 1.
    std::atomic<int> laterSawShowReturned{-1};
    Outcome outcome;
    thread.post([&] {
        outcome.result = wrapper.Show(0, 1) ? 1 : 0;
        // Set after Show has returned, so the second job can tell whether it ran during the wait
        // or after it.
        showReturned = true;
        outcome.done.release();
    });
    // Already queued when the dialog starts waiting.
    thread.post([&] { laterSawShowReturned = showReturned ? 1 : 0; });
    QQuickWindow* window = WaitForPinWindow();
    ASSERT_NE(nullptr, window);
    // With the window open the second job is still waiting. A wait that handled the thread's own
    // events would have run it by now.
    EXPECT_EQ(-1, laterSawShowReturned.load());
    Answer(window, QStringLiteral("1234"));
    ASSERT_TRUE(WaitFor([&] { return laterSawShowReturned.load() != -1; }));
    EXPECT_EQ(1, laterSawShowReturned.load());
}

TEST_F(PINDialogTest, WithoutAWindowTheDialogFailsAtOnce)
{
    RequestThread thread;
    // Without an engine no window can be created. The wrapper then has to fail, because a request
    // that waited for an answer would never end.
    PINDialogWrapper noEngine(CommonDialog::instance(), nullptr);
    struct Case {
        const char* name;
        PINDialogWrapper* wrapper;
        int mode;
    };
    // Every mode has its window document in the resources, so only a
    // missing engine leaves nothing to show.
    for (const Case& c : {Case{"no engine", &noEngine, 0}, Case{"no engine, change", &noEngine, 1}}) {
        Outcome outcome;
        ShowOn(thread, *c.wrapper, c.mode, 1, outcome);
        ASSERT_TRUE(WaitFor([&outcome] { return outcome.done.available() > 0; })) << c.name;
        // -1 comes with the error text, which keeps a dialog that could not be shown apart from
        // one that was cancelled, which gives 0.
        EXPECT_EQ(-1, outcome.result.load()) << c.name;
        EXPECT_EQ("The PIN dialog could not be shown.", outcome.error) << c.name;
    }
}

TEST_F(PINDialogTest, PinPadNoticeOpensOnceAndHideForgetsIt)
{
    PINPadDialogWrapper wrapper(CommonDialog::instance(), engine_);
    EXPECT_EQ(nullptr, wrapper.current());
    // The notice takes no input, so Show returns without an answer and can be called from the
    // test's own thread.
    wrapper.Show(0, 1);
    const QelPINPadWindow* first = wrapper.current();
    ASSERT_NE(nullptr, first);
    // A second request of another type, while the notice is open, keeps the same window instead of
    // opening one on top.
    wrapper.Show(1, 1);
    EXPECT_EQ(first, wrapper.current());
    wrapper.Hide();
    EXPECT_EQ(nullptr, wrapper.current());
    // Hiding when nothing is open has no effect, so callers need not keep count.
    wrapper.Hide();
    EXPECT_EQ(nullptr, wrapper.current());
    // The window opens and goes while this test's engine is there, not
    // when a later test next turns the event loop.
    QCoreApplication::sendPostedEvents();
}

// Without a catalogue the texts are their keys.
TEST(PINPadTextTest, TextKeysForEachRequest)
{
    struct Case {
        int type;
        int kind;
        const char* title;
        const char* text;
    };
    // For types 0 and 3 the kind selects the texts, and kind 3 has none, unlike in the PIN window,
    // which shows it as a plain PIN. Type 4 has no texts at all. Null marks the rows where
    // textsFor has to return false.
    const std::vector<Case> cases = {
        {0, 1, "PINPadLogin_title", "PINPadLogin_text"},
        {0, 2, "PINPadLoginPUK_title", "PINPadLoginPUK_text"},
        {0, 4, "PINPadLoginSecureStorage_title", "PINPadLoginSecureStorage_text"},
        {1, 7, "PINPadChangePin_title", "PINPadChangePin_text"},
        {2, 1, "PINPadUnlockPin_title", "PINPadUnlockPin_text"},
        {3, 1, "PINPadInitPin_title", "PINPadInitPin_text"},
        {3, 2, "PINPadInitPuk_title", "PINPadInitPuk_text"},
        {3, 4, "PINPadInitSecureStoragePin_title", "PINPadInitSecureStoragePin_text"},
        {0, 3, nullptr, nullptr},
        {3, 3, nullptr, nullptr},
        {4, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        QString title;
        QString text;
        EXPECT_EQ(c.title != nullptr, QelPINPadWindow::textsFor(c.type, c.kind, &title, &text)) << c.type << "/" << c.kind;
        // A null key turns into a null QString, which equals the untouched one. So these two
        // checks also show that a refused request leaves the caller's strings empty.
        EXPECT_EQ(QString::fromUtf8(c.title), title) << c.type << "/" << c.kind;
        EXPECT_EQ(QString::fromUtf8(c.text), text) << c.type << "/" << c.kind;
    }
}

} // namespace
