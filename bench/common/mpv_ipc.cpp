/*
 * Talks to mpv over a Unix stream socket, one JSON object per line each way. connectTo has to
 * succeed first; after that get and command both go through request, which writes a numbered line
 * and reads until the reply with that number turns up. send numbers its line in the same way but
 * leaves the reply in the stream for a later request to drop.
 */
#include "mpv_ipc.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace bench {

MpvIpc::~MpvIpc()
{
    if (fd_ >= 0) ::close(fd_);
}

bool MpvIpc::connectTo(const QString& path, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        // Each attempt gets a new socket, since one whose connect failed cannot be relied on for
        // another try.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        std::memcpy(addr.sun_path, p.constData(), std::min<size_t>(p.size(), sizeof addr.sun_path - 1));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
        ::close(fd_);
        fd_ = -1;
        QThread::msleep(50);
    }
    return false;
}

int MpvIpc::write(const QJsonArray& words)
{
    const int id = ++lastId_;
    QJsonObject request{{"command", words}, {"request_id", id}};
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    if (::write(fd_, line.constData(), line.size()) != line.size()) return -1;
    return id;
}

void MpvIpc::send(const QJsonArray& words) { (void)write(words); }

QJsonValue MpvIpc::request(const QJsonArray& words, bool* ok)
{
    *ok = false;
    const int id = write(words);
    if (id < 0) return {};
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        int nl;
        // Whole lines already buffered are used up before waiting for more; a partial line stays
        // in buffer_, even into the next call.
        while ((nl = buffer_.indexOf('\n')) >= 0) {
            const QJsonObject reply = QJsonDocument::fromJson(buffer_.left(nl)).object();
            buffer_.remove(0, nl + 1);
            // Ids start at 1 and a missing request_id reads as 0, so events never match and are
            // dropped, as are replies to earlier send calls.
            if (reply.value("request_id").toInt() == id) {
                *ok = reply.value("error").toString() == "success";
                return *ok ? reply.value("data") : QJsonValue();
            }
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, n);
        }
    }
    return {};
}

QJsonValue MpvIpc::get(const QString& property)
{
    bool ok = false;
    return request(QJsonArray{"get_property", property}, &ok);
}

bool MpvIpc::command(const QJsonArray& words)
{
    bool ok = false;
    request(words, &ok);
    return ok;
}

void MpvIpc::quit()
{
    const QByteArray line = "{\"command\":[\"quit\"]}\n";
    (void)!::write(fd_, line.constData(), line.size());
}

} // namespace bench
