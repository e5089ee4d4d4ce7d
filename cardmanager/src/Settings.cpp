/*
 * Gives typed access to the settings in Tarnel.ini, with a default for each getter. Every getter
 * and setter goes through value and setValue, which hand the "Section/Key" name to a
 * TarnelIniFile. That object reads the file when it is constructed and writes pending changes when
 * it is destroyed, so a change reaches the disk once the Settings object goes away. An instance
 * sees its own pending changes, but not those another instance makes later.
 */
#include "cardmanager/Settings.h"

#include "TarnelIniFile.h"
#include "platform/Folders.h"


namespace {

// A wide path buffer of the expansion holds 259 characters and a terminator.
constexpr int kMaxPath = 260;

const char kKeyboardType[] = "Minidriver/KeyboardType";
const char kKeyboardSize[] = "Minidriver/KeyboardSize";
const char kPinCacheValidity[] = "Minidriver/PinCacheValidity";
const char kPinCacheValidityEsign[] = "Minidriver/PinCacheValidityEsign";
const char kEnableEsignPinCache[] = "Pkcs11/EnableEsignPinCache";
const char kRememberPin[] = "Minidriver/RememberPinCheckedByDefault";
const char kRememberEsignPin[] = "Minidriver/RememberEsignPinCheckedByDefault";
const char kConfirmCacheUse[] = "Minidriver/ConfirmCacheUse";
const char kConfirmEsignCacheUse[] = "Minidriver/ConfirmEsignCacheUse";
const char kLogLevel[] = "Minidriver/LogLevel";
// The log switch writes these keys together; kLogLevel, the one it is read back from, is among
// them.
const char* const kLogLevelKeys[] = {"Pkcs11/LogLevelPkcs11", "Pkcs11/LogLevelCore", "Minidriver/LogLevel",
                                     "Minidriver/LogLevelCore"};
const char kLogFile[] = "Global/LogFile";
const char kLangId[] = "Global/LangID";
const char kCustomerCode[] = "Global/CustomerCode";
const char kUpdateEnabled[] = "Update/Enabled";
const char kUpdateEditable[] = "Update/Editable";

constexpr int kLangCzech = 1029;
constexpr int kLangSlovak = 1051;
constexpr int kLangEnglish = 1033;
// The low ten bits of a Windows language identifier are the primary language; the bits above
// select the regional variant.
constexpr int kPrimaryLanguageMask = 0x3FF;
constexpr int kPrimaryCzech = 5;
constexpr int kPrimarySlovak = 27;

} // namespace

Settings::Settings()
{
    const QString programData = QString::fromStdString(qelwin::ProgramDataFolder());
    // A folder of 259 characters is accepted and one of 260 is not. Without a store the object
    // still works: reads give defaults, writes are dropped and fileName is empty.
    if (programData.isEmpty() || programData.size() + 1 > kMaxPath)
        return;
    store_ = std::make_unique<TarnelIniFile>(programData + QStringLiteral("/Qel Tarnel/Tarnel.ini"));
}

Settings::~Settings() = default;

QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    if (!store_)
        return defaultValue;
    // Only an absent key yields the default. A key present with an empty value is a valid empty
    // string and is returned as such.
    const QVariant stored = store_->value(key);
    return stored.isValid() ? stored : defaultValue;
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    if (store_)
        store_->setValue(key, value);
}

QString Settings::fileName() const { return store_ ? store_->path() : QString(); }

int Settings::intValue(const char* key, int defaultValue) const
{
    // Text that is not a number becomes 0, not the default: an absent KeyboardType reads as 2, but
    // "abc" reads as 0.
    return value(QLatin1String(key), defaultValue).toInt();
}

bool Settings::boolValue(const char* key, bool defaultValue) const
{
    // For stored text, QVariant treats an empty string, "0" and "false" as false and anything else
    // as true, so "1" and "yes" both read as true.
    return value(QLatin1String(key), defaultValue).toBool();
}

