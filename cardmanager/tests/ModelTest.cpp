// The main model: its settings over Tarnel.ini, what clearing the card data
// signals, the list setters (the same items change nothing; an item in the
// new list is never deleted; a deleted selection is cleared first) and the
// removal of items the card no longer holds; the placement of new items and
// the lookups of what is there; the key-certificate pair lists and their
// wrapper.
#include "QmlShell.h"

#include "model/CAuthCert.h"
#include "model/CKeyCertPair.h"
#include "model/CDataFile.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CPersonalCert.h"

#include "workers/PKCS11Interface.h"

#include "cardmanager/CommonDialog.h"
#include "cardmanager/Settings.h"
#include "certmgr/Object.h"

#include <QLocale>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

// Gives each test below a new CModel on top of the QML shell fixture. The tests call the model's
// public methods, count its signals with QSignalSpy and compare the lists it returns. Objects that
// the model drops may be destroyed by deferred deletion, and no event loop runs in these tests, so
// a test that asks whether an object is gone first sends the DeferredDelete events itself. A
// QPointer then tells the outcome, as it turns null once its object is destroyed.
class ModelTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        model_ = std::make_unique<CModel>();
    }
    void TearDown() override
    {
        // The model goes first, then the deletions still pending, and the base fixture last, so
        // that these objects are destroyed while the shell they were used in still stands.
        model_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QmlShellFixture::TearDown();
    }
    std::string Dir() const { return Folder(); }

    std::unique_ptr<CModel> model_;
};

TEST_F(ModelTest, SettingsOfAnEmptyIniAndAfterSaving)
{
    // The list follows the order of saveSettings' arguments: index 2 is the big keyboard, 3 and 4
    // are numbers, 10 is the log file's path. The last two entries are not taken from the
    // arguments.
    EXPECT_EQ((QVariantList{true, true, false, 0, 0, false, false, false, false, false, QString(), false, false}),
              model_->getSettings());
    // The second argument is true, yet the list below has false at index 1, since the first
    // argument is false. The later save with both true reads back true for both. The last
    // argument, true, leaves no trace in the list.
    model_->saveSettings(false, true, true, 15, 0, true, false, true, false, true, QStringLiteral("/tmp/m.log"), true);
    EXPECT_EQ((QVariantList{false, false, true, 15, 0, true, false, true, false, true, QStringLiteral("/tmp/m.log"),
                            false, false}),
              model_->getSettings());
    // What the file holds, read anew.
    const Settings ini;
    // The default of -1 keeps a missing key from passing for a stored 0.
    EXPECT_EQ(0, ini.value(QStringLiteral("Minidriver/KeyboardType"), -1).toInt());
    EXPECT_EQ(2, ini.value(QStringLiteral("Minidriver/KeyboardSize"), -1).toInt());
    EXPECT_EQ(0, ini.value(QStringLiteral("Pkcs11/EnableEsignPinCache"), -1).toInt());
    EXPECT_EQ(4, ini.value(QStringLiteral("Pkcs11/LogLevelCore"), -1).toInt());
    // Not editable: the update switch stays as it was.
    EXPECT_FALSE(ini.value(QStringLiteral("Update/Enabled")).isValid());

    model_->saveSettings(true, true, false, 0, 30, false, true, false, true, false, QString(), false);
    EXPECT_EQ((QVariantList{true, true, false, 0, 30, false, true, false, true, false, QString(), false, false}),
              model_->getSettings());
    // The save before left index 2 false, so the true read next can come only from this call.
    model_->saveBigVirtualKeyboardSettings(true);
    EXPECT_TRUE(model_->getSettings().at(2).toBool());
}

