#include "app/formstorage_ini.h"

#include "media/media_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <string>

#include <unistd.h>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimmedBlanks(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// The name inside "[name]", when the line is a section header.
std::optional<QByteArray> sectionOf(const QByteArray& line)
{
    const QByteArray trimmed = trimmedBlanks(line);
    if (!trimmed.startsWith('[')) return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0) return std::nullopt;
    // Text after the bracket is ignored: "[ Main ] x" gives "Main". A line with no closing bracket
    // is no header and stays part of the section above it.
    return trimmedBlanks(trimmed.mid(1, close - 1));
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

IniDocument IniDocument::fromBytes(const QByteArray& bytes)
{
    IniDocument document;
    if (bytes.isEmpty()) return document;
    // One CRLF anywhere makes CRLF the line end for the whole rewrite, as does a text with no line
    // end at all; bare LF is kept only when no CRLF occurs.
    document.lineEnd_ = bytes.contains("\r\n") || !bytes.contains('\n') ? QByteArray("\r\n") : QByteArray("\n");
    document.endsWithLineEnd_ = bytes.endsWith('\n');
    const QList<QByteArray> parts = bytes.split('\n');
    // A final line end leaves an empty last part, which is no line: "a\nb\n" splits into "a", "b"
    // and "", and count is 2.
    const qsizetype count = document.endsWithLineEnd_ ? parts.size() - 1 : parts.size();
    document.lines_.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray text = parts[i];
        if (text.endsWith('\r')) text.chop(1);
        document.lines_.append(Line{text});
    }
    return document;
}

IniDocument IniDocument::load(const QString& path)
{
    // Opened only where a regular file stands: a named pipe in its place would hold the start
    // until some program wrote to it.
    std::string whyNot;
    const int fd = velmora::media::openRegularFile(QFile::encodeName(path).toStdString(), whyNot);
    if (fd < 0) return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // Read one byte past the limit to tell a full-size file from an oversized one, without ever
    // holding more than that in memory (a growing file has no size to trust).
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes) return {};
    return fromBytes(bytes);
}

std::optional<QByteArray> IniDocument::keyOf(const QByteArray& line)
{
    // Headers are ruled out first because "[a=b]" also holds an equals sign and would otherwise
    // pass for a key.
    if (sectionOf(line)) return std::nullopt;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) return std::nullopt;
    return trimmedBlanks(line.left(equals));
}

int IniDocument::findSection(const QByteArray& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionOf(lines_[i].text);
        if (name && sameName(*name, section)) return i;
    }
    return -1;
}

int IniDocument::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < lines_.size() && !sectionOf(lines_[i].text)) ++i;
    return i;
}

std::optional<QByteArray> IniDocument::value(const QByteArray& section, const QByteArray& key) const
{
    const int header = findSection(section);
    if (header < 0) return std::nullopt;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const auto name = keyOf(lines_[i].text);
        if (!name || !sameName(*name, key)) continue;
        const QByteArray& text = lines_[i].text;
        // Cut at the first equals sign, so "a=b=c" gives "b=c". Blanks are trimmed before the
        // quotes go, so blanks inside the quotes survive.
        QByteArray result = trimmedBlanks(text.mid(text.indexOf('=') + 1));
        // The profile functions drop one pair of quotes around a value.
        if (result.size() >= 2 && (result.front() == '"' || result.front() == '\'') && result.back() == result.front())
            result = result.mid(1, result.size() - 2);
        return result;
    }
    return std::nullopt;
}

void IniDocument::setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const QByteArray line = key + '=' + value;
    int header = findSection(section);
    if (header < 0) {
        lines_.append(Line{'[' + section + ']'});
        lines_.append(Line{line});
        return;
    }
    const int end = sectionEnd(header);
    // Starts at the header so that a section without content gets its key directly below it. With
    // a header at 0, a key at 1, a blank line at 2 and the next header at 3, the new line goes in
    // at 2.
    int lastContent = header;
    for (int i = header + 1; i < end; ++i) {
        const auto name = keyOf(lines_[i].text);
        if (name && sameName(*name, key)) {
            lines_[i].text = line;
            return;
        }
        if (!trimmedBlanks(lines_[i].text).isEmpty()) lastContent = i;
    }
    // After the section's last non-blank line, so blank lines that part sections stay between them.
    lines_.insert(lastContent + 1, Line{line});
}

QByteArray IniDocument::toBytes() const
{
    QByteArray bytes;
    for (int i = 0; i < lines_.size(); ++i) {
        bytes += lines_[i].text;
        // The last line gets a line end only if the bytes read had one, so "a\nb" comes back
        // unchanged.
        if (i + 1 < lines_.size() || endsWithLineEnd_) bytes += lineEnd_;
    }
    return bytes;
}

bool IniDocument::saveAtomically(const QString& path) const
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return false;
    // QSaveFile writes a temporary file beside the target, syncs it to disk and renames it over
    // the target on commit; on any failure the target is left as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = toBytes();
    // A short write counts as a failure too; cancelling keeps the partial temporary file from
    // replacing the target.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<int> parseIniInteger(const QByteArray& text)
{
    const QByteArray trimmed = trimmedBlanks(text);
    if (trimmed.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (trimmed[0] == '+' || trimmed[0] == '-') {
        negative = trimmed[0] == '-';
        ++i;
    }
    if (i == trimmed.size()) return std::nullopt;
    // Accumulate as a negative number so that INT_MIN itself fits.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    // The magnitude stays positive in 64 bits and the sign is applied at the end: "-2147483648"
    // passes, "2147483648" does not. Checking the limit after each digit keeps long input from
    // overflowing.
    long long magnitude = 0;
    for (; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::array<int, 4> parseIniFourIntegers(const QByteArray& text, const std::array<int, 4>& defaults)
{
    std::array<int, 4> values = defaults;
    int word = 0;
    qsizetype i = 0;
    const auto separator = [](char c) { return c == ',' || c == ' '; };
    while (word < 4 && i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        if (i == text.size()) break;
        const qsizetype start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        if (const auto number = parseIniInteger(text.mid(start, i - start))) values[word] = *number;
        // A malformed word still uses up its position: "10,x,30" with defaults 1, 2, 3, 4 gives
        // 10, 2, 30, 4.
        ++word;
    }
    return values;
}

QByteArray formatIniFourIntegers(const std::array<int, 4>& values)
{
    return QByteArray::number(values[0]) + ',' + QByteArray::number(values[1]) + ',' + QByteArray::number(values[2]) + ','
        + QByteArray::number(values[3]);
}
