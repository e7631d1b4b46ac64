#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace velmora::compare {

// How two clips' pictures share the picture area, in the order V steps through them.
enum class Layout { SideBySide, TopAndBottom, Overlay, Wipe, Difference };
constexpr int kLayouts = 5;

Layout nextLayout(Layout layout);
// The name the picture's menu gives it.
QString layoutName(Layout layout);
// Side by side and top and bottom show both pictures whole; the others show the second over the first.
constexpr bool showsBothWhole(Layout layout) { return layout == Layout::SideBySide || layout == Layout::TopAndBottom; }

// How the pair is looked at: the layout and the settings of the layouts that have any.
struct Look {
    Layout layout = Layout::SideBySide;
    double opacity = 0.5; // overlay: how much of the second shows over the first, 0 … 1
    double divider = 0.5; // wipe: where the divider lies across (or down) the first picture, 0 … 1
    bool wipeDown = false; // wipe: the divider runs across (the second below it); else up and down
    int gain = 1;         // difference: ×1 … ×16
    friend bool operator==(const Look&, const Look&) = default;
};
constexpr int kLargestGain = 16;

// Where each picture lies at its natural scale: the first at its own size, the second scaled to
// the first's height (side by side) or width (top and bottom), proportions kept; in the other
// layouts the second is scaled onto the first, fitted inside it.
struct Arrangement {
    QSize natural;
    QRect first;
    QRect second;
};
Arrangement arrange(QSize first, QSize second, Layout layout);

// The absolute difference of two pictures of one size, each channel multiplied by `gain` (and
// held at white). Black where they are alike.
QImage difference(const QImage& first, const QImage& second, int gain);
// The difference of the first and the second laid onto it (arrange()'s Difference place: fitted
// inside the first, black where it leaves the first uncovered).
QImage differenceOnto(const QImage& first, const QImage& second, int gain);

// The pair as saved: each picture as its clip displays it (mirrored where the views are), laid out
// at its natural scale, never magnified.
QImage composite(const QImage& first, const QImage& second, const Look& look, bool mirrored);

} // namespace velmora::compare
