// The INI file and placement rules on their own: no display needed.
#include "app/formstorage_ini.h"
#include "common/placement.h"
#include "engine_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Section and key names match in any case, and blanks around the header, the key and the value
// fall away, as do the quotes around `NormPos`. A lookup stays within its section: `Key` stands
// only under `[other]`, so asking `[TfMain]` for it finds nothing.
TEST(IniFile, ReadsKeysWithoutRegardToCaseAndBlanks)
{
    const IniDocument file = IniDocument::fromBytes("; note\r\n[other]\r\nKey=1\r\n [TfMain] \r\n  flags = 2 \r\nNormPos=\"1,2,3,4\"\r\n");
    EXPECT_EQ(file.value("TFMAIN", "Flags"), QByteArray("2"));
    EXPECT_EQ(file.value("tfmain", "normpos"), QByteArray("1,2,3,4"));
    EXPECT_EQ(file.value("Other", "Key"), QByteArray("1"));
    EXPECT_FALSE(file.value("TfMain", "Key"));
    EXPECT_FALSE(file.value("Missing", "Flags"));
}

TEST(IniFile, WritesInPlaceAndAddsKeysAtTheEndOfTheirSection)
{
    // `ShowCmd` is replaced where it stands, `Visible` follows the last filled line of its
    // section, and the unknown section `C` is appended at the end with no blank line before it.
    IniDocument file = IniDocument::fromBytes("[A]\nx=1\n\n[TfMain]\nKeep=me\nShowCmd=1\n\n[B]\ny=2\n");
    file.setValue("TfMain", "ShowCmd", "3");
    file.setValue("TfMain", "Visible", "0");
    file.setValue("C", "z", "9");
    // Line ends follow the file's own; the blank line before [B] stays there.
    EXPECT_EQ(file.toBytes(), QByteArray("[A]\nx=1\n\n[TfMain]\nKeep=me\nShowCmd=3\nVisible=0\n\n[B]\ny=2\n[C]\nz=9\n"));

    // An empty document has no line ends to follow, so it writes CRLF, with the keys in the order
    // they were set.
    IniDocument fresh;
    fresh.setValue("TfMain", "FormVersion", "0");
    fresh.setValue("TfMain", "Flags", "0");
    EXPECT_EQ(fresh.toBytes(), QByteArray("[TfMain]\r\nFormVersion=0\r\nFlags=0\r\n"));
}

TEST(IniFile, KeepsLinesItCannotReadAndBinaryBytes)
{
    // The length is given because the first byte is zero: built from the bare pointer, the array
    // would end there and be empty.
    const QByteArray junk("\x00\xff\xfe garbage [ ] = \x01\n", 20);
    // The last line has no line end, and changing its value must not add one.
    IniDocument file = IniDocument::fromBytes(junk + "[TfMain]\nFlags=0");
    file.setValue("TfMain", "Flags", "2");
    EXPECT_EQ(file.toBytes(), junk + "[TfMain]\nFlags=2");
}

TEST(IniFile, IntegersAreSignedDecimalsThatFit)
{
    const struct {
        const char* text;
        // Empty means the text is refused as a whole: a number one past either limit is not
        // clamped, and "12abc" does not count as 12.
        std::optional<int> value;
    } cases[] = {
        {"0", 0}, {" -17 ", -17}, {"+5", 5}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"99999999999999999999999", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"12abc", std::nullopt}, {"0x10", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIniInteger(c.text), c.value) << c.text;
}

TEST(IniFile, FourIntegersTakeTheirDefaultWordByWord)
{
    // Four different defaults show which place fell back. Runs of commas and blanks part the
    // words, and a fifth word is ignored. A bad word still uses up its place: "1,x,3" gives 1,
    // then the default 20, then 3, and the absent fourth word gives 40.
    const std::array<int, 4> d{10, 20, 30, 40};
    const struct {
        const char* text;
        std::array<int, 4> values;
    } cases[] = {
        {"1,2,3,4", {1, 2, 3, 4}},
        {" 1 ,, 2   3,4,5", {1, 2, 3, 4}},
        {"1,x,3", {1, 20, 3, 40}},
        {"", {10, 20, 30, 40}},
        {",,,", {10, 20, 30, 40}},
        {"-1,99999999999,3,4", {-1, 20, 3, 4}},
        {"1\t2,3,4", {10, 3, 4, 40}}, // a tab is no separator: "1\t2" is one bad word
    };
    for (const auto& c : cases) EXPECT_EQ(parseIniFourIntegers(c.text, d), c.values) << c.text;
    EXPECT_EQ(formatIniFourIntegers({-1, 2, -3, 4}), QByteArray("-1,2,-3,4"));
}

TEST(IniFile, SavesWholeFilesAndRefusesWithoutHarm)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deep/er/velmora.INI");
    IniDocument file;
    file.setValue("TfMain", "Flags", "0");
    ASSERT_TRUE(file.saveAtomically(path)); // makes the folders
    EXPECT_EQ(IniDocument::load(path).value("TfMain", "Flags"), QByteArray("0"));
    EXPECT_EQ(QDir(dir.filePath("deep/er")).entryList(QDir::Files), QStringList{"velmora.INI"}); // no leftovers

    // A folder that cannot be made: a file stands where it would go.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(file.saveAtomically(dir.filePath("blocker/velmora.INI")));
}

TEST(IniFile, OversizedFilesAreNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.INI");
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A readable entry stands first, so a load that merely cut the file at the limit would still
    // find `Flags`. These bytes plus `maxFileBytes` more exceed the limit, and the whole file must
    // count as empty.
    big.write("[TfMain]\nFlags=2\n");
    big.write(QByteArray(IniDocument::maxFileBytes, 'x'));
    big.close();
    EXPECT_FALSE(IniDocument::load(path).value("TfMain", "Flags"));
    EXPECT_FALSE(IniDocument::load(dir.filePath("missing.INI")).value("TfMain", "Flags"));
    // Loading must not create the file it failed to find.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.INI")));
}

// The start reads the placement before the window shows: what stands in the file's place and
// is no file (a folder, a named pipe that no program writes to) reads as no file, at once.
TEST(IniFile, WhatIsNoFileReadsAsNoneAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.INI")));
    EXPECT_TRUE(IniDocument::load(dir.filePath("folder.INI")).toBytes().isEmpty());
    const QString pipe = dir.filePath("velmora.INI");
    // Opening a pipe for reading normally blocks until some program opens it for writing, which
    // would hang the load here.
    const auto load = [&] { EXPECT_TRUE(IniDocument::load(pipe).toBytes().isEmpty()); };
    EXPECT_TRUE(testsupport::returnsWithAPipeAt(pipe.toStdString(), load)) << "waited for a writer";
}

TEST(Placement, RectanglesOutOfReachMoveOntoTheNearestScreen)
{
    // The second screen is shorter, so below y = 600 there is nothing to its right of x = 1280. A
    // window moves just far enough to fit: 1280 + 800 - 460 = 1620 from the far right, 600 - 218 =
    // 382 from below. With 80 pixels of its width showing it stays put; with 20 it is moved.
    const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 800, 600)};
    const struct {
        const char* name;
        QRect stored;
        QRect placed;
    } cases[] = {
        {"on the first screen", {100, 100, 460, 218}, {100, 100, 460, 218}},
        {"partly off the right edge, caption reachable", {1200, 700, 460, 218}, {1200, 700, 460, 218}},
        {"on the second screen", {1400, 100, 460, 218}, {1400, 100, 460, 218}},
        {"far right, beyond both", {5000, 100, 460, 218}, {1620, 100, 460, 218}},
        {"below the second screen", {1500, 700, 460, 218}, {1500, 382, 460, 218}},
        {"far below the first", {100, 5000, 460, 218}, {100, 806, 460, 218}},
        {"caption above the top", {100, -50, 460, 218}, {100, 0, 460, 218}},
        {"left of everything", {-3000, 300, 460, 218}, {0, 300, 460, 218}},
        {"only a sliver on screen", {-440, 300, 460, 218}, {0, 300, 460, 218}},
        {"larger than any screen", {-100, -100, 4000, 3000}, {0, 0, 1280, 1024}},
    };
    for (const auto& c : cases) EXPECT_EQ(placement::keepReachable(c.stored, screens), c.placed) << c.name;
}

TEST(Placement, AbsurdStoredNumbersGiveAWindowThatExists)
{
    // The true width, 4294967295, does not fit in an int, so the subtraction must not wrap into a
    // negative or empty size.
    const QRect huge = placement::fromLTRB({-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647});
    EXPECT_GT(huge.width(), 0);
    EXPECT_LE(huge.width(), 32767);
    EXPECT_EQ(placement::keepReachable(huge, {QRect(0, 0, 1280, 1024)}), QRect(0, 0, 1280, 1024));
    // `QRect::right()` is left + width - 1, so the round trip would reveal an edge that is off by
    // one. The extra parentheses keep the commas of the array from splitting the macro's
    // arguments.
    EXPECT_EQ(placement::toLTRB(placement::fromLTRB({1, 2, 461, 220})), (std::array<int, 4>{1, 2, 461, 220}));
}

} // namespace
