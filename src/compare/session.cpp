// The compare session: opening the second clip, putting the pair in the control, the layouts and
// the views kept in step, the picture menu's entries.
#include "compare/session.h"

#include "session_parts.h"

#include "control/activemovie.h"
#include "control/paths.h"
#include "media/media_error.h"
#include "media/player.h"
#include "view/picture_view.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace velmora::compare {

using media::PairTimeline;
using media::PlayState;

// The key is the ordered pair of paths: keeping the same pair again replaces its setup, while the
// two clips swapped round count as another pair.
void Setups::keep(const Setup& setup) { kept_[{setup.first, setup.second}] = setup; }

std::optional<Setup> Setups::find(const QString& first, const QString& second) const
{
    const auto it = kept_.find({first, second});
    if (it == kept_.end()) return std::nullopt;
    return it->second;
}

// Opens the second clip but leaves the control as it looks until start(): the new widgets stay
// hidden. The path is tried before they are made, because a constructor that throws does not run
// its destructor, which is where they are deleted.
CompareSession::CompareSession(TActiveMovie& am, const QString& secondPath, std::optional<Setup> remembered,
                               ErrorHandler onError)
    : am_(am),
      onError_(std::move(onError)),
      firstPath_(am.FileName()),
      secondPath_(secondPath),
      remembered_(std::move(remembered)),
      first_(&am.view())
{
    const std::string bytes = velmora::pathToStdString(secondPath);
    // A path that can never be a clip is refused at once, in the engine's own words, naming it.
    ::close(media::openClipFile(bytes));
    backdrop_ = new QWidget(&am);
    backdrop_->setObjectName(QStringLiteral("compareBackdrop"));
    backdrop_->setAutoFillBackground(true);
    QPalette black = backdrop_->palette();
    black.setColor(QPalette::Window, Qt::black);
    backdrop_->setPalette(black);
    backdrop_->hide();
    second_ = new view::PictureView(&am);
    second_->setObjectName(QStringLiteral("secondPicture"));
    second_->hide();
    second_->player().setDeinterlace(am.deinterlacing());
    second_->player().open(bytes);
}

// The order matters. The signals are cut first, so that no news reaches a session half taken down.
// group_ was built on both players and goes while they still exist, and the overlays and the
// divider leave the views before the objects themselves are destroyed with the members.
CompareSession::~CompareSession()
{
    disconnect(first_, nullptr, this, nullptr);
    disconnect(second_, nullptr, this, nullptr);
    // Both players rest, each on its picture, before the control has its own clip back.
    group_.reset();
    if (started_) {
        am_.setComparison(nullptr);
        detachPictures();
        first_->setHandedPictures(false);
        first_->takePicture();
        first_->show();
    }
    for (QAction* action : menuActions_) delete action;
    delete menu_;
    delete second_; // the second player's threads end here
    delete backdrop_;
}

int CompareSession::secondState() const
{
    const media::PlayerSnapshot snap = second_->player().snapshot();
    // A clip still opening is also NotReady, so only NotReady with an error text and no opening
    // under way counts as failure. It is thrown, so that a caller asking for the state gets the
    // engine's reason.
    if (snap.state == PlayState::NotReady && !snap.opening && !snap.error.empty()) throw media::MediaError(snap.error);
    return static_cast<int>(snap.state);
}

double CompareSession::secondOpenProgress() const { return second_->player().snapshot().openProgress; }

media::Player& CompareSession::firstPlayer() { return first_->player(); }
media::Player& CompareSession::secondPlayer() { return second_->player(); }
view::PictureView& CompareSession::firstView() { return *first_; }
view::PictureView& CompareSession::secondView() { return *second_; }

