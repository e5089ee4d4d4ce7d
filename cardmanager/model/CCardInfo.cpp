/*
 * Keeps the displayed state of one card and connects it to a PKCSWorker living on the worker
 * thread. PIN operations leave as signals to that worker, and their finished signals come back to
 * slots that call refresh(). refresh() queues a read on the same worker, fills a Reading there and
 * posts it to the application's thread, where apply() updates the members and emits the change
 * signals. Members are thus touched only outside the worker thread, and setFacade() must come
 * before a refresh can do anything.
 */
#include "model/CCardInfo.h"

#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerLog.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/gemalto/CardProperties.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "common/QelLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <limits>

namespace {

constexpr int kLogError = 2;
// Token flag bits of PKCS#11, tested against the flags of GetTokenInfo(). The SO PIN bits describe
// what is shown here as the PUK.
constexpr CK_FLAGS kUserPinCountLow = 0x00010000;
constexpr CK_FLAGS kUserPinFinalTry = 0x00020000;
constexpr CK_FLAGS kUserPinLocked = 0x00040000;
constexpr CK_FLAGS kUserPinToBeChanged = 0x00080000;
constexpr CK_FLAGS kSoPinCountLow = 0x00100000;
constexpr CK_FLAGS kSoPinFinalTry = 0x00200000;
constexpr CK_FLAGS kSoPinLocked = 0x00400000;
constexpr CK_FLAGS kUserPinInitialized = 0x00000008;
constexpr CK_FLAGS kTokenInitialized = 0x00000400;

using Secret = CCardInfo::Secret;

Secret fromRecord(const QelCertMgrc::Extensions::Starcos::CardInfo::PinState& record, bool userPin, CK_FLAGS flags)
{
    Secret secret;
    // The order sets the priority: an uninitialised PIN is reported as such even if also marked
    // blocked, and the attempt counts are filled in only when no special state applies. The
    // change-required flag concerns the user PIN alone, hence userPin.
    if (!record.initialized)
        secret.state = CCardInfo::NotInitialised;
    else if (record.blocked)
        secret.state = CCardInfo::Blocked;
    else if (userPin && (flags & kUserPinToBeChanged))
        secret.state = CCardInfo::MustChange;
    else {
        secret.state = CCardInfo::OkWithCounts;
        secret.remaining = record.triesLeft;
        secret.maximum = record.maxTries;
    }
    return secret;
}

Secret fromFlags(CK_FLAGS flags, CK_FLAGS locked, CK_FLAGS finalTry, CK_FLAGS countLow, CK_FLAGS initialised)
{
    Secret secret;
    // Several bits can be set together, so the most serious is tested first: flags 0x00030008 hold
    // count low, final try and initialised, and give FinalTry. No attempt counts are known on this
    // path.
    secret.state = (flags & locked)        ? CCardInfo::Blocked
                   : (flags & finalTry)    ? CCardInfo::FinalTry
                   : (flags & countLow)    ? CCardInfo::CountLow
                   : (flags & initialised) ? CCardInfo::Ok
                                           : CCardInfo::NotInitialised;
    return secret;
}

void readPins(QelCertMgrc::Card& card, CCardInfo::Reading& reading)
{
    using QelCertMgrc::Extensions::Starcos::CardInfo;
    const CK_FLAGS flags = card.GetTokenInfo().flags;
    if (CardInfo* info = card.GetOrCreateExtension<CardInfo>()) {
        // The record's fields are read only after this call, so that they reflect the card's
        // present state.
        info->Refresh();
        reading.pin = fromRecord(info->pin, true, flags);
        reading.puk = fromRecord(info->puk, false, flags);
        reading.storagePin = fromRecord(info->storagePin, false, flags);
    } else {
        // Without the extension the token flags are the only source. They have no bits for the
        // repository's PIN, which is therefore reported as not present.
        reading.pin = fromFlags(flags, kUserPinLocked, kUserPinFinalTry, kUserPinCountLow, kUserPinInitialized);
        reading.puk = fromFlags(flags, kSoPinLocked, kSoPinFinalTry, kSoPinCountLow, kTokenInitialized);
        reading.storagePin.state = CCardInfo::NotPresent;
    }
    reading.secureFileStorage =
        card.GetOrCreateExtension<QelCertMgrc::Extensions::Starcos::SecureFileStorage>() != nullptr;
    // Set last: if anything above throws, apply() leaves all the PIN values as they were.
    reading.pinsRead = true;
}

uint32_t littleEndian32(const unsigned char* bytes)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign bit of an int. Bytes 00 10 00 00 give 4096.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int32_t clampCount(uint32_t value)
{
    // Too large a count becomes 2147483647. A plain cast would turn 0xFFFFFFFF into -1, which
    // means "unavailable" here.
    return value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                : static_cast<int32_t>(value);
}

void readMemory(QelCertMgrc::Card& card, bool containers, CCardInfo::Reading& reading)
{
    int32_t freeMemory = CCardInfo::clampMemory(card.GetTokenInfo().freePublicMemory);
    if (containers) {
        using QelCertMgrc::Extensions::Gemalto::CardProperties;
        QelCertMgrc::Reader* reader = card.GetReader();
        CardProperties* properties = reader ? reader->GetOrCreateExtension<CardProperties>() : nullptr;
        if (properties) {
            // The first four bytes are used as the free memory and the next four as the free
            // containers, both little-endian.
            unsigned char space[12] = {};
            properties->GetFreeSpace(space);
            reading.freeContainers = clampCount(littleEndian32(space + 4));
            // The token's own figure wins; this one only replaces an unavailable one. As it needs
            // the card properties, a read without containers keeps -1.
            if (freeMemory == -1)
                freeMemory = clampCount(littleEndian32(space));
        } else {
            // Still marked as read below, so an earlier count is replaced by "unavailable" instead
            // of staying on display.
            reading.freeContainers = -1;
        }
        reading.containersRead = true;
    }
    reading.freeMemory = freeMemory;
    reading.memoryRead = true;
}

QString secretText(const Secret& secret, const char* const keys[])
{
    // Two attempts left of three end in "2 / 3". This state returns here, so slot 7 of the key
    // tables is never looked up.
    if (secret.state == CCardInfo::OkWithCounts)
        return CCardInfo::tr("OK, remaining attempts: ") +
               QStringLiteral("%1 / %2").arg(QString::number(secret.remaining), QString::number(secret.maximum));
    // Keeps the index inside the tables, which must have nine entries in the order of PinState.
    const int state = secret.state >= 0 && secret.state <= 8 ? secret.state : CCardInfo::Unknown;
    return CCardInfo::tr(keys[state]);
}

bool assign(Secret& current, const Secret& read)
{
    // Counts matter only in the state that shows them: 3 / 3 to 2 / 3 is a change, Blocked to
    // Blocked is not. The new value is stored either way.
    const bool changed = current.state != read.state ||
                         (read.state == CCardInfo::OkWithCounts &&
                          (current.remaining != read.remaining || current.maximum != read.maximum));
    current = read;
    return changed;
}

} // namespace

