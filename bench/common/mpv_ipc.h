#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace bench {

// mpv's JSON IPC socket (--input-ipc-server): properties and commands of a running mpv program.
class MpvIpc {
public:
    MpvIpc() = default;
    ~MpvIpc();
    MpvIpc(const MpvIpc&) = delete;
    MpvIpc& operator=(const MpvIpc&) = delete;

    // Retries until mpv has opened the socket or `limitMs` has passed.
    bool connectTo(const QString& path, int limitMs);
    // The reply's "data" to a get_property request; an invalid value when mpv has none.
    QJsonValue get(const QString& property);
    // Sends a command and waits for its reply; true on "success".
    bool command(const QJsonArray& words);
    // Sends a command without waiting for its reply (the reply is skipped later).
    void send(const QJsonArray& words);
    void quit();

private:
    QJsonValue request(const QJsonArray& words, bool* ok);
    int write(const QJsonArray& words);

    int fd_ = -1;
    int lastId_ = 0;
    QByteArray buffer_;
};

} // namespace bench