TEST_F(ModelTest, ClearingAnEmptyModelSignalsTheDataFilesOnly)
{
    // The spies are connected before the call, as a QSignalSpy counts only what is emitted after
    // its construction.
    QSignalSpy auth(model_.get(), &CModel::authCertsChanged);
    QSignalSpy containers(model_.get(), &CModel::containersChanged);
    QSignalSpy partners(model_.get(), &CModel::partnerCertsChanged);
    QSignalSpy pkcs(model_.get(), &CModel::pkcsDataFilesChanged);
    QSignalSpy secure(model_.get(), &CModel::secureDataFilesChanged);
    QSignalSpy info(model_.get(), &CModel::cardInfoChanged);
    QSignalSpy present(model_.get(), &CModel::cardPresentChanged);
    ASSERT_NE(nullptr, model_->cardInfo());
    model_->clearCardData();
    EXPECT_EQ(nullptr, model_->cardInfo());
    EXPECT_EQ(1, info.count());
    // No card was present before, so its absence is no change and is not signalled.
    EXPECT_EQ(0, present.count());
    EXPECT_EQ(0, auth.count());
    EXPECT_EQ(0, containers.count());
    EXPECT_EQ(0, partners.count());
    // Unlike the certificate and container lists, the data file lists are signalled even when they
    // were empty already.
    EXPECT_EQ(1, pkcs.count());
    EXPECT_EQ(1, secure.count());
    model_->clearCardData();
    // The second clearing finds the card information null already and stays silent about it, while
    // the data files are signalled again, 2 in all.
    EXPECT_EQ(1, info.count());
    EXPECT_EQ(2, pkcs.count());
    EXPECT_NE(nullptr, model_->pkiObject());
    EXPECT_EQ(nullptr, model_->selectedItemContainer());
    EXPECT_EQ(0, model_->freeESignRsa2kSlots());
}

TEST_F(ModelTest, CardInfoWithANumberMakesTheCardPresent)
{
    QSignalSpy present(model_.get(), &CModel::cardPresentChanged);
    auto* info = new CCardInfo;
    // The number decides whether a card counts as present. It is set before the object is handed
    // over, so setCardInfo sees it at once.
    info->setNumber(QStringLiteral("5550 6660"));
    model_->setCardInfo(info);
    EXPECT_TRUE(model_->cardPresent());
    EXPECT_EQ(1, present.count());
    // Information without a number means no card: presence goes from true back to false, which is
    // the second signal.
    model_->setCardInfo(new CCardInfo);
    EXPECT_FALSE(model_->cardPresent());
    EXPECT_EQ(2, present.count());
}