int32_t CCardInfo::clampMemory(unsigned long value)
{
    // Must precede the clamp: the marker is the largest unsigned long and would otherwise become
    // 2147483647.
    if (value == CK_UNAVAILABLE_INFORMATION)
        return -1;
    return value > static_cast<unsigned long>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                   : static_cast<int32_t>(value);
}

CCardInfo::CCardInfo(QObject* parent) : QObject(parent), worker_(new PKCSWorker)
{
    // The worker is created without a parent because Qt refuses to move an object that has one.
    // After the move, signals emitted on the GUI thread reach its slots queued, in the order of
    // emission.
    worker_->moveToThread(workerThread());
    connect(this, &CCardInfo::pkcsInterfaceChanged, worker_, &Worker::setPKCS11Interface);
    connect(this, &CCardInfo::changePINCalled, worker_, &PKCSWorker::changePIN);
    connect(this, &CCardInfo::unblockPINCalled, worker_, &PKCSWorker::unblockPIN);
    connect(this, &CCardInfo::changeSecureFileStoragePINCalled, worker_, &PKCSWorker::changeSecureFileStoragePIN);
    connect(this, &CCardInfo::unlockSecureFileStoragePINCalled, worker_, &PKCSWorker::unlockSecureFileStoragePIN);
    connect(this, &CCardInfo::initSecureFileStoragePINCalled, worker_, &PKCSWorker::initSecureFileStoragePIN);
    // Each finished signal ends in a slot that reads only the PIN states again, since an operation
    // may have used up attempts or changed a state.
    connect(worker_, &PKCSWorker::changePINFinished, this, &CCardInfo::changePINFinished);
    connect(worker_, &PKCSWorker::unblockPINFinished, this, &CCardInfo::unblockPINFinished);
    connect(worker_, &PKCSWorker::changeSecureFileStoragePINFinished, this,
            &CCardInfo::changeSecureFileStoragePINFinished);
    connect(worker_, &PKCSWorker::unlockSecureFileStoragePINFinished, this,
            &CCardInfo::unlockSecureFileStoragePINFinished);
    connect(worker_, &PKCSWorker::initSecureFileStoragePINFinished, this,
            &CCardInfo::initSecureFileStoragePINFinished);
    connect(this, &CCardInfo::initCardCalled, worker_, &PKCSWorker::initCard);
    connect(worker_, &PKCSWorker::initCardFinished, this, &CCardInfo::initCardFinished);
}

