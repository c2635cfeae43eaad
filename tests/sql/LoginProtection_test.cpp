// Nothing of the login leaves the machine before the connection is protected: stand-in servers on
// a loopback port record what a connection sends them. A MySQL server that does not offer TLS
// gets no login packet when SSL is chosen; one that asks for the clear-text login gets no
// password; a Firebird server is offered neither the legacy login nor an unencrypted wire by the
// connections this layer opens itself.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "sql/ZConnection.h"
#include "util/Errors.h"

namespace {

// A server on 127.0.0.1 (a free port) for one test: it greets every connection with greeting,
// answers what arrives with what reply returns (nothing: no answer; no reply at all: it hangs up
// once the client has paused), and records everything each connection sends. It stops after
// kLifeMs at the latest.
class StandInServer {
  public:
    using Reply = std::function<QByteArray(const QByteArray& received)>;
    StandInServer(QByteArray greeting, Reply reply)
        : greeting_(std::move(greeting)), reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(listener_, 4) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StandInServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int port() const { return port_; }
    // What each connection has sent so far, in the order they came.
    QList<QByteArray> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // Everything sent by all connections.
    QByteArray all() { return received().join(); }

  private:
    static constexpr int kLifeMs = 30000;
    // How long a client without reply may pause before the server hangs up.
    static constexpr int kPauseMs = 300;

