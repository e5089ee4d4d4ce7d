/*
 * Switches the application's language by loading a catalogue from the current folder and putting
 * it in front of those already installed. Each supported language has its own QTranslator, owned
 * by this object and reused on later switches. The choice is also stored in the settings, and
 * listeners learn of it through languageChanged.
 */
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
    // The folder comes first because setLanguage loads the catalogue from it.
    folder_ = folder;
    setLanguage(code);
}

bool QelTranslator::load(QTranslator* translator, const char* name)
{
    return translator->load(QLatin1String(name), folder_);
}

bool QelTranslator::install(QTranslator* translator)
{
    // In front of every catalogue installed before, once.
    QCoreApplication::removeTranslator(translator);
    // Qt searches the most recently installed translator first. Earlier catalogues stay installed
    // behind it and can still supply texts that this one lacks.
    return QCoreApplication::installTranslator(translator);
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
    // The temporary Settings writes its pending change when it is destroyed, at the end of this
    // statement.
    Settings().setLanguageCode(code);
    QelLog::LogInfo() << "setLanguage: nastavuji jazyk aplikace z '" << utf8(old) << "' na '" << utf8(code) << "'.";

    bool loaded = false;
    if (code == QLatin1String("sk")) {
        loaded = load(slovak_, "sk_SK") && install(slovak_);
    } else if (code == QLatin1String("cs")) {
        if (load(czech_, "cs_CZ")) {
            QelLog::LogDebug() << "setLanguage: instaling translator2 cs_CZ";
            loaded = install(czech_);
        }
    } else if (code == QLatin1String("en")) {
        loaded = load(english_, "en_US") && install(english_);
    } else {
        // An unknown code such as "de" falls back to English, and the settings store English for
        // it as well, while language_ keeps the code as given.
        QelLog::LogWarning() << "setLanguage: jazyk " << utf8(code) << " je neznámý, nastavuji 'en_US'.";
        if (!load(english_, "en_US") || !install(english_))
            QelLog::LogError() << "setLanguage: defaultní jazyk (en_US) se nepod?ilo nastavit.";
        // The fallback has reported its own failure, so the general error below is suppressed.
        loaded = true;
    }
    if (!loaded)
        QelLog::LogError() << "setLanguage: jazyk " << utf8(code) << " se nepod?ilo nastavit.";
    // Emitted even when loading failed, because language_ has changed by then.
    emit languageChanged();
}
