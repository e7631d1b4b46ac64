/*
 * Keeps one frame rate per key in a small text file: a header line, then a key, a space and a rate
 * on each line. Lookups and changes read the file anew, so the object caches no entries. A change
 * alters one entry in what was read and writes the whole file again. Lookups answer 0.0 where
 * there is no rate to give; a change that cannot be kept throws MediaError.
 */
#include "control/rate_store.h"

#include "media/media_error.h"
#include "media/user_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <map>

#include <unistd.h>

namespace velmora::frames {
namespace {

// Far more entries than anyone sets fit in this; a larger file is not ours.
constexpr qint64 kLargestFile = qint64{1} << 20;
constexpr double kLowestRate = 1.0;
constexpr double kHighestRate = 100000.0;

// Takes 32 lowercase hex digits, the form seriesKey produces. A key therefore cannot contain the
// space or line break that separates entries in the file.
bool isKey(const QByteArray& word)
{
    if (word.size() != 32) return false;
    for (const char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Both bounds count as valid. 0.0 lies outside them, which leaves it free to mean "no rate".
bool isRate(double rate) { return std::isfinite(rate) && rate >= kLowestRate && rate <= kHighestRate; }

// What the file holds: the entries that read, and whether anything did not.
struct Contents {
    std::map<QByteArray, double> rates;
    bool exists = false;
    bool unreadable = false; // something in it is no entry of ours
    QString openError;       // it exists but could not be opened or read
};

// Reports trouble in the result instead of throwing. A missing file gives empty contents; a wrong
// header or too large a file sets unreadable and gives no entries; a bad line sets unreadable, but
// the good lines around it are kept.
Contents readStore(const QString& path, const QByteArray& header)
{
    Contents contents;
    QFile file(path);
    if (!file.exists()) return contents;
    contents.exists = true;
    // A named pipe in the store's place would hold the window until some program wrote to it.
    std::string whyNot;
    const int fd = velmora::media::openRegularFile(QFile::encodeName(path).toStdString(), whyNot);
    if (fd < 0) {
        contents.openError = QString::fromStdString(whyNot);
        return contents;
    }
    // Once opened, the file owns the descriptor and closes it; when this fails the descriptor is
    // still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        contents.openError = file.errorString();
        return contents;
    }
    if (file.size() > kLargestFile) {
        contents.unreadable = true;
        return contents;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.openError = file.errorString();
        return contents;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    // An empty file splits into one empty line, which is not the header, so it counts as
    // unreadable.
    if (lines.isEmpty() || lines.front() != header) {
        contents.unreadable = true;
        return contents;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The line break that ends the last entry leaves an empty piece here, which is no error.
        if (line.isEmpty()) continue;
        const QList<QByteArray> words = line.split(' ');
        bool number = false;
        const double rate = words.size() == 2 ? words[1].toDouble(&number) : 0.0;
        if (words.size() != 2 || !isKey(words[0]) || !number || !isRate(rate)) {
            contents.unreadable = true;
            continue;
        }
        // When a key occurs twice, the later line wins.
        contents.rates[words[0]] = rate;
    }
    return contents;
}

[[noreturn]] void cannotKeep(const char* what, const QString& path, const QString& reason)
{
    throw velmora::media::MediaError(QStringLiteral("Cannot keep the %1 in \"%2\": %3")
                                         .arg(QLatin1String(what), QDir::toNativeSeparators(path), reason)
                                         .toStdString());
}

} // namespace

// A changed header would make existing files unreadable: lookups would find nothing, and the next
// rate set would put the old file aside.
const RateStore::Kind RateStore::kCaptureRates{"Velmora capture rates 1", "capture-rates", "capture rate"};
const RateStore::Kind RateStore::kSeriesRates{"Velmora series rates 1", "series-rates", "frame rate of the series"};

// Keeps the address of the kind, which must therefore outlive the store, as the static kinds do.
RateStore::RateStore(const Kind& kind, QString file) : kind_(&kind), file_(std::move(file)) {}

std::string RateStore::seriesKey(const std::string& series)
{
    if (series.empty()) return {};
    return QCryptographicHash::hash(QByteArray::fromStdString(series), QCryptographicHash::Md5).toHex().toStdString();
}

QString RateStore::defaultFile(const Kind& kind)
{
    const QString folder = QFile::decodeName(QByteArray::fromStdString(velmora::media::userDataFolder()));
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(kind.fileName));
}

double RateStore::rateFor(const std::string& key) const
{
    if (file_.isEmpty() || key.empty()) return 0.0;
    // Damage is ignored here: entries that read still count, and a file that cannot be opened acts
    // as an empty one.
    const Contents contents = readStore(file_, kind_->header);
    const auto it = contents.rates.find(QByteArray::fromStdString(key));
    return it == contents.rates.end() ? 0.0 : it->second;
}

// A rate of 0.0 removes the key's entry; other rates must pass isRate.
void RateStore::setRate(const std::string& keyText, double rate) const
{
    const char* what = kind_->what;
    if (rate != 0.0 && !isRate(rate))
        throw velmora::media::MediaError(std::string("A ") + what + " must be between 1 and 100000 frames per second");
    if (file_.isEmpty()) cannotKeep(what, QStringLiteral("$XDG_DATA_HOME/velmora"), QStringLiteral("no data folder is set"));
    const QByteArray key = QByteArray::fromStdString(keyText);
    if (!isKey(key)) cannotKeep(what, file_, QStringLiteral("the clip could not be recognised (its file could not be read)"));

    Contents contents = readStore(file_, kind_->header);
    // What cannot be read is not written over: the user may still want it.
    if (!contents.openError.isEmpty()) cannotKeep(what, file_, contents.openError);
    // Removing what is not there must neither create a file nor put a damaged one aside.
    if (rate == 0.0 && !contents.rates.count(key)) return;
    if (rate == 0.0)
        contents.rates.erase(key);
    else
        contents.rates[key] = rate;

    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder)) cannotKeep(what, file_, QStringLiteral("the folder \"%1\" cannot be made").arg(folder));
    if (contents.unreadable && !QFile::rename(file_, QFile::decodeName(QByteArray::fromStdString(velmora::media::asideName(QFile::encodeName(file_).toStdString())))))
        cannotKeep(what, file_, QStringLiteral("it holds what this program cannot read, and it cannot be put aside"));

    QByteArray text = QByteArray(kind_->header) + '\n';
    // Twelve significant digits: 30000/1001 is written as 29.97002997.
    for (const auto& [k, r] : contents.rates) text += k + ' ' + QByteArray::number(r, 'g', 12) + '\n';
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly)) cannotKeep(what, file_, out.errorString());
    if (out.write(text) != text.size()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        cannotKeep(what, file_, reason);
    }
    if (!out.commit()) cannotKeep(what, file_, out.errorString());
}

} // namespace velmora::frames
