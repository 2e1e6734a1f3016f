/*
 * Keeps a list of typed settings and carries them to and from one section of an INI file. Each
 * item holds a key, a type, a default and a value, and its accessors work only for the matching
 * type. LoadItems overwrites every typed value with the file's or the default, and SaveItems
 * writes the current values back. Both go by FileName and the last part of Section, so these must
 * be set, and the items declared, before either call.
 */
#include "core/CcRegIni.h"

#include <stdexcept>

#include "platform/dataset/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

// --- TRegItem ---

namespace {

QVariant EmptyValue(TKeyType type)
{
    switch (type) {
    case ktString: return QString();
    case ktInteger: return 0;
    case ktBool: return false;
    case ktNone: break;
    }
    return QVariant();
}

} // namespace

void TRegItem::SetKeyType(TKeyType type)
{
    // Setting the same type again keeps the value and the default; a real change drops both, so
    // the type has to be set before them.
    if (type == m_keyType)
        return;
    m_keyType = type;
    m_default = EmptyValue(type);
    m_value = EmptyValue(type);
}

// The getters do not convert: an integer item holding 5 gives "" here, not "5".
QString TRegItem::GetStringValue() const { return m_keyType == ktString ? m_value.toString() : QString(); }
int TRegItem::GetIntegerValue() const { return m_keyType == ktInteger ? m_value.toInt() : 0; }
bool TRegItem::GetBoolValue() const { return m_keyType == ktBool && m_value.toBool(); }
QString TRegItem::GetDefaultString() const { return m_keyType == ktString ? m_default.toString() : QString(); }
int TRegItem::GetDefaultInteger() const { return m_keyType == ktInteger ? m_default.toInt() : 0; }
bool TRegItem::GetDefaultBool() const { return m_keyType == ktBool && m_default.toBool(); }

void TRegItem::SetStringValue(const QString& value)
{
    // A call of the wrong type is ignored without an error, and the old value stays.
    if (m_keyType == ktString)
        m_value = value;
}

void TRegItem::SetIntegerValue(int value)
{
    if (m_keyType == ktInteger)
        m_value = value;
}

void TRegItem::SetBoolValue(bool value)
{
    if (m_keyType == ktBool)
        m_value = value;
}

void TRegItem::SetDefaultString(const QString& value)
{
    if (m_keyType == ktString)
        m_default = value;
}

void TRegItem::SetDefaultInteger(int value)
{
    if (m_keyType == ktInteger)
        m_default = value;
}

void TRegItem::SetDefaultBool(bool value)
{
    if (m_keyType == ktBool)
        m_default = value;
}

// --- TRegItems ---

TRegItems& TRegItems::operator=(const TRegItems& other)
{
    if (this == &other)
        return *this;
    // The copies are built aside, so if one throws the target keeps its old items. Each item is
    // cloned, so the two lists share nothing; references to the target's former items become
    // invalid.
    std::vector<std::unique_ptr<TRegItem>> copy;
    copy.reserve(other.m_items.size());
    for (const auto& item : other.m_items)
        copy.push_back(std::make_unique<TRegItem>(*item));
    m_items = std::move(copy);
    return *this;
}

TRegItem& TRegItems::Add()
{
    // The list holds pointers, so the returned reference stays valid when later additions make the
    // vector grow.
    m_items.push_back(std::make_unique<TRegItem>());
    return *m_items.back();
}

TRegItem& TRegItems::AddString(const QString& keyName, const QString& defaultValue)
{
    TRegItem& item = Add();
    item.SetKeyName(keyName);
    // Both setters do nothing unless the item is a string, so this relies on a new item starting
    // as ktString.
    item.SetDefaultString(defaultValue);
    item.SetStringValue(defaultValue);
    return item;
}

TRegItem& TRegItems::AddInteger(const QString& keyName, int defaultValue)
{
    TRegItem& item = Add();
    item.SetKeyName(keyName);
    // Must come before the two setters, which would otherwise ignore the number.
    item.SetKeyType(ktInteger);
    item.SetDefaultInteger(defaultValue);
    item.SetIntegerValue(defaultValue);
    return item;
}

TRegItem& TRegItems::AddBool(const QString& keyName, bool defaultValue)
{
    TRegItem& item = Add();
    item.SetKeyName(keyName);
    item.SetKeyType(ktBool);
    item.SetDefaultBool(defaultValue);
    item.SetBoolValue(defaultValue);
    return item;
}

// --- TCcRegIni ---

