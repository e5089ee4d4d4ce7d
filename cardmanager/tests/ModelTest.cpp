// The main model: its settings over Tarnel.ini, what clearing the card data
// signals, the list setters (the same items change nothing; an item in the
// new list is never deleted; a deleted selection is cleared first) and the
// removal of items the card no longer holds; the key-certificate pair lists
// and their wrapper.
#include "QmlShell.h"

#include "model/CAuthCert.h"
#include "model/CKeyCertPair.h"
#include "model/CDataFile.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CPersonalCert.h"

#include "cardmanager/Settings.h"
#include "certmgr/Object.h"

#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

class ModelTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        model_ = std::make_unique<CModel>();
    }
    void TearDown() override
    {
        model_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QmlShellFixture::TearDown();
    }
    std::string Dir() const { return Folder(); }

    std::unique_ptr<CModel> model_;
};

TEST_F(ModelTest, SettingsOfAnEmptyIniAndAfterSaving)
{
    EXPECT_EQ((QVariantList{true, true, false, 0, 0, false, false, false, false, false, QString(), false, false}),
              model_->getSettings());
    model_->saveSettings(false, true, true, 15, 0, true, false, true, false, true, QStringLiteral("/tmp/m.log"), true);
    EXPECT_EQ((QVariantList{false, false, true, 15, 0, true, false, true, false, true, QStringLiteral("/tmp/m.log"),
                            false, false}),
              model_->getSettings());
    // What the file holds, read anew.
    const Settings ini;
    EXPECT_EQ(0, ini.value(QStringLiteral("Minidriver/KeyboardType"), -1).toInt());
    EXPECT_EQ(2, ini.value(QStringLiteral("Minidriver/KeyboardSize"), -1).toInt());
    EXPECT_EQ(0, ini.value(QStringLiteral("Pkcs11/EnableEsignPinCache"), -1).toInt());
    EXPECT_EQ(4, ini.value(QStringLiteral("Pkcs11/LogLevelCore"), -1).toInt());
    // Not editable: the update switch stays as it was.
    EXPECT_FALSE(ini.value(QStringLiteral("Update/Enabled")).isValid());

    model_->saveSettings(true, true, false, 0, 30, false, true, false, true, false, QString(), false);
    EXPECT_EQ((QVariantList{true, true, false, 0, 30, false, true, false, true, false, QString(), false, false}),
              model_->getSettings());
    model_->saveBigVirtualKeyboardSettings(true);
    EXPECT_TRUE(model_->getSettings().at(2).toBool());
}

TEST_F(ModelTest, ClearingAnEmptyModelSignalsTheDataFilesOnly)
{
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
    EXPECT_EQ(0, present.count());
    EXPECT_EQ(0, auth.count());
    EXPECT_EQ(0, containers.count());
    EXPECT_EQ(0, partners.count());
    EXPECT_EQ(1, pkcs.count());
    EXPECT_EQ(1, secure.count());
    model_->clearCardData();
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
    info->setNumber(QStringLiteral("5550 6660"));
    model_->setCardInfo(info);
    EXPECT_TRUE(model_->cardPresent());
    EXPECT_EQ(1, present.count());
    model_->setCardInfo(new CCardInfo);
    EXPECT_FALSE(model_->cardPresent());
    EXPECT_EQ(2, present.count());
}