CCardInfo::~CCardInfo()
{
    // The worker belongs to another thread, so its deletion is left to that thread's event loop.
    // The guarded pointer is null if the worker is already gone.
    if (worker_)
        worker_->deleteLater();
}

void CCardInfo::setFacade(PKCS11Interface* facade)
{
    // Later refreshes take the pointer from here, while the worker gets its own through the
    // signal. Reads already queued keep the previous pointer, so that facade must outlive them.
    facade_ = facade;
    emit pkcsInterfaceChanged(facade);
}

// Generates setters that emit only on a real change, so assigning an equal value does not make QML
// bindings evaluate again.
#define QEL_CARDINFO_SETTER(name, member, signal) \
    void CCardInfo::name(const QString& value)    \
    {                                             \
        if (member == value)                      \
            return;                               \
        member = value;                           \
        emit signal();                            \
    }
QEL_CARDINFO_SETTER(setReader, reader_, readerChanged)
QEL_CARDINFO_SETTER(setNumber, number_, numberChanged)
QEL_CARDINFO_SETTER(setType, type_, typChanged)
QEL_CARDINFO_SETTER(setCardHolder, cardHolder_, cardHolderChanged)
QEL_CARDINFO_SETTER(setCardHolderCompany, cardHolderCompany_, cardHolderCompanyChanged)
QEL_CARDINFO_SETTER(setIssueDate, issueDate_, issueDateChanged)
QEL_CARDINFO_SETTER(setAppVersion, appVersion_, appVersionChanged)
#undef QEL_CARDINFO_SETTER

QString CCardInfo::freeCapacity() const
{
    // Only -1 means unknown; a full card shows "0 B".
    return freeCapacity_ == -1 ? tr("unavailable information") : QString::number(freeCapacity_) + QStringLiteral(" B");
}

QString CCardInfo::freeContainers() const
{
    return freeContainers_ == -1 ? tr("unavailable information") : QString::number(freeContainers_);
}

QString CCardInfo::PINStatus() const
{
    // Indexed by PinState. The entries are translation keys looked up at run time, so each needs a
    // text in the catalogues.
    static const char* const keys[] = {"pin_ok",          "pin_count_low",       "pin_final_try",
                                       "pin_locked",      "pin_status_unknown",  "pin_not_present",
                                       "pin_not_initialized", "", "pin_expired"};
    return secretText(pin_, keys);
}

