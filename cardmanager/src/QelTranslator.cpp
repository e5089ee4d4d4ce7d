#include "cardmanager/QelTranslator.h"

#include "cardmanager/Settings.h"
#include "common/QelLog.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
} // namespace

QelTranslator::QelTranslator(QObject* parent)
    : QObject(parent), slovak_(new QTranslator(this)), czech_(new QTranslator(this)), english_(new QTranslator(this))
{
}

void QelTranslator::setFolderAndLanguage(const QString& code, const QString& folder)
{
    folder_ = folder;
    setLanguage(code);
}

bool QelTranslator::install(QTranslator* translator, const char* name)
{
    if (!translator->load(QLatin1String(name), folder_))
        return false;
    // In front of every catalogue installed before, once.
    QCoreApplication::removeTranslator(translator);
    QCoreApplication::installTranslator(translator);
    return true;
}

void QelTranslator::setLanguage(const QString& code)
{
    auto scope = QelLog::MakeFuncScope(__FILE__, __LINE__, "QelTranslator::setLanguage", QelLog::LevelDebug);
    QelLog::LogDebug() << "setLanguage: folder path: " << utf8(folder_);
    if (code == language_) {
        QelLog::LogWarning() << "setLanguage: jazyk " << utf8(code) << " už byl nastavený p?edtím.";
        return;
    }
    const QString old = language_;
    QelLog::LogDebug() << "setLanguage: nastavuji jazyk z '" << utf8(old) << "' na '" << utf8(code) << "'.";
    language_ = code;
    Settings().setLanguageCode(code);
    QelLog::LogInfo() << "setLanguage: nastavuji jazyk aplikace z '" << utf8(old) << "' na '" << utf8(code) << "'.";

    bool loaded = false;
    if (code == QLatin1String("sk")) {
        loaded = install(slovak_, "sk_SK");
    } else if (code == QLatin1String("cs")) {
        if (czech_->load(QStringLiteral("cs_CZ"), folder_)) {
            QelLog::LogDebug() << "setLanguage: instaling translator2 cs_CZ";
            loaded = install(czech_, "cs_CZ");
        }
    } else if (code == QLatin1String("en")) {
        loaded = install(english_, "en_US");
    } else {
        QelLog::LogWarning() << "setLanguage: jazyk " << utf8(code) << " je neznámý, nastavuji 'en_US'.";
        if (!install(english_, "en_US"))
            QelLog::LogError() << "setLanguage: defaultní jazyk (en_US) se nepod?ilo nastavit.";
        loaded = true;
    }
    if (!loaded)
        QelLog::LogError() << "setLanguage: jazyk " << utf8(code) << " se nepod?ilo nastavit.";
    emit languageChanged();
}