TEST_F(ModelTest, SettersKeepItemsOfTheNewListAndClearADeletedSelection)
{
    // The QPointers let the test ask at the end which certificate was destroyed, where a plain
    // pointer would dangle.
    QPointer<CAuthCert> first = new CAuthCert;
    QPointer<CAuthCert> second = new CAuthCert;
    model_->setAuthCerts({first.data(), second.data()});
    model_->setSelectedPKIObject(second);
    QSignalSpy auth(model_.get(), &CModel::authCertsChanged);
    QSignalSpy selection(model_.get(), &CModel::selectedPKIObjectChanged);
    // The same items in the same order: no signal, and the selection stays.
    model_->setAuthCerts({first.data(), second.data()});
    EXPECT_EQ(0, auth.count());

    // Another order keeps both; a list without the selection drops it.
    model_->setAuthCerts({second.data(), first.data()});
    EXPECT_EQ(1, auth.count());
    // The count goes from 1 for the new order to 2 for the shorter list. The selected certificate
    // is the one left out, so the selection is cleared, with one signal of its own.
    model_->setAuthCerts({first.data()});
    EXPECT_EQ(2, auth.count());
    EXPECT_EQ(1, selection.count());
    EXPECT_EQ(nullptr, model_->selectedPKIObject());
    // The pointer checks come after the pending deletions are delivered; a deletion only scheduled
    // would leave the QPointer set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

TEST_F(ModelTest, RemovingTheLastItemOfAContainerRemovesTheContainer)
{
    auto* container = new CContainer;
    QPointer<CKeyPair> key = new CKeyPair;
    // The purpose matters: removing a key for qualified signatures changes the count that
    // eSignKeyCountChanged reports.
    key->setPurpose(CKeyPair::QualifiedSignatureKey);
    QPointer<CPersonalCert> certificate = new CPersonalCert;
    container->addPKIObject(key);
    container->addPKIObject(certificate);
    QPointer<CContainer> watched = container;
    model_->setContainers({container});
    model_->setSelectedPKIObject(key);
    EXPECT_EQ(container, model_->selectedItemContainer());

    QSignalSpy eSign(model_.get(), &CModel::eSignKeyCountChanged);
    QSignalSpy containers(model_.get(), &CModel::containersChanged);
    // The selected key goes while its container still holds the certificate. The selection moves
    // to that certificate, and the container list is unchanged, hence not signalled.
    model_->removePKIObject(key);
    EXPECT_EQ(1, eSign.count());
    EXPECT_EQ(certificate.data(), model_->selectedPKIObject());
    EXPECT_EQ(0, containers.count());
    // Now the container is empty, so it leaves the model too: one containersChanged, and nothing
    // is left to select.
    model_->removePKIObject(certificate);
    EXPECT_EQ(1, containers.count());
    EXPECT_TRUE(model_->containers().isEmpty());
    EXPECT_EQ(nullptr, model_->selectedPKIObject());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(key.isNull());
    EXPECT_TRUE(certificate.isNull());
    EXPECT_TRUE(watched.isNull());

    // Replacing the containers takes their items along, not those kept.
    auto* old = new CContainer;
    QPointer<CKeyPair> dropped = new CKeyPair;
    QPointer<CKeyPair> moved = new CKeyPair;
    old->addPKIObject(dropped);
    old->addPKIObject(moved);
    model_->setContainers({old});
    model_->setSelectedPKIObject(dropped);
    auto* fresh = new CContainer;
    // This item is in the new container before the lists are swapped, so it must survive the end
    // of the old one. The other key is only in the old container and goes with it, and the
    // selection on it is cleared.
    fresh->addPKIObject(moved);
    model_->setContainers({fresh});
    EXPECT_EQ(nullptr, model_->selectedPKIObject());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
    EXPECT_FALSE(moved.isNull());

    // What the model does not hold stays as it is.
    QPointer<CDataFile> stranger = new CDataFile;
    model_->removePKIObject(stranger);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(stranger.isNull());
    // The model never took this item over, so the test frees it.
    delete stranger;
}

TEST_F(ModelTest, LogFileCommandsTellWhatHappened)
{
    const QString missing = QString::fromStdString(Dir() + "/none.log");
    model_->deleteLogFile(missing);
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("Failed to locate log file.")).size());
    const QString existing = QString::fromStdString(Dir() + "/there.log");
    QFile(existing).open(QIODevice::WriteOnly);
    // The temporary QFile that created the file was destroyed at the end of its statement, which
    // closed it, so nothing holds the file open here.
    model_->deleteLogFile(existing);
    EXPECT_FALSE(QFile::exists(existing));
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("Log file deleted.")).size());
    model_->openLogDir(QString::fromStdString(Dir() + "/no/such/folder/x.log"));
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("Folder not found.")).size());
}

// A key pair with a handle, a size and a public key, for the pair lists. Only the third key part
// is filled: it is what a certificate's public key is matched with. The modulus and the exponent
// stay empty.
CKeyPair* KeyPair(int purpose, int bits, const char* publicKey)
{
    auto* keyPair = new CKeyPair;
    keyPair->setHandle(new QelCertMgrc::Object);
    keyPair->setPurpose(purpose);
    keyPair->setKeySize(bits);
    keyPair->setPublicKeyParts(QByteArray(), QByteArray(), QByteArray(publicKey));
    return keyPair;
}

