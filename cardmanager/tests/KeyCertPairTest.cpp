// Key-certificate pairs: validity by the local clock and by the lookup's
// answers (only a certificate of the pair's own key confirms anything),
// the usefulness score, and what a deletion asks for; the audit log's
// lines.
#include "AuditLogText.h"
#include "QmlShell.h"

#include "model/CAuditLog.h"
#include "model/CKeyCertPair.h"
#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "workers/CAWorker.h"

#include "certmgr/Object.h"
#include "core/AuditLogRecord.h"

#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

class KeyCertPairTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        registerModelMetaTypes();
        keyPair_ = std::make_unique<CKeyPair>();
        keyPair_->setPublicKeyParts(QByteArray("m"), QByteArray("e"), QByteArray("pair key"));
        pair_ = std::make_unique<CKeyCertPair>();
        pair_->setKeyPair(keyPair_.get());
        requests_ = std::make_unique<QSignalSpy>(pair_.get(), &CKeyCertPair::GetCertForKeys);
    }
    void TearDown() override
    {
        pair_.reset();
        keyPair_.reset();
        QmlShellFixture::TearDown();
    }

    // A certificate without card object, for the key and valid until then.
    static CPersonalCert* Certificate(const QByteArray& publicKey, const QDateTime& validTo)
    {
        auto* certificate = new CPersonalCert;
        certificate->setPublicKey(publicKey);
        certificate->setValidity(validTo.addYears(-1), validTo);
        return certificate;
    }
    // A certificate of the lookup's answer, for the key and valid until then.
    static CertificateDisplayData Answered(const QByteArray& publicKey, const QDateTime& validTo)
    {
        CertificateDisplayData record;
        record.publicKey = publicKey;
        record.validFrom = validTo.addYears(-1);
        record.validTo = validTo;
        return record;
    }
    // The pair with a certificate of the card (it keeps a card object).
    CPersonalCert* CardCertificate(const QDateTime& validTo)
    {
        CPersonalCert* certificate = Certificate("pair key", validTo);
        certificate->setHandle(new QelCertMgrc::Object);
        cardCertificate_.reset(certificate);
        pair_->setCertificate(certificate);
        return certificate;
    }

    std::unique_ptr<CKeyPair> keyPair_;
    std::unique_ptr<CKeyCertPair> pair_;
    std::unique_ptr<CPersonalCert> cardCertificate_;
    std::unique_ptr<QSignalSpy> requests_;
};

TEST_F(KeyCertPairTest, ExpiredYesterdayIsExpiredWithoutAskingTheService)
{
    CardCertificate(QDateTime::currentDateTimeUtc().addDays(-1));
    pair_->GetCertOnline();
    EXPECT_EQ(CKeyCertPair::Expired, pair_->validity());
    EXPECT_EQ(QStringLiteral("certificate has expired"), pair_->certValidity());
    EXPECT_EQ(-1, pair_->usefulnessScore());
    EXPECT_EQ(0, requests_->count());
}

