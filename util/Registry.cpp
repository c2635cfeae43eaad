/*
 * Maps operation names to registry reads, writes and deletes on the platform's hive store, and
 * writes and removes uninstall entries. Reads load a copy of a root's RegistryHive and fall back
 * to values the system provides. Writes and deletes go through RegistryStore::update, which runs a
 * callback on the hive and answers true only when the callback answered true and the hive was
 * stored. Integers are stored as 32-bit DWORDs; floating-point numbers as the eight little-endian
 * bytes of a double in a REG_BINARY value. Each public function catches every exception and
 * answers empty, false or Failed.
 */
#include "util/Registry.h"

#include <QLocale>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/RegistryHive.h"
#include "platform/SystemValues.h"

using platform::RegistryHive;
using platform::RegistryStore;
using platform::RegistryValue;

namespace {

// Each Write variant shares its conversion with its Read twin in readAs, so a write answers the
// value exactly as a later read would give it.
enum class Operation { Write, WriteInteger, WriteFloat, Read, ReadInteger, ReadFloat, Delete };

struct OperationName {
    const char* name;
    Operation operation;
};

const OperationName kOperations[] = {
    {"WRITE", Operation::Write},
    {"WRITEINTEGER", Operation::WriteInteger},
    {"WRITEFLOAT", Operation::WriteFloat},
    {"READ", Operation::Read},
    {"READINTEGER", Operation::ReadInteger},
    {"READFLOAT", Operation::ReadFloat},
    {"DELETE", Operation::Delete},
};

// The name is upper-cased before comparing, so "readInteger" finds ReadInteger; an unknown name
// gives nothing, and RegistryAccess then answers empty.
std::optional<Operation> operationNamed(const QString& name) {
    const QString upper = name.toUpper();
    for (const OperationName& row : kOperations)
        if (upper == QLatin1String(row.name)) return row.operation;
    return std::nullopt;
}

// Numbers in the locale's format, without thousands separators.
QLocale numberLocale() {
    QLocale locale;
    // Omit keeps written numbers free of separators; Reject makes a text such as "1,234.5" fail to
    // parse in an English locale instead of reading as 1234.5.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

std::optional<qint32> integerFromText(const QString& text) {
    bool ok = false;
    // Base 10 and the signed 32-bit range: "4294967295" fails rather than wrapping, while "-1" is
    // accepted and later stored as the DWORD 0xFFFFFFFF.
    const qint32 number = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return number;
}

std::optional<double> floatFromText(const QString& text) {
    bool ok = false;
    const double number = numberLocale().toDouble(text.trimmed(), &ok);
    // Only finite doubles are accepted, so infinities and NaN never reach the hive.
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number;
}

// The general number format: up to 15 significant digits, no trailing zeros.
QString floatToText(double number) {
    // With 15 significant digits, 0.1 prints as "0.1" rather than "0.10000000000000001"; a locale
    // with a decimal comma gives "0,1".
    return numberLocale().toString(number, 'g', 15);
}

QByteArray floatBytes(double number) {
    quint64 bits = 0;
    // memcpy copies the double's bit pattern without a type-punning cast; storing it little-endian
    // makes the eight bytes the same on any host, and readAs reverses both steps.
    std::memcpy(&bits, &number, sizeof bits);
    QByteArray data(8, '\0');
    qToLittleEndian(bits, data.data());
    return data;
}

// The value as the read operation reads it; nothing when its kind does not fit.
std::optional<QString> readAs(Operation operation, const RegistryValue& value) {
    switch (operation) {
        case Operation::Write:
        case Operation::Read:
            if (!value.isString()) return std::nullopt;
            return value.text();
        case Operation::WriteInteger:
        case Operation::ReadInteger:
            // A DWORD value of any length other than four bytes is refused; the cast to qint32
            // shows 0xFFFFFFFF as -1, matching what WriteInteger accepted.
            if (value.type != platform::REG_DWORD || value.data.size() != 4) return std::nullopt;
            return QString::number(static_cast<qint32>(value.dword()));
        case Operation::WriteFloat:
        case Operation::ReadFloat: {
            // Only a REG_BINARY value of exactly eight bytes counts as a float; any other binary
            // value reads as empty.
            if (value.type != platform::REG_BINARY || value.data.size() != 8) return std::nullopt;
            const quint64 bits = qFromLittleEndian<quint64>(value.data.constData());
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            return floatToText(number);
        }
        case Operation::Delete:
            break;
    }
    return std::nullopt;
}

// The value to write, made from the caller's text; nothing when the text is not a number.
std::optional<RegistryValue> valueToWrite(Operation operation, const QString& name,
                                          const QString& text) {
    switch (operation) {
        case Operation::Write:
            // Any text makes a valid string value, so Write never fails at this step.
            return RegistryValue::fromString(name, text);
        case Operation::WriteInteger:
            if (const auto number = integerFromText(text))
                return RegistryValue::fromDword(name, static_cast<quint32>(*number));
            return std::nullopt;
        case Operation::WriteFloat:
            if (const auto number = floatFromText(text))
                return RegistryValue::fromBytes(name, floatBytes(*number));
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

QString readOperation(Operation operation, platform::RootKey root, const QString& keyPath,
                      const QString& valueName) {
    RegistryHive hive(RegistryStore::rootName(root));
    (void)RegistryStore::load(root, hive);  // a hive with a damaged line still answers the rest
    if (const RegistryValue* value = hive.value(keyPath, valueName))
        return readAs(operation, *value).value_or(QString());
    const auto provided = platform::systemRegistryValue(root, keyPath, valueName);
    // Only a plain READ takes the system-provided text; the typed reads answer empty for it.
    if (provided && operation == Operation::Read) return *provided;
    return QString();
}

QString writeOperation(Operation operation, platform::RootKey root, const QString& keyPath,
                       const QString& valueName, const QString& text) {
    const auto value = valueToWrite(operation, valueName, text);
    if (!value) return QString();
    QString result;
    const bool written = RegistryStore::update(root, [&](RegistryHive& hive) {
        hive.setValue(keyPath, *value);
        // The value is read back inside the same update, so the answer is what was stored:
        // WRITEFLOAT with "1.50" answers "1.5".
        result = readAs(operation, *hive.value(keyPath, valueName)).value_or(QString());
        return true;
    });
    // If the hive could not be stored, the read-back text is dropped and the answer is empty.
    return written ? result : QString();
}

void deleteOperation(platform::RootKey root, const QString& keyPath, const QString& valueName) {
    RegistryHive hive(RegistryStore::rootName(root));
    (void)RegistryStore::load(root, hive);  // a hive with a damaged line still answers the rest
    // A first look at a loaded copy means that deleting a missing value never calls update and
    // never rewrites the hive.
    if (!hive.value(keyPath, valueName)) return;  // nothing to delete: leave the hive untouched
    // DELETE answers empty text either way; a caller that must know reads the value back.
    (void)RegistryStore::update(root, [&](RegistryHive& hive) {
        // Checked again on the hive inside update; a false answer leaves that hive unstored.
        return hive.hasKey(keyPath) && hive.deleteValue(keyPath, valueName);
    });
}

QString uninstallKey(const QString& keyName) {
    // UNINSTALL_KEY ends with a backslash, so "App" becomes the path of the entry "App" directly
    // below it.
    return QLatin1String(UNINSTALL_KEY) + keyName;
}

// Whose a string value is: absent, accepted by ours, or foreign.
RegistryDeletion Judge(const RegistryValue* value,
                       const std::function<bool(const QString&)>& ours) {
    if (!value) return RegistryDeletion::Absent;
    // A value that is not a string counts as foreign without asking ours, so ours only ever sees
    // string data.
    return value->isString() && ours(value->text()) ? RegistryDeletion::Deleted
                                                    : RegistryDeletion::Foreign;
}

// Deletes with remove from the root's hive when judge answers Deleted; both under the hive's
// lock.
RegistryDeletion DeleteJudged(platform::RootKey root,
                              const std::function<RegistryDeletion(const RegistryHive&)>& judge,
                              const std::function<bool(RegistryHive&)>& remove) {
    std::optional<RegistryDeletion> judged;
    const bool written = RegistryStore::update(root, [&](RegistryHive& hive) {
        judged = judge(hive);
        return *judged == RegistryDeletion::Deleted && remove(hive);
    });
    // written can be true only when judge answered Deleted and remove succeeded, because the
    // callback answers false otherwise.
    if (written) return RegistryDeletion::Deleted;
    // judged is set only when update ran the callback; then a Deleted that was not written means
    // remove or storing failed, and any other verdict stands as found.
    if (judged) return *judged == RegistryDeletion::Deleted ? RegistryDeletion::Failed : *judged;
    // The hive could not be locked or read completely: judge what can be read of it. What is
    // ours stays and counts as failed.
    RegistryHive hive(RegistryStore::rootName(root));
    (void)RegistryStore::load(root, hive);  // a hive with a damaged line still answers the rest
    const RegistryDeletion found = judge(hive);
    return found == RegistryDeletion::Deleted ? RegistryDeletion::Failed : found;
}

}  // namespace

QString RegistryAccess(const QString& operation, platform::RootKey rootKey, const QString& keyPath,
                       const QString& valueName, const QString& value) {
    try {
        const auto op = operationNamed(operation);
        // An unknown root has no hive name and is refused before any hive is loaded.
        if (!op || RegistryStore::rootName(rootKey).isEmpty()) return QString();
        switch (*op) {
            case Operation::Read:
            case Operation::ReadInteger:
            case Operation::ReadFloat:
                return readOperation(*op, rootKey, keyPath, valueName);
            case Operation::Write:
            case Operation::WriteInteger:
            case Operation::WriteFloat:
                return writeOperation(*op, rootKey, keyPath, valueName, value);
            case Operation::Delete:
                deleteOperation(rootKey, keyPath, valueName);
                return QString();
        }
    } catch (...) {
    }
    // Reached only after a caught exception, since every switch case returns.
    return QString();
}

bool RegisterUninstall(const QString& keyName, const QString& displayName,
                       const QString& displayIcon, const QString& displayVersion,
                       const QString& publisher, const QString& uninstallCommand) {
    try {
        const QString key = uninstallKey(keyName);
        // All five values are set in one callback, so they are stored by one update or not at all.
        return RegistryStore::update(HKEY_LOCAL_MACHINE, [&](RegistryHive& hive) {
            hive.setValue(key,
                          RegistryValue::fromString(QStringLiteral("DisplayIcon"), displayIcon));
            hive.setValue(key,
                          RegistryValue::fromString(QStringLiteral("DisplayName"), displayName));
            hive.setValue(
                key, RegistryValue::fromString(QStringLiteral("DisplayVersion"), displayVersion));
            hive.setValue(key, RegistryValue::fromString(QStringLiteral("Publisher"), publisher));
            hive.setValue(key, RegistryValue::fromString(QStringLiteral("UninstallString"),
                                                         uninstallCommand));
            return true;
        });
    } catch (...) {
        return false;
    }
}

bool UnregisterUninstall(const QString& keyName) {
    try {
        // An empty name would name the list of all removal entries: never delete that.
        if (RegistryHive::splitPath(keyName).isEmpty()) return false;
        const QString key = uninstallKey(keyName);
        // present starts true, so if update never runs the callback the failure is not mistaken
        // for a missing entry.
        bool present = true;
        const bool written = RegistryStore::update(HKEY_LOCAL_MACHINE, [&](RegistryHive& hive) {
            present = hive.deleteKey(key);
            return present;
        });
        // A deleteKey that finds nothing sets present false; nothing is written, yet the call
        // still counts as a success.
        return written || !present;
    } catch (...) {
        return false;
    }
}

RegistryDeletion DeleteRegistryValueIf(platform::RootKey rootKey, const QString& keyPath,
                                       const QString& valueName,
                                       const std::function<bool(const QString& value)>& ours) {
    try {
        // An unknown root answers Absent, not Failed, because no hive could hold the value.
        if (RegistryStore::rootName(rootKey).isEmpty()) return RegistryDeletion::Absent;
        return DeleteJudged(
            rootKey,
            [&](const RegistryHive& hive) { return Judge(hive.value(keyPath, valueName), ours); },
            [&](RegistryHive& hive) { return hive.deleteValue(keyPath, valueName); });
    } catch (...) {
        return RegistryDeletion::Failed;
    }
}

RegistryDeletion UnregisterUninstallIf(
    const QString& keyName, const std::function<bool(const QString& uninstallCommand)>& ours) {
    try {
        // An empty name would name the list of all removal entries: never that.
        if (RegistryHive::splitPath(keyName).isEmpty()) return RegistryDeletion::Foreign;
        const QString key = uninstallKey(keyName);
        const QString command = QStringLiteral("UninstallString");
        return DeleteJudged(
            HKEY_LOCAL_MACHINE,
            [&](const RegistryHive& hive) {
                // An entry without its command is no entry of ours.
                if (hive.hasKey(key) && !hive.value(key, command)) return RegistryDeletion::Foreign;
                // A missing key leaves the value null, so Judge answers Absent.
                return Judge(hive.value(key, command), ours);
            },
            [&](RegistryHive& hive) { return hive.deleteKey(key); });
    } catch (...) {
        return RegistryDeletion::Failed;
    }
}