// Runs once; later calls return at once. started_ stays false until the timeline, the views, the
// overlays and the menu are there, so engineNews(), followView() and arrangeViews() do nothing if
// a signal comes in between. The considerPair() at the end then picks up a pair that arrived
// meanwhile.
void CompareSession::start()
{
    if (started_) return;
    if (first_->player().snapshot().state == PlayState::NotReady || secondState() < 0)
        throw media::MediaError("Both clips must be open before they can be compared");
    line_ = PairTimeline(first_->player().frameTimes(), second_->player().frameTimes());
    if (remembered_) {
        look_ = remembered_->look;
        sound_ = remembered_->sound;
        for (int side = 0; side < 2; ++side) {
            const int64_t end = line_.times(side).endTick();
            // The clip may have become shorter since the setup was kept. With an end of 500, a
            // remembered 800 becomes 499. The inner max keeps the upper limit at 0 for an empty
            // clip, as std::clamp needs limits in order.
            line_.setSyncTick(side, std::clamp<int64_t>(remembered_->syncTicks[side], 0, std::max<int64_t>(end - 1, 0)));
        }
    }
    t_ = media::ExactTime();
    rate_ = am_.Rate();
    playCount_ = am_.PlayCount();
    pingPong_ = am_.PingPong();
    group_ = std::make_unique<media::Lockstep>(first_->player(), second_->player());

    // Paused on the sync frames; the first's picture stays until the pair is there.
    first_->player().pause();
    second_->player().pause();
    first_->setHandedPictures(true);
    second_->setHandedPictures(true);
    // With no second picture noted, considerPair() takes the first complete pair as new, and
    // notice() stays silent until it is there.
    shown_ = {first_->picture(), nullptr};
    moveTo(t_, true);

    connect(first_, &view::PictureView::engineChanged, this, [this] { engineNews(); });
    connect(second_, &view::PictureView::engineChanged, this, [this] { engineNews(); });
    connect(first_, &view::PictureView::viewStateChanged, this, [this] { followView(0); });
    connect(second_, &view::PictureView::viewStateChanged, this, [this] { followView(1); });
    connect(first_, &view::PictureView::ghostsChanged, second_, &view::PictureView::setGhosts);
    // The connection carries later changes only, so the present value is copied once by hand.
    second_->setGhosts(first_->ghosts());
    attachPictures();
    buildMenu();

    started_ = true;
    backdrop_->show();
    backdrop_->lower();
    am_.setComparison(this);
    considerPair();
}

QString CompareSession::title() const
{
    return QFileInfo(firstPath_).fileName() + QStringLiteral(" | ") + QFileInfo(secondPath_).fileName();
}

// What start() takes back from remembered_: the sync points, the look and the sound. The position
// and the rate are not part of it.
Setup CompareSession::setup() const
{
    Setup s;
    s.first = firstPath_;
    s.second = secondPath_;
    s.syncTicks = {line_.syncTick(0), line_.syncTick(1)};
    s.look = look_;
    s.sound = sound_;
    return s;
}

// A rate of 29.97 gives 30. With no timeline yet the rate counts as 0 and the result is still 1,
// so a caller can divide by it.
int CompareSession::fasterWholeRate() const
{
    const double rate = line_.empty() ? 0.0 : line_.times(line_.faster()).rate();
    return std::max(1, static_cast<int>(std::lround(rate)));
}

// At least 1x1 even when the player reports no size, since arrangeViews() divides by sizes built
// from this.
QSize CompareSession::sideSize(int side) const
{
    const media::PlayerSnapshot snap = (side == 0 ? first_ : second_)->player().snapshot();
    return QSize(snap.info.width, snap.info.height).expandedTo(QSize(1, 1));
}

// The views are placed before they are repainted, since a new layout can hide the second view or
// bring it back. Both repaint because the first view draws for both clips in some layouts and for
// itself alone in others.
void CompareSession::setLayout(Layout layout)
{
    if (layout == look_.layout) return;
    look_.layout = layout;
    arrangeViews();
    updateMenu();
    first_->updateCursor();
    first_->update();
    second_->update();
    tellControl();
    emit layoutChanged();
}

void CompareSession::nextLayout() { setLayout(compare::nextLayout(look_.layout)); }

void CompareSession::setOpacity(double opacity)
{
    look_.opacity = std::clamp(opacity, 0.0, 1.0);
    updateMenu();
    // Only the first view is repainted: in the layouts that use opacity, divider or gain, the
    // second picture is drawn by the first view's overlay.
    first_->update();
}

void CompareSession::setDivider(double divider)
{
    look_.divider = std::clamp(divider, 0.0, 1.0);
    first_->update();
}

void CompareSession::setWipeDown(bool down)
{
    look_.wipeDown = down;
    updateMenu();
    first_->updateCursor();
    first_->update();
}

void CompareSession::setGain(int gain)
{
    look_.gain = std::clamp(gain, 1, kLargestGain);
    updateMenu();
    first_->update();
}

// Any value but 0 or 1 means silence and is kept as -1. Before start() there is no group_ yet, and
// the choice is only noted.
void CompareSession::setSound(int side)
{
    sound_ = side == 0 || side == 1 ? side : -1;
    if (group_) group_->setSound(sound_);
    updateMenu();
}

void CompareSession::layOut(const QRect& area)
{
    area_ = area;
    arrangeViews();
}

