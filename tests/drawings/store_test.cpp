// The drawings' file: written beside the clip and read back whole, found again when the clip moves
// (with its file, or alone by its identity), kept in the data folder where the clip's folder
// cannot be written, offered and not trusted when made for another file, and every damaged or
// hostile file reported with nothing lost.
#include "drawings/drawing_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmora::drawings;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

DrawingSet::Contents someDrawings()
{
    DrawingSet::Contents c;
    Drawing angle;
    angle.kind = Kind::Angle;
    angle.frame = 12;
    angle.time = 0.48;
    angle.points = {{10.5, 20.25}, {100, 200}, {300.125, 40}};
    angle.signedAngle = true;
    angle.lifetime = {Lifetime::Span::Frames, 8};
    c.drawings.push_back(angle);
    Drawing label;
    label.kind = Kind::Text;
    label.frame = 3;
    label.time = 0.12;
    label.text = QString::fromUtf8("Knie – links \"A\"");
    label.points = {{1, 2}, {30, -4}};
    label.lifetime = {Lifetime::Span::Clip, 1};
    c.drawings.push_back(label);
    Drawing point;
    point.kind = Kind::Point;
    point.frame = 5;
    point.time = 0.2;
    point.points = {{64, 48}};
    point.track = {{5, {{64, 48}, true}}, {7, {{70.5, 49.75}, false}}};
    c.drawings.push_back(point);
    Drawing sketch;
    sketch.kind = Kind::FreeHand;
    sketch.points = {{0, 0}, {1, 1}, {2, 4}, {3, 9}};
    c.drawings.push_back(sketch);
    c.calibration = {{0, 0}, {0, 180}, 1.8, "m"};
    return c;
}

// Ids belong to a set, not to its file.
DrawingSet::Contents withoutIds(DrawingSet::Contents c)
{
    for (Drawing& d : c.drawings) d.id = 0;
    return c;
}

class DrawingFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        clipFolder = root.filePath("clips with blanks");
        dataFolder = root.filePath("data/velmora");
        ASSERT_TRUE(QDir().mkpath(clipFolder));
        clip = {QDir(clipFolder).filePath("jump.mp4"), "0123456789abcdef0123456789abcdef", 250};
        writeAll(clip.path, "not really a clip");
    }

    QTemporaryDir root;
    QString clipFolder, dataFolder;
    store::ClipFacts clip;
};

TEST_F(DrawingFile, WrittenBesideTheClipAndReadBackWhole)
{
    DrawingStore store(clip, dataFolder);
    EXPECT_EQ(store.besideClip(), clip.path + ".velmora.json");
    EXPECT_TRUE(store.load().file.isEmpty());
    store.save(someDrawings());
    EXPECT_EQ(store.file(), clip.path + ".velmora.json");
    // Nothing but the file itself is left beside the clip (the write is atomic).
    EXPECT_EQ(QDir(clipFolder).entryList(QDir::Files).size(), 2);

    DrawingStore again(clip, dataFolder);
    const auto found = again.load();
    ASSERT_TRUE(found.decoded) << found.error.toStdString();
    EXPECT_FALSE(found.otherClip);
    EXPECT_EQ(withoutIds(found.decoded->contents), someDrawings());
    EXPECT_EQ(found.decoded->clipName, "jump.mp4");
    // Readable by others: points in picture pixels, the kind by name.
    const QByteArray text = readAll(store.file());
    EXPECT_TRUE(text.contains("\"kind\": \"angle\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"version\": 1"));
}

TEST_F(DrawingFile, FoundAgainWhenTheClipMovesWithItOrAlone)
{
    DrawingStore(clip, dataFolder).save(someDrawings());
    // Moved with its file into another folder (a move keeps the file's identity).
    const QString elsewhere = root.filePath("moved");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::rename(clip.path, elsewhere + "/jump.mp4"));
    ASSERT_TRUE(QFile::rename(clip.path + ".velmora.json", elsewhere + "/jump.mp4.velmora.json"));
    store::ClipFacts moved = clip;
    moved.path = elsewhere + "/jump.mp4";
    auto found = DrawingStore(moved, dataFolder).load();
    ASSERT_TRUE(found.decoded);
    EXPECT_EQ(withoutIds(found.decoded->contents), someDrawings());

    // In a folder it cannot write, the clip's drawings go to the data folder, and are found there
    // by its identity under another name.
    // (Root writes into every folder of ours; /proc takes no new file from anyone.)
    const bool asRoot = ::geteuid() == 0;
    const QString locked = asRoot ? QString("/proc/self") : root.filePath("locked");
    store::ClipFacts readOnly = clip;
    readOnly.path = locked + (asRoot ? "/cmdline" : "/jump.mp4");
    if (!asRoot) {
        ASSERT_TRUE(QDir().mkpath(locked));
        writeAll(readOnly.path, "x");
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    }
    DrawingStore store(readOnly, dataFolder);
    store.save(someDrawings());
    EXPECT_TRUE(store.file().startsWith(dataFolder + "/drawings/")) << store.file().toStdString();
    EXPECT_FALSE(QFile::exists(readOnly.path + ".velmora.json"));
    readOnly.path = locked + (asRoot ? "/environ" : "/renamed.mp4");
    found = DrawingStore(readOnly, dataFolder).load();
    if (!asRoot) ::chmod(QFile::encodeName(locked).constData(), 0755);
    ASSERT_TRUE(found.decoded);
    EXPECT_EQ(withoutIds(found.decoded->contents), someDrawings());
}

