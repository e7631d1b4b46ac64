/*
 * Describes a 250-frame piece and has it repeated 24000 / 250 = 96 times; a remainder in that
 * division would shorten the clip.
 */
#include "long_clip.h"

#include "clipmaker.h"

namespace testsupport {

std::string longScannedClip()
{
    velmora::testclips::ClipSpec piece;
    piece.format = "ts-h264";
    piece.width = 160;
    piece.height = 120;
    piece.frames = static_cast<int>(kLongScannedPieceFrames);
    piece.keyInterval = 25;
    piece.bFrames = 2;
    return velmora::testclips::fixtureRepeatedClip(piece, static_cast<int>(kLongScannedFrames / kLongScannedPieceFrames));
}

} // namespace testsupport
