#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A private-profile (INI) file held as its lines, so that a rewrite keeps every line it does not
// change: other sections, other keys, comments and even lines it cannot make sense of stay where
// they were. Section and key names match without regard to ASCII case; the first match wins.
// Values are bytes (the file has no declared encoding); the placement store only writes ASCII.
class IniDocument {
public:
    // Files larger than this are not parsed: no placement file grows that big, so the content is
    // not ours and reading it would only cost memory and time.
    static constexpr qint64 maxFileBytes = 1 << 20;

    // Reads the file. A missing, unreadable or oversized file gives an empty document; reading
    // never creates anything.
    static IniDocument load(const QString& path);
    static IniDocument fromBytes(const QByteArray& bytes);

    // The value of key in section, trimmed of blanks; nullopt when the key is missing.
    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;
    // Replaces the first key of that name in place, or adds it after the section's last key, or
    // adds the section at the end of the file.
    void setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);

    QByteArray toBytes() const;

    // Writes the whole document to a file beside path and renames it over path, so that readers
    // see the old file or the new one, never a part of either. Creates the folder when needed.
    // False when the system refuses any step; path is then unchanged.
    bool saveAtomically(const QString& path) const;

private:
    struct Line {
        QByteArray text; // without its line end
    };
    int findSection(const QByteArray& section) const; // index of the header line, or -1
    int sectionEnd(int header) const;                 // index of the next header, or line count
    static std::optional<QByteArray> keyOf(const QByteArray& line);

    QList<Line> lines_;
    QByteArray lineEnd_ = "\r\n";
    bool endsWithLineEnd_ = true;
};

// A signed decimal integer that fits in 32 bits, blanks around it allowed; nullopt otherwise.
std::optional<int> parseIniInteger(const QByteArray& text);

// Four integers split at commas and spaces (a run of them counts as one separator); a missing or
// malformed word takes its default.
std::array<int, 4> parseIniFourIntegers(const QByteArray& text, const std::array<int, 4>& defaults);
QByteArray formatIniFourIntegers(const std::array<int, 4>& values);
