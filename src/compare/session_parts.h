#pragma once

// The compare session's parts on the first view: what is drawn over a picture, and the wipe's
// divider (session_pictures.cpp).
#include "compare/session.h"
#include "view/pointer_chain.h"

#include <QImage>
#include <QString>

#include <array>

class QPainter;
namespace velmora::view { class ViewMapping; }

namespace velmora::compare {

// On the first view, the second in the layouts that lay it over the first; on each, where the
// shared position lies outside a clip.
class CompareSession::Overlay : public view::Overlay {
public:
    Overlay(CompareSession& session, int side) : session_(session), side_(side) {}
    void paint(QPainter& painter, const view::ViewMapping& mapping) override;

private:
    void paintSecond(QPainter& painter, const view::ViewMapping& mapping, const Look& look);
    // Made once per pair and gain: the pictures change far less often than the screen is painted.
    const QImage& differenceImage(int gain);

    CompareSession& session_;
    const int side_;
    std::array<media::PicturePtr, 2> madeOf_;
    int madeGain_ = 0;
    QImage difference_;
};

// A left drag on the picture in the wipe layout moves the divider.
class CompareSession::Divider : public view::PointerHandler {
public:
    explicit Divider(CompareSession& session) : session_(session) {}
    bool pointerPressed(const view::PointerEvent& event) override;
    void pointerDragged(const view::PointerEvent& event) override;
    std::optional<Qt::CursorShape> cursor() const override;

private:
    void moveTo(const view::PointerEvent& event);

    CompareSession& session_;
};

} // namespace velmora::compare