void CompareSession::arrangeViews()
{
    if (!started_) return;
    backdrop_->setGeometry(area_);
    // An empty area ends here in every layout, so the scaling below does not work with a width or
    // height of 0.
    if (!showsBothWhole(look_.layout) || area_.isEmpty()) {
        // One picture over the other: the first's view shows both.
        first_->setGeometry(area_);
        second_->setGeometry(area_);
        second_->hide();
        first_->show();
        return;
    }
    // The pair at its natural proportions, as large as the area allows, centred; the two views
    // meet at a whole pixel.
    const Arrangement place = arrange(sideSize(0), sideSize(1), look_.layout);
    // A natural size of 3360x1080 in an area of 1680x900 gives the smaller of 0.5 and 0.83. The
    // pair is then 1680x540, starting 180 down, and a first picture 1920 wide puts the seam at
    // 960.
    const double s = std::min(double(area_.width()) / place.natural.width(), double(area_.height()) / place.natural.height());
    const double left = area_.left() + (area_.width() - place.natural.width() * s) / 2.0;
    const double top = area_.top() + (area_.height() - place.natural.height() * s) / 2.0;
    auto edge = [](double v) { return int(std::lround(v)); };
    const int x0 = edge(left), y0 = edge(top);
    const int x1 = edge(left + place.natural.width() * s), y1 = edge(top + place.natural.height() * s);
    if (look_.layout == Layout::SideBySide) {
        const int seam = edge(left + place.first.width() * s);
        // A QRect made of two points includes the second one, hence the - 1: with the seam at 960
        // the first view ends at column 959. Both views use the same rounded seam, so rounding can
        // open no gap between them.
        first_->setGeometry(QRect(QPoint(x0, y0), QPoint(seam - 1, y1 - 1)));
        second_->setGeometry(QRect(QPoint(seam, y0), QPoint(x1 - 1, y1 - 1)));
    } else {
        const int seam = edge(top + place.first.height() * s);
        first_->setGeometry(QRect(QPoint(x0, y0), QPoint(x1 - 1, seam - 1)));
        second_->setGeometry(QRect(QPoint(x0, seam), QPoint(x1 - 1, y1 - 1)));
    }
    first_->show();
    second_->show();
    // New sizes change how large a fitted picture is, so the second view is matched to the first
    // again.
    followView(0);
}

// Carries zoom, place and mirroring from the view that changed to the other one. Setting the
// target's state can emit viewStateChanged, which is connected back to this method; following_
// stops that echo.
void CompareSession::followView(int from)
{
    if (following_ || !started_) return;
    view::PictureView& source = from == 0 ? *first_ : *second_;
    view::PictureView& target = from == 0 ? *second_ : *first_;
    if (source.image().isNull() || target.image().isNull()) return;
    following_ = true;
    // The same magnification of each picture's fitted size, about the same place in it.
    const view::ViewMapping s = source.mapping();
    const view::ViewMapping t = target.mapping();
    view::ViewState state;
    state.mirrored = source.viewState().mirrored;
    if (!source.viewState().fitted() && s.fittedScale() > 0.0) {
        // A source fitted at 0.5 and shown at 1.0 is magnified twice, so a target fitted at 0.75
        // gets 1.5. The centre moves in proportion: x 960 of 1920 becomes 320 of 640.
        state.scale = source.viewState().scale / s.fittedScale() * t.fittedScale();
        const QSizeF from_ = s.pictureSize(), to = t.pictureSize();
        state.centre = QPointF(s.state().centre.x() / from_.width() * to.width(),
                               s.state().centre.y() / from_.height() * to.height());
    }
    target.setViewState(state);
    following_ = false;
}

