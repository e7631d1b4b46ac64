/*
 * Turns drawings into JSON and back, and keeps them in a file beside the clip or in a data folder.
 * Loading looks for the file, decodes it and notes whether the next save must put it aside first.
 * Saving uses that file, or picks a place when there is none, and replaces the contents whole. The
 * two share the chosen path and the put-aside flag, so load has to run before save wherever a file
 * may already exist. Decoding throws on what it refuses, and load turns that into an error text.
 */
#include "drawings/drawing_store.h"

#include "media/media_error.h"
#include "media/user_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace velmora::drawings {
namespace store {
namespace {

// Written by encode and demanded by decode, so a change here makes existing files count as
// foreign.
constexpr char kFormat[] = "velmora-drawings";
// Far more than anyone draws on one clip; a larger file is not ours.
constexpr qint64 kLargestFile = qint64{64} << 20;
// Points stay within this many pixels of the picture; frames and times within reason.
constexpr double kFarthest = 1.0e6;
// Far below 2^53, so whole frame numbers up to here pass through a JSON double exactly.
constexpr int64_t kLastFrame = int64_t{1} << 40;
// Limits the points of one drawing, the places of one track and the number of drawings in a file.
constexpr int kMostPoints = 100000;
constexpr int kLongestText = 10000;

// The reason is worded to follow the "Cannot read the drawings in ..." text that load puts before
// it.
[[noreturn]] void refuse(const QString& why) { throw std::runtime_error(why.toStdString()); }

QJsonArray pointJson(QPointF p) { return {p.x(), p.y()}; }

// A missing field arrives as an undefined value, which is not a number, so fields read through
// here are required. Both bounds are allowed values.
double number(const QJsonValue& v, const QString& what, double low, double high)
{
    if (!v.isDouble()) refuse(QStringLiteral("%1 is not a number").arg(what));
    const double x = v.toDouble();
    if (!std::isfinite(x) || x < low || x > high) refuse(QStringLiteral("%1 (%2) is out of range").arg(what).arg(x));
    return x;
}

// The range check comes first, so the cast at the end cannot overflow. 12.0 is taken as 12, while
// 12.5 is refused.
int64_t frameNumber(const QJsonValue& v, const QString& what)
{
    const double x = number(v, what, 0.0, double(kLastFrame));
    if (x != std::floor(x)) refuse(QStringLiteral("%1 is not a whole number").arg(what));
    return int64_t(x);
}

QPointF point(const QJsonValue& v, const QString& what)
{
    const QJsonArray a = v.toArray();
    // A value that is not an array converts to an empty one; this check must come before the two
    // elements are read.
    if (!v.isArray() || a.size() != 2) refuse(QStringLiteral("%1 is not a point [x, y]").arg(what));
    return {number(a[0], what, -kFarthest, kFarthest), number(a[1], what, -kFarthest, kFarthest)};
}

// An absent flag means false, which matters because encode writes "signed" and "toVertical" just
// for the kinds that use them.
bool flag(const QJsonObject& o, const char* key, const QString& what)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return false;
    if (!v.isBool()) refuse(QStringLiteral("%1: \"%2\" is not true or false").arg(what, QLatin1String(key)));
    return v.toBool();
}

// These words must match the ones drawingOf compares with, or saved drawings would be refused on
// loading.
const char* spanName(Lifetime::Span span)
{
    switch (span) {
    case Lifetime::Span::Frames: return "frames";
    case Lifetime::Span::Clip: return "clip";
    case Lifetime::Span::Frame: break;
    }
    return "frame";
}

// Builds one drawing and throws at the first field it refuses. The index counts from 0 and the
// messages from 1, so index 0 is reported as "drawing 1".
Drawing drawingOf(const QJsonValue& value, int index)
{
    const QString what = QStringLiteral("drawing %1").arg(index + 1);
    if (!value.isObject()) refuse(QStringLiteral("%1 is not an object").arg(what));
    const QJsonObject o = value.toObject();
    Drawing d;
    // A missing kind reads as an empty name, which is not in the table and is refused as well.
    const auto kind = kindNamed(o.value(QLatin1String("kind")).toString());
    if (!kind) refuse(QStringLiteral("%1 is of no kind this program draws").arg(what));
    d.kind = *kind;
    d.frame = frameNumber(o.value(QLatin1String("frame")), what + QStringLiteral("'s frame"));
    d.time = number(o.value(QLatin1String("time")), what + QStringLiteral("'s time"), 0.0, 1.0e9);
    const QJsonArray points = o.value(QLatin1String("points")).toArray();
    if (points.size() > kMostPoints) refuse(QStringLiteral("%1 has too many points").arg(what));
    for (const QJsonValue& p : points) d.points.push_back(point(p, what + QStringLiteral("'s point")));
    // A freehand drawing may have more points than this, the other kinds must match it: an angle
    // with 2 points is refused, a freehand line with 50 is taken.
    const int needed = pointsOf(d.kind);
    if (d.kind == Kind::FreeHand ? int(d.points.size()) < needed : int(d.points.size()) != needed)
        refuse(QStringLiteral("%1 (%2) has %3 points").arg(what, QLatin1String(kindName(d.kind))).arg(d.points.size()));
    const QJsonValue text = o.value(QLatin1String("text"));
    if (!text.isUndefined() && !text.isString()) refuse(QStringLiteral("%1's text is not text").arg(what));
    // Too long a text is cut, not refused, so the rest of the drawing still loads.
    d.text = text.toString().left(kLongestText);
    d.signedAngle = flag(o, "signed", what);
    d.toVertical = flag(o, "toVertical", what);
    const QJsonObject life = o.value(QLatin1String("lifetime")).toObject();
    // A missing lifetime or span falls back to "frame", and then the span that a new Lifetime
    // starts with is left as it is.
    const QString span = life.value(QLatin1String("span")).toString(QStringLiteral("frame"));
    if (span == QLatin1String("frames")) {
        d.lifetime.span = Lifetime::Span::Frames;
        d.lifetime.frames = int(number(life.value(QLatin1String("frames")), what + QStringLiteral("'s lifetime"), 1,
                                       Lifetime::kMostFrames));
    } else if (span == QLatin1String("clip")) {
        d.lifetime.span = Lifetime::Span::Clip;
    } else if (span != QLatin1String("frame")) {
        refuse(QStringLiteral("%1's lifetime \"%2\" is unknown").arg(what, span));
    }
    const QJsonValue track = o.value(QLatin1String("track"));
    if (!track.isUndefined()) {
        // Tracks belong to points alone: pointsOn gives a single point for a tracked drawing, too
        // few for a line or an angle.
        if (d.kind != Kind::Point || !track.isArray()) refuse(QStringLiteral("%1 has a track it cannot have").arg(what));
        const QJsonArray places = track.toArray();
        if (places.size() > kMostPoints) refuse(QStringLiteral("%1's track is too long").arg(what));
        for (const QJsonValue& place : places) {
            const QJsonObject t = place.toObject();
            const QString at = what + QStringLiteral("'s track");
            const int64_t n = frameNumber(t.value(QLatin1String("frame")), at);
            // Keyed by frame, so the places may come in any order, and of two on the same frame
            // the later one stays.
            d.track[n] = {{number(t.value(QLatin1String("x")), at, -kFarthest, kFarthest),
                           number(t.value(QLatin1String("y")), at, -kFarthest, kFarthest)},
                          flag(t, "byHand", at)};
        }
    }
    return d;
}

} // namespace

