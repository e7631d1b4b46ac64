// Property access by dispatch id: what a scripting or remote interface calls. Every id goes
// through the same typed member, so both ways behave alike.
#include "control/activemovie.h"

#include "media/media_error.h"

#include <string>

using velmora::media::MediaError;

namespace {

// Being marked noreturn lets DispGet close with this call and no return statement after it.
[[noreturn]] void unknownId(int dispId)
{
    throw MediaError("The media control has no property with id " + std::to_string(dispId));
}

[[noreturn]] void readOnly(int dispId)
{
    throw MediaError("The property with id " + std::to_string(dispId) + " cannot be written");
}

// Gives back a T or throws a MediaError naming the id, so in DispPut a setter never runs on a
// value that failed to convert.
template <typename T>
T convert(const QVariant& value, int dispId)
{
    const QMetaType type = QMetaType::fromType<T>();
    // canConvert judges by the two types alone, not by the content, so numbers need the second
    // check below.
    if (!value.isValid() || !value.canConvert(type))
        throw MediaError("Type mismatch for the property with id " + std::to_string(dispId));
    // Text such as "abc" claims to convert to a number; only an exact conversion is taken.
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>) {
        bool ok = false;
        // The text "12" gives 12 with ok set; "abc" clears ok and ends in the throw below. Both
        // arms are compiled for either T, hence the casts.
        const T v = std::is_same_v<T, int> ? static_cast<T>(value.toInt(&ok)) : static_cast<T>(value.toDouble(&ok));
        if (!ok)
            throw MediaError("Type mismatch for the property with id " + std::to_string(dispId));
        return v;
    } else {
        // QString and bool come this way. Qt reads the texts "false" and "0" as a false bool and
        // other non-empty text as true, so a word is not refused for a switch.
        return value.value<T>();
    }
}

} // namespace

QVariant TActiveMovie::DispGet(int dispId)
{
    switch (dispId) {
    case DISPID_ImageSourceWidth: return ImageSourceWidth();
    case DISPID_ImageSourceHeight: return ImageSourceHeight();
    case DISPID_FileName: return FileName();
    case DISPID_Duration: return Duration();
    case DISPID_CurrentPosition: return CurrentPosition();
    case DISPID_PlayCount: return PlayCount();
    case DISPID_CurrentState: return CurrentState();
    case DISPID_Rate: return Rate();
    case DISPID_ShowDisplay: return ShowDisplay();
    case DISPID_ShowControls: return ShowControls();
    case DISPID_ShowPositionControls: return ShowPositionControls();
    case DISPID_ShowSelectionControls: return ShowSelectionControls();
    case DISPID_ShowTracker: return ShowTracker();
    case DISPID_DisplayMode: return DisplayMode();
    case DISPID_MovieWindowSize: return MovieWindowSize();
    case DISPID_AutoStart: return AutoStart();
    }
    // Reached only when no case matched, as each case returns.
    unknownId(dispId);
}

// An id added to DispGet needs a case here as well, or writing it is reported as an unknown id
// instead of a read-only one.
void TActiveMovie::DispPut(int dispId, const QVariant& value)
{
    switch (dispId) {
    case DISPID_ImageSourceWidth:
    case DISPID_ImageSourceHeight:
    case DISPID_Duration:
    // No break is needed because readOnly throws; if it ever returned, control would fall into the
    // file name case and set the name from this value.
    case DISPID_CurrentState: readOnly(dispId);
    case DISPID_FileName: setFileName(convert<QString>(value, dispId)); return;
    case DISPID_CurrentPosition: setCurrentPosition(convert<double>(value, dispId)); return;
    case DISPID_PlayCount: setPlayCount(convert<int>(value, dispId)); return;
    case DISPID_Rate: setRate(convert<double>(value, dispId)); return;
    case DISPID_ShowDisplay: setShowDisplay(convert<bool>(value, dispId)); return;
    case DISPID_ShowControls: setShowControls(convert<bool>(value, dispId)); return;
    case DISPID_ShowPositionControls: setShowPositionControls(convert<bool>(value, dispId)); return;
    case DISPID_ShowSelectionControls: setShowSelectionControls(convert<bool>(value, dispId)); return;
    case DISPID_ShowTracker: setShowTracker(convert<bool>(value, dispId)); return;
    case DISPID_DisplayMode: setDisplayMode(convert<int>(value, dispId)); return;
    case DISPID_MovieWindowSize: setMovieWindowSize(convert<int>(value, dispId)); return;
    case DISPID_AutoStart: setAutoStart(convert<bool>(value, dispId)); return;
    }
    unknownId(dispId);
}
