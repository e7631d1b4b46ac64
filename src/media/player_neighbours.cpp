// The pictures of the frames around the one shown (the ghosts of an onion skin). Stepping one
// frame keeps all but one of them: they come from the pictures published lately, and the one new
// neighbour a step either way needs is prepared at rest too, so that the step publishes the whole
// set at once. The rest come from the decoded-frame cache, or are decoded in the background after
// the user's next steps, never moving the position.
#include "media/player_impl.h"

#include <algorithm>

namespace velmora::media {

namespace {

// More ghosts than this are no picture anybody can read.
constexpr int kMostNeighboursASide = 64;

bool holdsFrame(const std::vector<PicturePtr>& pictures, int64_t frame)
{
    return std::any_of(pictures.begin(), pictures.end(), [frame](const PicturePtr& p) { return p->frame == frame; });
}

} // namespace

void Player::Impl::setNeighbours(const NeighbourWish& asked)
{
    NeighbourWish wish = asked;
    wish.before = std::clamp(wish.before, 0, kMostNeighboursASide);
    wish.after = std::clamp(wish.after, 0, kMostNeighboursASide);
    wish.every = std::max(1, wish.every);
    {
        std::lock_guard held(lock);
        if (wish == neighbourWish)
            return;
        neighbourWish = wish;
        if (!wish.wantsAny())
            kept.clear();
        publishNeighbours();
        neighboursDue = true;
        notifyPending = true;
    }
    wake.notify_all();
}

std::vector<int64_t> Player::Impl::neighbourFrames(int64_t n) const
{
    std::vector<int64_t> frames;
    const int64_t count = observed.info.frameCount;
    const NeighbourWish& wish = neighbourWish;
    for (int i = 1; i <= std::max(wish.before, wish.after) && frames.size() < neighbourLimit; ++i) {
        const int64_t step = int64_t{i} * wish.every;
        if (i <= wish.before && n - step >= 0)
            frames.push_back(n - step);
        if (i <= wish.after && n + step < count && frames.size() < neighbourLimit)
            frames.push_back(n + step);
    }
    return frames;
}

std::vector<int64_t> Player::Impl::neighbourEdges(int64_t n) const
{
    std::vector<int64_t> edges;
    const NeighbourWish& wish = neighbourWish;
    if (neighbourFrames(n).size() + 2 > neighbourLimit)
        return edges;
    const int64_t count = observed.info.frameCount;
    if (wish.before > 0 && n - int64_t{wish.before + 1} * wish.every >= 0)
        edges.push_back(n - int64_t{wish.before + 1} * wish.every);
    if (wish.after > 0 && n + int64_t{wish.after + 1} * wish.every < count)
        edges.push_back(n + int64_t{wish.after + 1} * wish.every);
    return edges;
}

void Player::Impl::publish(PicturePtr shown)
{
    picture = std::move(shown);
    notifyPending = true;
    const bool ghostsNow = observed.state != PlayState::Running || neighbourWish.whilePlaying;
    if (neighbourWish.wantsAny() && ghostsNow && picture && !holdsFrame(kept, picture->frame))
        kept.push_back(picture);
    publishNeighbours();
    if (observed.state != PlayState::Running)
        neighboursDue = true;
}

void Player::Impl::publishNeighbours()
{
    const bool running = observed.state == PlayState::Running;
    if (!neighbourWish.wantsAny() || !picture || observed.info.frameCount <= 0
        || (running && !neighbourWish.whilePlaying)) {
        // Nothing is kept for ghosts that are not shown: playing would hold every frame it passed.
        neighbours = NeighbourPictures{};
        kept.clear();
        return;
    }
    const int64_t around = picture->frame;
    const std::vector<int64_t> frames = neighbourFrames(around);
    const std::vector<int64_t> edges = neighbourEdges(around);
    std::vector<PicturePtr> stay;
    NeighbourPictures published;
    published.around = around;
    published.wanted = static_cast<int>(frames.size());
    for (const PicturePtr& p : kept) {
        const bool neighbour = std::find(frames.begin(), frames.end(), p->frame) != frames.end();
        if (neighbour)
            published.pictures.push_back(p);
        if (neighbour || p->frame == around || std::find(edges.begin(), edges.end(), p->frame) != edges.end())
            stay.push_back(p);
    }
    std::sort(published.pictures.begin(), published.pictures.end(),
              [](const PicturePtr& a, const PicturePtr& b) { return a->frame < b->frame; });
    kept = std::move(stay);
    neighbours = std::move(published);
}

void Player::Impl::fillNeighbours(std::unique_lock<std::mutex>& held)
{
    neighboursDue = false;
    // The neighbours first, then the frames a step would add; those only at rest.
    std::vector<int64_t> missing;
    size_t neighboursMissing = 0;
    if (neighbourWish.wantsAny() && picture && observed.info.frameCount > 0) {
        for (const int64_t m : neighbourFrames(picture->frame))
            if (!holdsFrame(neighbours.pictures, m))
                missing.push_back(m);
        neighboursMissing = missing.size();
        if (observed.state != PlayState::Running)
            for (const int64_t m : neighbourEdges(picture->frame))
                if (!holdsFrame(kept, m))
                    missing.push_back(m);
    }
    const PicturePtr still = picture;
    const std::shared_ptr<const CancelToken> asked = commandToken;
    std::vector<PicturePtr> found;
    std::vector<int64_t> absent;
    size_t neighboursFound = 0;
    held.unlock();
    for (size_t i = 0; i < missing.size(); ++i) {
        const int64_t m = missing[i];
        if (asked->cancelled())
            break; // the user moved on: these neighbours are of no use any more
        // Converted here, off the user-interface thread; a damaged frame that the cache holds
        // under another number is no ghost of this one.
        PicturePtr p = reader->cachedPicture(m);
        if (p && p->frame == m) {
            found.push_back(std::move(p));
            neighboursFound += i < neighboursMissing;
        } else {
            absent.push_back(m);
        }
    }
    held.lock();
    if (asked->cancelled() || picture != still)
        return; // the newer still is due its own neighbours
    for (PicturePtr& p : found)
        if (!holdsFrame(kept, p->frame))
            kept.push_back(std::move(p));
    if (!found.empty()) {
        publishNeighbours();
        // The frames a step would add are no news for the picture on screen.
        if (neighboursFound > 0)
            notifyPending = true;
    }
    if (absent != wantedSent) {
        wantedSent = absent;
        held.unlock();
        reader->setWanted(absent);
        held.lock();
    }
}

} // namespace velmora::media
