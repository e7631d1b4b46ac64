/*
 * Sends keys to the program from outside through xdotool and drives its modal dialogs from inside
 * the event loop. pressKeys ties the key half together: qtKeyOf turns a name into a Qt key,
 * xdotool sends it, and the counters of KeyReleaseSpy tell when the release has arrived. The
 * dialog helpers put a temporary event filter on the application, run a callback that blocks while
 * the dialog is up, and act from a timer inside that nested loop. The spy has to exist before the
 * first key is sent, and the QApplication before the spy.
 */
#include "keys_support.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace panel_test {
namespace {

bool isModifier(int qtKey)
{
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt || qtKey == Qt::Key_Meta
           || qtKey == Qt::Key_AltGr;
}

} // namespace

KeyReleaseSpy::KeyReleaseSpy() { qApp->installEventFilter(this); }
KeyReleaseSpy::~KeyReleaseSpy() { qApp->removeEventFilter(this); }

int KeyReleaseSpy::releases(int qtKey) const
{
    const auto it = releases_.find(qtKey);
    return it == releases_.end() ? 0 : it->second;
}

bool KeyReleaseSpy::eventFilter(QObject* watched, QEvent* event)
{
    // Each key event from the X server reaches a window once, before the widgets see it.
    if (event->type() == QEvent::KeyRelease && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key held down can produce repeated releases; counting them would end a wait before the
        // key is really up.
        if (!key->isAutoRepeat()) {
            ++releases_[key->key()];
            if (!isModifier(key->key())) ++keyReleases_;
        }
    }
    // False lets the event travel on, so the spy counts without changing what the widgets receive.
    return false;
}

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted()) << "xdotool is needed for the key tests";
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The order matters: a widget's hasFocus() is true only in the active window, so the window's
// activation is awaited first. With a null `focus` the window keeps whichever focus widget it has.
void activate(QWidget* window, QWidget* focus)
{
    window->show();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return focus->hasFocus(); }, 5000)) << focus->objectName().toStdString();
    }
}

int qtKeyOf(const QString& xdotoolName)
{
    const QString key = xdotoolName.section(u'+', -1);
    static const std::map<QString, int> named = {
        {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down},
        {"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"space", Qt::Key_Space}, {"period", Qt::Key_Period},
        {"comma", Qt::Key_Comma}, {"Delete", Qt::Key_Delete}, {"Return", Qt::Key_Return},
        {"Shift_L", Qt::Key_Shift}, {"Tab", Qt::Key_Tab}, {"plus", Qt::Key_Plus}, {"KP_Add", Qt::Key_Plus},
        {"equal", Qt::Key_Equal}, {"minus", Qt::Key_Minus}, {"KP_Subtract", Qt::Key_Minus},
        {"Escape", Qt::Key_Escape}, {"BackSpace", Qt::Key_Backspace},
    };
    if (const auto it = named.find(key); it != named.end()) return it->second;
    if (key.size() == 1 && key.at(0).isDigit()) return Qt::Key_0 + key.at(0).digitValue();
    // "g" becomes 'G', 6 past 'A', hence Qt::Key_A + 6 = Qt::Key_G; "G" gives the same key.
    if (key.size() == 1 && key.at(0).isLetter()) return Qt::Key_A + (key.at(0).toUpper().unicode() - 'A');
    ADD_FAILURE() << "no Qt key known for " << key.toStdString();
    return 0;
}

void pressKeys(KeyReleaseSpy& spy, const QString& keys)
{
    for (const QString& name : keys.split(u' ', Qt::SkipEmptyParts)) {
        const int qtKey = qtKeyOf(name);
        const bool modifier = isModifier(qtKey);
        // Read before sending, since the release may already arrive while xdotool is being waited
        // for. "shift+Right" ends in Right and waits on the common count; "Shift_L" needs its own
        // count, because keyReleases() leaves modifiers out.
        const int before = modifier ? spy.releases(qtKey) : spy.keyReleases();
        xdotool({QStringLiteral("key"), name});
        ASSERT_TRUE(waitUntil([&] { return (modifier ? spy.releases(qtKey) : spy.keyReleases()) > before; }, 10000))
            << "the program never received " << name.toStdString();
    }
}

void triggerFromEventLoop(QAction* action, int limitMs)
{
    ASSERT_TRUE(action);
    bool done = false;
    // Queued, so that the action starts from the event loop while the wait below is running; a
    // direct call would block right here until its dialog closed.
    QMetaObject::invokeMethod(
        action, [action, &done] {
            // The destructor sets the flag however trigger() is left, by an exception too.
            struct Done { bool& flag; ~Done() { flag = true; } } mark{done};
            action->trigger(); // returns when what it runs has ended (a dialog, an export)
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return done; }, limitMs)) << action->objectName().toStdString();
}

bool cancelExportAfter(int steps, const std::function<void()>& start)
{
    struct Watcher : QObject {
        int steps = 0;
        bool cancelled = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* dialog = qobject_cast<QProgressDialog*>(watched);
            if (event->type() != QEvent::Show || !dialog || dialog->objectName() != "exportProgress") return false;
            auto* bar = dialog->findChild<QProgressBar*>();
            // `steps` is the watcher's member here. With 3, the values 0 to 2 pass and 3 queues
            // the click; `cancelled` is set at once, so later values queue no second one.
            connect(bar, &QProgressBar::valueChanged, dialog, [this, dialog](int value) {
                if (value < steps || cancelled) return;
                cancelled = true;
                // Deferred until control is back in the event loop, so the click doesn't run
                // inside the bar's valueChanged signal. With the dialog as context, the click is
                // dropped if the dialog goes first.
                QTimer::singleShot(0, dialog, [dialog] { dialog->findChild<QPushButton*>()->click(); });
            });
            return false;
        }
    } watcher;
    watcher.steps = steps;
    qApp->installEventFilter(&watcher);
    start();
    qApp->removeEventFilter(&watcher);
    return watcher.cancelled;
}

// `open` must not return before the dialog has been driven: the queued call uses the watcher,
// which lives on this stack frame.
void withDialog(const QString& objectName, const std::function<void()>& open,
                const std::function<void(QDialog*)>& drive)
{
    struct Watcher : QObject {
        QString name;
        std::function<void(QDialog*)> drive;
        bool found = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* dialog = qobject_cast<QDialog*>(watched);
            // `found` keeps a second Show of the same dialog from running `drive` again.
            if (event->type() == QEvent::Show && dialog && dialog->objectName() == name && !found) {
                found = true;
                // Inside the dialog's own event loop, once it is up.
                QTimer::singleShot(0, dialog, [this, dialog] {
                    drive(dialog);
                    if (dialog->isVisible()) {
                        ADD_FAILURE() << "the dialog is still open";
                        // Ends the dialog's loop, so that `open` can return and the test fails
                        // instead of hanging.
                        dialog->reject();
                    }
                });
            }
            return false;
        }
    } watcher;
    watcher.name = objectName;
    watcher.drive = drive;
    qApp->installEventFilter(&watcher);
    open();
    qApp->removeEventFilter(&watcher);
    EXPECT_TRUE(watcher.found) << "no dialog " << objectName.toStdString();
}

// "Frame 26 of 60" gives 26; a missing label or a text that doesn't start this way gives -1.
int64_t frameOnDisplay(TActiveMovie& am)
{
    auto* display = am.findChild<QLabel*>(QStringLiteral("display"));
    if (!display) return -1;
    static const QRegularExpression frame(QStringLiteral("^Frame (\\d+) of"));
    const auto m = frame.match(display->text());
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace panel_test
