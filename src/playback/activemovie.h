#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace velmora::media { class Player; }

// The media control: the picture and, below it, the control's own panel (display, tracker,
// buttons), over the engine's Player. It keeps the properties, methods and event of the
// ActiveMovie-style interface: same dispatch ids, types, values and effects.
//
// Threads: user-interface thread only. Every call returns at once (decoding runs on the engine's
// threads). OnStateChange is emitted queued, from the event loop, never from inside a property
// call. Failures throw velmora::media::MediaError with the control's own plain description.
class TActiveMovie : public QWidget {
    Q_OBJECT

public:
    // Dispatch ids of the interface; DispGet / DispPut go through the same members as the typed
    // accessors (what a scripting or remote interface would call).
    enum DispId : int {
        DISPID_ImageSourceWidth = 4,
        DISPID_ImageSourceHeight = 5,
        DISPID_FileName = 11,
        DISPID_Duration = 12,
        DISPID_CurrentPosition = 13,
        DISPID_PlayCount = 14,
        DISPID_CurrentState = 17,
        DISPID_Rate = 18,
        DISPID_ShowDisplay = 22,
        DISPID_ShowControls = 23,
        DISPID_ShowPositionControls = 24,
        DISPID_ShowSelectionControls = 25,
        DISPID_ShowTracker = 26,
        DISPID_DisplayMode = 32,
        DISPID_MovieWindowSize = 38,
        DISPID_AutoStart = 40,
    };

    explicit TActiveMovie(QWidget* parent = nullptr);
    ~TActiveMovie() override;

    QVariant DispGet(int dispId);
    void DispPut(int dispId, const QVariant& value);

    int ImageSourceWidth();
    int ImageSourceHeight();
    QString FileName() const;
    void setFileName(const QString& path);
    double Duration();
    double CurrentPosition();
    void setCurrentPosition(double position);
    int PlayCount() const;
    void setPlayCount(int count);
    int CurrentState();
    double Rate() const;
    void setRate(double rate);
    bool ShowDisplay() const;
    void setShowDisplay(bool on);
    bool ShowControls() const;
    void setShowControls(bool on);
    bool ShowPositionControls() const;
    void setShowPositionControls(bool on);
    bool ShowSelectionControls() const;
    void setShowSelectionControls(bool on);
    bool ShowTracker() const;
    void setShowTracker(bool on);
    int DisplayMode() const;
    void setDisplayMode(int mode);
    int MovieWindowSize() const;
    void setMovieWindowSize(int size);
    bool AutoStart() const;
    void setAutoStart(bool on);

    void Run();
    void Pause();
    void Stop();

    // The engine underneath, for tests and benchmarks.
    velmora::media::Player& player();

signals:
    // States as CurrentState reports them: −1 not ready, 0 stopped, 1 paused, 2 running.
    void OnStateChange(int oldState, int newState);
};
