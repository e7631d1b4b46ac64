#include "app/looks.h"

#include "app/glyphs.h"
#include "ui_main.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// The panel's colours: the classic names it was drawn with.
const QColor clGray(0x80, 0x80, 0x80);
const QColor clSilver(0xC0, 0xC0, 0xC0);
const QColor clWhite(0xFF, 0xFF, 0xFF);
const QColor clWindowText(0x00, 0x00, 0x00);

constexpr int kListItemHeight = 13;

// A path as wide as `width` allows: whole where it fits; else the file name whole after as much of
// the folder as fits, elided in its middle ("/home/…/clips/run 3.avi"); a file name too long even
// alone is elided in its middle, so that its start and its extension show.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (slash < 0 || name.isEmpty()) return metrics.elidedText(path, Qt::ElideMiddle, width);
    const QString ellipsis(QChar(0x2026));
    const int nameWidth = metrics.horizontalAdvance(name);
    if (nameWidth + metrics.horizontalAdvance(ellipsis) > width) return metrics.elidedText(name, Qt::ElideMiddle, width);
    const QString folder = metrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, width - nameWidth);
    return (folder.isEmpty() ? ellipsis : folder) + name;
}

// Play list rows 13 pixels high, whatever the font's own line spacing. Each row shows its path as
// far as the list is wide, the file name always (five clips from one folder must not look alike),
// and tells the whole path as its tooltip; the entry itself keeps the path as it arrived.
class PlayListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget* widget = option->widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // The text's room as the style lays the row out, within the visible part of the list:
        // rows as wide as their longest path would otherwise be cut off at the list's edge.
        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
            text.setRight(std::min(text.right(), view->viewport()->rect().right()));
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        option->text = elidedPath(option->text, option->fontMetrics, text.width() - 2 * margin);
    }
};

// The panel's font is "MS Sans Serif" at 11 pixels (8 points at 96 dpi), a Windows bitmap font
// that Linux does not have. Fontconfig would answer the request with its default family (DejaVu
// Sans, a sixth wider), so the first installed family with Arial's shapes is taken instead and
// narrowed until two captions measure what they measured in the original font: "Frames:" 37 and
// "Total time:" 49 pixels. Sizes are in pixels at 96 dpi; Qt's scaling takes them to denser screens.
const QFont& interfaceFont()
{
    static const QFont font = [] {
        QString family = QStringLiteral("MS Sans Serif");
        if (!QFontDatabase::hasFamily(family)) {
            for (const char* candidate : {"Liberation Sans", "Arimo", "Arial", "Nimbus Sans", "DejaVu Sans"}) {
                if (QFontDatabase::hasFamily(QLatin1String(candidate))) {
                    family = QLatin1String(candidate);
                    break;
                }
            }
        }
        QFont f(family);
        f.setPixelSize(11);
        const auto fits = [](const QFont& probe) {
            const QFontMetrics metrics(probe);
            return metrics.horizontalAdvance(QStringLiteral("Frames:")) <= 37 &&
                   metrics.horizontalAdvance(QStringLiteral("Total time:")) <= 48;
        };
        for (int stretch = 100; stretch >= 75 && !fits(f); stretch -= 2)
            f.setStretch(stretch);
        return f;
    }();
    return font;
}

QFont pixelFont(int pixels, bool bold = false)
{
    QFont font = interfaceFont();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void fillWith(QWidget* widget, const QColor& colour)
{
    setColour(widget, QPalette::Window, colour);
    widget->setAutoFillBackground(true);
}

void setGlyph(QToolButton* button, const QIcon& icon, int size)
{
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace

void applyMainWindowLooks(QWidget& window, Ui::TfMain& w)
{
    window.setFont(interfaceFont());
    w.lTotalTime->setFont(pixelFont(19));
    w.Label7->setFont(pixelFont(13, true));
    for (QLabel* link : {w.Label3, w.Label4, w.Label5, w.Label8, w.Label9}) {
        QFont font = interfaceFont();
        font.setUnderline(true);
        link->setFont(font);
    }
    QFont bold = interfaceFont();
    bold.setBold(true);
    w.sbFrameDec->setFont(bold);

    // Grey caption strip with white title; the total time on grey.
    fillWith(w.PanelCaption, clGray);
    fillWith(w.Panel1, clGray);
    setColour(w.Label7, QPalette::WindowText, clWhite);
    fillWith(w.lTotalTime, clGray);
    setColour(w.lTotalTime, QPalette::WindowText, clWindowText);

    // The path field: silver, read-only, a plain one-pixel border instead of a sunken frame.
    w.Edit1->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #c0c0c0; color: #000000; border: 1px solid #000000; padding: 0px 1px; }"));

    // The play list: silver, its double lowered bevel comes from the layout.
    setColour(w.lbPlayList, QPalette::Base, clSilver);
    setColour(w.lbPlayList, QPalette::Text, clWindowText);
    w.lbPlayList->setItemDelegate(new PlayListDelegate(w.lbPlayList));
    w.lbPlayList->setUniformItemSizes(true);

    // The combo box is never seen, but its edit text carries a value and starts empty.
    w.cbFrames->setCurrentIndex(-1);
    w.cbFrames->setEditText(QString());

    setGlyph(w.sbPlay, velmora::glyphs::play(), 9);
    setGlyph(w.sbPause, velmora::glyphs::pause(), 9);
    setGlyph(w.sbStop, velmora::glyphs::stop(), 9);
    setGlyph(w.sbNextFrame, velmora::glyphs::nextFrame(), 9);
    setGlyph(w.sbPrevFrame, velmora::glyphs::prevFrame(), 9);
    setGlyph(w.sbNextVideo, velmora::glyphs::nextVideo(), 9);
    setGlyph(w.sbPrevVideo, velmora::glyphs::prevVideo(), 9);
    setGlyph(w.sbClose, velmora::glyphs::close(), 15);
    setGlyph(w.sbHelp, velmora::glyphs::help(), 15);
    setGlyph(w.sbMinimize, velmora::glyphs::minimize(), 15);
    // Under the pointer a flat button shows its edge around a face of the button colour, light
    // grey by default, where the white glyphs all but vanished: the face stays the strip's grey.
    for (QToolButton* button : {w.sbClose, w.sbHelp, w.sbMinimize}) setColour(button, QPalette::Button, clGray);
    w.Image1->setPixmap(velmora::glyphs::walker16());
    w.Image1->setAutoFillBackground(true); // opaque, like every picture
}
