// Test programs only: the CA of the tests' HTTPS peers joins Qt's default
// SSL configuration when $QEL_TEST_QT_CA names its PEM file, so that the
// program's Qt downloads reach those peers. The product trusts only what
// the system trusts.
#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

void AddTestCa()
{
    const QByteArray path = qgetenv("QEL_TEST_QT_CA");
    if (path.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QString::fromLocal8Bit(path));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(AddTestCa)
