/*
 * Declares a transport that acts on the player of a picture view. Callers work through the
 * Transport interface, and the private accessor asks the view for its player on each use.
 */
#pragma once

#include "control/transport.h"

namespace velmora::view { class PictureView; }

namespace velmora::control {

// The control's own clip: its view's player, as the transport.
class PlayerTransport final : public Transport {
public:
    explicit PlayerTransport(view::PictureView& view) : view_(view) {}

    media::PlayerSnapshot snapshot() const override;
    std::vector<media::StateChange> takeStateChanges() override;
    double frameStart(int64_t n) const override;
    int64_t frameAtTime(double seconds) const override;
    void run() override;
    void play(int direction) override;
    void pause() override;
    void stop() override;
    void seekToFrame(int64_t n) override;
    void stepFrames(int64_t frames) override;
    void setRate(double rate) override;
    void setPlayCount(int count) override;
    void setPingPong(bool on) override;
    void setSelection(int64_t first, int64_t last) override;
    bool stillSettled() const override;

private:
    media::Player& player() const;

    // Held by reference and not owned, so the view must outlive this object.
    view::PictureView& view_;
};

} // namespace velmora::control