// The entries go into a menu that belongs to the control and outlives the session, so each one is
// noted in menuActions_ for the destructor to delete.
void CompareSession::buildMenu()
{
    QMenu* menu = am_.pictureMenu();
    auto add = [&](QAction* action) {
        menu->addAction(action);
        menuActions_.push_back(action);
        return action;
    };
    auto entry = [&](const QString& text, const char* name, auto act) {
        auto* action = new QAction(text, menu);
        action->setObjectName(QString::fromLatin1(name));
        // Qt does not support exceptions leaving a slot, so a failing entry is reported through
        // onError_ instead.
        connect(action, &QAction::triggered, this, [this, act] {
            try {
                act();
            } catch (const std::exception& e) {
                if (onError_) onError_(e);
            }
        });
        return add(action);
    };
    add(new QAction(menu))->setSeparator(true);
    // A QActionGroup is exclusive unless told otherwise: checking one action unchecks the rest.
    // updateMenu() relies on that and only ever checks.
    auto* layouts = new QActionGroup(this);
    // In the order of the Layout values, because the value is the index. updateMenu() looks the
    // actions up by the same names, so both lists must change together.
    const char* names[] = {"layoutSideBySide", "layoutTopAndBottom", "layoutOverlay", "layoutWipe", "layoutDifference"};
    for (int i = 0; i < kLayouts; ++i) {
        const Layout layout = static_cast<Layout>(i);
        QAction* action = entry(layoutName(layout), names[i], [this, layout] { setLayout(layout); });
        action->setCheckable(true);
        layouts->addAction(action);
    }
    entry(tr("Sync here"), "syncHere", [this] { syncHere(); });

    menu_ = new QMenu(tr("Compare settings"));
    menu_->setObjectName(QStringLiteral("compareSettings"));
    add(menu_->menuAction())->setObjectName(QStringLiteral("compareSettingsMenu"));
    auto sub = [&](const QString& text, const char* name, auto act) {
        auto* action = new QAction(text, menu_);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, act);
        menu_->addAction(action);
        return action;
    };
    auto* opacity = new QActionGroup(this);
    for (int percent = 10; percent <= 90; percent += 10) {
        const QByteArray name = "opacity" + QByteArray::number(percent);
        opacity->addAction(sub(tr("Overlay at %1 %").arg(percent), name.constData(),
                               [this, percent] { setOpacity(percent / 100.0); }));
    }
    menu_->addSeparator();
    auto* wipe = new QActionGroup(this);
    wipe->addAction(sub(tr("Wipe across (divider up and down)"), "wipeAcross", [this] { setWipeDown(false); }));
    wipe->addAction(sub(tr("Wipe down (divider across)"), "wipeDown", [this] { setWipeDown(true); }));
    menu_->addSeparator();
    auto* gains = new QActionGroup(this);
    for (int gain = 1; gain <= kLargestGain; gain *= 2) {
        const QByteArray name = "gain" + QByteArray::number(gain);
        gains->addAction(sub(tr("Difference ×%1").arg(gain), name.constData(), [this, gain] { setGain(gain); }));
    }
    menu_->addSeparator();
    auto* sounds = new QActionGroup(this);
    sounds->addAction(sub(tr("Sound of the first clip"), "soundFirst", [this] { setSound(0); }));
    sounds->addAction(sub(tr("Sound of the second clip"), "soundSecond", [this] { setSound(1); }));
    sounds->addAction(sub(tr("No sound"), "soundNone", [this] { setSound(-1); }));
    updateMenu();
}

// Brings the ticks in line with the look and the sound, however they were changed. setChecked()
// does not emit triggered, the signal the entries act on, so ticking an entry does not run it.
void CompareSession::updateMenu()
{
    auto tick = [this](const QString& name) {
        for (QAction* a : menuActions_)
            if (a->objectName() == name) a->setChecked(true);
        if (menu_)
            for (QAction* a : menu_->actions())
                if (a->objectName() == name) a->setChecked(true);
    };
    const char* names[] = {"layoutSideBySide", "layoutTopAndBottom", "layoutOverlay", "layoutWipe", "layoutDifference"};
    tick(QString::fromLatin1(names[static_cast<int>(look_.layout)]));
    // Rounded to the nearest ten to find an entry: an opacity of 0.47 ticks opacity50.
    tick(QStringLiteral("opacity%1").arg(int(std::lround(look_.opacity * 10.0)) * 10));
    tick(look_.wipeDown ? QStringLiteral("wipeDown") : QStringLiteral("wipeAcross"));
    tick(QStringLiteral("gain%1").arg(look_.gain));
    tick(sound_ == 0 ? QStringLiteral("soundFirst") : sound_ == 1 ? QStringLiteral("soundSecond") : QStringLiteral("soundNone"));
}

// Shifts one clip against the other while t_ stays where it is. The timeline is changed first; the
// player then moves by the gap between the frame now due at t_ and the one it is on: due 103, on
// 100, so 3 forward. If the new picture is not decoded yet, engineNews() shows it later.
void CompareSession::stepSide(int side, int frames)
{
    if (!started_ || (side != 0 && side != 1)) return;
    if (playing()) pause();
    line_.stepSide(side, frames, t_);
    media::Player& player = side == 0 ? first_->player() : second_->player();
    player.stepFrames(line_.frameAt(side, t_) - player.snapshot().position);
    considerPair();
    tellControl();
}

void CompareSession::syncHere()
{
    if (!started_) return;
    if (playing()) pause();
    // The timeline needs the old t_ to make this moment the new sync point; only then does t_ go
    // back to zero. Neither player is moved, as the same frames now belong to the new zero.
    line_.syncAt(t_);
    t_ = media::ExactTime();
    considerPair();
    tellControl();
}

void CompareSession::setNews(std::function<void()> news) { news_ = std::move(news); }

void CompareSession::tellControl()
{
    if (news_) news_();
}

// News from either player may be the missing half of a pair. The pair is put on show before the
// control is told, so that it reads the new frame numbers.
void CompareSession::engineNews()
{
    if (!started_) return;
    considerPair();
    tellControl();
}

} // namespace velmora::compare