QString CCardInfo::PUKStatus() const
{
    // MustChange is never assigned to the PUK, so the last entry only fills the table; the same
    // holds for the repository's PIN below.
    static const char* const keys[] = {"puk_ok",          "puk_count_low",       "puk_final_try",
                                       "puk_locked",      "puk_status_unknown",  "puk_not_present",
                                       "puk_not_initialized", "", "puk_status_unknown"};
    return secretText(puk_, keys);
}

QString CCardInfo::userPINStatus() const
{
    static const char* const keys[] = {"user_pin_ok",          "user_pin_count_low",      "user_pin_final_try",
                                       "user_pin_locked",      "user_pin_status_unknown", "user_pin_not_present",
                                       "user_pin_not_initialized", "", "user_pin_status_unknown"};
    return secretText(storagePin_, keys);
}

QString CCardInfo::issueDate() const { return issueDate_.isEmpty() ? tr("unavailable information") : issueDate_; }

QString CCardInfo::appVersion() const { return appVersion_.isEmpty() ? tr("unavailable information") : appVersion_; }

void CCardInfo::updateStatus() { refresh(true, true, true); }

// Leaves the PIN states and the container count untouched.
void CCardInfo::checkFreeCapacity() { refresh(false, true, false); }

void CCardInfo::refresh(bool pins, bool memory, bool containers)
{
    PKCS11Interface* facade = facade_;
    if (!facade)
        return;
    // Queued behind whatever the worker is doing; the answer is dropped when
    // this object is gone by then (only this thread looks at the guard).
    QPointer<CCardInfo> self(this);
    // The application object receives the answer because it outlives this one; using this object
    // as the target from the worker thread could race with its destruction.
    QObject* home = QCoreApplication::instance();
    QMetaObject::invokeMethod(worker_, [self, home, facade, pins, memory, containers] {
        Reading reading;
        try {
            QelCertMgrc::Card* card = facade->getCard();
            // Without a card nothing is posted back: the old values stay and statusRead() is not
            // emitted.
            if (!card)
                return;
            if (pins)
                readPins(*card, reading);
            if (memory)
                readMemory(*card, containers, reading);
        } catch (const qelstd::QelException& e) {
            logMgrcException("updateMemoryStatus", e, kLogError);
        } catch (const CardManagerException& e) {
            logCardManagerException("updateMemoryStatus", e, kLogError);
        } catch (const std::exception& e) {
            QelLog::LogError() << "updateMemoryStatus: " << e.what();
        }
        // Reached after a caught exception too. If the PINs were read and the memory read then
        // threw, the PINs are still applied, because each part has its own flag.
        QMetaObject::invokeMethod(home, [self, reading] {
            if (self)
                self->apply(reading);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void CCardInfo::apply(const Reading& reading)
{
    if (reading.pinsRead) {
        // assign() stores the value before the signal goes out, so a handler already reads the new
        // state.
        if (assign(pin_, reading.pin))
            emit PINStatusChanged();
        if (assign(puk_, reading.puk))
            emit PUKStatusChanged();
        if (assign(storagePin_, reading.storagePin))
            emit userPINStatusChanged();
        if (secureFileStorage_ != reading.secureFileStorage) {
            secureFileStorage_ = reading.secureFileStorage;
            // hasSecureFileStorage has no signal of its own; its property is declared with
            // numberChanged.
            emit numberChanged();
        }
    }
    if (reading.containersRead && freeContainers_ != reading.freeContainers) {
        freeContainers_ = reading.freeContainers;
        emit freeContainersChanged();
    }
    if (reading.memoryRead && freeCapacity_ != reading.freeMemory) {
        freeCapacity_ = reading.freeMemory;
        emit freeCapacityChanged();
    }
    // Emitted even when nothing changed or a part failed, and after all the change signals, so a
    // listener can take it as the end of the refresh.
    emit statusRead();
}