TEST_F(DrawingFile, MadeForAnotherFileIsOfferedAndNotWrittenOverUnasked)
{
    DrawingStore(clip, dataFolder).save(someDrawings());
    const QByteArray theirs = readAll(clip.path + ".velmora.json");
    store::ClipFacts changed = clip;
    changed.identity = "ffffffffffffffffffffffffffffffff"; // the clip was written to since
    DrawingStore store(changed, dataFolder);
    const auto found = store.load();
    ASSERT_TRUE(found.decoded);
    EXPECT_TRUE(found.otherClip);
    // Not taken: the first drawing of this clip keeps the other file aside.
    store.save({});
    EXPECT_EQ(readAll(clip.path + ".velmora.json.unreadable"), theirs);
    // Taken: written over with this clip's identity.
    DrawingStore taking(changed, dataFolder);
    ASSERT_TRUE(taking.load().otherClip == false); // it is this clip's now
    DrawingStore(clip, dataFolder).save(someDrawings());
    DrawingStore adopting(changed, dataFolder);
    ASSERT_TRUE(adopting.load().otherClip);
    adopting.adopt();
    adopting.save(someDrawings());
    EXPECT_FALSE(QFile::exists(clip.path + ".velmora.json.unreadable-2"));
    EXPECT_FALSE(DrawingStore(changed, dataFolder).load().otherClip);
}

TEST_F(DrawingFile, DamagedOrHostileFilesAreReportedAndKept)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason; // a part of the message
    };
    const QByteArray good = store::encode(someDrawings(), clip);
    QByteArray truncated = good.left(good.size() / 2);
    QByteArray deep(100000, '[');
    const Case cases[] = {
        {"empty", "", "not JSON"},
        {"cut short", truncated, "not JSON"},
        {"binary", QByteArray("\x00\xff\xfe\x01garbage", 11), "not JSON"},
        {"nested deeply", deep, "not JSON"},
        {"another program's", R"({"format": "something else", "version": 1, "drawings": []})", "no drawings of Velmora's"},
        {"a later version", R"({"format": "velmora-drawings", "version": 2, "drawings": []})", "version 2"},
        {"no list", R"({"format": "velmora-drawings", "version": 1})", "no list of drawings"},
        {"an unknown kind", R"({"format": "velmora-drawings", "version": 1, "drawings": [{"kind": "spline", "frame": 0, "time": 0, "points": []}]})", "no kind"},
        {"too few points", R"({"format": "velmora-drawings", "version": 1, "drawings": [{"kind": "angle", "frame": 0, "time": 0, "points": [[1, 2], [3, 4]]}]})", "2 points"},
        {"a point far away", R"({"format": "velmora-drawings", "version": 1, "drawings": [{"kind": "point", "frame": 0, "time": 0, "points": [[1e300, 2]]}]})", "out of range"},
        {"a negative frame", R"({"format": "velmora-drawings", "version": 1, "drawings": [{"kind": "point", "frame": -4, "time": 0, "points": [[1, 2]]}]})", "out of range"},
        {"a fractional frame", R"({"format": "velmora-drawings", "version": 1, "drawings": [{"kind": "point", "frame": 1.5, "time": 0, "points": [[1, 2]]}]})", "whole number"},
        {"a text that is a number", R"({"format": "velmora-drawings", "version": 1, "drawings": [{"kind": "text", "frame": 0, "time": 0, "points": [[1, 2], [3, 4]], "text": 5}]})", "not text"},
        {"a track on a line", R"({"format": "velmora-drawings", "version": 1, "drawings": [{"kind": "line", "frame": 0, "time": 0, "points": [[1, 2], [3, 4]], "track": []}]})", "track"},
        {"a calibration of nothing", R"({"format": "velmora-drawings", "version": 1, "calibration": {"a": [0, 0], "b": [0, 0], "length": 1, "unit": "m"}, "drawings": []})", "calibration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = clip.path + ".velmora.json";
        for (const QString& old : QDir(clipFolder).entryList({"*.unreadable*"})) QFile::remove(QDir(clipFolder).filePath(old));
        writeAll(file, c.bytes);
        DrawingStore store(clip, dataFolder);
        const auto found = store.load();
        EXPECT_FALSE(found.decoded);
        EXPECT_TRUE(found.error.contains(file)) << found.error.toStdString();
        EXPECT_TRUE(found.error.contains(c.reason)) << found.error.toStdString();
        // The first drawing made keeps the damaged file as it was, beside the new one.
        store.save(someDrawings());
        EXPECT_EQ(readAll(file + ".unreadable"), c.bytes);
        EXPECT_TRUE(DrawingStore(clip, dataFolder).load().decoded);
    }
}

} // namespace