TEST_F(ModelTest, PairListsTakeTheKeySizeAskedForAndTheirWrapperGoesWithItsLastOwner)
{
    auto* first = new CContainer;
    CKeyPair* signing = KeyPair(0, 4096, "signing key");
    auto* certificate = new CPersonalCert;
    certificate->setHandle(new QelCertMgrc::Object);
    // The same bytes as the signing key's public key. This match makes the two a pair; neither has
    // an identifier set.
    certificate->setPublicKey("signing key");
    first->addPKIObject(signing);
    first->addPKIObject(certificate);
    CKeyPair* exchange = KeyPair(1, 4096, "exchange key");
    first->addPKIObject(exchange);
    auto* second = new CContainer;
    CKeyPair* qualified = KeyPair(2, 4096, "qualified key");
    second->addPKIObject(qualified);
    model_->setContainers({first, second});

    // Turns the wrapper's objects into pairs of pointers that can be compared with ==. The second
    // pointer is null for a key without a certificate.
    auto pairsOf = [](ObjListWrapper* wrapper) {
        QList<std::pair<CKeyPair*, CPersonalCert*>> found;
        for (QObject* object : wrapper->pairs()) {
            auto* pair = qobject_cast<CKeyCertPair*>(object);
            found.append({pair->keyPair(), pair->certificate()});
        }
        return found;
    };
    // The three keys have 4096 bits, so asking for 2048 finds none. This wrapper gets no owner, so
    // the test frees it through the unique_ptr.
    std::unique_ptr<ObjListWrapper> none(model_->getKeyCertPairs(2048));
    EXPECT_TRUE(none->pairs().isEmpty());
    std::unique_ptr<ObjListWrapper> esign(model_->getESignPairs());
    EXPECT_TRUE(esign->pairs().isEmpty());
    // In container order; the certificate of its public key with each.
    ASSERT_EQ(QList<CPKIObject*>({certificate, exchange, signing}), first->items());
    // The order comes from the containers, not from the order of adding: the signing key was added
    // first, but its container lists the exchange key before it. The second container's key comes
    // last.
    const QList<std::pair<CKeyPair*, CPersonalCert*>> all{
        {exchange, nullptr}, {signing, certificate}, {qualified, nullptr}};
    std::unique_ptr<ObjListWrapper> sized(model_->getKeyCertPairs(4096));
    EXPECT_EQ(all, pairsOf(sized.get()));

    // Held by a QPointer and not a unique_ptr, since this wrapper is to delete itself. Without a
    // size the call returns the same three pairs as for 4096.
    QPointer<ObjListWrapper> wrapper = model_->getKeyCertPairs();
    EXPECT_EQ(all, pairsOf(wrapper));
    EXPECT_EQ(0, wrapper->ownerCount());
    QList<QPointer<QObject>> pairs;
    for (QObject* pair : wrapper->pairs())
        pairs.append(pair);
    // Two owners make the count 2. The first markToDel lowers it to 1 and the wrapper stays; the
    // second takes it to 0 and the wrapper is destroyed.
    wrapper->addOwner();
    wrapper->addOwner();
    wrapper->markToDel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(wrapper.isNull());
    EXPECT_EQ(1, wrapper->ownerCount());
    wrapper->markToDel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wrapper.isNull());
    // Its pairs go with it, the model's items stay.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QObject>& pair : pairs)
        EXPECT_TRUE(pair.isNull());
    EXPECT_EQ(QList<CPKIObject*>({certificate, exchange, signing}), first->items());
}

} // namespace

namespace {

// The identifier also names the holder, so "k1" gives the common name "Holder k1". Equal pair
// identifiers mark two certificates as belonging together. The times are local, so the date in the
// title is 4 March 2026 in whatever time zone the test runs.
CPersonalCert* PersonalCert(const char* id, int certType, const char* pairId = "")
{
    auto* certificate = new CPersonalCert;
    certificate->setIdentifier(id);
    certificate->setCertType(certType);
    certificate->setDuoraId(QString::fromLatin1(pairId));
    certificate->setSubject(QStringLiteral("C=SK\nCN=Holder %1").arg(QString::fromLatin1(id)));
    certificate->setValidity(QDateTime(QDate(2026, 3, 4), QTime(10, 0)), QDateTime(QDate(2028, 3, 4), QTime(10, 0)));
    return certificate;
}

// A key pair known by its identifier only, which a certificate of the same identifier can find.
// Its certificate type is left unset, so the tests can see it taken from the certificate.
CKeyPair* LoneKey(const char* id, int purpose = CKeyPair::SignatureKey)
{
    auto* keyPair = new CKeyPair;
    keyPair->setIdentifier(id);
    keyPair->setPurpose(purpose);
    return keyPair;
}

CContainer* Holding(std::initializer_list<CPKIObject*> items)
{
    auto* container = new CContainer;
    for (CPKIObject* item : items)
        container->addPKIObject(item);
    return container;
}

// The title expected of a certificate's container: the common name, a comma and the first day of
// validity in the system's short form. Day and format depend on the machine, so they are computed
// here.
QString TitleOf(const CPersonalCert* certificate)
{
    return QStringLiteral("%1, %2").arg(
        certificate->subjectCN(),
        QLocale::system().toString(certificate->validFrom().toLocalTime().date(), QLocale::ShortFormat));
}

} // namespace

