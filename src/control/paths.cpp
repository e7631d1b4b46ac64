#include "control/paths.h"

#include <QUrl>

namespace velmora {

namespace {

// Length of the valid UTF-8 sequence at p (1…4), or 0 when the bytes there are not one.
int validSequenceLength(const unsigned char* p, qsizetype left)
{
    const unsigned char c = p[0];
    int length = 0;
    char32_t min = 0;
    char32_t code = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { length = 2; min = 0x80; code = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { length = 3; min = 0x800; code = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { length = 4; min = 0x10000; code = c & 0x07; }
    else return 0;
    if (left < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

QString pathFromBytes(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const int length = validSequenceLength(p + i, n - i);
        if (length == 0) {
            out.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
        } else {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(p + i), length));
            i += length;
        }
    }
    return out;
}

QByteArray pathToBytes(const QString& path)
{
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        if (u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode()))) {
            out.append(char(u - 0xDC00));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            out.append(path.mid(i, 2).toUtf8());
            ++i;
        } else {
            out.append(QString(QChar(u)).toUtf8());
        }
    }
    return out;
}

std::string pathToStdString(const QString& path)
{
    const QByteArray bytes = pathToBytes(path);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString pathFromUrl(const QUrl& url)
{
    // A file on another machine is not one of ours, even when it is reached through a file:// address.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) return {};
    // The fully encoded path keeps every byte as %XX, so nothing is lost to a text decoding.
    return pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

} // namespace velmora
