#include "sql/MySqlTlsProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "sql/SqlMessages.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

// Capability flags of the MySQL protocol.
constexpr quint32 kProtocol41 = 0x0200, kSsl = 0x0800, kSecureConnection = 0x8000;
// The first byte of a greeting (protocol version 10, the only one since MySQL 3.21) and of an
// error packet.
constexpr unsigned char kGreeting = 10, kErrorPacket = 0xFF;
// The longest greeting accepted; real ones have about a hundred bytes.
constexpr quint32 kMaxGreeting = 4096;
// The character set named in the request for TLS (utf8_general_ci); the server ignores it
// until a login follows.
constexpr char kCharset = 33;

// A socket descriptor, closed when it goes.
class Socket {
  public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&&) = delete;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Keeps SIGPIPE from ending the program while it exists: OpenSSL writes to the socket with
// write(), which raises the signal when the server has closed the connection. A signal raised
// meanwhile is taken back before the old mask returns.
class NoSigpipe {
  public:
    NoSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~NoSigpipe() {
        if (!blocked_) return;
        sigset_t pending;
        sigemptyset(&pending);
        if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            // A failure only means that no signal was left to take.
            (void)sigtimedwait(&pipe_, nullptr, &now);
        }
        (void)pthread_sigmask(SIG_SETMASK, &old_, nullptr);  // restores what was there
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

  private:
    sigset_t pipe_, old_;
    bool wasPending_ = false, blocked_ = false;
};

[[noreturn]] void fail(const char* key, const QStringList& args) {
    throw Exception(SqlMessage(Messages::text(key), args));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reason OpenSSL gives for its last failure.
QString tlsError() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return systemError(errno ? errno : ECONNRESET);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

// Waits until a non-blocking connect has ended; 0 when it succeeded, else the error.
int awaitConnect(int fd, int timeoutSeconds) {
    pollfd wanted{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&wanted, 1, timeoutSeconds * 1000);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    int result = 0;
    socklen_t length = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) return errno;
    return result;
}

// Makes the socket blocking, with timeoutSeconds for every read and write; 0 or the error.
int makeBlocking(int fd, int timeoutSeconds) {
    const timeval limit{timeoutSeconds, 0};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
        return errno;
    return 0;
}

// A TCP connection to the first address of host that answers on port. Raises Exception.
Socket connectTo(const QString& host, int port, int timeoutSeconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.toUtf8().constData(),
                                     QByteArray::number(port).constData(), &hints, &found);
    if (lookup != 0)
        fail("DB_SERVER_UNREACHABLE", {host, QString::fromLocal8Bit(gai_strerror(lookup))});
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    int error = ECONNREFUSED;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        Socket s(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (s.fd() < 0) {
            error = errno;
            continue;
        }
        error = ::connect(s.fd(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) error = awaitConnect(s.fd(), timeoutSeconds);
        if (error == 0) error = makeBlocking(s.fd(), timeoutSeconds);
        if (error == 0) return s;
    }
    fail("DB_SERVER_UNREACHABLE", {host, systemError(error)});
}

// Reads size bytes; 0 or the error (a connection closed early counts as reset).
int readExactly(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN ? ETIMEDOUT : errno;
        if (n == 0) return ECONNRESET;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// Writes all of data; 0 or the error.
int writeAll(int fd, const QByteArray& data) {
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n =
            ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += n;
    }
    return 0;
}

// The server's greeting: its payload, and the sequence number its packet carried. Raises
// Exception with the server's message when it answers with an error.
QByteArray readGreeting(int fd, const QString& host, unsigned char& sequence) {
    char header[4];
    int error = readExactly(fd, header, sizeof header);
    if (error != 0) fail("DB_SERVER_UNREACHABLE", {host, systemError(error)});
    const quint32 length = quint32(uchar(header[0])) | quint32(uchar(header[1])) << 8 |
                           quint32(uchar(header[2])) << 16;
    sequence = uchar(header[3]);
    if (length == 0 || length > kMaxGreeting) fail("DB_SSL_NOT_OFFERED", {host});
    QByteArray payload(qsizetype(length), '\0');
    error = readExactly(fd, payload.data(), length);
    if (error != 0) fail("DB_SERVER_UNREACHABLE", {host, systemError(error)});
    if (uchar(payload[0]) == kErrorPacket) {
        // code (2 bytes), then "#" and the SQL state (6 bytes) when the server sends it
        QByteArray message = payload.mid(3);
        if (message.startsWith('#')) message = message.mid(6);
        throw Exception(QString::fromUtf8(message));
    }
    return payload;
}

// True when the greeting is one of protocol version 10 that offers TLS.
[[nodiscard]] bool offersTls(const QByteArray& greeting) {
    if (greeting.isEmpty() || uchar(greeting[0]) != kGreeting) return false;
    // version text, connection id (4), first part of the scramble (8), filler (1), capabilities
    const qsizetype versionEnd = greeting.indexOf('\0', 1);
    if (versionEnd < 0) return false;
    const qsizetype at = versionEnd + 1 + 4 + 8 + 1;
    if (at + 2 > greeting.size()) return false;
    const quint32 capabilities = quint32(uchar(greeting[at])) | quint32(uchar(greeting[at + 1]))
                                                                    << 8;
    return (capabilities & kSsl) != 0;
}

// The packet that asks for TLS in place of a login: the client's capabilities, the largest
// packet, the character set and 23 reserved bytes.
QByteArray tlsRequest(unsigned char sequence) {
    const quint32 capabilities = kProtocol41 | kSsl | kSecureConnection;
    QByteArray payload(32, '\0');
    for (int i = 0; i < 4; ++i) payload[i] = char((capabilities >> (8 * i)) & 0xFF);
    payload[7] = char(0x01);  // 16 MB
    payload[8] = kCharset;
    QByteArray packet;
    packet.append(char(payload.size())).append(char(0)).append(char(0)).append(char(sequence));
    return packet + payload;
}

}  // namespace

QString MySqlCertificateFingerprint(const QString& host, int port, int timeoutSeconds) {
    const Socket socket = connectTo(host, port, timeoutSeconds);
    unsigned char sequence = 0;
    if (!offersTls(readGreeting(socket.fd(), host, sequence))) fail("DB_SSL_NOT_OFFERED", {host});
    const int error = writeAll(socket.fd(), tlsRequest(static_cast<unsigned char>(sequence + 1)));
    if (error != 0) fail("DB_SERVER_UNREACHABLE", {host, systemError(error)});

    const NoSigpipe noSigpipe;
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(
        SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context) fail("DB_SSL_FAILED", {host, tlsError()});
    // Nothing is checked here: the fingerprint is what the connection afterwards holds to.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), SSL_free);
    if (!tls || SSL_set_fd(tls.get(), socket.fd()) != 1 || SSL_connect(tls.get()) != 1)
        fail("DB_SSL_FAILED", {host, tlsError()});
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        SSL_get1_peer_certificate(tls.get()), X509_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate.get(), EVP_sha1(), digest, &length) != 1)
        fail("DB_SSL_FAILED", {host, tlsError()});
    // The server learns that the client is gone; whether it heard that does not matter.
    (void)SSL_shutdown(tls.get());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}