// Drawing ids are not written; DrawingSet::reset numbers the drawings afresh.
QByteArray encode(const DrawingSet::Contents& contents, const ClipFacts& clip)
{
    QJsonObject root;
    root[QLatin1String("format")] = QLatin1String(kFormat);
    root[QLatin1String("version")] = kVersion;
    // Just the file name is stored, not the folder, so the text does not depend on where the clip
    // lies. decode reads the name and identity back, but not the frame count.
    root[QLatin1String("clip")] = QJsonObject{{QLatin1String("name"), QFileInfo(clip.path).fileName()},
                                              {QLatin1String("identity"), clip.identity},
                                              {QLatin1String("frames"), double(clip.frames)}};
    // An invalid calibration is left out, since decode would refuse the whole file because of it.
    if (contents.calibration.valid()) {
        const Calibration& c = contents.calibration;
        root[QLatin1String("calibration")] = QJsonObject{{QLatin1String("a"), pointJson(c.a)},
                                                         {QLatin1String("b"), pointJson(c.b)},
                                                         {QLatin1String("length"), c.length},
                                                         {QLatin1String("unit"), c.unit}};
    }
    QJsonArray drawings;
    for (const Drawing& d : contents.drawings) {
        QJsonObject o{{QLatin1String("kind"), QLatin1String(kindName(d.kind))},
                      {QLatin1String("frame"), double(d.frame)},
                      {QLatin1String("time"), d.time}};
        QJsonArray points;
        for (const QPointF& p : d.points) points.append(pointJson(p));
        o[QLatin1String("points")] = points;
        QJsonObject life{{QLatin1String("span"), QLatin1String(spanName(d.lifetime.span))}};
        // The count has a meaning for this span alone, and drawingOf reads it in that case only.
        if (d.lifetime.span == Lifetime::Span::Frames) life[QLatin1String("frames")] = d.lifetime.frames;
        o[QLatin1String("lifetime")] = life;
        // Text, signed and toVertical are saved just for the kind they belong to; set on another
        // kind, they are lost on saving.
        if (d.kind == Kind::Text) o[QLatin1String("text")] = d.text;
        if (d.kind == Kind::Angle) o[QLatin1String("signed")] = d.signedAngle;
        if (d.kind == Kind::Inclination) o[QLatin1String("toVertical")] = d.toVertical;
        if (d.tracked()) {
            QJsonArray track;
            for (const auto& [n, place] : d.track)
                track.append(QJsonObject{{QLatin1String("frame"), double(n)},
                                         {QLatin1String("x"), place.at.x()},
                                         {QLatin1String("y"), place.at.y()},
                                         {QLatin1String("byHand"), place.byHand}});
            o[QLatin1String("track")] = track;
        }
        drawings.append(o);
    }
    root[QLatin1String("drawings")] = drawings;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Syntax, format and version are checked in that order before the contents are looked at. A
// refusal anywhere throws, so the caller gets the whole set or nothing.
Decoded decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        refuse(QStringLiteral("it is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QLatin1String("format")).toString() != QLatin1String(kFormat))
        refuse(QStringLiteral("it holds no drawings of Velmora's"));
    const QJsonValue version = root.value(QLatin1String("version"));
    // The version must match exactly: older, newer and missing ones are all refused.
    if (!version.isDouble() || version.toDouble() != kVersion)
        refuse(QStringLiteral("it is of version %1, which this Velmora does not know (it reads %2)")
                   .arg(version.toVariant().toString())
                   .arg(kVersion));
    Decoded decoded;
    const QJsonObject clip = root.value(QLatin1String("clip")).toObject();
    // Without a "clip" object the name and identity stay empty, and load then takes the file for
    // another clip's if the present clip has an identity.
    decoded.clipName = clip.value(QLatin1String("name")).toString();
    decoded.identity = clip.value(QLatin1String("identity")).toString();
    const QJsonValue calibration = root.value(QLatin1String("calibration"));
    // Both an absent and a null calibration mean that there is none.
    if (!calibration.isUndefined() && !calibration.isNull()) {
        const QJsonObject c = calibration.toObject();
        Calibration& k = decoded.contents.calibration;
        k.a = point(c.value(QLatin1String("a")), QStringLiteral("the calibration"));
        k.b = point(c.value(QLatin1String("b")), QStringLiteral("the calibration"));
        k.length = number(c.value(QLatin1String("length")), QStringLiteral("the calibrated length"), 0.0, 1.0e9);
        k.unit = c.value(QLatin1String("unit")).toString();
        // number() lets a length of 0 through; this turns it down, along with a line shorter than
        // one pixel and units other than cm and m.
        if (!k.valid()) refuse(QStringLiteral("its calibration is not a length in cm or m over a line"));
    }
    const QJsonValue drawings = root.value(QLatin1String("drawings"));
    if (!drawings.isArray()) refuse(QStringLiteral("it has no list of drawings"));
    const QJsonArray list = drawings.toArray();
    if (list.size() > kMostPoints) refuse(QStringLiteral("it holds too many drawings"));
    for (qsizetype i = 0; i < list.size(); ++i) decoded.contents.drawings.push_back(drawingOf(list[i], int(i)));
    return decoded;
}

} // namespace store

namespace {

[[noreturn]] void cannotKeep(const QString& path, const QString& reason)
{
    throw velmora::media::MediaError(QStringLiteral("Cannot keep the drawings in \"%1\": %2")
                                         .arg(QDir::toNativeSeparators(path), reason)
                                         .toStdString());
}

bool folderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Writes `bytes` whole or not at all; the reason where it cannot.
QString writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return out.errorString();
    if (out.write(bytes) != bytes.size()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return reason;
    }
    // The former file is replaced on commit and not before, so a write that fails earlier leaves
    // it as it was. An empty result means success.
    return out.commit() ? QString() : out.errorString();
}

} // namespace

