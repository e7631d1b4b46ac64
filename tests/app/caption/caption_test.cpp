// The caption bar on the main window: dragging, the caption buttons, the wheel, edge resizing and
// the run-time switches. Runs with openbox (the window manager moves and resizes) and without a
// window manager (the component moves and resizes the window itself).
#include "support.h"

#include "common/placement.h"
#include "app/vexoformcaption.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace captiontest;

namespace {

bool frameless(const QWidget* window) { return window->windowFlags().testFlag(Qt::FramelessWindowHint); }

// Counts the events a widget gets after every earlier filter on it has had its say.
class EventCounter : public QObject {
public:
    int count(QEvent::Type type) const { return int(std::count(seen.begin(), seen.end(), type)); }
    QList<QEvent::Type> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen.append(event->type());
        return false;
    }
};

TEST(Caption, DraggingTheTitleStripMovesTheWindow)
{
    ConfigFolder config;
    auto window = openMainWindow();
    ASSERT_TRUE(frameless(window.get()));
    // The drag area itself (right of the title), the title and the picture.
    const std::pair<const char*, std::function<QPoint()>> grips[] = {
        {"Panel1", [&] { return form(window)->Panel1->mapToGlobal(QPoint(form(window)->Panel1->width() - 20, 11)); }},
        {"Label7", [&] { return globalCentre(form(window)->Label7); }},
        {"Image1", [&] { return globalCentre(form(window)->Image1); }},
    };
    for (const auto& [name, at] : grips) {
        SCOPED_TRACE(name);
        const QRect before = outer(window.get());
        const QPoint delta(-50, 30);
        dragWithPointer(window.get(), at(), delta);
        EXPECT_TRUE(waitFor([&] { return outer(window.get()).topLeft() == before.topLeft() + delta; }))
            << "at " << outer(window.get()).x() << "," << outer(window.get()).y();
        EXPECT_EQ(outer(window.get()).size(), before.size());
    }
}

// A click on the strip (to bring the window forward), or one that slips by a pixel or two, moves
// nothing; nor does the pointer afterwards, with no button held. A drag ends with its release.
TEST(Caption, AClickMovesNothingAndTheReleaseEndsADrag)
{
    ConfigFolder config;
    auto window = openMainWindow();
    const QRect before = outer(window.get());
    const auto moveTo = [&](QPoint at) { pointerStep(window.get(), {"mousemove", QString::number(at.x()), QString::number(at.y())}); };
    struct Click {
        const char* name;
        QPoint at;
        QPoint slip; // moved while the button is down, short of the desktop's drag distance
    };
    const int slip = QApplication::startDragDistance() / 2;
    const Click clicks[] = {
        {"Panel1", form(window)->Panel1->mapToGlobal(QPoint(form(window)->Panel1->width() - 20, 11)), {}},
        {"Label7", globalCentre(form(window)->Label7), {}},
        {"Image1", globalCentre(form(window)->Image1), {}},
        {"Panel1 near the help button, slipping", form(window)->Panel1->mapToGlobal(QPoint(form(window)->Panel1->width() - 3, 11)),
         {slip, 0}},
        {"Label7, slipping", globalCentre(form(window)->Label7), {0, -slip}},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.name);
        moveTo(click.at);
        if (click.slip.isNull()) {
            // Press and release at once, as a hand clicks: both reach the server before the
            // window manager could take the pointer for a move.
            pointerStep(window.get(), {"click", "1"});
        } else {
            pointerStep(window.get(), {"mousedown", "1"});
            moveTo(click.at + click.slip);
            pointerStep(window.get(), {"mouseup", "1"});
        }
        // Away with no button held, in steps as a hand moves it.
        for (const QPoint away : {QPoint(-40, 60), QPoint(-120, 200), QPoint(-170, 350)}) moveTo(click.at + away);
        ASSERT_TRUE(waitUntilPlaced(window.get()));
        EXPECT_EQ(outer(window.get()), before) << "moved to " << outer(window.get()).x() << "," << outer(window.get()).y();
    }
    // A flick released at once: the move starts only after the button is up, before the window
    // manager could take the pointer. It ends there, wherever it left the window.
    const QPoint flickFrom = globalCentre(form(window)->Label7), flick(30, 0);
    moveTo(flickFrom);
    pointerStep(window.get(), {"mousedown", "1", "mousemove_relative", "--", QString::number(flick.x()),
                               QString::number(flick.y()), "mouseup", "1"});
    for (const QPoint away : {QPoint(-40, 60), QPoint(-120, 200), QPoint(-170, 350)}) moveTo(flickFrom + away);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    const QPoint flicked = outer(window.get()).topLeft();
    EXPECT_TRUE(flicked == before.topLeft() || flicked == before.topLeft() + flick) << "moved to " << flicked.x() << "," << flicked.y();
    ASSERT_TRUE(waitFor([&] {
        window->move(before.topLeft());
        return waitUntilPlaced(window.get()) && outer(window.get()).topLeft() == before.topLeft();
    }));

    // A drag moves the window with the pointer; once released, the pointer goes on alone.
    const QPoint delta(-50, 30);
    dragWithPointer(window.get(), globalCentre(form(window)->Label7), delta);
    EXPECT_TRUE(waitFor([&] { return outer(window.get()).topLeft() == before.topLeft() + delta; }));
    for (const QPoint away : {QPoint(40, 60), QPoint(120, 200)}) moveTo(globalCentre(form(window)->Label7) + away);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_EQ(outer(window.get()).topLeft(), before.topLeft() + delta);
}

