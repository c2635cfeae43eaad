#include "util/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <vector>

#include "platform/FileLock.h"
#include "util/Cp1252.h"

namespace {

// Line end of the lines this code adds.
const QString kCrLf = QStringLiteral("\r\n");

// Blanks around names and values: space, tab, line-end and other control characters.
[[nodiscard]] bool isBlank(QChar c) {
    return c.unicode() <= ' ';
}

QString trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin).toString();
}

[[nodiscard]] bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file: its text and its own line end ("\r\n", "\n" or none on the last line).
struct Line {
    QString text;
    QString end;
};

enum class Kind { Blank, Comment, Section, Key };

// What a line is; for a section its name, for a key its name and raw value. A line without '='
// is a key without a value: it reads as empty and a write gives it one.
struct Parsed {
    Kind kind = Kind::Blank;
    QString name;
    QString value;
};

Parsed parse(const QString& text) {
    const QString line = trimmed(text);
    if (line.isEmpty()) return {Kind::Blank, {}, {}};
    if (line.startsWith(';')) return {Kind::Comment, {}, {}};
    if (line.startsWith('[')) {
        // The name ends at the last ']'; without one the line is no section header.
        const qsizetype close = line.lastIndexOf(']');
        if (close > 0) return {Kind::Section, trimmed(QStringView(line).mid(1, close - 1)), {}};
    }
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return {Kind::Key, line, {}};
    return {Kind::Key, trimmed(QStringView(line).left(eq)), trimmed(QStringView(line).mid(eq + 1))};
}

// The lines of a file as read from disk.
class IniText {
  public:
    // Reads fileName; a missing file gives no lines. Empty optional when it cannot be read.
    static std::optional<IniText> load(const QString& fileName) {
        IniText ini;
        const QFileInfo info(fileName);
        if (!info.exists()) return ini;
        QFile file(fileName);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return std::nullopt;
        const QString text = FromCp1252(bytes);
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype nl = text.indexOf('\n', start);
            const qsizetype stop = nl < 0 ? text.size() : nl + 1;
            Line line{text.mid(start, stop - start), {}};
            if (line.text.endsWith(kCrLf)) {
                line.text.chop(2);
                line.end = kCrLf;
            } else if (line.text.endsWith('\n')) {
                line.text.chop(1);
                line.end = QStringLiteral("\n");
            }
            ini.lines_.push_back(std::move(line));
            start = stop;
        }
        return ini;
    }

    // True when the last line ends in a line break (or there are no lines).
    bool endsWithLineBreak() const { return lines_.empty() || !lines_.back().end.isEmpty(); }

    // Number of lines.
    qsizetype count() const { return static_cast<qsizetype>(lines_.size()); }
    // Line i as parsed.
    Parsed at(qsizetype i) const { return parse(lines_[i].text); }

    // Index of the header of the first section named name at or after from, or -1.
    qsizetype findSection(const QString& name, qsizetype from = 0) const {
        for (qsizetype i = from; i < count(); ++i) {
            const Parsed p = at(i);
            if (p.kind == Kind::Section && !p.name.isEmpty() && sameName(p.name, name)) return i;
        }
        return -1;
    }

    // Index just past the last line of the section whose header is at header.
    qsizetype sectionEnd(qsizetype header) const {
        for (qsizetype i = header + 1; i < count(); ++i) {
            if (at(i).kind == Kind::Section) return i;
        }
        return count();
    }

    // Index of the first line of the section at header that holds key, or -1.
    qsizetype findKey(qsizetype header, const QString& key) const {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const Parsed p = at(i);
            if (p.kind == Kind::Key && sameName(p.name, key)) return i;
        }
        return -1;
    }

    // Replaces the text of line i, keeping its line end.
    void replace(qsizetype i, const QString& text) { lines_[i].text = text; }

    // Inserts a line ending in CRLF before line i (count() appends); a line before it that had no
    // line end gets one.
    void insert(qsizetype i, const QString& text) {
        if (i > 0 && lines_[i - 1].end.isEmpty()) lines_[i - 1].end = kCrLf;
        lines_.insert(lines_.begin() + i, Line{text, kCrLf});
    }

    // Removes line i.
    void remove(qsizetype i) { lines_.erase(lines_.begin() + i); }

    // The file's bytes.
    QByteArray bytes() const {
        QString text;
        for (const Line& line : lines_) text += line.text + line.end;
        return ToCp1252(text);
    }

  private:
    std::vector<Line> lines_;
};

// A writer that holds a folder's lock longer than this is taken to hang; the write then fails.
constexpr int kFolderLockTimeoutMs = 10000;

// The exclusive lock of the folder that an INI file lies in, so that the read-modify-write of
// one process cannot undo another's. It is a lock on the folder itself, so no lock file is left
// in the installation directory; a folder that cannot be opened for it (no read permission) is
// written without the lock, while one that another writer holds too long fails the write.
class FolderLock {
  public:
    explicit FolderLock(const QString& fileName)
        : lock_(QFileInfo(fileName).absolutePath(), false, kFolderLockTimeoutMs) {}
    // True when this process holds the lock.
    bool held() const { return lock_.held(); }
    // True when another writer held the lock too long.
    bool failed() const { return lock_.timedOut(); }

  private:
    platform::ExclusiveLock lock_;
};

// Replaces fileName by a file holding bytes: written beside it, synced, renamed over it. Under
// the folder's lock the work files that killed writers left are removed first (a look through the
// folder: only here, not for each appended line, since an installation folder holds thousands).
[[nodiscard]] bool save(const QString& fileName, const QByteArray& bytes, const FolderLock& lock) {
    if (lock.held()) platform::RemoveStaleWorkFiles(fileName);
    return platform::ReplaceFileContents(fileName, bytes);
}

// True when the directory that fileName lies in exists.
[[nodiscard]] bool directoryExists(const QString& fileName) {
    return !fileName.isEmpty() && QFileInfo(QFileInfo(fileName).absolutePath()).isDir();
}

[[nodiscard]] bool hasLineBreak(const QString& text) {
    return text.contains('\n') || text.contains('\r');
}

// True when every character has a Windows-1252 code.
[[nodiscard]] bool encodable(const QString& text) {
    bool ok = false;
    ToCp1252(text, &ok);
    return ok;
}

// True when section, key and value can be written so that they read back as given.
[[nodiscard]] bool storable(const QString& section, const QString& key, const QString& value) {
    if (section.isEmpty() || key.isEmpty()) return false;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    if (key.contains('=') || key.startsWith(';') || key.startsWith('[')) return false;
    return encodable(section) && encodable(key) && encodable(value);
}

// One pair of matching enclosing quotes removed.
QString unquoted(const QString& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

}  // namespace

bool WriteIniValue(const QString& fileName, const QString& section, const QString& key,
                   const QString& value) {
    try {
        const QString sectionName = trimmed(section);
        const QString keyName = trimmed(key);
        if (!storable(sectionName, keyName, value) || !directoryExists(fileName)) return false;
        const FolderLock lock(fileName);
        if (lock.failed()) return false;
        std::optional<IniText> ini = IniText::load(fileName);
        if (!ini) return false;

        const qsizetype header = ini->findSection(sectionName);
        if (header < 0) {
            ini->insert(ini->count(), '[' + sectionName + ']');
            ini->insert(ini->count(), keyName + '=' + value);
        } else if (const qsizetype line = ini->findKey(header, keyName); line >= 0) {
            ini->replace(line, ini->at(line).name + '=' + value);
        } else {
            // After the last line of the section that is not blank, so that blank lines that
            // separate it from the next section stay where they are.
            qsizetype after = ini->sectionEnd(header);
            while (after > header + 1 && ini->at(after - 1).kind == Kind::Blank) --after;
            ini->insert(after, keyName + '=' + value);
        }
        return save(fileName, ini->bytes(), lock);
    } catch (...) {
        return false;
    }
}

QString ReadIniValue(const QString& fileName, const QString& section, const QString& key,
                     const QString& def) {
    try {
        const std::optional<IniText> ini = IniText::load(fileName);
        if (!ini) return def;
        const qsizetype header = ini->findSection(trimmed(section));
        if (header < 0) return def;
        const qsizetype line = ini->findKey(header, trimmed(key));
        if (line < 0) return def;
        const QString value = unquoted(ini->at(line).value).left(kIniValueMaxLength);
        return value.isEmpty() ? def : value;
    } catch (...) {
        return def;
    }
}

bool EraseIniSection(const QString& fileName, const QString& section) {
    try {
        if (!directoryExists(fileName)) return false;
        const FolderLock lock(fileName);
        if (lock.failed()) return false;
        std::optional<IniText> ini = IniText::load(fileName);
        if (!ini) return false;
        const QString name = trimmed(section);
        bool changed = false;
        for (qsizetype header = ini->findSection(name); header >= 0;
             header = ini->findSection(name, header)) {
            // Header, keys and blank lines go; comment lines stay where they are.
            for (qsizetype i = ini->sectionEnd(header) - 1; i >= header; --i) {
                if (ini->at(i).kind != Kind::Comment) ini->remove(i);
            }
            changed = true;
        }
        return !changed || save(fileName, ini->bytes(), lock);
    } catch (...) {
        return false;
    }
}

IniFileSnapshot::IniFileSnapshot(const QString& fileName) {
    try {
        const std::optional<IniText> ini = IniText::load(fileName);
        if (!ini) return;
        // As ReadIniValue: the first section of a name counts, and in it the first key of a name;
        // a header without a name ends a section but is never found itself.
        QString current;  // empty while no findable section is open
        for (qsizetype i = 0; i < ini->count(); ++i) {
            const Parsed p = ini->at(i);
            if (p.kind == Kind::Section) {
                const QString name = p.name.toCaseFolded();
                current = p.name.isEmpty() || sections_.contains(name) ? QString() : name;
                if (!current.isEmpty()) sections_.insert(current, {});
            } else if (p.kind == Kind::Key && !current.isEmpty()) {
                QHash<QString, QString>& keys = sections_[current];
                const QString name = p.name.toCaseFolded();
                if (!keys.contains(name)) keys.insert(name, p.value);
            }
        }
    } catch (...) {
        sections_.clear();
    }
}

QString IniFileSnapshot::value(const QString& section, const QString& key,
                               const QString& def) const {
    const auto s = sections_.constFind(trimmed(section).toCaseFolded());
    if (s == sections_.cend()) return def;
    const auto k = s->constFind(trimmed(key).toCaseFolded());
    if (k == s->cend()) return def;
    const QString value = unquoted(*k).left(kIniValueMaxLength);
    return value.isEmpty() ? def : value;
}

QStringList IniFileSnapshot::keys(const QString& section) const {
    return sections_.value(trimmed(section).toCaseFolded()).keys();
}

IniAppender::IniAppender(QString fileName) : fileName_(std::move(fileName)) {}

bool IniAppender::unchanged() const {
    struct stat info {};
    return file_.isOpen() && ::stat(QFile::encodeName(fileName_).constData(), &info) == 0 &&
           static_cast<quint64>(info.st_ino) == inode_ && info.st_size == size_;
}

bool IniAppender::load() {
    file_.close();
    lastSection_.clear();
    lastKeys_.clear();
    const std::optional<IniText> ini = IniText::load(fileName_);
    if (!ini || ini->count() == 0) return false;
    // A new key goes after the last line of its section that is not blank: the end of the file
    // when the section is the last one, is the first of its name and the file ends in a line
    // that is not blank.
    qsizetype header = ini->count() - 1;
    while (header >= 0 && ini->at(header).kind != Kind::Section) --header;
    if (header < 0 || ini->at(ini->count() - 1).kind == Kind::Blank) return false;
    const QString name = ini->at(header).name;
    if (name.isEmpty() || ini->findSection(name) != header) return false;
    for (qsizetype i = header + 1; i < ini->count(); ++i) {
        const Parsed p = ini->at(i);
        if (p.kind == Kind::Key) lastKeys_.insert(p.name.toCaseFolded());
    }
    file_.setFileName(fileName_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
    struct stat info {};
    if (::fstat(file_.handle(), &info) != 0) {
        file_.close();
        return false;
    }
    inode_ = static_cast<quint64>(info.st_ino);
    size_ = info.st_size;
    lastSection_ = name.toCaseFolded();
    endsWithLineBreak_ = ini->endsWithLineBreak();
    return true;
}

bool IniAppender::sync() {
    return !file_.isOpen() || ::fdatasync(file_.handle()) == 0;
}

bool IniAppender::write(const QString& section, const QString& key, const QString& value) {
    try {
        const QString sectionName = trimmed(section);
        const QString keyName = trimmed(key);
        const QString folded = keyName.toCaseFolded();
        {
            // Under the folder's lock, so that no other writer replaces the file between the
            // check that it is unchanged and the append.
            const FolderLock lock(fileName_);
            if (lock.failed()) return false;
            if (storable(sectionName, keyName, value) && (unchanged() || load()) &&
                sectionName.toCaseFolded() == lastSection_ && !lastKeys_.contains(folded)) {
                // What WriteIniValue would insert: the line, and a line end for the line before.
                const QByteArray bytes = (endsWithLineBreak_ ? QByteArray() : QByteArray("\r\n")) +
                                         ToCp1252(keyName + '=' + value) + "\r\n";
                if (file_.write(bytes) == bytes.size()) {
                    size_ += bytes.size();
                    endsWithLineBreak_ = true;
                    lastKeys_.insert(folded);
                    return true;
                }
                // Take back a part that may have been written, so that no cut line stays.
                file_.resize(size_);
                file_.close();
                return false;
            }
            file_.close();
        }
        return WriteIniValue(fileName_, section, key, value);  // takes the lock itself
    } catch (...) {
        file_.close();
        return false;
    }
}
