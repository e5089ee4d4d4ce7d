// The main window offscreen over the program's real card manager and model,
// filled with the items of a softhsm2 token: every section the token opens
// and every kind of item in them shown, the eSign wizard over the pairs, and
// not one QML warning.
#include "QmlShell.h"
#include "QmlWarnings.h"
#include "SoftHsmFacade.h"

#include "CardManager.h"
#include "model/CAuthCert.h"
#include "model/CCardInfo.h"
#include "model/CContainer.h"
#include "model/CDataFile.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CertificateDisplayData.h"
#include "workers/PKCS11Interface.h"

#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/PKCSFileStorage.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <QCloseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlError>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

using TestSupport::OpenSsl;
using TestSupport::TempDir;

class MainWindowModelTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        label_ = "mainwindow" + std::to_string(++counter_);
        SoftHsm::InitToken(label_);
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "root.key"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-new", "-key", "root.key", "-subj", "/O=Test Authority/CN=Test Root",
                                     "-days", "30", "-outform", "DER", "-out", "root.der"}));
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "key.pem"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-new", "-key", "key.pem", "-subj", "/CN=Pair Holder", "-days",
                                     "5", "-outform", "DER", "-out", "cert.der"}));
        ASSERT_TRUE(OpenSsl(files_, {"pkey", "-in", "key.pem", "-pubout", "-outform", "DER", "-out", "pub.der"}));
        std::ofstream(files_ / "stored.txt") << "stored file\n";
        for (const char* written : {"pub.der --type pubkey --id 0b01", "cert.der --type cert --id 0b01",
                                    "root.der --type cert --id 0b02", "stored.txt --type data"})
            EXPECT_NE(std::string::npos,
                      Tool("--write-object " + files_.Path() + "/" + written + " --label item; echo rc=$?").find("rc=0"));
        manager_ = std::make_unique<CardManager>(&GuiApp(), engine_);
        manager_->loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
        ASSERT_TRUE(SelectSoftHsmToken(*manager_->pkcs11(), label_));
    }
    void TearDown() override
    {
        manager_.reset();
        QmlShellFixture::TearDown();
    }

    std::string Tool(const std::string& arguments)
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label " +
                            label_ + " --login --pin " + SoftHsm::kPin + " " + arguments + " 2>&1");
    }

    // The token's items in the model, as a card load leaves them.
    void FillModel()
    {
        PKCS11Interface* facade = manager_->pkcs11();
        CModel* model = manager_->model();
        QelCertMgrc::Card* card = facade->getCard();
        auto* container = new CContainer;
        container->setOwner(model);
        container->setFacade(facade);
        container->setObjectTitle(QStringLiteral("Pair Holder, today"));
        QList<QObject*> authorities;
        for (QelCertMgrc::Object* object : card->FindObjects(1u << CKO_CERTIFICATE)) {
            std::unique_ptr<QelCertMgrc::Object> owned(object);
            const auto& id = dynamic_cast<QelCertMgrc::X509Certificate&>(*object).Id.GetValue();
            CertificateDisplayData record;
            record.facade = facade;
            if (id.size() == 2 && id[1] == 0x01) {
                CPersonalCert* holder = createPersonalCert(record, *object);
                holder->setOwner(model);
                container->addPKIObject(holder);
            } else {
                CAuthCert* authority = createAuthCert(record, *object);
                authority->setOwner(model);
                authorities.append(authority);
            }
        }
        for (QelCertMgrc::Object* object : card->FindObjects(1u << CKO_PUBLIC_KEY)) {
            auto* keyPair = new CKeyPair;
            keyPair->setHandle(object);
            keyPair->setIdentifier(QByteArray::fromHex("0b01"));
            keyPair->setKeySize(2048);
            keyPair->setFacade(facade);
            keyPair->setOwner(model);
            container->addPKIObject(keyPair);
        }
        auto* storage = card->GetOrCreateExtension<QelCertMgrc::Extensions::PKCSFileStorage>();
        ASSERT_NE(nullptr, storage);
        QList<QObject*> files;
        for (const auto& handle : storage->ListFiles(true)) {
            auto* file = new CDataFile;
            file->setFileHandle(handle);
            file->setName(QStringLiteral("stored.txt"));
            file->setLength(12);
            file->setFacade(facade);
            file->setOwner(model);
            files.append(file);
        }
        ASSERT_EQ(2, container->items().size());
        ASSERT_EQ(1, authorities.size());
        ASSERT_EQ(1, files.size());
        model->setAuthCerts(authorities);
        model->setContainers({container});
        model->setPkcsDataFiles(files);
        model->setReaderName(QString::fromStdString(label_));
        auto* info = new CCardInfo;
        info->setReader(QString::fromStdString(label_));
        info->setNumber(QStringLiteral("0123456789"));
        info->setType(QStringLiteral("SoftHSM"));
        info->setFacade(facade);
        model->setCardInfo(info);
    }

    static int counter_;
    std::string label_;
    TempDir files_;
    std::unique_ptr<CardManager> manager_;
};

