#include "app/formstorage.h"

#include "common/errorreport.h"
#include "app/formstorage_ini.h"
#include "common/placement.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

namespace {

// Reads an integer key; a missing key or a value that is no integer gives the default.
int readInteger(const IniDocument& file, const QByteArray& section, const QByteArray& key, int defaultValue)
{
    const auto text = file.value(section, key);
    if (!text) return defaultValue;
    return parseIniInteger(*text).value_or(defaultValue);
}

// The screen-size key wins over the plain one; an empty value counts as missing.
std::optional<QByteArray> readScreenKey(const IniDocument& file, const QByteArray& section, const QByteArray& key)
{
    for (const QByteArray& name : {key + placement::screenSizeSuffix(), key}) {
        const auto text = file.value(section, name);
        if (text && !text->isEmpty()) return text;
    }
    return std::nullopt;
}

} // namespace

TFormStorage::TFormStorage(QWidget* form, velmora::ErrorReport& errors) : QObject(form), errors_(errors), form_(form) {}

TFormStorage::~TFormStorage()
{
    if (form_) form_->removeEventFilter(this);
}

QString TFormStorage::iniFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".INI");
}

QString TFormStorage::iniFilePath() const
{
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) folder = QDir::homePath() + QStringLiteral("/.config");
    return QDir(folder).filePath(iniFileName());
}

QString TFormStorage::iniSection() const
{
    return form_ ? QString::fromLatin1(form_->metaObject()->className()) : QString();
}

void TFormStorage::Loaded()
{
    loaded_ = true;
    if (form_) form_->installEventFilter(this);
}

void TFormStorage::FormShow()
{
    if (!loaded_ || !Active || !form_) return;
    if (form_->property(placement::reshowingProperty).toBool()) return;
    restore();
}

void TFormStorage::FormCloseQuery(bool canClose)
{
    if (!loaded_ || !canClose || !Active) return;
    save();
}

void TFormStorage::FormDestroy()
{
    if (!loaded_ || !Active || saved_) return;
    destroying_ = true;
    try {
        save();
    } catch (const VelmoraError& error) {
        destroying_ = false;
        errors_.report(error);
        return;
    }
    destroying_ = false;
}

void TFormStorage::restore()
{
    saved_ = false;
    const IniDocument file = IniDocument::load(iniFilePath());
    const QByteArray section = iniSection().toLatin1();
    if (readInteger(file, section, "FormVersion", 0) >= Version) {
        bool restoreMaximized = false;
        restorePlace(file, restoreMaximized);
        restoreState(file, restoreMaximized);
    }
    restored_ = true;
    // A window that opens minimized or maximized gets its place when it first shows normal.
    if (pendingPlace_.isValid() && form_->windowState() == Qt::WindowNoState) holdPendingPlace();
    // The window manager chooses where a maximized window goes, so there is no maximized
    // position to adjust here.
}

void TFormStorage::restorePlace(const IniDocument& file, bool& restoreMaximized)
{
    const QByteArray section = iniSection().toLatin1();
    const int flags = readInteger(file, section, "Flags", 0);
    bool found = false;
    if (readScreenKey(file, section, "MinMaxPos")) found = true; // nowhere to apply them here
    const QPoint origin = placement::workAreaOrigin();
    std::array<int, 4> ltrb = placement::toLTRB(placement::outerRect(form_).translated(-origin));
    if (const auto text = readScreenKey(file, section, "NormPos")) {
        ltrb = parseIniFourIntegers(*text, ltrb);
        found = true;
    }
    const int storedPixelsPerInch = readInteger(file, section, "PixelsPerInch", placement::pixelsPerInch());
    if (!found || storedPixelsPerInch != placement::pixelsPerInch() || ltrb[0] >= ltrb[2]) return;
    const QRect wanted = placement::fromLTRB(ltrb).translated(origin);
    const QRect place = placement::keepReachable(wanted, placement::screenAreas());
    // A window not yet on the screen is placed once it is there: Qt on X11 works out the frame of
    // a window that changes its geometry before it is mapped from sizes the server has not taken
    // yet, and would send the window astray.
    if (form_->testAttribute(Qt::WA_Mapped)) placement::setOuterRect(form_, place);
    restoreMaximized = (flags & placement::restoreToMaximized) != 0;
    lastNormal_ = place;
    pendingPlace_ = place;
}

