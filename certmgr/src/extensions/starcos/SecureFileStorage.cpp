#include "certmgr/extensions/starcos/SecureFileStorage.h"

#include "DialogPin.h"
#include "certmgr/Card.h"
#include "certmgr/PINDialog.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "certmgr/extensions/starcos/PINUtils.h"
#include "certmgr/extensions/starcos/TarnelAuthenticator.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

constexpr uint32_t kSecureContainer = 0x101;
constexpr uint32_t kSecureKind = 0x02;
constexpr int kStorageCode = static_cast<int>(CoreAuthCode::StoragePIN);

// The core's operation codes of a PIN pad.
constexpr uint32_t kPadUnblock = 1;
constexpr uint32_t kPadChange = 2;
constexpr uint32_t kPadInitialise = 3;

} // namespace

SecureFileStorage::SecureFileStorage(Card* card) : FileStorage(card) {}

SecureFileStorage::~SecureFileStorage() = default;

bool SecureFileStorage::IsOwnKind(const Tarnel::Core::CardFileStorageRecord& record) const
{
    return (record.common.flags & kSecureKind) != 0;
}

qelstd::QelArray<unsigned char> SecureFileStorage::GetFileContent(const FileHandle& file)
{
    TarnelAuthenticator& authenticator = TarnelAuthenticator::Require(GetTarget());
    LockedPair pair = FetchPair();
    Tarnel::Core::CardFileStorageRecord* record = Record(pair.get(), file);
    CardLoginScope login =
        authenticator.Authenticate(std::move(pair), CoreAuthCode::StoragePIN, DialogVerify, DialogFileStoragePIN);
    return ReadContent(login.Pair(), Record(login.Pair(), FileHandle{this, record}));
}

FileStorage::FileHandle SecureFileStorage::StoreFile(const std::wstring& name,
                                                     const qelstd::QelArray<unsigned char>& content)
{
    TarnelAuthenticator& authenticator = TarnelAuthenticator::Require(GetTarget());
    LockedPair pair = FetchPair();
    CheckName(pair.get(), name);
    CardLoginScope login =
        authenticator.Authenticate(std::move(pair), CoreAuthCode::StoragePIN, DialogVerify, DialogFileStoragePIN);
    return Create(login.Pair(), name, content, kSecureContainer, kSecureKind, true);
}

namespace {

// The reader's PIN utilities run the core's operation; the PINs come from
// the pad or from the card's dialog.
struct StoragePinStep {
    PINUtils* utils;
    bool onPad;
};

StoragePinStep Prepare(Card* card, LockedPair pair, uint32_t padOperation)
{
    PINUtils* utils = card->GetReader()->GetOrCreateExtension<PINUtils>();
    if (!utils)
        throw Exceptions::InvalidArgument(0, L"Card does not support Tarnel extensions", 0, L"card");
    return StoragePinStep{utils, pair->NeedsIngenicoPinPad(kStorageCode, padOperation)};
}

PINDialog& AskStoragePIN(Card* card, int mode)
{
    PINDialog* dialog = card->GetPINDialog();
    if (!dialog)
        throw Exceptions::InvalidOperation(0, L"Card has no PINDialog");
    if (!dialog->Show(mode, DialogFileStoragePIN))
        throw Exceptions::UserCancelled();
    return *dialog;
}

} // namespace

void SecureFileStorage::ChangePIN()
{
    StoragePinStep step = Prepare(GetTarget(), FetchPair(), kPadChange);
    if (step.onPad)
        return step.utils->ChangePIN(kStorageCode, std::wstring(), std::wstring());
    PINDialog& dialog = AskStoragePIN(GetTarget(), DialogChange);
    DialogPin oldPin(dialog.GetPIN());
    DialogPin newPin(dialog.GetNewPIN());
    step.utils->ChangePIN(kStorageCode, oldPin.Text(), newPin.Text());
}

void SecureFileStorage::InitPIN()
{
    StoragePinStep step = Prepare(GetTarget(), FetchPair(), kPadInitialise);
    if (step.onPad)
        return step.utils->InitPIN(kStorageCode, std::wstring());
    PINDialog& dialog = AskStoragePIN(GetTarget(), DialogInitialise);
    DialogPin pin(dialog.GetPIN());
    step.utils->InitPIN(kStorageCode, pin.Text());
}

void SecureFileStorage::UnlockPIN()
{
    StoragePinStep step = Prepare(GetTarget(), FetchPair(), kPadUnblock);
    if (step.onPad)
        return step.utils->UnblockPIN(kStorageCode, std::wstring(), std::wstring());
    PINDialog& dialog = AskStoragePIN(GetTarget(), DialogUnblock);
    DialogPin puk(dialog.GetPIN());
    DialogPin newPin(dialog.GetNewPIN());
    step.utils->UnblockPIN(kStorageCode, puk.Text(), newPin.Text());
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