int MainWindowModelTest::counter_ = 0;

TEST_F(MainWindowModelTest, TheTokensSectionsAndItemsShowWithoutAQmlWarning)
{
    QmlWarnings warnings(engine_);
    FillModel();
    CModel* model = manager_->model();
    ASSERT_TRUE(model->cardPresent());
    QQmlContext* context = engine_->rootContext();
    context->setContextProperty(QStringLiteral("cmodel"), model);
    context->setContextProperty(QStringLiteral("cmanager"), manager_.get());
    context->setContextProperty(QStringLiteral("cversion"), QStringLiteral("6.1.0.15"));
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/main.qml")));
    std::unique_ptr<QObject> object(component.create(context));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* main = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(main);
    main->show();
    auto* twoColumns = main->findChild<QQuickItem*>(QStringLiteral("twoColumnView"));
    ASSERT_TRUE(twoColumns);

    // softhsm2 has no protected repository: the partner and file sections
    // stay closed (the data file is in the model all the same), and a click
    // on one changes nothing.
    ASSERT_TRUE(model->cardInfo());
    EXPECT_FALSE(model->cardInfo()->hasSecureFileStorage());
    for (const auto& [name, enabled] : std::initializer_list<std::pair<const char*, bool>>{
             {"personalCert", true}, {"partnerCert", false}, {"authCert", true},
             {"pkcsFiles", false}, {"secureFiles", false}, {"card", true}}) {
        QQuickItem* row = ChildItem(twoColumns, QStringLiteral("section_") + QLatin1String(name));
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(enabled, row->property("enabledSection").toBool()) << name;
        EXPECT_DOUBLE_EQ(enabled ? 1.0 : 0.5, row->opacity()) << name;
    }
    const QString before = twoColumns->property("section").toString();
    Click(main, ChildItem(twoColumns, QStringLiteral("section_partnerCert")));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(before, twoColumns->property("section").toString());
    auto* container = static_cast<CContainer*>(model->containers().first());
    auto rightTitle = [twoColumns] {
        QQuickItem* text = ChildItem(twoColumns, QStringLiteral("rightTitleText"));
        return text ? text->property("text").toString() : QString();
    };
    const struct {
        const char* section;
        CPKIObject* item;
        const char* title;
    } shown[] = {
        {"personalCert", container, "Key container"},
        {"personalCert", container->items().at(0), "Personal certificate"},
        {"personalCert", container->items().at(1), "Key pair"},
        {"card", nullptr, "Card information"},
        {"authCert", static_cast<CPKIObject*>(model->authCerts().first()), "Certificate of a certification authority"},
    };
    for (const auto& s : shown) {
        QQuickItem* row = ChildItem(twoColumns, QStringLiteral("section_") + QLatin1String(s.section));
        ASSERT_TRUE(row) << s.section;
        Click(main, row);
        ASSERT_TRUE(WaitFor([&] { return twoColumns->property("section").toString() == QLatin1String(s.section); }))
            << s.section;
        if (s.item)
            model->setSelectedPKIObject(s.item);
        // Let the views bind and the card information answer.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(s.item ? s.item : model->pkiObject(), model->pkiObject()) << s.section;
        EXPECT_EQ(QString::fromUtf8(s.title), rightTitle()) << s.section;
    }
    // The eSign wizard over the container's pairs: opened and closed.
    QQuickItem* personal = ChildItem(twoColumns, QStringLiteral("section_personalCert"));
    ASSERT_TRUE(personal);
    Click(main, personal);
    model->setSelectedPKIObject(container->items().at(0));
    QQuickItem* wizardButton = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        wizardButton = ChildItem(twoColumns, QStringLiteral("wizardButton"));
        return wizardButton && wizardButton->isVisible();
    }));
    const int windows = QGuiApplication::topLevelWindows().size();
    Click(main, wizardButton);
    ASSERT_TRUE(WaitFor([&] { return QGuiApplication::topLevelWindows().size() > windows; }));
    QQuickWindow* wizard = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window != main && window->isVisible() && qobject_cast<QQuickWindow*>(window))
            wizard = qobject_cast<QQuickWindow*>(window);
    ASSERT_TRUE(wizard);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Closed as by the window system (QWindow::close sends no close event,
    // so the window would not let go of its pair lists).
    QCloseEvent closing;
    QCoreApplication::sendEvent(wizard, &closing);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The card cleared under the window.
    model->clearCardData();
    ASSERT_TRUE(WaitFor([&] { return twoColumns->property("section").toString() == QLatin1String("card"); }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    object.reset();
    EXPECT_TRUE(warnings.texts().isEmpty()) << warnings.texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