void TFormStorage::restoreState(const IniDocument& file, bool restoreMaximized)
{
    switch (readInteger(file, iniSection().toLatin1(), "ShowCmd", 0)) {
    case 2: case 6: case 7:
        // The window manager keeps the maximized state through the minimized one, so a window
        // that was minimized from maximized comes back maximized.
        form_->setWindowState(restoreMaximized ? Qt::WindowMinimized | Qt::WindowMaximized : Qt::WindowMinimized);
        break;
    case 3:
        form_->setWindowState(Qt::WindowMaximized);
        break;
    default:
        form_->setWindowState(Qt::WindowNoState);
        form_->update();
        break;
    }
}

void TFormStorage::save()
{
    if (!restored_ || !form_) return;
    const QString path = iniFilePath();
    IniDocument file = IniDocument::load(path);
    const QByteArray section = iniSection().toLatin1();
    const Qt::WindowStates state = form_->windowState();
    const bool minimized = state & Qt::WindowMinimized;
    const int showCmd = minimized ? placement::showMinimized
        : state & Qt::WindowMaximized ? placement::showMaximized
                                      : placement::showNormal;
    const int flags = minimized && (state & Qt::WindowMaximized) ? placement::restoreToMaximized : 0;
    const QByteArray minMax = formatIniFourIntegers(placement::minMaxNotSet);
    const QByteArray normal =
        formatIniFourIntegers(placement::toLTRB(normalOuterRect().translated(-placement::workAreaOrigin())));
    const QByteArray suffix = placement::screenSizeSuffix();

    file.setValue(section, "FormVersion", QByteArray::number(Version));
    file.setValue(section, "Flags", QByteArray::number(flags));
    file.setValue(section, "ShowCmd", QByteArray::number(showCmd));
    file.setValue(section, "PixelsPerInch", QByteArray::number(placement::pixelsPerInch()));
    file.setValue(section, "MinMaxPos" + suffix, minMax);
    file.setValue(section, "MinMaxPos", minMax);
    file.setValue(section, "NormPos" + suffix, normal);
    file.setValue(section, "NormPos", normal);
    file.setValue(section, "Visible", destroying_ ? "1" : "0");
    if (!file.saveAtomically(path))
        throw VelmoraError(QStringLiteral("Unable to write to %1").arg(QFileInfo(path).fileName()));
    saved_ = true;
}

void TFormStorage::holdPendingPlace()
{
    // Kept until a hold has run to its end in the normal state: leaving the minimized and
    // maximized states, the window manager may report the maximized one again for a moment before
    // the normal one, which ends the hold early, and the place must still be applied after that.
    const QRect place = pendingPlace_;
    placement::holdOuterRect(form_, place, [this, place] {
        if (pendingPlace_ == place) pendingPlace_ = QRect();
    });
}

QRect TFormStorage::normalOuterRect() const
{
    const Qt::WindowStates state = form_->windowState();
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return placement::outerRect(form_);
    if (lastNormal_.isValid()) return lastNormal_;
    // Never seen in its normal state: what Qt remembers of it, with the frame it has now.
    const QRect normal = form_->normalGeometry();
    if (!normal.isValid()) return placement::outerRect(form_);
    return normal.marginsAdded(placement::frameMargins(form_));
}

void TFormStorage::trackNormalGeometry(bool stateChanged)
{
    const Qt::WindowStates state = form_->windowState();
    const QRect outer = placement::outerRect(form_);
    if (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // The window manager may have resized the window to its maximized size before it said so:
        // that size was never a normal one.
        const QScreen* screen = form_->screen();
        if (stateChanged && (state & Qt::WindowMaximized) && lastNormal_ == outer && screen
            && outer.size() == screen->availableGeometry().size())
            lastNormal_ = previousNormal_;
        return;
    }
    if (outer == lastNormal_ || !outer.isValid()) return;
    previousNormal_ = lastNormal_;
    lastNormal_ = outer;
}

bool TFormStorage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (form_->isVisible()) trackNormalGeometry(false);
            break;
        case QEvent::WindowStateChange:
            trackNormalGeometry(true);
            if (pendingPlace_.isValid() && form_->windowState() == Qt::WindowNoState) holdPendingPlace();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