TEST(Caption, ADragWhileThePlaceIsStillHeldIsNotPulledBack)
{
    ConfigFolder config;
    auto window = openMainWindow();
    const QRect before = outer(window.get());
    // As in the first moments after the window shows: its place is held against the window
    // manager's late answers, and the user takes the caption before that is over.
    bool holdEnded = false;
    placement::holdOuterRect(window.get(), before, [&] { holdEnded = true; });
    const QPoint delta(-50, 30);
    dragWithPointer(window.get(), globalCentre(form(window)->Label7), delta);
    ASSERT_TRUE(waitFor([&] { return holdEnded; }));
    EXPECT_EQ(outer(window.get()).topLeft(), before.topLeft() + delta);
    EXPECT_EQ(outer(window.get()).size(), before.size());
}

TEST(Caption, ButtonsAndUncoveredPixelsDoNotMoveTheWindow)
{
    ConfigFolder config;
    auto window = openMainWindow();
    const QRect before = outer(window.get());
    // Pressed, dragged off and released elsewhere: neither a move nor a click.
    for (QWidget* button : {static_cast<QWidget*>(form(window)->sbMinimize), static_cast<QWidget*>(form(window)->sbHelp),
                            static_cast<QWidget*>(form(window)->sbClose)}) {
        SCOPED_TRACE(button->objectName().toStdString());
        dragWithPointer(window.get(), globalCentre(button), QPoint(-60, 40));
        EXPECT_EQ(outer(window.get()), before);
        EXPECT_TRUE(window->isVisible());
    }
    // The pixel between the drag area and the first button.
    dragWithPointer(window.get(), form(window)->PanelCaption->mapToGlobal(QPoint(form(window)->Panel1->width(), 10)), QPoint(-60, 40));
    EXPECT_EQ(outer(window.get()), before);
    EXPECT_FALSE(window->isMinimized());
}

