#include "app/HelpViewer.h"

#include <chm_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QtEndian>

#include "app/MoxFont.h"

namespace {

// Pages of the help file are addressed as chm:///path.
const QString kScheme = QStringLiteral("chm");

// The largest object read from a help file; a damaged file may claim any length.
constexpr LONGUINT64 kMaxObjectLength = 64 * 1024 * 1024;

QString normalisedPath(const QString& path) {
    QString p = path;
    while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
    return QLatin1Char('/') + p;
}

// True when chmlib opens the file without crashing: chm_open divides by the window size of the
// file's compression data without a check when that data cannot be read, so a damaged help file
// would end the setup with SIGFPE. The first open is tried in a child process.
bool opensSafely(const QByteArray& path) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        chmFile* file = chm_open(path.constData());
        ::_exit(file ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TChmFile::TChmFile(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    if (QFile::exists(fileName) && opensSafely(path)) file_ = chm_open(path.constData());
}

TChmFile::~TChmFile() {
    if (file_) chm_close(file_);
}

bool TChmFile::contains(const QString& path) const {
    if (!file_) return false;
    chmUnitInfo info;
    return chm_resolve_object(file_, normalisedPath(path).toUtf8().constData(), &info) ==
           CHM_RESOLVE_SUCCESS;
}

QByteArray TChmFile::read(const QString& path) const {
    if (!file_) return QByteArray();
    chmUnitInfo info;
    if (chm_resolve_object(file_, normalisedPath(path).toUtf8().constData(), &info) !=
            CHM_RESOLVE_SUCCESS ||
        info.length > kMaxObjectLength)
        return QByteArray();
    QByteArray data(static_cast<qsizetype>(info.length), '\0');
    const LONGINT64 got = chm_retrieve_object(
        file_, &info, reinterpret_cast<unsigned char*>(data.data()), 0, info.length);
    if (got < 0) return QByteArray();
    data.truncate(static_cast<qsizetype>(got));
    return data;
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