TEST_F(ModelTest, SettersKeepItemsOfTheNewListAndClearADeletedSelection)
{
    QPointer<CAuthCert> first = new CAuthCert;
    QPointer<CAuthCert> second = new CAuthCert;
    model_->setAuthCerts({first.data(), second.data()});
    model_->setSelectedPKIObject(second);
    QSignalSpy auth(model_.get(), &CModel::authCertsChanged);
    QSignalSpy selection(model_.get(), &CModel::selectedPKIObjectChanged);
    model_->setAuthCerts({first.data(), second.data()});
    EXPECT_EQ(0, auth.count());

    // Another order keeps both; a list without the selection drops it.
    model_->setAuthCerts({second.data(), first.data()});
    EXPECT_EQ(1, auth.count());
    model_->setAuthCerts({first.data()});
    EXPECT_EQ(2, auth.count());
    EXPECT_EQ(1, selection.count());
    EXPECT_EQ(nullptr, model_->selectedPKIObject());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

TEST_F(ModelTest, RemovingTheLastItemOfAContainerRemovesTheContainer)
{
    auto* container = new CContainer;
    QPointer<CKeyPair> key = new CKeyPair;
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
    model_->removePKIObject(key);
    EXPECT_EQ(1, eSign.count());
    EXPECT_EQ(certificate.data(), model_->selectedPKIObject());
    EXPECT_EQ(0, containers.count());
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
    delete stranger;
}

TEST_F(ModelTest, LogFileCommandsTellWhatHappened)
{
    const QString missing = QString::fromStdString(Dir() + "/none.log");
    model_->deleteLogFile(missing);
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("Failed to locate log file.")).size());
    const QString existing = QString::fromStdString(Dir() + "/there.log");
    QFile(existing).open(QIODevice::WriteOnly);
    model_->deleteLogFile(existing);
    EXPECT_FALSE(QFile::exists(existing));
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("Log file deleted.")).size());
    model_->openLogDir(QString::fromStdString(Dir() + "/no/such/folder/x.log"));
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("Folder not found.")).size());
}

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
    certificate->setPublicKey("signing key");
    first->addPKIObject(signing);
    first->addPKIObject(certificate);
    CKeyPair* exchange = KeyPair(1, 4096, "exchange key");
    first->addPKIObject(exchange);
    auto* second = new CContainer;
    CKeyPair* qualified = KeyPair(2, 4096, "qualified key");
    second->addPKIObject(qualified);
    model_->setContainers({first, second});

    auto pairsOf = [](ObjListWrapper* wrapper) {
        QList<std::pair<CKeyPair*, CPersonalCert*>> found;
        for (QObject* object : wrapper->pairs()) {
            auto* pair = qobject_cast<CKeyCertPair*>(object);
            found.append({pair->keyPair(), pair->certificate()});
        }
        return found;
    };
    std::unique_ptr<ObjListWrapper> none(model_->getKeyCertPairs(2048));
    EXPECT_TRUE(none->pairs().isEmpty());
    std::unique_ptr<ObjListWrapper> esign(model_->getESignPairs());
    EXPECT_TRUE(esign->pairs().isEmpty());
    // In container order; the certificate of its public key with each.
    ASSERT_EQ(QList<CPKIObject*>({certificate, exchange, signing}), first->items());
    const QList<std::pair<CKeyPair*, CPersonalCert*>> all{
        {exchange, nullptr}, {signing, certificate}, {qualified, nullptr}};
    std::unique_ptr<ObjListWrapper> sized(model_->getKeyCertPairs(4096));
    EXPECT_EQ(all, pairsOf(sized.get()));
    qDeleteAll(sized->pairs());

    QPointer<ObjListWrapper> wrapper = model_->getKeyCertPairs();
    EXPECT_EQ(all, pairsOf(wrapper));
    EXPECT_EQ(0, wrapper->ownerCount());
    QList<QPointer<QObject>> pairs;
    for (QObject* pair : wrapper->pairs())
        pairs.append(pair);
    wrapper->addOwner();
    wrapper->addOwner();
    wrapper->markToDel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(wrapper.isNull());
    EXPECT_EQ(1, wrapper->ownerCount());
    wrapper->markToDel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wrapper.isNull());
    // Its pairs stay.
    for (const QPointer<QObject>& pair : pairs) {
        EXPECT_FALSE(pair.isNull());
        delete pair.data();
    }
    EXPECT_EQ(QList<CPKIObject*>({certificate, exchange, signing}), first->items());
}

} // namespace
