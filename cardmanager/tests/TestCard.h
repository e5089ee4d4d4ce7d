// The card of the QML tests: a softhsm2 token made once per run with the
// real tools, loaded into the program's model through the reader's choice.
// Its key pairs (CKA_ID):
//   01  RSA 2048, certificate "Old Holder" (expired in 2022)
//   02  RSA 2048 without certificate
//   03  RSA 2048, qualified certificate "Qualified Holder" (30 days)
//   04  RSA 4096 without certificate
// The lookup service's loopback stand-in (https on 127.0.0.1) answers with
// the qualified certificate, or with none.
#pragma once

#include "CardManager.h"
#include "model/CModel.h"
#include "workers/PKCS11Interface.h"

#include "certmgr/Reader.h"
#include "cardmanager/QmlTypes.h"
#include "testsupport/SoftHsm.h"
#include "tsa/PeerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

class TestCard {
public:
    static constexpr const char* kLabel = "qmlcard";

    // Makes the token and the lookup service (once), makes the token whole
    // again when a case took something off it, points the settings at the
    // service and loads the token into the manager's model.
    bool load(CardManager& manager, const QString& iniPath)
    {
        if (!made_ && !make())
            return false;
        if (listing() != complete_)
            writeObjects();
        QFile ini(iniPath);
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        ini.write(QStringLiteral("[Manager]\nGetCert4CardUrl=https://127.0.0.1:%1/answer/answer.xml\n")
                      .arg(lookup_->Port())
                      .toUtf8());
        ini.close();
        answer(true);
        if (!moduleLoaded_) {
            manager.loadModule(std::wstring(L"/usr/lib/softhsm/libsofthsm2.so"));
            moduleLoaded_ = true;
        }
        std::wstring reader;
        const std::wstring label(kLabel, kLabel + std::char_traits<char>::length(kLabel));
        for (QelCertMgrc::Reader* candidate : manager.pkcs11()->GetReaders(true, true))
            if (candidate->GetSlotInfo().IsTokenPresent() && candidate->GetTokenInfo().label == label)
                reader = candidate->GetSlotInfo().description;
        if (reader.empty())
            return false;
        int loaded = CardLoadResult::Pending;
        QObject context;
        QObject::connect(&manager, &CardManager::loadingFinished, &context,
                         [&loaded](CardLoadResult::Result result) { loaded = result; });
        manager.selectReaderByName(reader);
        CModel* model = manager.model();
        QElapsedTimer waited;
        waited.start();
        while ((loaded == CardLoadResult::Pending || !model->cardPresent() || !model->cardInfo()) &&
               waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return loaded == CardLoadResult::Success && model->cardPresent();
    }

    bool made() const { return made_; }
    // What pkcs11-tool lists of the token.
    QString listing() const { return QString::fromStdString(tool("--list-objects")); }

    // The lookup service's answer from now on.
    void answer(bool withCertificate) const
    {
        std::string certificate;
        if (withCertificate) {
            std::ifstream pem(path("c3.pem"));
            certificate = "<Certificate>" + std::string(std::istreambuf_iterator<char>(pem), {}) + "</Certificate>";
        }
        // Written beside it and renamed over it: a lookup the service
        // answers meanwhile reads the old answer or the new, never a part.
        {
            std::ofstream(path("answer.xml.new")) << "<?xml version=\"1.0\"?>\n<Qel><Answer><Body status=\"ok\"><OK>"
                                                  << certificate << "</OK></Body></Answer></Qel>\n";
        }
        std::rename(path("answer.xml.new").c_str(), path("answer.xml").c_str());
    }

private:
    std::string path(const char* name) const { return files_.filePath(QLatin1String(name)).toStdString(); }

    std::string tool(const std::string& arguments) const
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label " +
                            kLabel + " --login --pin " + SoftHsm::kPin + " " + arguments + " 2>&1");
    }

    bool make()
    {
        made_ = true;
        SoftHsm::Folder();
        SoftHsm::InitToken(kLabel);
        const std::string dir = files_.path().toStdString();
        std::ofstream(dir + "/ca.cnf") << "[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
                                          "default_md=sha256\npolicy=p\nunique_subject=no\nx509_extensions=e\n[p]\ncommonName=supplied\n"
                                          "[e]\nbasicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\n";
        const std::string made = SoftHsm::Run(
            "(cd '" + dir + "' && set -e && : > index.txt && echo 01 > serial && "
            "for n in 1 2 3; do openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out k$n.pem; done && "
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out k4.pem && "
            "for n in 1 2 3 4; do openssl pkey -in k$n.pem -pubout -outform DER -out p$n.der; done && "
            "openssl req -new -key k1.pem -subj '/CN=Old Holder' -out c1.csr && "
            "openssl ca -batch -config ca.cnf -selfsign -keyfile k1.pem -in c1.csr -startdate 20210110000000Z "
            "-enddate 20220110000000Z -outdir . -out c1.pem -notext && "
            "openssl x509 -in c1.pem -outform DER -out c1.der && "
            // The QC statements (QcCompliance) make the certificate qualified.
            "openssl req -x509 -new -key k3.pem -subj '/CN=Qualified Holder' -days 30 "
            "-addext 1.3.6.1.5.5.7.1.3=DER:300a3008060604008e460101 -out c3.pem && "
            "openssl x509 -in c3.pem -outform DER -out c3.der && echo made) 2>&1");
        if (made.find("made") == std::string::npos)
            return false;
        const std::string pki = QelTesting::TsaPkiDirectory();
        setenv("QEL_TRUST_BUNDLE", (pki + "/root.pem").c_str(), 1);
        lookup_ = std::make_unique<QelTesting::PeerProcess>(
            std::vector<std::string>{"python3", QEL_LOOKUP_SERVER, pki + "/server.pem", pki + "/server.key"}, dir);
        writeObjects();
        complete_ = listing();
        return true;
    }

    // Takes the token's objects off and writes them all again.
    void writeObjects() const
    {
        for (const char* id : {"01", "02", "03", "04"})
            for (const char* type : {"cert", "pubkey"})
                tool(std::string("--delete-object --type ") + type + " --id " + id);
        const std::string dir = files_.path().toStdString() + "/";
        for (const char* written : {"p1.der --type pubkey --id 01 --label old", "p2.der --type pubkey --id 02 --label lone",
                                    "p3.der --type pubkey --id 03 --label qualified",
                                    "p4.der --type pubkey --id 04 --label large"})
            tool("--write-object " + dir + written);
        // The holder's certificates are the token user's (pkcs11-tool leaves
        // their category unset).
        for (const char* written : {"c1.der 01 old", "c3.der 03 qualified"})
            SoftHsm::Run(std::string(QEL_USER_CERTIFICATE_WRITER " ") + SoftHsm::kModule + " " + kLabel + " " +
                         SoftHsm::kPin + " " + dir + written + " 2>&1");
    }

    QTemporaryDir files_;
    std::unique_ptr<QelTesting::PeerProcess> lookup_;
    QString complete_;
    bool made_ = false;
    bool moduleLoaded_ = false;
};
