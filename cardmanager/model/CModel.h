// The card model that the QML documents show ("cmodel"): the parts the
// application shell creates, connects and reads, over the card facade and
// its PIN dialogs.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <string>

class PKCS11Interface;
class QQmlEngine;

// The card information of the loaded card.
class CCardInfo : public QObject {
    Q_OBJECT
public:
    // The PIN and PUK states; kNotInitialised when the card has none set.
    static constexpr int kNotInitialised = 6;
    explicit CCardInfo(QObject* parent = nullptr);
    int pinState() const;
    int pukState() const;

signals:
    void initCardCalled();

public:
    int pinState_ = 0;
    int pukState_ = 0;
};

class CModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString readerName READ readerName NOTIFY cardInfoChanged)
    Q_PROPERTY(bool cardPresent READ cardPresent NOTIFY cardInfoChanged)

public:
    CModel();
    ~CModel() override;

    void setPkcsInterface(PKCS11Interface* facade);
    PKCS11Interface* pkcsInterface() const { return facade_; }
    void setEngine(QQmlEngine* engine) { engine_ = engine; }
    QQmlEngine* engine() const { return engine_; }
    // Resets the selected object and empties the lists of the card.
    void clearCardData();
    // Null before a card was loaded.
    CCardInfo* cardInfo() const { return cardInfo_; }
    QString readerName() const;
    bool cardPresent() const;

    // The PIN modes: a PIN-pad prompt instead of the PIN entry.
    void setPinPad(bool pinPad) { pinPad_ = pinPad; }
    bool pinPad() const { return pinPad_; }
    // Shows the PIN entry (or the PIN-pad prompt) and returns when it closed;
    // called on the GUI thread, it asks through the facade's dialog wrappers
    // on the worker thread.
    Q_INVOKABLE void displayPINDialog();
    bool pinEntered() const { return pinEntered_; }
    const std::wstring& enteredPin() const { return enteredPin_; }
    // Overwrites and forgets the entered PIN.
    void wipeEnteredPin();

    // The settings the windows show, in the settings dialog's order: virtual
    // keyboard, randomised keyboard, big keyboard, the normal and eSign PIN
    // cache periods, remember normal and eSign PIN by default, confirm
    // normal and eSign cache use, log enabled, log file, update editable,
    // update enabled. The PIN windows' keyboard reads entries 1 and 2.
    Q_INVOKABLE QVariantList getSettings() const;
    Q_INVOKABLE void saveBigVirtualKeyboardSettings(bool big);

signals:
    void pkcsInterfaceChanged();
    void cardInfoChanged();

protected:
    PKCS11Interface* facade_ = nullptr;
    QQmlEngine* engine_ = nullptr;
    CCardInfo* cardInfo_ = nullptr;
    bool pinPad_ = false;
    bool pinEntered_ = false;
    std::wstring enteredPin_;
};
