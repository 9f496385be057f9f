#pragma once
// A stand-in for the test server's socket that loses a COMMIT on its way.
// Every connection made to its folder is passed through to the server
// unchanged, until a connection that has sent a statement naming the marker
// ("INSERT INTO drjl" ...) sends COMMIT. Then, once:
//   Loss::Answer   the COMMIT goes to the server, which commits; its answer
//                  never comes back: the client's connection breaks.
//   Loss::Commit   the COMMIT never reaches the server, which rolls the
//                  transaction back when the connection breaks.
// After that, new connections go through again, or are broken at once while
// refuseAfterLoss is set (a server that stays away).

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace testsupport {

class CommitProxy {
public:
    enum class Loss { Answer, Commit };
    // Stands in front of the server whose socket folder is serverHost.
    CommitProxy(const QString& serverHost, Loss loss, QByteArray marker);
    ~CommitProxy();
    CommitProxy(const CommitProxy&) = delete;
    CommitProxy& operator=(const CommitProxy&) = delete;

    // The connection string of a database through the proxy.
    QString conninfo(const QString& database) const;
    // Whether the COMMIT was lost.
    bool lost() const { return lost_; }
    void refuseAfterLoss(bool refuse) { refuse_ = refuse; }

private:
    void run();

    QString folder_;
    QByteArray serverSocket_;
    Loss loss_;
    QByteArray marker_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> lost_{false};
    std::atomic<bool> refuse_{false};
    std::thread thread_;
};

}  // namespace testsupport
