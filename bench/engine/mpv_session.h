#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <string>

// One headless mpv instance (libmpv, vo=null, exact seeks), driven the way a user steps.
class MpvSession {
public:
    MpvSession();
    ~MpvSession();
    MpvSession(const MpvSession&) = delete;
    MpvSession& operator=(const MpvSession&) = delete;

    struct OpenTimes {
        double readyMs = -1;        // file loaded
        double firstPictureMs = -1; // first frame decoded and shown
    };
    OpenTimes open(const std::string& path);

    double seekExact(double seconds);  // ms until the picture at `seconds` is shown
    double frameStep();                // ms
    double frameBackStep();            // ms

    // The frame number mpv reports, and the one the picture shows (-1 when it cannot be read).
    int64_t reportedFrame();
    int64_t shownFrame();

private:
    bool waitFor(mpv_event_id id, bool endFileAborts = true, double timeoutSeconds = 20.0);
    double timePos();
    bool waitTimePosChange(double from, double timeoutSeconds = 10.0);

    mpv_handle* mpv_ = nullptr;
};
