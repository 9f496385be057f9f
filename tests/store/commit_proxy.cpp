#include "tests/store/commit_proxy.h"

#include <QDir>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* kSocketName = ".s.PGSQL.5432";

sockaddr_un addressOf(const QByteArray& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof(a.sun_path)) throw std::runtime_error("socket path too long");
    std::memcpy(a.sun_path, path.constData(), std::size_t(path.size()));
    return a;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

quint32 bigEndian32(const char* p) {
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
           quint32(quint8(p[3]));
}

// One client's connection and the proxy's own to the server.
struct Pair {
    int client = -1;
    int server = -1;
    QByteArray fromClient;  // bytes not yet passed on, up to a whole message
    bool startedUp = false;
    bool marked = false;   // has sent a statement naming the marker
    bool swallow = false;  // the COMMIT went on: its answer is not passed back
    QByteArray swallowed;  // what the server sent since
    bool closed = false;

    void close() {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
        client = server = -1;
        closed = true;
    }
};

}  // namespace

CommitProxy::CommitProxy(const QString& serverHost, Loss loss, QByteArray marker)
    : serverSocket_(QDir(serverHost).filePath(QLatin1String(kSocketName)).toLocal8Bit()),
      loss_(loss),
      marker_(std::move(marker)) {
    char folder[] = "/tmp/dv-proxy-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
    folder_ = QString::fromLocal8Bit(folder);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = addressOf(QDir(folder_).filePath(QLatin1String(kSocketName)).toLocal8Bit());
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe(wake_) != 0)
        throw std::runtime_error("the proxy cannot listen");
    thread_ = std::thread([this] { run(); });
}

CommitProxy::~CommitProxy() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    QDir(folder_).removeRecursively();
}

QString CommitProxy::conninfo(const QString& database) const {
    return QStringLiteral("host=%1 user=dorvane dbname=%2").arg(folder_, database);
}

void CommitProxy::run() {
    std::vector<Pair> pairs;
    char buffer[65536];
    while (true) {
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            Pair p;
            p.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (p.client >= 0 && lost_ && refuse_) {
                ::close(p.client);
            } else if (p.client >= 0) {
                p.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un a = addressOf(serverSocket_);
                if (p.server < 0 ||
                    ::connect(p.server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
                    p.close();
                } else {
                    pairs.push_back(p);
                }
            }
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Pair& p = pairs[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            if (s.revents) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                if (n > 0 && p.swallow) {
                    // Once the server has answered the COMMIT (it is made, or
                    // was rolled back), the answer is lost with the connection.
                    p.swallowed.append(buffer, n);
                    if (p.swallowed.contains(QByteArray("COMMIT", 7)) ||
                        p.swallowed.contains(QByteArray("ROLLBACK", 9)))
                        p.close();
                    continue;
                }
                if (n <= 0 || !writeAll(p.client, buffer, std::size_t(n))) {
                    p.close();
                    continue;
                }
            }
            if (c.revents) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    p.close();
                    continue;
                }
                p.fromClient.append(buffer, n);
                // Whole messages are passed on one by one: the startup
                // packet (its length first), then a type byte and a length.
                while (!p.closed) {
                    const int head = p.startedUp ? 5 : 4;
                    if (p.fromClient.size() < head) break;
                    const qsizetype length = qsizetype(bigEndian32(p.fromClient.constData() + head - 4));
                    const qsizetype whole = length + (p.startedUp ? 1 : 0);
                    if (p.fromClient.size() < whole) break;
                    const QByteArray message = p.fromClient.left(whole);
                    p.fromClient.remove(0, whole);
                    const bool commit =
                        p.startedUp && message[0] == 'Q' && message.mid(5) == QByteArray("COMMIT", 7);
                    p.startedUp = true;
                    if (message.contains(marker_)) p.marked = true;
                    if (commit && p.marked && !lost_) {
                        lost_ = true;
                        if (loss_ == Loss::Commit) {
                            p.close();
                            break;
                        }
                        p.swallow = true;
                    }
                    if (!writeAll(p.server, message.constData(), std::size_t(message.size()))) p.close();
                }
            }
        }
        std::erase_if(pairs, [](const Pair& p) { return p.closed; });
    }
    for (Pair& p : pairs) p.close();
}

}  // namespace testsupport