// Touches no file; the place is settled by load, or by the first save.
DrawingStore::DrawingStore(store::ClipFacts clip, QString dataFolder) : clip_(std::move(clip)), dataFolder_(std::move(dataFolder)) {}

QString DrawingStore::besideClip() const { return clip_.path + QStringLiteral(".velmora.json"); }

// Empty when there is no data folder or the clip has no identity; callers take that as "not
// available". The name starts with the identity and a space, which the search in load relies on.
QString DrawingStore::inDataFolder() const
{
    if (dataFolder_.isEmpty() || clip_.identity.isEmpty()) return {};
    return QDir(dataFolder_).filePath(QStringLiteral("drawings/%1 %2.velmora.json")
                                          .arg(clip_.identity, QFileInfo(clip_.path).fileName()));
}

// The file beside the clip wins over the one in the data folder. Failures to read are returned in
// the result, not thrown, and mark the file to be put aside by the next save.
DrawingStore::Found DrawingStore::load()
{
    Found found;
    for (const QString& candidate : {besideClip(), inDataFolder()}) {
        if (!candidate.isEmpty() && QFileInfo::exists(candidate)) {
            found.file = candidate;
            break;
        }
    }
    if (found.file.isEmpty() && !clip_.identity.isEmpty() && !dataFolder_.isEmpty()) {
        // The clip renamed or moved since: its identity still finds its drawings.
        const QStringList named = QDir(QDir(dataFolder_).filePath(QStringLiteral("drawings")))
                                      .entryList({clip_.identity + QStringLiteral(" *.velmora.json")}, QDir::Files);
        // The listing is sorted by name, so of several matches the first name is taken.
        if (!named.isEmpty())
            found.file = QDir(dataFolder_).filePath(QStringLiteral("drawings/") + named.constFirst());
    }
    // Remembered even if reading fails below, so that a later save goes to the same place.
    file_ = found.file;
    keepAside_ = false;
    // With nothing found, file_ is empty and save picks the place.
    if (found.file.isEmpty()) return found;

    const QString shown = QDir::toNativeSeparators(found.file);
    QFile in(found.file);
    if (!in.open(QIODevice::ReadOnly)) {
        found.error = QStringLiteral("Cannot read the drawings in \"%1\": %2").arg(shown, in.errorString());
        keepAside_ = true;
        return found;
    }
    // Checked before readAll, so that a huge file is not pulled into memory.
    if (in.size() > store::kLargestFile) {
        found.error = QStringLiteral("Cannot read the drawings in \"%1\": it is too large to be drawings").arg(shown);
        keepAside_ = true;
        return found;
    }
    try {
        found.decoded = store::decode(in.readAll());
    } catch (const std::exception& e) {
        found.error = QStringLiteral("Cannot read the drawings in \"%1\": %2").arg(shown, QString::fromUtf8(e.what()));
        keepAside_ = true;
        return found;
    }
    // Drawings made on another file are worth a look, but not to be written over unasked.
    found.otherClip = !clip_.identity.isEmpty() && found.decoded->identity != clip_.identity;
    // A clip without an identity cannot be compared, so the file found for it counts as its own
    // and is overwritten by save.
    keepAside_ = found.otherClip;
    return found;
}

