/*
 * Forwards transport calls to the player that the view gives at that moment, so no copy of the
 * player is kept here. The one method with logic of its own compares the player's state with what
 * the view holds, to tell whether a still has arrived.
 */
#include "player_transport.h"

#include "media/player.h"
#include "view/picture_view.h"

namespace velmora::control {

media::Player& PlayerTransport::player() const { return view_.player(); }

media::PlayerSnapshot PlayerTransport::snapshot() const { return player().snapshot(); }
std::vector<media::StateChange> PlayerTransport::takeStateChanges() { return player().takeStateChanges(); }
double PlayerTransport::frameStart(int64_t n) const { return player().frameStart(n); }
int64_t PlayerTransport::frameAtTime(double seconds) const { return player().frameAtTime(seconds); }
void PlayerTransport::run() { player().run(); }
void PlayerTransport::play(int direction) { player().play(direction); }
void PlayerTransport::pause() { player().pause(); }
void PlayerTransport::stop() { player().stop(); }
void PlayerTransport::seekToFrame(int64_t n) { player().seekToFrame(n); }
void PlayerTransport::stepFrames(int64_t frames) { player().stepFrames(frames); }
void PlayerTransport::setRate(double rate) { player().setRate(rate); }
void PlayerTransport::setPlayCount(int count) { player().setPlayCount(count); }
void PlayerTransport::setPingPong(bool on) { player().setPingPong(on); }
void PlayerTransport::setSelection(int64_t first, int64_t last) { player().setSelection(first, last); }

// NotReady and Running answer true at once, as no still is being waited for. Otherwise the still
// must belong to the current position and the view must hold the player's picture: at position 12
// with stillFor 11 the answer is false.
bool PlayerTransport::stillSettled() const
{
    const auto snap = player().snapshot();
    if (snap.state == media::PlayState::NotReady || snap.state == media::PlayState::Running) return true;
    return snap.stillFor == snap.position && view_.picture() == player().picture();
}

} // namespace velmora::control
