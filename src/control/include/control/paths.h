#pragma once

#include <QByteArray>
#include <QString>
#include <string>

class QUrl;

// Paths on Linux are bytes, not text. Inside the windows they travel as QString; bytes that are
// not valid UTF-8 are carried as the lone surrogates U+DC80…U+DCFF (as Python's
// "surrogateescape" does), so that every path the file system accepts survives the round trip
// byte for byte and still shows as readable text where it is valid.
namespace velmora {

QString pathFromBytes(const QByteArray& bytes);
QByteArray pathToBytes(const QString& path);
std::string pathToStdString(const QString& path);
// The local path of a file:// address on this machine, byte-exact; empty for any other address.
QString pathFromUrl(const QUrl& url);

} // namespace velmora
