#pragma once
// One root key of our registry ("hive") held in memory, read from and written as text in the
// syntax of the Windows .reg export format (UTF-8). Key paths and value names are matched
// without regard to letter case; the spelling of the first write is kept.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// Registry value kinds, numbered as Windows numbers them.
enum RegistryType : quint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// One named value of a key, with its data in the layout Windows stores it in.
struct RegistryValue {
    // The value's name; empty for the key's default value.
    QString name;
    // The value kind (a RegistryType number; other numbers are kept as they are).
    quint32 type = REG_SZ;
    // The raw data: strings as UTF-16LE with a terminating zero, DWORDs as 4 bytes little-endian.
    QByteArray data;

    // A string value (REG_SZ or REG_EXPAND_SZ).
    static RegistryValue fromString(const QString& name, const QString& text,
                                    quint32 type = REG_SZ);
    // A 32-bit integer value (REG_DWORD).
    static RegistryValue fromDword(const QString& name, quint32 number);
    // A value of raw bytes (REG_BINARY unless told otherwise).
    static RegistryValue fromBytes(const QString& name, const QByteArray& bytes,
                                   quint32 type = REG_BINARY);
    // True for REG_SZ and REG_EXPAND_SZ.
    [[nodiscard]] bool isString() const { return type == REG_SZ || type == REG_EXPAND_SZ; }
    // The text of a string value, up to its terminating zero.
    QString text() const;
    // The number of a REG_DWORD value with exactly 4 bytes of data.
    quint32 dword() const;
};

// The keys and values below one root key.
class RegistryHive {
  public:
    // An empty hive for the root named rootName, e.g. "HKEY_LOCAL_MACHINE".
    explicit RegistryHive(QString rootName);

    // The name of the root key as it appears in the key lines.
    const QString& rootName() const { return rootName_; }

    // Reads .reg text into the hive (on top of what it holds). Answers false when a line could
    // not be understood; the lines that could are read all the same, and error() tells which.
    [[nodiscard]] bool parse(const QString& text);
    // Records a problem with the hive's source (for example undecodable text), as parse() does.
    void setError(const QString& what);
    // The first problem found by parse(), empty when there was none.
    const QString& error() const { return error_; }
    // The hive as .reg text: a header line, then every key in tree order with its values.
    QString toText() const;

    // The parts of a key path: split at backslashes, empty parts (leading, trailing, doubled
    // backslashes) dropped.
    static QStringList splitPath(const QString& path);

    // True when the key exists.
    [[nodiscard]] bool hasKey(const QString& path) const;
    // Creates the key with every missing parent; an existing key is left as it is.
    void createKey(const QString& path);
    // Deletes the key with all its subkeys and values; false when it did not exist.
    [[nodiscard]] bool deleteKey(const QString& path);
    // The value of a key, or nullptr when the key or the value is missing.
    const RegistryValue* value(const QString& path, const QString& name) const;
    // Writes a value, creating the key when missing; the spelling of an existing name stays.
    void setValue(const QString& path, const RegistryValue& value);
    // Deletes a value (not the key); false when it did not exist.
    [[nodiscard]] bool deleteValue(const QString& path, const QString& name);
    // The paths of all keys, in tree order.
    QStringList keyPaths() const;

  private:
    struct Key {
        QStringList parts;
        QList<RegistryValue> values;
    };

    int indexOfKey(const QStringList& parts) const;
    Key& ensureKey(const QStringList& parts);
    static void storeValue(Key& key, const RegistryValue& value);
    // Key index of value lines that belong to no key yet, or to a key that is skipped.
    static constexpr int kNoKey = -1;
    static constexpr int kSkippedKey = -2;
    // Reads a key line; answers the index of the key that the following value lines belong to.
    int readKeyLine(const QString& line, int lineNumber);
    // Reads a value line into the key with the index keyIndex.
    void readValueLine(const QString& line, int lineNumber, int keyIndex);
    void fail(int lineNumber, const QString& what);

    QString rootName_;
    QList<Key> keys_;
    QString error_;
};

}  // namespace platform
