#pragma once
// Local settings: a named list of typed keys with defaults, loaded from and saved to one
// section of an INI file in one call each. Every value is stored as text: integers in
// decimal, Booleans as "1" and "0".
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

enum TKeyType { ktNone, ktString, ktInteger, ktBool };

// One setting: its key, its type, a default and the current value.
// Typed getters answer only for the matching key type ("", 0, false otherwise);
// typed setters are ignored for another key type.
class TRegItem {
public:
    const QString& KeyName() const { return m_keyName; }
    void SetKeyName(const QString& name) { m_keyName = name; }
    TKeyType KeyType() const { return m_keyType; }
    // A different type resets default and value to the empty value of the new type.
    void SetKeyType(TKeyType type);

    QString GetStringValue() const;
    void SetStringValue(const QString& value);
    int GetIntegerValue() const;
    void SetIntegerValue(int value);
    bool GetBoolValue() const;
    void SetBoolValue(bool value);

    QString GetDefaultString() const;
    void SetDefaultString(const QString& value);
    int GetDefaultInteger() const;
    void SetDefaultInteger(int value);
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);

private:
    QString m_keyName;
    TKeyType m_keyType = ktString;
    QVariant m_default = QString();
    QVariant m_value = QString();
};

// The items of one settings component, in their order.
class TRegItems {
public:
    TRegItems() = default;
    TRegItems(const TRegItems& other) { *this = other; }
    TRegItems& operator=(const TRegItems& other);

    // A new item of type ktString.
    TRegItem& Add();
    // Shorthands for an item with its key, type and default.
    TRegItem& AddString(const QString& keyName, const QString& defaultValue = QString());
    TRegItem& AddInteger(const QString& keyName, int defaultValue = 0);
    TRegItem& AddBool(const QString& keyName, bool defaultValue = false);

    TRegItem& Items(int index) { return *m_items.at(size_t(index)); }
    const TRegItem& Items(int index) const { return *m_items.at(size_t(index)); }
    int Count() const { return int(m_items.size()); }

private:
    std::vector<std::unique_ptr<TRegItem>> m_items;
};

class TCcRegIni {
public:
    QString FileName;     // the INI file
    QString Section;      // key path, backslash-separated; its last part names the INI section

    TRegItems& RegItems() { return m_items; }
    const TRegItems& RegItems() const { return m_items; }
    void SetRegItems(const TRegItems& items) { m_items = items; }

    // The first item whose key equals name regardless of letter case, or nullptr.
    TRegItem* ItemByName(const QString& name);
    // The same for an item the owner declared; one it did not is a fault of the program
    // (std::logic_error), never a null item.
    TRegItem& Item(const QString& name);

    // Reads every item by its type, each falling back to its default; text that is not a
    // number gives the default of an integer or Boolean item.
    void LoadItems();
    // Writes every item by its type. The file is replaced atomically and created with
    // owner-only permissions.
    void SaveItems();

    // The last non-empty part of Section (leading blanks of each part ignored);
    // raises "注册表路径设置错误" when there is none.
    QString GetIniSection() const;

private:
    TRegItems m_items;
};

// A setting declared once: its key, type and default. The owner declares it on its component and
// reads and writes it through it, so no caller repeats a key, a type or a default.
class TStringSetting {
public:
    explicit TStringSetting(QString key, QString defaultValue = QString())
        : Key(std::move(key)), Default(std::move(defaultValue)) {}
    void Declare(TRegItems& items) const { items.AddString(Key, Default); }
    QString Get(TCcRegIni& ini) const { return ini.Item(Key).GetStringValue(); }
    void Set(TCcRegIni& ini, const QString& value) const { ini.Item(Key).SetStringValue(value); }
    QString Key;
    QString Default;
};

class TIntegerSetting {
public:
    explicit TIntegerSetting(QString key, int defaultValue = 0) : Key(std::move(key)), Default(defaultValue) {}
    void Declare(TRegItems& items) const { items.AddInteger(Key, Default); }
    int Get(TCcRegIni& ini) const { return ini.Item(Key).GetIntegerValue(); }
    void Set(TCcRegIni& ini, int value) const { ini.Item(Key).SetIntegerValue(value); }
    QString Key;
    int Default;
};

class TBoolSetting {
public:
    explicit TBoolSetting(QString key, bool defaultValue = false) : Key(std::move(key)), Default(defaultValue) {}
    void Declare(TRegItems& items) const { items.AddBool(Key, Default); }
    bool Get(TCcRegIni& ini) const { return ini.Item(Key).GetBoolValue(); }
    void Set(TCcRegIni& ini, bool value) const { ini.Item(Key).SetBoolValue(value); }
    QString Key;
    bool Default;
};

// A settings integer: decimal text, or hexadecimal with a 0x prefix; anything else fails.
bool ParseSettingInteger(const QString& text, int& value);