// A personal certificate: into the container of its lone key (retitled),
// into the container of its pair (the lone key joins it, its container
// goes), or into a new container of the model's.
TEST_F(ModelTest, PersonalCertificatesGoWhereTheirKeyOrPairIs)
{
    CKeyPair* lone = LoneKey("k1");
    CContainer* keyContainer = Holding({lone});
    CPersonalCert* qualified = PersonalCert("q2", CCertificate::Qualified, "pair-1");
    CContainer* pairContainer = Holding({qualified});
    CKeyPair* pairKey = LoneKey("s2");
    QPointer<CContainer> pairKeyContainer = Holding({pairKey});
    model_->setContainers({keyContainer, pairContainer, pairKeyContainer.data()});
    PKCS11Interface facadeObject(CommonDialog::instance(), engine_);
    PKCS11Interface* facade = &facadeObject;
    // New containers get their interface from the model, which is checked further down. No module
    // is loaded into it.
    model_->setPkcsInterface(facade);
    QSignalSpy containers(model_.get(), &CModel::containersChanged);
    QSignalSpy retitled(keyContainer, &CPKIObject::objectTitleChanged);

    // Its lone key's container takes it, and its title.
    CPersonalCert* keyed = PersonalCert("k1", CCertificate::Standard);
    model_->addPKIObject(keyed);
    // The certificate was added after the key but is listed before it.
    EXPECT_EQ(QList<CPKIObject*>({keyed, lone}), keyContainer->items());
    EXPECT_EQ(CCertificate::Standard, lone->certType());
    EXPECT_EQ(TitleOf(keyed), keyContainer->objectTitle());
    // Spelled out once without TitleOf, so that a mistake in the helper cannot hide one in the
    // model.
    EXPECT_EQ(QStringLiteral("Holder k1, %1").arg(QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat)),
              keyContainer->objectTitle());
    EXPECT_EQ(1, retitled.count());
    EXPECT_EQ(1, containers.count());
    EXPECT_EQ(keyed, model_->selectedPKIObject());
    EXPECT_EQ(model_.get(), keyed->owner());

    // The standard one of the pair joins the qualified one; its lone key
    // moves along and the emptied container goes.
    CPersonalCert* standard = PersonalCert("s2", CCertificate::Standard, "pair-1");
    model_->addPKIObject(standard);
    EXPECT_EQ(QList<CPKIObject*>({qualified, standard, pairKey}), pairContainer->items());
    EXPECT_EQ(CCertificate::Standard, pairKey->certType());
    EXPECT_EQ(QList<QObject*>({keyContainer, pairContainer}), model_->containers());
    EXPECT_EQ(2, containers.count());
    EXPECT_EQ(standard, model_->selectedPKIObject());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pairKeyContainer.isNull());

    // A pair whose container has its type already, and a certificate
    // without key: each in a new container of the model's, titled.
    for (CPersonalCert* certificate :
         {PersonalCert("s3", CCertificate::Standard, "pair-1"), PersonalCert("none", CCertificate::Qualified)}) {
        // The two earlier additions left two containers; this loop makes them three and then four,
        // with one signal each, so the total below is 4.
        const int before = model_->containers().size();
        model_->addPKIObject(certificate);
        ASSERT_EQ(before + 1, model_->containers().size());
        auto* created = static_cast<CContainer*>(model_->containers().last());
        EXPECT_EQ(QList<CPKIObject*>({certificate}), created->items());
        EXPECT_EQ(TitleOf(certificate), created->objectTitle());
        EXPECT_EQ(model_.get(), created->owner());
        EXPECT_EQ(facade, created->facade());
        EXPECT_EQ(certificate, model_->selectedPKIObject());
    }
    EXPECT_EQ(4, containers.count());
    // The interface is a local of this test, while the model lives until TearDown. Without this
    // the model would keep a pointer to a destroyed object.
    model_->setPkcsInterface(nullptr);
}

