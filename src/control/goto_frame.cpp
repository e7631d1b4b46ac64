/*
 * Turns what the user types into a frame number and frames back into time codes. askFrame runs the
 * dialog and hands each confirmed entry to parseFrameEntry, which answers with a frame or a
 * reason; a reason is shown and the dialog stays open. Both directions of the time code use the
 * same whole rate, raised to at least 1, so that a code printed by timeCodeAt reads back as the
 * same frame.
 */
#include "control/goto_frame.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace velmora::frames {

FrameEntry parseFrameEntry(const QString& typed, int64_t frameCount, int wholeRate)
{
    const QString text = typed.trimmed();
    const int64_t last = frameCount - 1;
    auto refuse = [](const QString& why) { return FrameEntry{-1, why}; };
    // Checked first, because without frames `last` is negative and the range messages would make
    // no sense.
    if (frameCount <= 0) return refuse(QObject::tr("No clip is loaded"));
    if (text.isEmpty()) return refuse(QObject::tr("Type a frame number or a time code hh:mm:ss:ff"));

    // The sign is accepted here so that "-5" is answered with the clip's range rather than as
    // unreadable text; "+5" means 5.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression timeCode(QStringLiteral("^([0-9]+):([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,3})$"));
    if (number.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // `ok` is false for more digits than 64 bits hold, and such a number is refused like any
        // other beyond the clip.
        if (!ok || n < 0 || n > last)
            return refuse(QObject::tr("There is no frame %1: this clip has frames 0 to %2").arg(text).arg(last));
        return FrameEntry{n, {}};
    }
    const QRegularExpressionMatch m = timeCode.match(text);
    if (!m.hasMatch())
        return refuse(QObject::tr("\"%1\" is neither a frame number nor a time code hh:mm:ss:ff").arg(text));

    const int rate = std::max(1, wholeRate);
    bool ok = false;
    const qlonglong hh = m.captured(1).toLongLong(&ok);
    const int mm = m.captured(2).toInt(), ss = m.captured(3).toInt(), ff = m.captured(4).toInt();
    // The cap on hours keeps the sum below within 64 bits: a million hours are 3.6 billion
    // seconds, which fit even when multiplied by the largest int rate. The other fields have at
    // most three digits and cannot overflow.
    if (!ok || hh > 1'000'000) return refuse(QObject::tr("The time code %1 is past the end of the clip").arg(text));
    if (mm > 59 || ss > 59) return refuse(QObject::tr("Minutes and seconds in a time code go from 00 to 59"));
    // At 25 frames per second ff runs from 00 to 24; 25 would be the next second's first frame.
    if (ff >= rate)
        return refuse(QObject::tr("The frames of a time code go from 00 to %1 in this clip (%2 frames per second)")
                          .arg(rate - 1, 2, 10, QLatin1Char('0'))
                          .arg(rate));
    // 00:01:02:03 at rate 25 is 62 × 25 + 3 = frame 1553.
    const int64_t frame = ((hh * 60 + mm) * 60 + ss) * rate + ff;
    if (frame > last)
        return refuse(QObject::tr("The time code %1 is past the end of the clip, whose last frame is %2")
                          .arg(text, timeCodeAt(last, rate)));
    return FrameEntry{frame, {}};
}

// Frame 1553 at rate 25 is second 62 with 3 frames over, so 00:01:02:03. Hours are not wrapped and
// simply take more digits when they need them.
QString timeCodeAt(int64_t frame, int wholeRate)
{
    const int64_t rate = std::max(1, wholeRate);
    const int64_t s = frame / rate;
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60),
                             static_cast<long long>(frame % rate));
}

int64_t askFrame(QWidget* parent, int64_t current, int64_t frameCount, int wholeRate)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("goToFrameDialog"));
    dialog.setWindowTitle(QObject::tr("Go to frame"));
    auto* layout = new QVBoxLayout(&dialog);
    // Labels without word wrap have exact sizes, so the dialog grows to fit a refusal's reason.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* prompt = new QLabel(QObject::tr("Frame number (0 to %1),\nor time code hh:mm:ss:ff at %2 frames per second:")
                                  .arg(frameCount - 1)
                                  .arg(std::max(1, wholeRate)),
                              &dialog);
    auto* entry = new QLineEdit(QString::number(current), &dialog);
    entry->setObjectName(QStringLiteral("frameEntry"));
    entry->selectAll();
    prompt->setBuddy(entry);
    auto* message = new QLabel(&dialog);
    message->setObjectName(QStringLiteral("message"));
    // Keeps a line free while the message is empty, so a one-line refusal does not push the
    // buttons down.
    message->setMinimumHeight(message->fontMetrics().lineSpacing());
    message->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(prompt);
    layout->addWidget(entry);
    layout->addWidget(message);
    layout->addWidget(buttons);

    int64_t chosen = -1;
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK is not tied to accept() directly: only an entry that parses closes the dialog. The
    // captured locals outlive every call, since exec() returns before they go.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const FrameEntry parsed = parseFrameEntry(entry->text(), frameCount, wholeRate);
        if (!parsed.error.isEmpty()) {
            message->setText(parsed.error);
            entry->setFocus();
            // With the refused text selected, the next key typed replaces it.
            entry->selectAll();
            return;
        }
        chosen = parsed.frame;
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return -1;
    return chosen;
}

} // namespace velmora::frames
