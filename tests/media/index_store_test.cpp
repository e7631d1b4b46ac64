// Frame indexes kept between opens: found again for the same file and never for a changed one,
// never trusted when damaged, hostile or foreign, and never in the way of an open when the cache
// folder cannot be written.
#include "reader_support.h"

#include "media/demux_source.h"
#include "media/ffmpeg_util.h"
#include "media/file_identity.h"
#include "media/frame_index.h"
#include "media/index_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::media::test {
namespace {

namespace fs = std::filesystem;
using testclips::ClipSpec;

// Frames read from the packets (their containers list no frame times the index can use): 200
// packets, so that building the index reports progress on the way.
ClipSpec scannedClip(const char* format, int bFrames = 2, ClipSpec::Stamps stamps = ClipSpec::Stamps::Regular)
{
    ClipSpec s;
    s.format = format;
    s.width = 160;
    s.height = 120;
    s.frames = 200;
    s.keyInterval = 25;
    s.bFrames = bFrames;
    s.stamps = stamps;
    return s;
}

// A clip of ours in a folder of the test's own, where it may be changed.
std::string copyOf(const ClipSpec& recipe, const TempFolder& dir)
{
    const std::string source = testclips::fixtureClip(recipe);
    const std::string copy = dir.file("clip-" + recipe.key());
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    return copy;
}

struct Opened {
    std::unique_ptr<ClipReader> reader;
    bool scanned = false; // the packets were read: progress came before the end
    int firstPictures = 0;
    int64_t firstNumber = -1;
    bool firstBeforeComplete = false;
};

Opened openWith(const std::string& path, const std::string& folder)
{
    Opened o;
    bool complete = false;
    ClipReader::Options options;
    options.indexFolder = folder;
    options.progress = [&](double fraction) {
        o.scanned = o.scanned || fraction < 1.0;
        complete = complete || fraction >= 1.0;
        return true;
    };
    options.firstPicture = [&](PicturePtr picture) {
        ++o.firstPictures;
        o.firstNumber = numberOn(picture);
        o.firstBeforeComplete = !complete;
    };
    o.reader = ClipReader::open(path, options);
    return o;
}

FileIdentity identityOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    auto id = FileIdentity::of(fd);
    ::close(fd);
    EXPECT_TRUE(id.has_value()) << path;
    return id.value_or(FileIdentity{});
}

std::vector<std::string> entriesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void setModified(const std::string& path, timespec when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

timespec modifiedOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

// Changes a byte of the file in place, its modification time kept.
void flipByte(const std::string& path, int64_t at)
{
    const timespec kept = modifiedOf(path);
    std::vector<uint8_t> bytes = readFile(path);
    ASSERT_LT(at, static_cast<int64_t>(bytes.size()));
    bytes[static_cast<size_t>(at)] ^= 0x5a;
    writeFile(path, bytes);
    setModified(path, kept);
}

// The checksum over everything before it, as the entry's last 16 bytes.
std::string sealed(std::string bytes)
{
    bytes.resize(bytes.size() - IndexStore::kChecksumBytes);
    const auto sum = ff::murmur3(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    bytes.append(reinterpret_cast<const char*>(sum.data()), sum.size());
    return bytes;
}

std::string withField(std::string bytes, size_t offset, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    return sealed(bytes);
}

TEST(FileIdentity, FollowsTheFileNotItsName)
{
    TempFolder dir;
    // Three MiB: the middle lies in neither hashed end.
    std::vector<uint8_t> content(3 << 20);
    std::mt19937 random(11);
    for (auto& b : content) {
        b = static_cast<uint8_t>(random());
    }
    const std::string original = dir.file("original.bin");
    writeFile(original, content);
    const FileIdentity before = identityOf(original);
    EXPECT_EQ(before.size, content.size());
    EXPECT_EQ(before.key().size(), 32u);
    EXPECT_EQ(before.key().find_first_not_of("0123456789abcdef"), std::string::npos);

    // A copy that keeps the time stamp is the same file; the descriptor's offset stays put.
    const std::string copy = dir.file("copy.bin");
    fs::copy_file(original, copy);
    setModified(copy, modifiedOf(original));
    const int fd = ::open(copy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 12345, SEEK_SET), 12345);
    const auto ofCopy = FileIdentity::of(fd);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 12345);
    ::close(fd);
    ASSERT_TRUE(ofCopy);
    EXPECT_EQ(*ofCopy, before);
    EXPECT_EQ(ofCopy->key(), before.key());

    struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    const int64_t size = static_cast<int64_t>(content.size());
    const Change changes[] = {
        {"a byte appended", [](const std::string& p) {
             const timespec kept = modifiedOf(p);
             std::vector<uint8_t> b = readFile(p);
             b.push_back(0);
             writeFile(p, b);
             setModified(p, kept);
         }},
        {"written to a nanosecond later", [](const std::string& p) {
             timespec t = modifiedOf(p);
             t.tv_nsec = (t.tv_nsec + 1) % 1000000000;
             setModified(p, t);
         }},
        {"the first byte changed", [](const std::string& p) { flipByte(p, 0); }},
        {"a byte of the first MiB changed", [](const std::string& p) { flipByte(p, (1 << 20) - 1); }},
        {"a byte of the last MiB changed", [size](const std::string& p) { flipByte(p, size - (1 << 20)); }},
        {"the last byte changed", [size](const std::string& p) { flipByte(p, size - 1); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string changed = dir.file("changed.bin");
        fs::copy_file(original, changed, fs::copy_options::overwrite_existing);
        setModified(changed, modifiedOf(original));
        ASSERT_EQ(identityOf(changed), before);
        c.apply(changed);
        const FileIdentity after = identityOf(changed);
        EXPECT_NE(after, before);
        EXPECT_NE(after.key(), before.key());
    }

    // Short and empty files have both ends in one.
    writeFile(dir.file("short.bin"), {1, 2, 3});
    writeFile(dir.file("empty.bin"), {});
    EXPECT_EQ(identityOf(dir.file("short.bin")).size, 3u);
    EXPECT_EQ(identityOf(dir.file("empty.bin")).size, 0u);
    EXPECT_NE(identityOf(dir.file("short.bin")).key(), identityOf(dir.file("empty.bin")).key());

    // Only a regular file has an identity.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_FALSE(FileIdentity::of(pipeEnds[0]));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_FALSE(FileIdentity::of(-1));
}

// Clips whose index comes from their packets, in every container that does so: the first open
// shows frame 0 while the packets are still being read; a second open needs no reading of them,
// and the kept index is the one built, frame for frame.
TEST(IndexStore, SecondOpenIsReadyFromTheKeptIndex)
{
    const auto clips = availableClips({
        scannedClip("ts-h264"), scannedClip("mkv-h264"), scannedClip("mpg-mpeg2"), scannedClip("mp4-h264"),
        scannedClip("webm-vp9", 0), scannedClip("wmv-wmv2", 0),
        // Stamps that are no identities: frames known by their packets, seeks by byte position.
        scannedClip("ts-h264", 2, ClipSpec::Stamps::Joined), scannedClip("ts-h264", 0, ClipSpec::Stamps::JumpBack),
        scannedClip("mkv-h264", 0, ClipSpec::Stamps::Joined),
    });
    ASSERT_FALSE(clips.empty());
    for (const ClipSpec& recipe : clips) {
        SCOPED_TRACE(recipe.key());
        TempFolder cache;
        const std::string path = testclips::fixtureClip(recipe);
        const Opened first = openWith(path, cache.path());
        ASSERT_TRUE(first.scanned);
        EXPECT_EQ(first.firstPictures, 1);
        EXPECT_EQ(first.firstNumber, 0);
        EXPECT_TRUE(first.firstBeforeComplete);
        ASSERT_EQ(entriesIn(cache.path()), std::vector<std::string>{identityOf(path).key() + ".index"});

        const Opened second = openWith(path, cache.path());
        EXPECT_FALSE(second.scanned);
        EXPECT_EQ(second.firstPictures, 0); // ready at once: there is nothing to preview
        const int64_t count = first.reader->info().frameCount;
        ASSERT_EQ(second.reader->info().frameCount, count);
        EXPECT_EQ(count, recipe.frames);
        EXPECT_EQ(second.reader->info().lengthSeconds, first.reader->info().lengthSeconds);
        for (int64_t n = 0; n < count; ++n) {
            ASSERT_EQ(second.reader->frameStart(n), first.reader->frameStart(n)) << n;
        }
        EXPECT_EQ(second.reader->readPoints().size(), first.reader->readPoints().size());
        // Frames reached through the kept index are the frames asked for.
        for (int64_t n : {count - 1, int64_t{0}, count / 2 + 3, int64_t{26}, count - 2}) {
            EXPECT_EQ(numberOn(second.reader->picture(n)), n);
        }
    }
}

TEST(IndexStore, ContainerIndexesAreNotKept)
{
    // AVI lists every frame: opening it reads no packets, so there is nothing worth keeping, and
    // it is ready as soon as a first picture could be.
    ClipSpec avi;
    avi.frames = 100;
    TempFolder cache;
    const Opened opened = openWith(testclips::fixtureClip(avi), cache.path());
    EXPECT_FALSE(opened.scanned);
    EXPECT_EQ(opened.firstPictures, 0);
    EXPECT_EQ(opened.reader->info().frameCount, 100);
    EXPECT_TRUE(entriesIn(cache.path()).empty());
}

// A file changed since its index was kept, also while a reader has it open, is read afresh.
TEST(IndexStore, ChangedFileIsReadAgain)
{
    const ClipSpec recipe = scannedClip("ts-h264");
    struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    const Change changes[] = {
        // Transport streams resynchronise past junk at the end: the clip's frames stay the same.
        {"junk appended", [](const std::string& p) {
             std::vector<uint8_t> b = readFile(p);
             b.resize(b.size() + 1000, 0xff);
             writeFile(p, b);
         }},
        {"touched", [](const std::string& p) {
             timespec t = modifiedOf(p);
             t.tv_sec -= 100;
             setModified(p, t);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        TempFolder cache;
        const std::string path = copyOf(recipe, dir);
        const Opened before = openWith(path, cache.path());
        ASSERT_TRUE(before.scanned);
        c.apply(path);
        const Opened after = openWith(path, cache.path());
        EXPECT_TRUE(after.scanned);
        EXPECT_EQ(after.reader->info().frameCount, recipe.frames);
        EXPECT_EQ(numberOn(after.reader->picture(recipe.frames - 1)), recipe.frames - 1);
        // Kept for the file as it is now, beside the entry of what it was.
        EXPECT_EQ(entriesIn(cache.path()).size(), 2u);
        EXPECT_FALSE(openWith(path, cache.path()).scanned);
    }
}

// Entries that must not be believed, each in place of the clip's own sound entry: the clip opens
// as if nothing were kept, with its true frames, and its entry is sound again afterwards.
TEST(IndexStore, DamagedHostileOrForeignEntriesAreIgnoredAndRebuilt)
{
    const ClipSpec recipe = scannedClip("ts-h264");
    const std::string path = testclips::fixtureClip(recipe);
    const FileIdentity id = identityOf(path);
    FrameIndex::Parts truth;
    {
        DemuxSource source(path);
        truth = FrameIndex::build(source, {}).parts();
    }
    ASSERT_EQ(truth.stamps.size(), static_cast<size_t>(recipe.frames));
    ASSERT_GE(truth.keys.size(), 3u);
    const std::string sound = IndexStore::encode(id, truth);

    auto hostile = [&](const std::function<void(FrameIndex::Parts&)>& change) {
        FrameIndex::Parts parts = truth;
        change(parts);
        return IndexStore::encode(id, parts);
    };
    auto versions = [](const std::function<void(IndexStore::Versions&)>& change) {
        IndexStore::Versions v = IndexStore::Versions::current();
        change(v);
        return v;
    };
    FileIdentity other = id;
    other.headHash[0] ^= 1;
    const int64_t int64Max = std::numeric_limits<int64_t>::max();
    std::string noise(sound.size(), '\0');
    std::mt19937 random(3);
    for (char& c : noise) {
        c = static_cast<char>(random());
    }

    struct Case {
        const char* what;
        std::string bytes;
    };
    const size_t header = IndexStore::kHeaderBytes;
    const Case cases[] = {
        {"empty", ""},
        {"cut short by a byte", sound.substr(0, sound.size() - 1)},
        {"cut to its header", sound.substr(0, header)},
        {"cut to half", sound.substr(0, sound.size() / 2)},
        {"a byte of the tables changed", [&] { std::string b = sound; b[header + 7] ^= 0x10; return b; }()},
        {"not ours at all", noise},
        {"a later format", IndexStore::encode(id, truth, versions([](auto& v) { ++v.format; }))},
        {"another libavformat", IndexStore::encode(id, truth, versions([](auto& v) { ++v.avformat; }))},
        {"another libavcodec", IndexStore::encode(id, truth, versions([](auto& v) { ++v.avcodec; }))},
        {"another file's", IndexStore::encode(other, truth)},
        // Counts that do not fit the tables, with a checksum that fits (offsets as the entry
        // lays out its header).
        {"one frame more than the tables hold", withField(sound, 80, truth.stamps.size() + 1)},
        {"a frame count of 2^62", withField(sound, 80, uint64_t{1} << 62)},
        {"packets counted apart from frames", withField(sound, 88, truth.stamps.size() - 1)},
        {"a key-frame count of 2^60", withField(sound, 96, uint64_t{1} << 60)},
        {"bytes after the tables", sealed(sound.substr(0, sound.size() - 16) + '\0' + sound.substr(sound.size() - 16))},
        // Well-formed tables, checksum and all, that break what the index promises.
        {"a frame coded by two packets", hostile([](auto& p) { p.frameOfPacket[1] = p.frameOfPacket[0]; })},
        {"a packet coding no frame", hostile([](auto& p) { p.frameOfPacket[5] = -1; })},
        {"a key frame past the end", hostile([](auto& p) { p.keys.back().frame = static_cast<int64_t>(p.stamps.size()); })},
        {"no key frame at frame 0", hostile([](auto& p) { p.keys.erase(p.keys.begin()); })},
        {"key frames out of order", hostile([](auto& p) { std::swap(p.keys[1], p.keys[2]); })},
        {"a key frame's stamp that is not its frame's", hostile([](auto& p) { ++p.keys[1].stamp; })},
        {"a start that does not move on", hostile([](auto& p) { p.startTicks[5] = p.startTicks[4]; })},
        {"a first frame that does not start at 0", hostile([](auto& p) { p.startTicks[0] = -1; })},
        {"fewer starts than frames", hostile([](auto& p) { p.startTicks.pop_back(); })},
        {"another stream's time base", hostile([](auto& p) { p.timeBase = AVRational{1, 1000}; })},
        {"a last frame of no length", hostile([](auto& p) { p.lastDuration = 0.0; })},
        {"a last frame of NaN seconds", hostile([](auto& p) { p.lastDuration = std::nan(""); })},
        {"a stamp at the end of int64", hostile([&](auto& p) { p.stamps[3] = int64Max; })},
        {"a seek stamp at the end of int64", hostile([&](auto& p) { p.keys[1].seekTs = -int64Max - 1; })},
        {"a start at the end of int64", hostile([&](auto& p) { p.startTicks.back() = int64Max; })},
        {"a key frame past the end of the file", hostile([](auto& p) { p.keys[1].position = 1 << 30; })},
        {"a serial past the packets", hostile([](auto& p) { p.keys[1].serial = static_cast<int64_t>(p.stamps.size()); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder cache;
        const IndexStore store(cache.path());
        writeFile(store.entryPath(id), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        {
            DemuxSource source(path);
            EXPECT_FALSE(store.load(id, source));
        }
        const Opened opened = openWith(path, cache.path());
        EXPECT_TRUE(opened.scanned);
        ASSERT_EQ(opened.reader->info().frameCount, recipe.frames);
        EXPECT_EQ(numberOn(opened.reader->picture(recipe.frames - 1)), recipe.frames - 1);
        EXPECT_EQ(readFile(store.entryPath(id)), std::vector<uint8_t>(sound.begin(), sound.end()));
    }

    // Where the entry should be: a named pipe (which must not hold the open up) or a folder.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a folder");
        TempFolder cache;
        const IndexStore store(cache.path());
        const std::string entry = store.entryPath(id);
        ASSERT_EQ(pipe ? ::mkfifo(entry.c_str(), 0600) : ::mkdir(entry.c_str(), 0700), 0);
        const Opened opened = openWith(path, cache.path());
        EXPECT_TRUE(opened.scanned);
        EXPECT_EQ(opened.reader->info().frameCount, recipe.frames);
        // A pipe is replaced by the entry; a folder stays, and the clip is just not kept.
        EXPECT_EQ(openWith(path, cache.path()).scanned, !pipe);
    }
}

TEST(IndexStore, UnwritableFolderKeepsNothingAndStopsNothing)
{
    const ClipSpec recipe = scannedClip("mkv-h264");
    const std::string path = testclips::fixtureClip(recipe);
    TempFolder dir;
    writeFile(dir.file("a-file"), {1});
    // Folders that cannot be made (whoever runs the test: permissions do not bind root).
    for (const std::string& folder : {dir.file("a-file"), dir.file("a-file/velmora"), std::string()}) {
        SCOPED_TRACE(folder);
        const Opened first = openWith(path, folder);
        EXPECT_TRUE(first.scanned);
        EXPECT_EQ(first.reader->info().frameCount, recipe.frames);
        EXPECT_EQ(numberOn(first.reader->picture(recipe.frames - 1)), recipe.frames - 1);
        EXPECT_TRUE(openWith(path, folder).scanned);
    }
    EXPECT_EQ(entriesIn(dir.path()), std::vector<std::string>{"a-file"});
}

TEST(IndexStore, DefaultFolderFollowsTheEnvironment)
{
    struct Case {
        const char* cacheHome; // nullptr: unset
        const char* home;
        const char* folder;
    };
    const Case cases[] = {
        {"/var/cache/user", "/home/u", "/var/cache/user/velmora"},
        {"/var/cache/user/", "/home/u", "/var/cache/user/velmora"},
        {nullptr, "/home/u", "/home/u/.cache/velmora"},
        {"", "/home/u", "/home/u/.cache/velmora"},
        {"relative/cache", "/home/u", "/home/u/.cache/velmora"}, // relative: ignored
        {nullptr, "relative-home", ""},
        {nullptr, nullptr, ""},
    };
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string keptCache = savedCache ? savedCache : "";
    const std::string keptHome = savedHome ? savedHome : "";
    auto set = [](const char* name, const char* value) {
        value ? setenv(name, value, 1) : unsetenv(name);
    };
    for (const Case& c : cases) {
        set("XDG_CACHE_HOME", c.cacheHome);
        set("HOME", c.home);
        EXPECT_EQ(ClipReader::defaultIndexFolder(), c.folder)
            << (c.cacheHome ? c.cacheHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    set("XDG_CACHE_HOME", savedCache ? keptCache.c_str() : nullptr);
    set("HOME", savedHome ? keptHome.c_str() : nullptr);
}

// Beyond its cap the folder loses the entries used longest ago; a hit counts as a use. Files not
// of ours are left alone, and a temporary file is cleared once its writer must have died.
TEST(IndexStore, FolderIsKeptUnderItsCap)
{
    const std::string path = testclips::fixtureClip(scannedClip("ts-h264"));
    DemuxSource source(path);
    const FrameIndex index = FrameIndex::build(source, {});
    FileIdentity id = identityOf(path);
    const uint64_t entryBytes = IndexStore::encode(id, index.parts()).size();

    TempFolder cache;
    const IndexStore store(cache.path(), entryBytes * 5 / 2);
    const timespec now = modifiedOf(cache.path());
    auto identity = [&](uint8_t n) {
        FileIdentity i = id;
        i.size += n;
        return i;
    };
    writeFile(cache.file("notes.txt"), std::vector<uint8_t>(entryBytes * 4, 'x'));
    writeFile(cache.file(".tmp-abandoned"), {1});
    writeFile(cache.file(".tmp-being-written"), {1});
    setModified(cache.file(".tmp-abandoned"), {now.tv_sec - 7200, 0});

    // Written 300 and 200 seconds ago; the older one (this very clip's) used just now.
    ASSERT_TRUE(store.save(id, index));
    setModified(store.entryPath(id), {now.tv_sec - 300, 0});
    ASSERT_TRUE(store.save(identity(2), index));
    setModified(store.entryPath(identity(2)), {now.tv_sec - 200, 0});
    ASSERT_TRUE(store.load(id, source));

    ASSERT_TRUE(store.save(identity(3), index));
    EXPECT_TRUE(fs::exists(store.entryPath(id)));
    EXPECT_FALSE(fs::exists(store.entryPath(identity(2))));
    EXPECT_TRUE(fs::exists(store.entryPath(identity(3))));
    EXPECT_TRUE(fs::exists(cache.file("notes.txt")));
    EXPECT_FALSE(fs::exists(cache.file(".tmp-abandoned")));
    EXPECT_TRUE(fs::exists(cache.file(".tmp-being-written")));

    // An entry larger than the whole cap is still the one just written: it stays.
    const IndexStore tiny(cache.path(), 1);
    ASSERT_TRUE(tiny.save(identity(4), index));
    EXPECT_TRUE(fs::exists(tiny.entryPath(identity(4))));
    EXPECT_FALSE(fs::exists(tiny.entryPath(id)));
    EXPECT_FALSE(fs::exists(tiny.entryPath(identity(3))));
}

} // namespace
} // namespace velmora::media::test
