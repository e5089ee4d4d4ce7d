// Typed access to the card manager's keys of Tarnel.ini under ProgramData.
// Every user makes its own short-lived object; nothing is cached between
// objects. The file is shared with the card drivers, so a write keeps every
// other line of it; changes reach the file when the object ends.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class TarnelIniFile;

class Settings {
public:
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    int getKeyboardType() const;
    void setKeyboardType(int value);
    int getKeyboardSize() const;
    void setKeyboardSize(int value);
    int getPinCacheValidity() const;
    void setPinCacheValidity(int value);
    int getPinCacheValidityEsign() const;
    // Also writes "Pkcs11/EnableEsignPinCache": 1 for a value above 0, else 0.
    void setPinCacheValidityEsign(int value);
    bool getRememberPinCheckedByDefault() const;
    void setRememberPinCheckedByDefault(bool value);
    bool getRememberEsignPinCheckedByDefault() const;
    void setRememberEsignPinCheckedByDefault(bool value);
    bool getConfirmCacheUse() const;
    void setConfirmCacheUse(bool value);
    bool getConfirmEsignCacheUse() const;
    void setConfirmEsignCacheUse(bool value);

    bool isLogEnabled() const;
    // 4 when enabled, else 0, to the four log-level keys of the drivers.
    void setLogEnabled(bool enabled);
    QString getLogFile() const;
    void setLogFile(const QString& path);

    // "cs", "sk" or "en" from the primary language of "Global/LangID".
    QString getLanguageCode() const;
    // 1029 for "cs", 1051 for "sk", 1033 for anything else.
    void setLanguageCode(const QString& code);
    int getCustomerCode() const;

    bool isUpdateEnabled() const;
    bool isUpdateEditable() const;
    // Only when isUpdateEditable().
    void setUpdateEnabled(bool enabled);

    // The ini file's path; empty without a store.
    QString fileName() const;
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);

private:
    int intValue(const char* key, int defaultValue) const;
    bool boolValue(const char* key, bool defaultValue) const;

    std::unique_ptr<TarnelIniFile> store_;
};