TEST(Caption, TheWheelPassesThroughAndTheMouseDoesNot)
{
    ConfigFolder config;
    auto window = openMainWindow();
    EventCounter counter;
    form(window)->Panel1->installEventFilter(&counter);
    // Hooking again puts the caption's filter in front of the counter. Each switch hides and
    // shows the window again: openbox must have taken it back before the next, or, on a slow
    // machine, it can lose the window between the two (left unmapped while Qt deems it shown).
    window->VexoFormCaption1->setActive(false);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    window->VexoFormCaption1->setActive(true);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    const QRect before = outer(window.get());
    const QPoint over = form(window)->Panel1->mapToGlobal(QPoint(form(window)->Panel1->width() - 20, 11));
    pointerStep(window.get(), {"mousemove", QString::number(over.x()), QString::number(over.y())});
    pointerStep(window.get(), {"click", "4"});
    pointerStep(window.get(), {"click", "5"});
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_GE(counter.count(QEvent::Wheel), 2);
    EXPECT_EQ(outer(window.get()), before);
    pointerStep(window.get(), {"click", "1"});
    pointerStep(window.get(), {"click", "3"});
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_EQ(counter.count(QEvent::MouseButtonPress), 0);
    EXPECT_EQ(counter.count(QEvent::MouseButtonRelease), 0);
    form(window)->Panel1->removeEventFilter(&counter);
}

TEST(Caption, EdgesResizeTheWindowWithinItsLimits)
{
    ConfigFolder config;
    auto window = openMainWindow();
    ASSERT_TRUE(frameless(window.get()));
    // Room on every side: the pointer stops at the screen's edges.
    window->move(200, 200);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    QRect before = outer(window.get());
    const QPoint rightEdge = window->mapToGlobal(QPoint(window->width() - 2, window->height() / 2));
    pointerStep(window.get(), {"mousemove", QString::number(rightEdge.x()), QString::number(rightEdge.y())});
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);

    dragWithPointer(window.get(), rightEdge, QPoint(80, 0));
    EXPECT_TRUE(waitFor([&] { return outer(window.get()) == before.adjusted(0, 0, 80, 0); }))
        << outer(window.get()).width() << "x" << outer(window.get()).height();

    // The bottom right corner takes both edges.
    before = outer(window.get());
    dragWithPointer(window.get(), window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2)), QPoint(30, 40));
    EXPECT_TRUE(waitFor([&] { return outer(window.get()) == before.adjusted(0, 0, 30, 40); }));

    // The left edge cannot push the window below its smallest outer size; the right edge stays.
    before = outer(window.get());
    dragWithPointer(window.get(), window->mapToGlobal(QPoint(1, window->height() / 2)), QPoint(400, 0));
    EXPECT_TRUE(waitFor([&] { return outer(window.get()).width() == 460; })) << outer(window.get()).width();
    EXPECT_EQ(outer(window.get()).right(), before.right());
    // The top edge likewise stops at the smallest height.
    before = outer(window.get());
    dragWithPointer(window.get(), window->mapToGlobal(QPoint(window->width() / 2, 1)), QPoint(0, 300));
    EXPECT_TRUE(waitFor([&] { return outer(window.get()).height() == 180; })) << outer(window.get()).height();
    EXPECT_EQ(outer(window.get()).bottom(), before.bottom());
}

