/*
 * Drives one paused mpv instance through libmpv and times each action from sending the command to
 * the event that marks its end. Opening, seeking and stepping back wait for a playback restart,
 * while stepping forward waits for time-pos to change. Both waits take events off the same queue
 * and drop those they do not want, so calls must be made one after another. shownFrame reads the
 * frame number from the pixels of a screenshot, independently of the number mpv estimates.
 */
#include "mpv_session.h"

#include "clipmaker.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

MpvSession::MpvSession()
    : mpv_(mpv_create())
{
    if (!mpv_) {
        throw std::runtime_error("mpv_create failed");
    }
    // Set before mpv_initialize, so they hold from the start. With pause on, the picture moves
    // only by the seeks and steps sent here, and keep-open keeps the last frame loaded at the end
    // of the file.
    for (auto [name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"hr-seek", "yes"}, {"pause", "yes"},
                               {"keep-open", "yes"}, {"idle", "yes"}, {"hwdec", "no"}, {"terminal", "no"},
                               {"audio", "no"}, {"osc", "no"}, {"load-scripts", "no"},
                               // no waiting for a frame's display time: frame-step as fast as it can
                               {"untimed", "yes"}}) {
        mpv_set_option_string(mpv_, name, value);
    }
    if (mpv_initialize(mpv_) < 0) {
        throw std::runtime_error("mpv_initialize failed");
    }
    // Without this no property change events would arrive, and waitTimePosChange would run into
    // its timeout.
    mpv_observe_property(mpv_, 1, "time-pos", MPV_FORMAT_DOUBLE);
}

MpvSession::~MpvSession()
{
    mpv_terminate_destroy(mpv_);
}

bool MpvSession::waitFor(mpv_event_id id, bool endFileAborts, double timeoutSeconds)
{
    double end = nowMs() + timeoutSeconds * 1000;
    while (nowMs() < end) {
        // Returns after half a second at the latest, with an empty event if nothing came, so the
        // deadline is checked again even when mpv is silent.
        mpv_event* e = mpv_wait_event(mpv_, 0.5);
        if (e->event_id == id) {
            return true;
        }
        if (endFileAborts && e->event_id == MPV_EVENT_END_FILE && id != MPV_EVENT_END_FILE) {
            return false;
        }
    }
    return false;
}

double MpvSession::timePos()
{
    double t = -1;
    mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &t);
    return t;
}

bool MpvSession::waitTimePosChange(double from, double timeoutSeconds)
{
    double end = nowMs() + timeoutSeconds * 1000;
    while (nowMs() < end) {
        mpv_event* e = mpv_wait_event(mpv_, 0.5);
        if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            auto* p = static_cast<mpv_event_property*>(e->data);
            // The format is tested first because a property with no value comes without a double
            // to read. A notice that repeats the old position is passed over.
            if (p->format == MPV_FORMAT_DOUBLE && *static_cast<double*>(p->data) != from) {
                return true;
            }
        }
    }
    return false;
}

MpvSession::OpenTimes MpvSession::open(const std::string& path)
{
    OpenTimes t;
    double start = nowMs();
    const char* cmd[] = {"loadfile", path.c_str(), nullptr};
    mpv_command(mpv_, cmd);
    // Loading over a previous file ends that one first.
    if (waitFor(MPV_EVENT_FILE_LOADED, false)) {
        t.readyMs = nowMs() - start;
    }
    if (waitFor(MPV_EVENT_PLAYBACK_RESTART)) {
        t.firstPictureMs = nowMs() - start;
    }
    return t;
}

double MpvSession::seekExact(double seconds)
{
    std::string at = std::to_string(seconds);
    const char* cmd[] = {"seek", at.c_str(), "absolute+exact", nullptr};
    double start = nowMs();
    mpv_command(mpv_, cmd);
    waitFor(MPV_EVENT_PLAYBACK_RESTART);
    return nowMs() - start;
}

double MpvSession::frameStep()
{
    // Read before the command is sent; read later, it could already be the new position, and the
    // wait would miss the change.
    double from = timePos();
    const char* cmd[] = {"frame-step", nullptr};
    double start = nowMs();
    mpv_command(mpv_, cmd);
    waitTimePosChange(from);
    return nowMs() - start;
}

double MpvSession::frameBackStep()
{
    const char* cmd[] = {"frame-back-step", nullptr};
    double start = nowMs();
    mpv_command(mpv_, cmd);
    // mpv carries out a backward step as a seek, so it ends with a restart event as seekExact
    // does.
    waitFor(MPV_EVENT_PLAYBACK_RESTART);
    return nowMs() - start;
}

int64_t MpvSession::reportedFrame()
{
    int64_t n = -1;
    mpv_get_property(mpv_, "estimated-frame-number", MPV_FORMAT_INT64, &n);
    return n;
}

int64_t MpvSession::shownFrame()
{
    const char* cmd[] = {"screenshot-raw", "video", nullptr};
    mpv_node result;
    if (mpv_command_ret(mpv_, cmd, &result) < 0) {
        return -1;
    }
    int64_t w = 0, h = 0, stride = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            std::string key = result.u.list->keys[i];
            const mpv_node& v = result.u.list->values[i];
            if (key == "w") w = v.u.int64;
            if (key == "h") h = v.u.int64;
            if (key == "stride") stride = v.u.int64;
            if (key == "data" && v.format == MPV_FORMAT_BYTE_ARRAY) {
                data = static_cast<const uint8_t*>(v.u.ba->data);
                size = v.u.ba->size;
            }
        }
    }
    int64_t n = -1;
    // Rows times stride must fit in the bytes received before any pixel is read: 576 rows of 2880
    // bytes need 1658880.
    if (data && w > 0 && h > 0 && static_cast<size_t>(stride * h) <= size) {
        // bgr0: the same byte order as 0xffRRGGBB words on this machine, alpha byte aside.
        n = velmora::testclips::readFrameNumber(data, static_cast<int>(w), static_cast<int>(h), static_cast<int>(stride));
    }
    // The pixels belong to the result, so it is freed only after the number has been read from
    // them.
    mpv_free_node_contents(&result);
    return n;
}
