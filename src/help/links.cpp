// The five web links of the control panel, and the help button. Each link opens its own address
// through the desktop; nothing on the panel changes and a failure says nothing.

#include "app/main.h"
#include "help/help.h"
#include "common/eventhook.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>

#include <array>
#include <memory>
#include <utility>

namespace {

struct WebLink {
    const char* caption;
    const char* hint;
    const char* address;
};

// For people who study motion in footage: reference motion, free footage to study, and the two
// measures the panel counts in (frames per second, time code), and the craft built on them.
constexpr std::array<WebLink, 5> kLinks{{
    {"Motion studies", "Eadweard Muybridge's photographs of people and animals in motion (public domain)",
     "https://commons.wikimedia.org/wiki/Category:Eadweard_Muybridge"},
    {"Free footage", "Prelinger Archives: thousands of free, mostly public-domain films to study",
     "https://archive.org/details/prelinger"},
    {"Frame rates", "What frames per second mean, and the rates of film and video",
     "https://en.wikipedia.org/wiki/Frame_rate"},
    {"Time code", "Hours, minutes, seconds and frames: how time code counts video",
     "https://en.wikipedia.org/wiki/SMPTE_timecode"},
    {"Animation principles", "The twelve basic principles of animation: timing, spacing, arcs and more",
     "https://en.wikipedia.org/wiki/Twelve_basic_principles_of_animation"},
}};

QUrl linkAddress(int index) { return QUrl(QString::fromLatin1(kLinks[index].address)); }

} // namespace

void TfMain::connectHelpHandlers()
{
    helpDesk_ = std::make_unique<velmora::HelpDesk>(seams_.helpFolders, seams_.openWeb);
    connect(sbHelp, &QToolButton::clicked, this, guard([this] { sbHelpClick(sbHelp); }));

    const std::array<QLabel*, 5> labels{Label3, Label4, Label5, Label8, Label9};
    const std::array<void (TfMain::*)(QObject*), 5> handlers{&TfMain::Label3Click, &TfMain::Label4Click,
                                                             &TfMain::Label5Click, &TfMain::Label8Click,
                                                             &TfMain::Label9Click};
    for (size_t i = 0; i < labels.size(); ++i) {
        QLabel* label = labels[i];
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf8(kLinks[i].caption));
        label->setToolTip(QString::fromUtf8(kLinks[i].hint));
        QFont font = label->font();
        font.setUnderline(true);
        label->setFont(font);
        label->setForegroundRole(QPalette::WindowText);
        label->setCursor(Qt::PointingHandCursor);
        label->adjustSize();
        // A click is a left press and release on the label, as with a button.
        auto pressed = std::make_shared<bool>(false);
        new velmora::EventHook(label, [this, label, handler = handlers[i], pressed](QObject*, QEvent* event) {
            if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
                return false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            if (event->type() == QEvent::MouseButtonPress) {
                *pressed = true;
            } else if (std::exchange(*pressed, false) && label->rect().contains(mouse->position().toPoint())) {
                guarded([&] { (this->*handler)(label); });
            }
            return false;
        });
    }
}

void TfMain::Label3Click(QObject*) { helpDesk_->openWeb(linkAddress(0)); }
void TfMain::Label4Click(QObject*) { helpDesk_->openWeb(linkAddress(1)); }
void TfMain::Label5Click(QObject*) { helpDesk_->openWeb(linkAddress(2)); }
void TfMain::Label8Click(QObject*) { helpDesk_->openWeb(linkAddress(3)); }
void TfMain::Label9Click(QObject*) { helpDesk_->openWeb(linkAddress(4)); }