TEST(Caption, SwitchingAtRunTimeKeepsTheOuterSize)
{
    ConfigFolder config;
    auto window = openMainWindow();
    TVexoFormCaption* caption = window->VexoFormCaption1;
    ASSERT_TRUE(caption->Active());
    ASSERT_TRUE(frameless(window.get()));
    EXPECT_TRUE(form(window)->Label7->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A stored place elsewhere: switching the caption is no new show, so it must not move there.
    writeFile(config.iniPath(), "[TfMain]\nNormPos=100,100,600,300\n");
    const QRect outerBefore = outer(window.get());

    caption->setActive(false);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_FALSE(frameless(window.get()));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(form(window)->Label7->testAttribute(Qt::WA_TransparentForMouseEvents));
    if (haveWindowManager()) {
        // The caption is back: the outer window stays, the client area gives up the frame.
        EXPECT_TRUE(waitFor([&] { return outer(window.get()) == outerBefore; }))
            << outer(window.get()).x() << "," << outer(window.get()).y() << " " << outer(window.get()).width() << "x"
            << outer(window.get()).height();
        EXPECT_LT(window->height(), outerBefore.height());
        EXPECT_EQ(form(window)->lbPlayList->geometry().bottom(), window->height() - 1);
    }
    // The drag area has its own mouse handling again: dragging it moves nothing.
    QRect before = outer(window.get());
    dragWithPointer(window.get(), form(window)->Panel1->mapToGlobal(QPoint(form(window)->Panel1->width() - 20, 11)), QPoint(-40, 30));
    EXPECT_EQ(outer(window.get()).topLeft(), before.topLeft());

    // While inactive, HideWindowCaption is only stored.
    caption->setHideWindowCaption(false);
    caption->setHideWindowCaption(true);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_TRUE(caption->HideWindowCaption());
    EXPECT_FALSE(frameless(window.get()));
    caption->setActive(false); // same value: nothing
    EXPECT_FALSE(frameless(window.get()));

    // Active again applies it: frameless at the same outer size, and the strip drags again.
    before = outer(window.get());
    caption->setActive(true);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_TRUE(frameless(window.get()));
    EXPECT_TRUE(waitFor([&] { return outer(window.get()) == before; }));
    EXPECT_EQ(window->geometry(), outer(window.get()));
    EXPECT_EQ(form(window)->PanelCaption->width(), window->width());
    before = outer(window.get());
    dragWithPointer(window.get(), form(window)->Panel1->mapToGlobal(QPoint(form(window)->Panel1->width() - 20, 11)), QPoint(-40, 30));
    EXPECT_TRUE(waitFor([&] { return outer(window.get()).topLeft() == before.topLeft() + QPoint(-40, 30); }));

    // HideWindowCaption while active shows and hides the caption at once.
    before = outer(window.get());
    caption->setHideWindowCaption(false);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_FALSE(frameless(window.get()));
    if (haveWindowManager()) {
        EXPECT_TRUE(waitFor([&] { return outer(window.get()) == before; }))
            << outer(window.get()).x() << "," << outer(window.get()).y() << " " << outer(window.get()).width() << "x"
            << outer(window.get()).height() << " wanted " << before.x() << "," << before.y() << " " << before.width() << "x"
            << before.height();
    }
    caption->setHideWindowCaption(true);
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    EXPECT_TRUE(frameless(window.get()));
    EXPECT_TRUE(waitFor([&] { return outer(window.get()) == before; }));
}

// A window with no target named: the form itself takes the caption's part, except where a control
// of its own lies.
TEST(Caption, WithoutATargetTheWindowItselfIsTheCaption)
{
    auto* form = new QWidget;
    form->resize(300, 200);
    form->move(300, 300);
    auto* button = new QPushButton("Button", form);
    button->setGeometry(150, 100, 100, 40);
    auto* label = new QLabel("Label", form);
    label->setGeometry(10, 100, 100, 20);
    auto* caption = new TVexoFormCaption(form);
    caption->setHideWindowCaption(true);
    caption->setActive(true);
    EXPECT_EQ(caption->WinControl(), form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(waitUntilPlaced(form));
    EXPECT_TRUE(frameless(form));

    QRect before = outer(form);
    dragWithPointer(form, form->mapToGlobal(QPoint(50, 50)), QPoint(40, 20));
    EXPECT_TRUE(waitFor([&] { return outer(form).topLeft() == before.topLeft() + QPoint(40, 20); }));
    before = outer(form);
    dragWithPointer(form, globalCentre(label), QPoint(40, 20));
    EXPECT_TRUE(waitFor([&] { return outer(form).topLeft() == before.topLeft() + QPoint(40, 20); }));
    before = outer(form);
    dragWithPointer(form, globalCentre(button), QPoint(40, 20));
    EXPECT_EQ(outer(form).topLeft(), before.topLeft());

    // Deleting the component while the window lives gives the window its caption back.
    delete caption;
    ASSERT_TRUE(waitUntilPlaced(form));
    EXPECT_FALSE(frameless(form));
    EXPECT_FALSE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(form->isVisible());

    // Deleting the window with an active component on it touches nothing that is gone.
    auto* second = new TVexoFormCaption(form);
    second->setHideWindowCaption(true);
    second->setActive(true);
    ASSERT_TRUE(waitUntilPlaced(form));
    delete form;
    // What the deletion posted runs too: nothing of it may touch the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace
