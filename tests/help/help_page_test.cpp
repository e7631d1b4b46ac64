// The help page's table of keys against the keys the program takes: every study key is in it, and
// nothing in it is a key the program does not take (typed text and buttons are written otherwise).
#include "playback/studykeys.h"

#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The keys the page's table names, as Qt writes them ("Shift+Right", "Alt+X", ".").
QSet<QString> keysInTheTable()
{
    QFile file(QStringLiteral(VELMORA_HELP_PAGE));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype section = page.indexOf(QStringLiteral("<a name=\"keys\">"));
    const qsizetype start = page.indexOf(QStringLiteral("<table>"), section);
    const qsizetype end = page.indexOf(QStringLiteral("</table>"), start);
    if (section < 0 || start < 0 || end < 0) return {};
    const QString table = page.mid(start, end - start);
    QSet<QString> keys;
    static const QRegularExpression marked(QStringLiteral("class=\"key\">([^<]+)<"));
    for (auto match = marked.globalMatch(table); match.hasNext();) {
        const QString text = match.next().captured(1).trimmed();
        // "J, K, L" names three keys; a lone "," is the comma key.
        const QStringList parts = text == QStringLiteral(",") ? QStringList{text} : text.split(QStringLiteral(", "));
        for (const QString& key : parts) keys.insert(key.trimmed());
    }
    return keys;
}

TEST(HelpPage, TheKeysTableNamesEveryStudyKeyAndOnlyThose)
{
    const QSet<QString> documented = keysInTheTable();
    ASSERT_FALSE(documented.isEmpty()) << "no table of keys in " << VELMORA_HELP_PAGE;
    QSet<QString> taken;
    for (const StudyKeys::Binding& binding : StudyKeys::bindings())
        taken.insert(QKeySequence(binding.key).toString(QKeySequence::PortableText));
    for (const QString& key : taken) EXPECT_TRUE(documented.contains(key)) << "not in the help: " << key.toStdString();
    for (const QString& key : documented) EXPECT_TRUE(taken.contains(key)) << "no such key: " << key.toStdString();
}

} // namespace
