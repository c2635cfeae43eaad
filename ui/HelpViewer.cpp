#include "ui/HelpViewer.h"

#include <chm_lib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QtEndian>

#include "ui/MoxFont.h"

namespace {

// Pages of the help file are addressed as chm:///path.
const QString kScheme = QStringLiteral("chm");

// The largest object, and the most content of all objects, taken from a help file; a damaged
// file may claim any length.
constexpr quint32 kMaxObjectLength = 32 * 1024 * 1024;
constexpr qsizetype kMaxContentLength = 64 * 1024 * 1024;
// The longest path of an object.
constexpr quint32 kMaxPathLength = 4096;
// The longest stream: the content and the paths and lengths of the objects.
constexpr qsizetype kMaxStreamLength = kMaxContentLength + 16 * 1024 * 1024;
// How long the reading child may take before it is taken to hang.
constexpr int kReadTimeoutMs = 20000;

QString normalisedPath(const QString& path) {
    QString p = path;
    while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
    return QLatin1Char('/') + p;
}

// The key of an object: chmlib finds paths without regard to ASCII case.
QString objectKey(const QString& path) {
    return normalisedPath(path).toLower();
}

// Writes all of size bytes to fd; false when the reader went away.
[[nodiscard]] bool writeAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

[[nodiscard]] bool writeLength(int fd, quint32 length) {
    const quint32 le = qToLittleEndian(length);
    return writeAll(fd, &le, sizeof le);
}

// What the child's enumeration carries: the pipe and the bytes sent so far.
struct ChildStream {
    int fd;
    qsizetype sent = 0;
};

// Sends one object of the file through the pipe; directories and objects beyond any help page
// are left out.
int sendObject(chmFile* file, chmUnitInfo* info, void* context) {
    auto* stream = static_cast<ChildStream*>(context);
    const size_t pathLength = ::strnlen(info->path, sizeof info->path);
    if ((info->flags & CHM_ENUMERATE_DIRS) || pathLength == 0 || pathLength > kMaxPathLength ||
        info->length > kMaxObjectLength)
        return CHM_ENUMERATOR_CONTINUE;
    if (stream->sent + qsizetype(info->length) > kMaxContentLength) return CHM_ENUMERATOR_FAILURE;
    QByteArray content(static_cast<qsizetype>(info->length), Qt::Uninitialized);
    const LONGINT64 got = chm_retrieve_object(
        file, info, reinterpret_cast<unsigned char*>(content.data()), 0, info->length);
    if (got < 0) return CHM_ENUMERATOR_CONTINUE;
    const bool sent = writeLength(stream->fd, quint32(pathLength)) &&
                      writeAll(stream->fd, info->path, pathLength) &&
                      writeLength(stream->fd, quint32(got)) &&
                      writeAll(stream->fd, content.constData(), size_t(got));
    stream->sent += qsizetype(got);
    return sent ? CHM_ENUMERATOR_CONTINUE : CHM_ENUMERATOR_FAILURE;
}

// The reading child: opens the file with chmlib and sends its objects; exit code 0 when all went
// through. A fault of chmlib ends the child, not the setup.
[[noreturn]] void readInChild(const QByteArray& path, int fd) {
    for (int signal : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT}) ::signal(signal, SIG_DFL);
    chmFile* file = chm_open(path.constData());
    if (!file) ::_exit(1);
    ChildStream stream{fd};
    const bool all = chm_enumerate(file, CHM_ENUMERATE_ALL, sendObject, &stream) != 0;
    ::_exit(all && writeLength(fd, 0) ? 0 : 1);
}

// Reads what the child sends until it closes the pipe, at most until the deadline and the most a
// help file may hold; false when either was passed.
[[nodiscard]] bool readFromChild(int fd, QByteArray& stream, const QDeadlineTimer& deadline) {
    char buffer[65536];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (stream.size() + n > kMaxStreamLength) return false;
        stream.append(buffer, n);
    }
}

// The next length of a stream, moving at on; false at its end.
[[nodiscard]] bool takeLength(const QByteArray& stream, qsizetype& at, quint32& length) {
    if (stream.size() - at < 4) return false;
    length = qFromLittleEndian<quint32>(stream.constData() + at);
    at += 4;
    return true;
}

}  // namespace

QByteArray ReadChmObjects(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) return QByteArray();
    const QByteArray path = QFile::encodeName(fileName);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return QByteArray();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        readInChild(path, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    QByteArray stream;
    const bool complete =
        child > 0 && readFromChild(pipeFds[0], stream, QDeadlineTimer(kReadTimeoutMs));
    ::close(pipeFds[0]);
    if (child < 0) return QByteArray();
    if (!complete) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return QByteArray();
    }
    const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return complete && ended ? stream : QByteArray();
}

TChmFile::TChmFile(const QString& fileName) {
    // The outcome is kept in the object: isOpen() answers it.
    (void)load(ReadChmObjects(fileName));
}

bool TChmFile::load(const QByteArray& stream) {
    if (stream.size() > kMaxStreamLength) return false;
    QHash<QString, QByteArray> objects;
    qsizetype at = 0;
    quint32 pathLength = 0;
    for (;;) {
        if (!takeLength(stream, at, pathLength)) return false;  // cut before the end mark
        if (pathLength == 0) break;
        quint32 length = 0;
        if (pathLength > kMaxPathLength || stream.size() - at < qsizetype(pathLength)) return false;
        const QString path = QString::fromUtf8(stream.constData() + at, pathLength);
        at += pathLength;
        if (!takeLength(stream, at, length) || length > kMaxObjectLength ||
            stream.size() - at < qsizetype(length))
            return false;
        objects.insert(objectKey(path), stream.mid(at, length));
        at += length;
    }
    if (at != stream.size()) return false;  // something after the end mark
    objects_ = std::move(objects);
    open_ = true;
    return true;
}

bool TChmFile::contains(const QString& path) const {
    return objects_.contains(objectKey(path));
}

QByteArray TChmFile::read(const QString& path) const {
    return objects_.value(objectKey(path));
}

QString TChmFile::topicOfContext(int context) const {
    // #IVB: a length, then pairs of (context number, offset of the topic's name in #STRINGS).
    const QByteArray ivb = read(QStringLiteral("/#IVB"));
    const QByteArray strings = read(QStringLiteral("/#STRINGS"));
    for (qsizetype at = 4; at + 8 <= ivb.size(); at += 8) {
        const quint32 number = qFromLittleEndian<quint32>(ivb.constData() + at);
        const quint32 offset = qFromLittleEndian<quint32>(ivb.constData() + at + 4);
        if (number != static_cast<quint32>(context) || offset >= strings.size()) continue;
        const qsizetype end = strings.indexOf('\0', offset);
        const QString name = QString::fromLatin1(
            strings.mid(offset, end < 0 ? -1 : end - static_cast<qsizetype>(offset)));
        // Compilers store the topic as written in the project, sometimes with the directory
        // the project was compiled in; the topics themselves lie at the root of the file.
        if (contains(name)) return normalisedPath(name);
        const QString base = normalisedPath(name.section(QLatin1Char('/'), -1).section('\\', -1));
        if (contains(base)) return base;
    }
    return QString();
}

TChmBrowser::TChmBrowser(const TChmFile* chm, QWidget* owner) : QTextBrowser(owner), chm_(chm) {
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl target = source().resolved(link);
        if (target.scheme() == kScheme) setSource(target);
    });
}

QVariant TChmBrowser::loadResource(int type, const QUrl& name) {
    const QUrl url = name.scheme().isEmpty() ? source().resolved(name) : name;
    if (url.scheme() != kScheme) return QTextBrowser::loadResource(type, name);
    const QByteArray data = chm_->read(url.path());
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromLatin1(data);
    return data;
}

THelpViewer::THelpViewer(const QString& fileName, QWidget* owner)
    : QDialog(owner), fileName_(fileName), chm_(new TChmFile(fileName)) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowFlags(Qt::Window);
    setFont(MoxFont(8));
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new TChmBrowser(chm_, this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    layout->addWidget(browser_);
    connect(browser_, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(browser_->documentTitle()); });
}

THelpViewer::~THelpViewer() {
    delete browser_;
    delete chm_;
}

bool THelpViewer::ShowContext(int context) {
    if (!chm_->isOpen()) return false;
    const QString topic = chm_->topicOfContext(context);
    if (topic.isEmpty()) return false;
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(topic);
    browser_->setSource(url, QTextDocument::HtmlResource);
    return true;
}

QString THelpViewer::CurrentTopic() const {
    return browser_->source().path();
}

bool ShowHelpContext(QWidget* owner, const QString& helpFile, int context) {
    THelpViewer* viewer = owner ? owner->findChild<THelpViewer*>() : nullptr;
    if (viewer && viewer->FileName() != helpFile) {
        delete viewer;
        viewer = nullptr;
    }
    if (!viewer) {
        viewer = new THelpViewer(helpFile, owner);
        if (!owner) viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!viewer->ShowContext(context)) {
        if (!owner) delete viewer;
        return false;
    }
    viewer->show();
    viewer->raise();
    return true;
}