    void serve() {
        QElapsedTimer life;
        life.start();
        struct Client {
            int socket;
            qsizetype index;  // into received_
            qint64 lastData;  // ms of life, -1 before any
        };
        QList<Client> clients;
        while (!stop_ && life.elapsed() < kLifeMs) {
            for (qsizetype i = clients.size() - 1; i >= 0; --i) {
                if (reply_ || clients[i].lastData < 0 ||
                    life.elapsed() - clients[i].lastData < kPauseMs)
                    continue;
                ::close(clients[i].socket);
                clients.removeAt(i);
            }
            QList<pollfd> wanted{{listener_, POLLIN, 0}};
            for (const Client& client : clients) wanted.append({client.socket, POLLIN, 0});
            if (::poll(wanted.data(), nfds_t(wanted.size()), 50) <= 0) continue;
            for (qsizetype i = wanted.size() - 1; i >= 1; --i) {
                if (!(wanted[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[4096];
                const ssize_t n = ::recv(wanted[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(wanted[i].fd);
                    clients.removeAt(i - 1);
                    continue;
                }
                const QByteArray data(buffer, n);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_[clients[i - 1].index] += data;
                }
                clients[i - 1].lastData = life.elapsed();
                const QByteArray answer = reply_ ? reply_(data) : QByteArray();
                if (!answer.isEmpty())
                    (void)::send(wanted[i].fd, answer.constData(), size_t(answer.size()),
                                 MSG_NOSIGNAL);  // a client gone meanwhile is no failure here
            }
            if (wanted[0].revents & POLLIN) {
                const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                std::lock_guard<std::mutex> lock(mutex_);
                clients.append({c, received_.size(), -1});
                received_.append(QByteArray());
                if (!greeting_.isEmpty())
                    (void)::send(c, greeting_.constData(), size_t(greeting_.size()),
                                 MSG_NOSIGNAL);  // as above
            }
        }
        for (const Client& client : clients) ::close(client.socket);
    }

    QByteArray greeting_;
    Reply reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    QList<QByteArray> received_;
    std::thread thread_;
};

// A MySQL packet: three bytes of length, the sequence number, the payload.
QByteArray packet(const QByteArray& payload, char sequence) {
    QByteArray p;
    p.append(char(payload.size() & 0xFF)).append(char((payload.size() >> 8) & 0xFF));
    p.append(char(0)).append(sequence);
    return p + payload;
}

// A MariaDB greeting that offers the login method plugin, with TLS or without.
QByteArray mySqlGreeting(const QByteArray& plugin, bool tls) {
    // long password, found rows, protocol 4.1, secure connection, plugin login (and TLS)
    const quint32 caps = 0x0001 | 0x0002 | 0x0200 | 0x8000 | 0x80000 | (tls ? 0x0800 : 0);
    const QByteArray scramble = "abcdefghijklmnopqrst";
    QByteArray g;
    g.append(char(10)).append("5.5.5-10.11.0-Attrappe").append(char(0));
    g.append("\x07\x00\x00\x00", 4).append(scramble.left(8)).append(char(0));
    g.append(char(caps & 0xFF)).append(char((caps >> 8) & 0xFF)).append(char(33));
    g.append("\x02\x00", 2).append(char((caps >> 16) & 0xFF)).append(char((caps >> 24) & 0xFF));
    g.append(char(21)).append(QByteArray(10, '\0')).append(scramble.mid(8)).append(char(0));
    g.append(plugin).append(char(0));
    return packet(g, 0);
}

// The answer of a server that wants the clear-text login, whatever the client sent.
QByteArray switchToClearText(const QByteArray&) {
    return packet(QByteArray("\xfe"
                             "mysql_clear_password",
                             21) +
                      QByteArray(1, '\0'),
                  2);
}

// Connects to the stand-in with protocol "mysql"; the error's text, empty when it connected.
QString ConnectMySql(int port, const StringList& properties) {
    TMoxZConnection c;
    c.Protocol = "mysql";
    c.HostName = "127.0.0.1";
    c.Port = port;
    c.User = "root";
    c.Password = "Geheim42";
    c.Properties = properties;
    try {
        c.Connect();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

// SSL chosen, a server without TLS: it never sees a login, with an authority file or without.
TEST(LoginProtection, MySqlServerWithoutTlsGetsNoLogin) {
    const StringList cases[] = {
        {"mysql_ssl=TRUE", "mysql_ssl_key=", "mysql_ssl_cert=", "MYSQL_SSL_CA="},
        {"compress=yes", "mysql_ssl=TRUE",
         "mysql_ssl_key=", "mysql_ssl_cert=", "MYSQL_SSL_CA=/etc/ssl/certs/ca-certificates.crt"},
    };
    for (const StringList& properties : cases) {
        SCOPED_TRACE(properties.commaText().toStdString());
        StandInServer server(mySqlGreeting("mysql_native_password", false), nullptr);
        const QString error = ConnectMySql(server.port(), properties);
        EXPECT_FALSE(error.isEmpty()) << "connected to a server without TLS";
        EXPECT_TRUE(error.contains("127.0.0.1")) << error.toStdString();
        EXPECT_TRUE(server.all().isEmpty()) << server.all().toHex().toStdString();
        EXPECT_FALSE(server.all().contains("root"));
    }
}

// A server (or whoever listens on its port) that asks for the clear-text login, in its greeting
// or when the login arrives, never gets the password; not over a connection without SSL either.
TEST(LoginProtection, MySqlClearTextLoginIsRefused) {
    const std::pair<QByteArray, StandInServer::Reply> cases[] = {
        {"mysql_clear_password", switchToClearText},
        {"mysql_native_password", switchToClearText},
        {"dialog", switchToClearText},
    };
    for (const auto& [plugin, reply] : cases) {
        SCOPED_TRACE(plugin.toStdString());
        StandInServer server(mySqlGreeting(plugin, false), reply);
        const QString error = ConnectMySql(server.port(), {"compress=yes"});
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(server.all().contains("Geheim42")) << server.all().toStdString();
    }
}

// The Firebird connections this layer opens itself (creating a database, switching forced
// writes) offer only the SRP login and require an encrypted wire.
TEST(LoginProtection, FirebirdOwnConnectionsOfferNoLegacyLoginAndRequireEncryption) {
    // The client's wish of wire encryption in its connect request: 2 is "required".
    const QByteArray encryptionRequired("\x0b\x04\x02\x00\x00\x00", 6);
    const std::pair<const char*, std::function<void(TZConnection&)>> cases[] = {
        {"create",
         [](TZConnection& c) {
             c.Properties.add(CreateNewDatabaseLine(c));
             c.Connect();
         }},
        {"forced writes", [](TZConnection& c) { c.SetFirebirdForcedWrites(false); }},
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        StandInServer server(QByteArray(), nullptr);
        TMoxZConnection c;
        c.Protocol = "firebird-1.5";
        c.HostName = "127.0.0.1";
        c.Port = server.port();
        c.User = "SYSDBA";
        c.Password = "Geheim42";
        c.Database = "/nirgends/KORVANA.gdb";
        EXPECT_THROW(open(c), Exception);
        const QByteArray request = server.all();
        EXPECT_TRUE(request.contains("Srp")) << request.toStdString();
        EXPECT_FALSE(request.contains("Legacy_Auth")) << request.toStdString();
        EXPECT_TRUE(request.contains(encryptionRequired)) << request.toHex(' ').toStdString();
        EXPECT_FALSE(request.contains("Geheim42"));
    }
}

}  // namespace