int Settings::getKeyboardType() const { return intValue(kKeyboardType, 2); }
void Settings::setKeyboardType(int v) { setValue(QLatin1String(kKeyboardType), v); }
int Settings::getKeyboardSize() const { return intValue(kKeyboardSize, 1); }
void Settings::setKeyboardSize(int v) { setValue(QLatin1String(kKeyboardSize), v); }
int Settings::getPinCacheValidity() const { return intValue(kPinCacheValidity, 0); }
void Settings::setPinCacheValidity(int v) { setValue(QLatin1String(kPinCacheValidity), v); }
int Settings::getPinCacheValidityEsign() const { return intValue(kPinCacheValidityEsign, 0); }

// Keeps the Pkcs11 switch in step with the validity: 30 stores 1 there, while 0 or a negative
// value stores 0. Writing the validity key on its own would let the two drift apart.
void Settings::setPinCacheValidityEsign(int v)
{
    setValue(QLatin1String(kPinCacheValidityEsign), v);
    setValue(QLatin1String(kEnableEsignPinCache), v > 0 ? 1 : 0);
}

bool Settings::getRememberPinCheckedByDefault() const { return boolValue(kRememberPin, false); }
void Settings::setRememberPinCheckedByDefault(bool v) { setValue(QLatin1String(kRememberPin), v ? 1 : 0); }
bool Settings::getRememberEsignPinCheckedByDefault() const { return boolValue(kRememberEsignPin, false); }
void Settings::setRememberEsignPinCheckedByDefault(bool v) { setValue(QLatin1String(kRememberEsignPin), v ? 1 : 0); }
bool Settings::getConfirmCacheUse() const { return boolValue(kConfirmCacheUse, false); }
void Settings::setConfirmCacheUse(bool v) { setValue(QLatin1String(kConfirmCacheUse), v ? 1 : 0); }
bool Settings::getConfirmEsignCacheUse() const { return boolValue(kConfirmEsignCacheUse, false); }
void Settings::setConfirmEsignCacheUse(bool v) { setValue(QLatin1String(kConfirmEsignCacheUse), v ? 1 : 0); }

// Only the Minidriver level is consulted; any non-zero level counts as enabled, not just the 4
// that setLogEnabled writes.
bool Settings::isLogEnabled() const { return intValue(kLogLevel, 0) != 0; }

void Settings::setLogEnabled(bool enabled)
{
    for (const char* key : kLogLevelKeys)
        setValue(QLatin1String(key), enabled ? 4 : 0);
}

QString Settings::getLogFile() const { return value(QLatin1String(kLogFile), QString()).toString(); }
void Settings::setLogFile(const QString& path) { setValue(QLatin1String(kLogFile), path); }

QString Settings::getLanguageCode() const
{
    // 1029 & 0x3FF is 5, Czech, and 1051 & 0x3FF is 27, Slovak. Comparing the primary language
    // accepts any regional variant. An absent key gives 0 and so English, as does every other
    // language.
    const int primary = intValue(kLangId, 0) & kPrimaryLanguageMask;
    if (primary == kPrimaryCzech)
        return QStringLiteral("cs");
    if (primary == kPrimarySlovak)
        return QStringLiteral("sk");
    return QStringLiteral("en");
}

void Settings::setLanguageCode(const QString& code)
{
    // Codes other than "cs" and "sk" are stored as English, so getLanguageCode returns "en" after
    // them.
    int id = kLangEnglish;
    if (code == QLatin1String("cs"))
        id = kLangCzech;
    else if (code == QLatin1String("sk"))
        id = kLangSlovak;
    setValue(QLatin1String(kLangId), id);
}

int Settings::getCustomerCode() const { return intValue(kCustomerCode, 0); }
bool Settings::isUpdateEnabled() const { return intValue(kUpdateEnabled, 0) != 0; }
bool Settings::isUpdateEditable() const { return intValue(kUpdateEditable, 0) != 0; }

void Settings::setUpdateEnabled(bool enabled)
{
    // Without a non-zero Update/Editable in the file the request is silently dropped; an absent
    // key counts as not editable.
    if (isUpdateEditable())
        setValue(QLatin1String(kUpdateEnabled), enabled ? 1 : 0);
}