// A key pair joins the container of its certificate, unless a key of its
// identifier is there; else a container of its own. Lists take the rest;
// the lookups find the first of a key identifier or modulus.
TEST_F(ModelTest, KeyPairsJoinTheirCertificateAndTheListsTakeTheRest)
{
    CPersonalCert* certificate = PersonalCert("c1", CCertificate::Qualified);
    certificate->setSubjectKeyId("ski-1");
    CContainer* certContainer = Holding({certificate});
    CContainer* keyed = Holding({PersonalCert("c2", CCertificate::Standard), LoneKey("c2")});
    // The container that must take the first key stands second, so a model that just used the
    // first container would fail.
    model_->setContainers({keyed, certContainer});
    QSignalSpy containers(model_.get(), &CModel::containersChanged);
    QSignalSpy eSign(model_.get(), &CModel::eSignKeyCountChanged);

    CKeyPair* joining = LoneKey("c1", CKeyPair::QualifiedSignatureKey);
    joining->setPublicKeyParts("modulus-1", "exponent", "public key");
    model_->addPKIObject(joining);
    EXPECT_EQ(QList<CPKIObject*>({certificate, joining}), certContainer->items());
    EXPECT_EQ(1, eSign.count());
    EXPECT_EQ(1, containers.count());
    EXPECT_EQ(joining, model_->selectedPKIObject());

    // The container with certificate "c2" already has a key "c2", so this one gets a third
    // container. Its purpose is the default SignatureKey, so the eSign count stays at one signal.
    CKeyPair* second = LoneKey("c2");
    model_->addPKIObject(second);
    ASSERT_EQ(3, model_->containers().size());
    auto* own = static_cast<CContainer*>(model_->containers().last());
    EXPECT_EQ(QList<CPKIObject*>({second}), own->items());
    EXPECT_EQ(model_.get(), own->owner());
    EXPECT_EQ(1, eSign.count());
    EXPECT_EQ(2, containers.count());

    auto* authority = new CAuthCert;
    // The authority, the partner and the holder's certificate share "ski-1" on purpose: each
    // lookup below must tell them apart by kind, not by identifier.
    authority->setSubjectKeyId("ski-1");
    auto* partner = new CPersonalCert;
    // Set before the item is added: this flag sends a CPersonalCert to the partner list instead of
    // a container.
    partner->setPartner(true);
    partner->setSubjectKeyId("ski-1");
    auto* file = new CDataFile;
    QSignalSpy auth(model_.get(), &CModel::authCertsChanged);
    QSignalSpy partners(model_.get(), &CModel::partnerCertsChanged);
    QSignalSpy files(model_.get(), &CModel::pkcsDataFilesChanged);
    // The list type is named because the three pointers have different types, from which no common
    // one would be deduced.
    for (CPKIObject* item : std::initializer_list<CPKIObject*>{authority, partner, file}) {
        model_->addPKIObject(item);
        EXPECT_EQ(item, model_->selectedPKIObject());
    }
    EXPECT_EQ(QList<QObject*>({authority}), model_->authCerts());
    EXPECT_EQ(QList<QObject*>({partner}), model_->partnerCerts());
    EXPECT_EQ(QList<QObject*>({file}), model_->pkcsDataFiles());
    EXPECT_EQ(1, auth.count());
    EXPECT_EQ(1, partners.count());
    EXPECT_EQ(1, files.count());
    EXPECT_EQ(2, containers.count());

    EXPECT_EQ(authority, model_->findAuthCertByKeyId("ski-1"));
    EXPECT_EQ(nullptr, model_->findAuthCertByKeyId("ski-2"));
    // Partner certificates are not the holder's.
    EXPECT_EQ(certificate, model_->findPersonalCertByKeyId("ski-1"));
    EXPECT_EQ(nullptr, model_->findPersonalCertByKeyId("ski-2"));
    // The modulus is the first of the three key parts set on the joining key above.
    EXPECT_EQ(joining, model_->findKeyPairByModulus("modulus-1"));
    EXPECT_EQ(nullptr, model_->findKeyPairByModulus("modulus-2"));
}