bool ParseSettingInteger(const QString& text, int& value)
{
    // On failure the caller's value is left untouched. " 42 " gives 42 and "0x1F" gives 31, while
    // "12a" is refused.
    const QString t = text.trimmed();
    bool ok = false;
    int parsed = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        // toInt would accept a sign or blanks after the prefix; a hexadecimal setting has neither.
        for (QChar c : digits) {
            const char16_t u = c.unicode();
            if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
                return false;
        }
        // Parsed as unsigned so that all 32 bits can be given: "0xFFFFFFFF" becomes -1.
        // "0x100000000" overflows and a bare "0x" has no digits, so both fail.
        const uint u = digits.toUInt(&ok, 16);
        parsed = int(u);
    } else {
        parsed = t.toInt(&ok, 10);
    }
    if (!ok)
        return false;
    value = parsed;
    return true;
}

TRegItem* TCcRegIni::ItemByName(const QString& name)
{
    // Where two items share a name, the first one added is found.
    for (int i = 0; i < m_items.Count(); ++i) {
        if (m_items.Items(i).KeyName().compare(name, Qt::CaseInsensitive) == 0)
            return &m_items.Items(i);
    }
    return nullptr;
}

TRegItem& TCcRegIni::Item(const QString& name)
{
    TRegItem* item = ItemByName(name);
    // An unknown name counts as a programming error here; ItemByName returns null for it instead.
    if (!item)
        throw std::logic_error("setting not declared: " + name.toStdString());
    return *item;
}

QString TCcRegIni::GetIniSection() const
{
    QString last;
    const QStringList parts = Section.split(QLatin1Char('\\'));
    for (const QString& part : parts) {
        qsizetype start = 0;
        while (start < part.size() && part.at(start) == QLatin1Char(' '))
            ++start;
        if (start < part.size())
            last = part.mid(start);
    }
    if (last.isEmpty())
        throw AppError(QStringLiteral("注册表路径设置错误"));
    return last;
}

namespace {

QString SettingText(const QVariant& value)
{
    // A hand-edited value with an unquoted comma comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

void TCcRegIni::LoadItems()
{
    // Taken first, so that a bad path throws before any item changes.
    const QString section = GetIniSection();
    QSettings settings(FileName, QSettings::IniFormat);
    settings.beginGroup(section);
    for (int i = 0; i < m_items.Count(); ++i) {
        TRegItem& item = m_items.Items(i);
        const QString& key = item.KeyName();
        const bool present = settings.contains(key);
        const QString text = present ? SettingText(settings.value(key)) : QString();
        int number = 0;
        switch (item.KeyType()) {
        case ktString:
            // A key that is present but empty gives "", not the default.
            item.SetStringValue(present ? text : item.GetDefaultString());
            break;
        case ktInteger:
            // Text that is no number counts like a missing key and gives the default.
            item.SetIntegerValue(present && ParseSettingInteger(text, number) ? number : item.GetDefaultInteger());
            break;
        case ktBool:
            // Any number other than 0 is true, so "2" is true; the word "true" does not parse and
            // gives the default.
            item.SetBoolValue(present && ParseSettingInteger(text, number) ? number != 0 : item.GetDefaultBool());
            break;
        case ktNone:
            break;
        }
    }
}

void TCcRegIni::SaveItems()
{
    // Taken first, so that a bad path throws before a folder or file is created.
    const QString section = GetIniSection();
    const QFileInfo info(FileName);
    QDir().mkpath(info.absolutePath());
    if (!info.exists()) {
        // Settings may hold addresses and accounts: only the owner reads them.
        QFile create(FileName);
        // NewOnly makes the open fail if the file has appeared since the check, which leaves that
        // file as it is. A failure is passed over here; the status check at the end reports
        // whether the settings could be written.
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            create.close();
    }
    QSettings settings(FileName, QSettings::IniFormat);
    settings.beginGroup(section);
    for (int i = 0; i < m_items.Count(); ++i) {
        const TRegItem& item = m_items.Items(i);
        switch (item.KeyType()) {
        case ktString:
            settings.setValue(item.KeyName(), item.GetStringValue());
            break;
        case ktInteger:
            // Written in decimal, so a setting read as "0x1F" is saved as "31".
            settings.setValue(item.KeyName(), QString::number(item.GetIntegerValue()));
            break;
        case ktBool:
            // Written as a digit because LoadItems parses booleans as integers; a plain bool would
            // be stored as "true" and read back as the default.
            settings.setValue(item.KeyName(), item.GetBoolValue() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case ktNone:
            break;
        }
    }
    settings.endGroup();
    // setValue may only hold the change in memory; sync writes it now, so that the status below
    // covers the write itself.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw AppError(QStringLiteral("无法保存设置文件：%1").arg(FileName));
}