// Throws MediaError when the drawings could not be written anywhere it tried, or when the old file
// could not be put aside.
void DrawingStore::save(const DrawingSet::Contents& contents)
{
    // Chosen once and kept for later saves. The clip's folder is preferred; it is also used when
    // it looks unwritable but there is no data folder path, and the write then reports the reason.
    if (file_.isEmpty())
        file_ = folderWritable(QFileInfo(clip_.path).absolutePath()) || inDataFolder().isEmpty() ? besideClip() : inDataFolder();
    // A file that has vanished since load needs no putting aside.
    if (keepAside_ && QFileInfo::exists(file_)) {
        const QString aside = QFile::decodeName(QByteArray::fromStdString(velmora::media::asideName(QFile::encodeName(file_).toStdString())));
        if (!QFile::rename(file_, aside))
            cannotKeep(file_, QStringLiteral("it holds drawings this clip cannot take, and it cannot be put aside"));
    }
    // Cleared only after the rename has succeeded: a failed one throws with the flag still set, so
    // the next save tries again. From here on the file is our own and may be overwritten.
    keepAside_ = false;
    const QByteArray bytes = store::encode(contents, clip_);
    // The result is not looked at, because a folder that is still missing makes the write below
    // fail with a reason.
    if (file_ == inDataFolder()) QDir().mkpath(QFileInfo(file_).absolutePath());
    QString reason = writeWhole(file_, bytes);
    if (!reason.isEmpty() && file_ == besideClip() && !inDataFolder().isEmpty()) {
        // The clip's folder turned out not to take it (a read-only medium): the data folder does.
        const QString data = inDataFolder();
        if (!QDir().mkpath(QFileInfo(data).absolutePath()))
            cannotKeep(data, QStringLiteral("the folder \"%1\" cannot be made").arg(QFileInfo(data).absolutePath()));
        const QString second = writeWhole(data, bytes);
        if (second.isEmpty()) {
            // Later saves go straight to the data folder without trying the clip's folder again.
            file_ = data;
            return;
        }
        reason = second;
    }
    if (!reason.isEmpty()) cannotKeep(file_, reason);
}

} // namespace velmora::drawings