TEST_F(KeyCertPairTest, ValidityAnswersOfTheLookup)
{
    struct Case {
        const char* name;
        int answers;          // certificates in the answer
        const char* answerKey;
        bool success;
        int validity;
        const char* text;
    } cases[] = {
        {"confirmed", 1, "pair key", true, CKeyCertPair::Valid, "valid"},
        {"two certificates", 2, "pair key", true, CKeyCertPair::Invalidated, "certificate was revoked"},
        {"none", 0, "pair key", true, CKeyCertPair::Invalidated, "certificate was revoked"},
        {"another key", 1, "other key", true, CKeyCertPair::Unknown, "unknown"},
        {"failed lookup", 1, "pair key", false, CKeyCertPair::Unknown, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pair_ = std::make_unique<CKeyCertPair>();
        pair_->setKeyPair(keyPair_.get());
        requests_ = std::make_unique<QSignalSpy>(pair_.get(), &CKeyCertPair::GetCertForKeys);
        // 30 days left by the calendar, whatever the time of day (an hour
        // more crossed midnight after 23:00 UTC).
        CardCertificate(QDateTime(QDateTime::currentDateTimeUtc().date().addDays(30), QTime(23, 59, 59), Qt::UTC));
        pair_->GetCertOnline();
        ASSERT_EQ(1, requests_->count());
        EXPECT_TRUE(requests_->first().at(1).toBool());
        QList<CertificateDisplayData> answer;
        for (int i = 0; i < c.answers; ++i)
            answer.append(Answered(c.answerKey, QDateTime::currentDateTimeUtc().addDays(30)));
        pair_->checkCertValidityFinished(answer, c.success);
        EXPECT_EQ(c.validity, pair_->validity());
        EXPECT_EQ(QString::fromLatin1(c.text), pair_->certValidity());
        EXPECT_EQ(c.validity == CKeyCertPair::Valid ? 32 : c.validity == CKeyCertPair::Unknown ? 0 : -1,
                  pair_->usefulnessScore());
        EXPECT_EQ(cardCertificate_.get(), pair_->certificate());
        pair_.reset();
        cardCertificate_.reset();
    }
}

TEST_F(KeyCertPairTest, OnlyACertificateOfThePairsKeyIsAdopted)
{
    pair_->GetCertOnline();
    ASSERT_EQ(1, requests_->count());
    EXPECT_FALSE(requests_->first().at(1).toBool());
    pair_->getCertOnlineFinished({Answered("other key", QDateTime::currentDateTimeUtc().addDays(30))}, true);
    EXPECT_EQ(nullptr, pair_->certificate());
    EXPECT_FALSE(pair_->certGotOnline());
    EXPECT_EQ(1, requests_->count());

    pair_->GetCertOnline();
    pair_->getCertOnlineFinished({Answered("pair key", QDateTime::currentDateTimeUtc().addDays(30))}, true);
    QPointer<CPersonalCert> own = pair_->certificate();
    ASSERT_NE(nullptr, own.data());
    EXPECT_EQ(QByteArray("pair key"), own->publicKey());
    EXPECT_TRUE(pair_->certGotOnline());
    // The validity check follows at once.
    EXPECT_EQ(3, requests_->count());

    // A fetched certificate adds nothing to the deletion; the key pair its
    // card object.
    keyPair_->setHandle(new QelCertMgrc::Object);
    QSignalSpy removal(pair_.get(), &CKeyCertPair::removalRequested);
    pair_->deleteKeyCertPair();
    ASSERT_EQ(1, removal.count());
    EXPECT_EQ(QList<QelCertMgrc::Object*>{keyPair_->handle()},
              removal.first().at(0).value<QList<QelCertMgrc::Object*>>());
    // Dropping the fetched certificate deletes it.
    pair_->deleteCert();
    EXPECT_EQ(nullptr, pair_->certificate());
    ASSERT_TRUE(WaitFor([&] { return own.isNull(); }));
}

TEST_F(KeyCertPairTest, WithoutCertificateAYoungContainerScoresOne)
{
    QSignalSpy scoreChanged(pair_.get(), &CKeyCertPair::usefulnessScoreChanged);
    EXPECT_EQ(1, pair_->usefulnessScore());
    keyPair_->getContainerInfoFinished(QStringLiteral("c"), QDateTime::currentDateTime().addDays(-10));
    EXPECT_EQ(1, pair_->usefulnessScore());
    EXPECT_EQ(0, scoreChanged.count());
    // A container's time that changes the score is told (the wizard groups
    // the pairs again); one that does not is not.
    keyPair_->getContainerInfoFinished(QStringLiteral("c"), QDateTime::currentDateTime().addDays(-30));
    EXPECT_EQ(0, pair_->usefulnessScore());
    EXPECT_EQ(1, scoreChanged.count());
    keyPair_->getContainerInfoFinished(QStringLiteral("c"), QDateTime::currentDateTime().addDays(-10));
    EXPECT_EQ(2, scoreChanged.count());
    auto older = std::make_unique<CKeyPair>();
    older->getContainerInfoFinished(QStringLiteral("c"), QDateTime::currentDateTime().addDays(-11));
    pair_->setKeyPair(older.get());
    EXPECT_EQ(0, pair_->usefulnessScore());
    pair_->setKeyPair(nullptr);
    EXPECT_EQ(0, pair_->usefulnessScore());
    EXPECT_EQ(QString(), pair_->containerName());
}

TEST_F(KeyCertPairTest, WithoutTheServicesAddressTheLookupAnswersNothing)
{
    QSignalSpy answered(pair_->lookupWorker(), &CAWorker::getCert4CardFinished);
    pair_->GetCertOnline();
    ASSERT_TRUE(WaitFor([&] { return answered.count() == 1; }));
    EXPECT_FALSE(answered.first().at(1).toBool());
    EXPECT_EQ(CKeyCertPair::Unknown, pair_->validity());
    EXPECT_EQ(nullptr, pair_->certificate());
}

TEST(AuditLogTextTest, RecordLines)
{
    using namespace Tarnel::Core::AuditLog;
    Tarnel::Core::AuditLogRecordList records;
    records.push_back(CreateKeyGenerationRecord(1, 2, 0x1a, 2, "07032019140509"));
    records.push_back(CreateKeyGenerationRecord(0, 0, 0xBEEF, 0x12345 & 0xFFFF, "31122020235959"));
    records.push_back(CreateKeyDeletionRecord(1, 1, "01012021000000"));
    records.push_back(CreatePersonalCertImportRecord(0xABC, 3, "01012021000001"));
    records.push_back(CreatePersonalCertDeletionRecord(0xFFFF, 0, "01012021000002"));
    records.push_back(CreatePinChangeRecord("15062022101010"));
    EXPECT_EQ(QStringLiteral("[2019-03-07 14:05:09] Key Generated (QelApp | Encrypt) {Object ID: 001A Set ID: 0002}\n"
                             "[2020-12-31 23:59:59] Key Generated (ESIGN | Sign) {Object ID: BEEF Set ID: 2345}\n"
                             "[2021-01-01 00:00:00] Key Deleted {Object ID: 0001 Set ID: 0001}\n"
                             "[2021-01-01 00:00:01] Personal Certificate Imported {Object ID: 0ABC Set ID: 0003}\n"
                             "[2021-01-01 00:00:02] Personal Certificate Deleted {Object ID: FFFF Set ID: 0000}\n"
                             "[2022-06-15 10:10:10] PIN changed\n"),
              CAuditLog::recordsText(&records));
    EXPECT_EQ(QStringLiteral("ERROR: Failed to get the audit log\n"), CAuditLog::recordsText(nullptr));
    // Without a facade the same error text.
    GuiApp();
    CAuditLog log;
    EXPECT_EQ(QStringLiteral("ERROR: Failed to get the audit log\n"), ReadAuditLog(log));
}

} // namespace
