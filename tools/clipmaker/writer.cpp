// Encoding and muxing a clip with libavformat / libavcodec.
#include "internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmora::testclips {
namespace {

using detail::FormatInfo;

// Turns a recipe into a finished clip file. makeClip() builds a ClipWriter, which refuses
// impossible recipes, and its write() opens container and encoders, then renders, converts and
// encodes frame by frame while feeding in sound up to the same moment. All packets pass through
// encode(), which sets their duration, moves their stamps as the recipe asks and picks the output.
// Recipes whose stamps restart or jump back may use a second file, which is appended to the first
// once both are closed. FFmpeg objects are held by owning pointers, so a thrown error releases
// them.
struct CodecContextFree { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameFree { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct SwsFree { void operator()(SwsContext* s) const { sws_freeContext(s); } };
struct BsfFree { void operator()(AVBSFContext* b) const { av_bsf_free(&b); } };
struct OutputFree {
    void operator()(AVFormatContext* f) const
    {
        // On the normal path write() has closed the file already and `pb` is null; this branch
        // serves errors that leave it open.
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE))
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Sets an encoder's private option; encoders without it simply do not offer the knob.
void setPrivateOption(AVCodecContext* ctx, const char* name, const std::string& value)
{
    const int ret = av_opt_set(ctx->priv_data, name, value.c_str(), 0);
    // A missing option is passed over, so one list of settings can serve several encoders. A value
    // the encoder rejects is still an error.
    if (ret < 0 && ret != AVERROR_OPTION_NOT_FOUND)
        throw std::runtime_error(std::string("cannot set encoder option ") + name + "=" + value + ": " + avError(ret));
}

// The encoder's picture format for the recipe's colour subsampling (MJPEG: the full-range kinds).
AVPixelFormat pictureFormat(const ClipSpec& recipe, const AVCodec* codec)
{
    // Whatever is neither 444 nor 422 is taken as 420 here, which relies on validate() having
    // refused other values.
    const bool jpeg = codec->id == AV_CODEC_ID_MJPEG;
    AVPixelFormat wanted = recipe.chroma == 444 ? (jpeg ? AV_PIX_FMT_YUVJ444P : AV_PIX_FMT_YUV444P)
                         : recipe.chroma == 422 ? (jpeg ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P)
                                                : (jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P);
    // An encoder that lists no formats ends in the error below, the same as one that lacks the
    // wanted format.
    for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == wanted)
            return wanted;
    throw std::runtime_error("clip " + recipe.format + ": the " + codec->name + " encoder writes no " +
                             std::to_string(recipe.chroma) + " subsampling");
}

bool codecTakesBFrames(AVCodecID id)
{
    return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_H264;
}

// The first failed check throws, and later ones build on earlier ones: the rate's denominator is
// known to be positive before it is divided by, and the checks after the early return concern
// broken stamps alone.
void validate(const ClipSpec& recipe, const FormatInfo& info)
{
    auto fail = [&](const std::string& why) { throw std::runtime_error("clip " + recipe.format + ": " + why); };
    if (recipe.width < 2 || recipe.height < 2 || recipe.width > 8192 || recipe.height > 8192)
        fail("size " + std::to_string(recipe.width) + "x" + std::to_string(recipe.height) +
             " must be between 2x2 and 8192x8192");
    if (recipe.chroma != 420 && recipe.chroma != 422 && recipe.chroma != 444)
        fail("colour subsampling must be 420, 422 or 444");
    if (recipe.rateNum <= 0 || recipe.rateDen <= 0 || double(recipe.rateNum) / recipe.rateDen > 240)
        fail("frame rate " + std::to_string(recipe.rateNum) + "/" + std::to_string(recipe.rateDen) + " is not usable");
    // Frames count from 0, so the last index is one less than the number of frames; that is why
    // one more frame than the largest pattern number still fits.
    if (recipe.frames < 1 || recipe.frames > detail::kMaxPatternNumber + 1)
        fail("frame count must be between 1 and " + std::to_string(detail::kMaxPatternNumber + 1));
    if (recipe.keyInterval < 0 || recipe.bFrames < 0 || recipe.bFrames > 8)
        fail("key interval must not be negative and B-frames must be 0..8");
    if (recipe.sarNum <= 0 || recipe.sarDen <= 0)
        fail("pixel aspect ratio must be positive");
    if (recipe.variableRate && !info.keepsStamps)
        fail("the container keeps no frame stamps, so it cannot hold a variable frame rate");
    if (recipe.rotation % 90 != 0 || recipe.rotation < 0 || recipe.rotation >= 360)
        fail("rotation must be 0, 90, 180 or 270");
    if (recipe.rotation && !info.carriesRotation)
        fail("the container carries no rotation");
    if (recipe.audio && info.audioEncoders.empty())
        fail("the container carries no sound");
    if (recipe.interlaced) {
        const char* encoder = detail::firstEncoder(info.videoEncoders);
        // A missing encoder gives a null pointer, which std::string must not be built from. The
        // empty name then fails the test below.
        const std::string name = encoder ? encoder : "";
        if (name != "libx264" && name != "mpeg2video")
            fail("interlaced clips are written with H.264 or MPEG-2 only");
        // With 4:2:0 the colour planes have half the rows, and these must again split evenly into
        // two fields: a height of 8 gives 4 colour rows, two for each field, while 6 would give 3.
        if (recipe.height % 4 != 0)
            fail("an interlaced picture's height must be a multiple of 4");
    }
    // Zero means that no capture rate is tagged.
    if (recipe.captureFps < 0 || recipe.captureFps > 100000)
        fail("a capture rate must be between 1 and 100000 frames per second");
    if (recipe.captureFps && std::string(info.muxer) != "mp4" && std::string(info.muxer) != "mov")
        fail("a capture rate is tagged in MP4 and MOV files only");
    if (recipe.cropLeft < 0 || recipe.cropTop < 0 || recipe.cropRight < 0 || recipe.cropBottom < 0)
        fail("a cropping margin must not be negative");
    if (recipe.cropped()) {
        const char* encoder = detail::firstEncoder(info.videoEncoders);
        if (!encoder || std::string(encoder) != "libx264")
            fail("a cropping window is written only with H.264");
        // H.264 states the window in chroma samples.
        const int unitX = recipe.chroma == 444 ? 1 : 2, unitY = recipe.chroma == 420 ? 2 : 1;
        // With 4:2:2, for example, the left and right margins must be even while the top and
        // bottom ones may be odd.
        if (recipe.cropLeft % unitX || recipe.cropRight % unitX || recipe.cropTop % unitY || recipe.cropBottom % unitY)
            fail("the cropping margins must be multiples of the colour subsampling");
        if (recipe.width + recipe.cropLeft + recipe.cropRight > 8192 || recipe.height + recipe.cropTop + recipe.cropBottom > 8192)
            fail("the picture with its cropping margins must stay within 8192x8192");
    }
    using Stamps = ClipSpec::Stamps;
    const std::string muxer = info.muxer;
    if (recipe.stamps == Stamps::Regular)
        return;
    // A break at frame 0 would have nothing before it to break from.
    if (recipe.frames < 4 || stampBreakFrame(recipe) < 1)
        fail("too few frames (or too long a key interval) for a break in the stamps");
    if (recipe.variableRate)
        fail("stamps that break cannot also vary");
    if (recipe.stamps == Stamps::Joined && !detail::joinsByAppending(muxer) && muxer != "matroska")
        fail("only MPEG program and transport streams and Matroska are written joined");
    if (recipe.stamps == Stamps::Wrap && muxer != "mpegts")
        fail("only transport streams have stamps that wrap");
    if ((recipe.stamps == Stamps::Gap || recipe.stamps == Stamps::Repeat) && !info.keepsStamps)
        fail("the container keeps no frame stamps");
    // retime() derives the decode stamps of such a clip from the presentation stamps, which works
    // as long as frames are decoded in the order they are shown.
    if (recipe.stamps == Stamps::Repeat && (recipe.bFrames > 0 || recipe.audio))
        fail("a repeated stamp is written without B-frames and without sound");
    if (recipe.stamps == Stamps::JumpBack && (muxer != "mpegts" || recipe.bFrames > 0 || recipe.audio))
        fail("stamps that jump back are written in transport streams without B-frames and without sound");
}

// The coded picture: the recipe's picture and its cropping margins.
int codedWidth(const ClipSpec& recipe) { return recipe.width + recipe.cropLeft + recipe.cropRight; }
int codedHeight(const ClipSpec& recipe) { return recipe.height + recipe.cropTop + recipe.cropBottom; }
// What the cropping margins show: a colour no frame uses, so a picture that shows them is wrong.
constexpr uint32_t kMarginColour = 0xffff00ffu;

// The MPEG-TS muxer delays every stamp by twice the muxing delay; the same delay as FFmpeg's
// command line, so that the first decode stamps (negative with B-frames) stay positive.
constexpr int64_t kTsMuxDelayMicroseconds = 700000;
// The second recording of a joined Matroska file is first written this much later (see
// restartMatroskaStamps()).
constexpr int64_t kJoinOffsetMs = detail::kJoinOffsetMs;

// Serves for one clip and one call of write(). It keeps a reference to the recipe, so the recipe
// must outlive it. The recipe is checked in the constructor, before any file is created.
class ClipWriter {
public:
    ClipWriter(const ClipSpec& recipe, const std::string& path) : spec_(recipe), info_(detail::findFormat(recipe.format)), path_(path)
    {
        validate(spec_, info_);
    }

    void write()
    {
        // This call also opens the encoders. It has to come first, because a second output
        // describes its tracks from the same encoders.
        output_ = openOutput(path_, true);
        breakTicks_ = detail::frameStartTicks(spec_, stampBreakFrame(spec_));
        // A joined MPEG stream is what concatenating two recorded files gives.
        // Stamps that go back continue in a file of their own, appended likewise.
        if ((spec_.stamps == ClipSpec::Stamps::Joined && detail::joinsByAppending(info_.muxer)) ||
            spec_.stamps == ClipSpec::Stamps::JumpBack)
            second_ = openOutput(path_ + ".second", false);

        packet_.reset(av_packet_alloc());
        const int width = codedWidth(spec_), height = codedHeight(spec_);
        FramePtr rgb(av_frame_alloc());
        // A single RGB picture serves the whole clip and is painted over for every frame.
        rgb->format = AV_PIX_FMT_RGB32;
        rgb->width = width;
        rgb->height = height;
        check(av_frame_get_buffer(rgb.get(), 0), "allocate a picture");
        // The margins are filled just once, since renderFrame() writes nothing outside the shown
        // rectangle.
        for (int y = 0; y < height; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(rgb->data[0] + size_t(y) * rgb->linesize[0]), width, kMarginColour);
        // Points at the first shown pixel: margins of 4 rows above and 8 pixels at the left skip 4
        // lines and 32 bytes.
        uint8_t* shown = rgb->data[0] + size_t(spec_.cropTop) * rgb->linesize[0] + size_t(spec_.cropLeft) * 4;
        std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height,
                                                                video_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws)
            throw std::runtime_error("cannot convert pictures for " + path_);

        for (int64_t i = 0; i < spec_.frames; ++i) {
            // Sound is written up to the end of the coming frame before that frame, so the two
            // tracks advance together and the muxer has little to hold back for interleaving. The
            // limit keeps rounding from running past the clip's total.
            if (audio_)
                writeAudioUntil(std::min(totalSamples_, samplesAt(detail::frameStartTicks(spec_, i + 1))));
            renderFrame(spec_, i, reinterpret_cast<uint32_t*>(shown), rgb->linesize[0]);
            // Each round needs a frame of its own, because the encoder may keep a reference to
            // earlier ones while it reorders B-frames.
            FramePtr frame(av_frame_alloc());
            frame->format = video_->pix_fmt;
            frame->width = width;
            frame->height = height;
            check(av_frame_get_buffer(frame.get(), 0), "allocate a picture");
            sws_scale(sws.get(), rgb->data, rgb->linesize, 0, height, frame->data, frame->linesize);
            frame->pts = detail::frameStartTicks(spec_, i);
            frame->sample_aspect_ratio = video_->sample_aspect_ratio;
            frame->interlaced_frame = spec_.interlaced;
            frame->top_field_first = spec_.interlaced;
            // A second recording starts with a key frame of its own.
            const bool breakKey = spec_.stamps == ClipSpec::Stamps::Joined && i == stampBreakFrame(spec_);
            // Key frames exactly where asked: the encoder must not choose its own.
            frame->pict_type = i % std::max(1, spec_.keyInterval) == 0 || breakKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
            // Encoders with a fixed quantiser take it from the picture, so the context's value is
            // repeated on every frame.
            if (video_->flags & AV_CODEC_FLAG_QSCALE)
                frame->quality = video_->global_quality;
            encode(video_.get(), frame.get());
        }
        // A null frame makes the encoder give out the pictures it still holds; without it the end
        // of a clip with B-frames would be lost.
        encode(video_.get(), nullptr);
        if (audio_) {
            // Mostly rounding is left by now: the loop has already asked for sound up to the end
            // of the last frame.
            writeAudioUntil(totalSamples_);
            encode(audio_.get(), nullptr);
        }
        // The trailer needs the file open, so it comes before closing. Closing here rather than in
        // OutputFree lets a failure to write the last bytes be reported, and the pointer it sets
        // to null prevents a second close.
        for (auto* out : {output_.get(), second_.get()}) {
            if (!out)
                continue;
            check(av_write_trailer(out), "finish the file");
            check(avio_closep(&out->pb), "close the file");
        }
        // Both files must be complete on disk before one is appended to the other.
        if (second_)
            detail::appendFile(path_ + ".second", path_);
        // A joined Matroska clip is written as one file whose second part starts at a known
        // offset. The stamps are put back afterwards, once the file is closed.
        if (spec_.stamps == ClipSpec::Stamps::Joined && std::string(info_.muxer) == "matroska")
            detail::restartMatroskaStamps(path_, kJoinOffsetMs, frameStartSeconds(spec_, spec_.frames) * 1000.0);
    }

private:
    // A container for the clip at `path` with its streams, header written. The encoders are
    // opened with the first one.
    std::unique_ptr<AVFormatContext, OutputFree> openOutput(const std::string& path, bool first)
    {
        AVFormatContext* raw = nullptr;
        check(avformat_alloc_output_context2(&raw, nullptr, info_.muxer, path.c_str()), "set up the container");
        // Ownership is taken at once, so that the checks that follow can throw without leaking the
        // container.
        std::unique_ptr<AVFormatContext, OutputFree> out(raw);
        if (std::string(info_.muxer) == "mpegts")
            out->max_delay = kTsMuxDelayMicroseconds;
        // The encoders look at the container's flags when they are opened, and addStreams() copies
        // their parameters, so they sit between creating the container and adding its tracks.
        if (first) {
            openVideo(out.get());
            if (spec_.audio)
                openAudio(out.get());
        }
        addStreams(out.get());
        // From here on there is a file on disk, which makeClip() removes if a later step fails.
        check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "create the file");
        AVDictionary* options = nullptr;
        // The options are written as key=value pairs with colons between them.
        check(av_dict_parse_string(&options, info_.muxerOptions, "=", ":", 0), "read the muxer options");
        if (spec_.captureFps) {
            // As a phone writes it: a key of the file's own metadata, which the MP4 muxer keeps
            // only when told to write metadata keys.
            const std::string rate = std::to_string(spec_.captureFps) + ".000000";
            check(av_dict_set(&out->metadata, "com.android.capture.fps", rate.c_str(), 0), "tag the capture rate");
            check(av_dict_set(&options, "movflags", "+use_metadata_tags", AV_DICT_APPEND), "tag the capture rate");
        }
        // The result is kept until the dictionary is freed, because check() throws and would leak
        // it. Writing the header may also change the tracks' time bases, so packets are converted
        // to the stream's own value afterwards.
        const int ret = avformat_write_header(out.get(), &options);
        av_dict_free(&options);
        check(ret, "write the header");
        return out;
    }

    void addStreams(AVFormatContext* out)
    {
        // The video track is added first and the sound second; encode() relies on these being
        // streams 0 and 1.
        AVStream* video = avformat_new_stream(out, nullptr);
        if (!video)
            throw std::runtime_error("cannot add a video track to " + path_);
        check(avcodec_parameters_from_context(video->codecpar, video_.get()), "describe the video track");
        if (crop_) {
            // The sequence header with the cropping window; the track states the size shown, as
            // an encoder that crops writes it.
            check(avcodec_parameters_copy(video->codecpar, crop_->par_out), "describe the video track");
            video->codecpar->width = spec_.width;
            video->codecpar->height = spec_.height;
        }
        // This is a proposal to the muxer, which may settle on another time base when it writes
        // the header.
        video->time_base = video_->time_base;
        video->avg_frame_rate = video_->framerate;
        video->r_frame_rate = video_->framerate;
        video->sample_aspect_ratio = video_->sample_aspect_ratio;
        if (spec_.rotation) {
            // The stream owns this block of nine 32-bit values, so it is not freed here.
            uint8_t* matrix = av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
            if (!matrix)
                throw std::runtime_error("cannot add the rotation to " + path_);
            // This FFmpeg's setter takes the clockwise turn a player applies for display (its
            // getter then answers the opposite, counter-clockwise, angle).
            av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), spec_.rotation);
        }
        if (!audio_)
            return;
        AVStream* audio = avformat_new_stream(out, nullptr);
        if (!audio)
            throw std::runtime_error("cannot add a sound track to " + path_);
        check(avcodec_parameters_from_context(audio->codecpar, audio_.get()), "describe the sound track");
        audio->time_base = audio_->time_base;
    }

    // Moves a packet's stamps (already in `stream`'s time base) as the recipe's stamps run.
    void retime(AVPacket* p, const AVStream* stream, bool video, bool afterBreak) const
    {
        using Stamps = ClipSpec::Stamps;
        // The break is held in ticks of the video encoder and is converted here, since sound and
        // video tracks can have different time bases.
        const int64_t breakAt = av_rescale_q(breakTicks_, video_->time_base, stream->time_base);
        int64_t shift = 0;
        switch (spec_.stamps) {
        case Stamps::Regular:
            return;
        case Stamps::Joined:
            // With a file of its own the second recording starts at zero: a break at 2 s in a
            // 1/90000 time base is 180000, and the shift of -180000 brings it to 0. In a single
            // file it starts at the join offset instead.
            if (afterBreak)
                shift = second_ ? -breakAt : av_rescale_q(kJoinOffsetMs, AVRational{1, 1000}, stream->time_base) - breakAt;
            break;
        case Stamps::Wrap: {
            // The muxer adds its delay after this shift: the break frame is written at 2^33.
            const int64_t delay = av_rescale(kTsMuxDelayMicroseconds, stream->time_base.den, AV_TIME_BASE * int64_t{stream->time_base.num}) * 2;
            // All packets are shifted, those before the break too, so the stamps run on evenly and
            // cross the limit at the break. At 90 kHz the delay is 2 * 63000 = 126000 ticks. The
            // stream keeps 33 bits of a stamp, so the break frame reads as 0.
            shift = (int64_t{1} << 33) - breakAt - delay;
            break;
        }
        case Stamps::JumpBack:
            // Packets from the break on go to the second output, so the step back is never seen by
            // a muxer that expects rising stamps.
            if (afterBreak)
                shift = -av_rescale_q(std::llround(kJumpBackSeconds * 1000), AVRational{1, 1000}, stream->time_base);
            break;
        case Stamps::Gap:
            // Stamps before the break stay as they are; those after it all move later by the same
            // amount, which leaves the gap between the two parts.
            if (afterBreak)
                shift = av_rescale_q(std::llround(kGapSeconds * 1000), AVRational{1, 1000}, stream->time_base);
            break;
        case Stamps::Repeat:
            if (video) {
                // Decode stamps must rise although two presentation stamps are equal: every
                // frame is decoded a frame before it is shown, the repeated ones half a frame.
                const int64_t frame = av_rescale_q(1, video_->time_base, stream->time_base);
                // At 3600 ticks a frame and a break at frame 3, that frame moves from 10800 to
                // 7200, the stamp of frame 2. Their decode stamps are 5400 and 3600, so they still
                // rise.
                if (afterBreak)
                    p->pts -= frame;
                p->dts = p->pts - (afterBreak ? frame / 2 : frame);
            }
            // Both stamps have been set directly, so the common shift below must not be added.
            return;
        }
        // AV_NOPTS_VALUE is a marker for an absent stamp; adding a shift would turn it into a real
        // but meaningless one.
        if (p->pts != AV_NOPTS_VALUE)
            p->pts += shift;
        if (p->dts != AV_NOPTS_VALUE)
            p->dts += shift;
    }

    void check(int ret, const char* what) const
    {
        // FFmpeg reports errors as negative numbers; zero and positive results pass.
        if (ret < 0)
            throw std::runtime_error("cannot " + std::string(what) + " for " + path_ + ": " + avError(ret));
    }

    void openVideo(AVFormatContext* out)
    {
        const char* name = detail::firstEncoder(info_.videoEncoders);
        if (!name)
            throw std::runtime_error("clip " + spec_.format + ": this FFmpeg build has no " + info_.videoEncoders.front() + " encoder");
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        // Refused here rather than in validate(), because the answer depends on which encoder this
        // FFmpeg build offers.
        if (spec_.bFrames > 0 && !codecTakesBFrames(codec->id))
            throw std::runtime_error("clip " + spec_.format + ": the " + name + " encoder writes no B-frames");
        // MPEG-1 knows only the television and film rates; this libavcodec does not list them.
        static const AVRational mpeg1Rates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                                {50, 1}, {60000, 1001}, {60, 1}, {0, 0}};
        const AVRational* rates = codec->id == AV_CODEC_ID_MPEG1VIDEO ? mpeg1Rates : codec->supported_framerates;
        // No list means that the encoder takes any rate.
        if (rates) {
            bool known = false;
            std::string allowed;
            for (const AVRational* r = rates; r->num; ++r) {
                // Rates are compared by value, so 50/2 matches 25/1. The loop goes through the
                // whole list even after a match, because it also gathers the text for the error
                // message.
                known = known || av_cmp_q(*r, AVRational{spec_.rateNum, spec_.rateDen}) == 0;
                allowed += ' ';
                allowed += std::to_string(r->num);
                if (r->den != 1) {
                    allowed += '/';
                    allowed += std::to_string(r->den);
                }
            }
            if (!known)
                throw std::runtime_error("clip " + spec_.format + ": frame rate " + std::to_string(spec_.rateNum) + "/" +
                                         std::to_string(spec_.rateDen) + " is not one of" + allowed);
        }
        video_.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = video_.get();
        c->width = codedWidth(spec_);
        c->height = codedHeight(spec_);
        // One tick is a frame's length divided by the ticks per frame: at 25 frames per second, 4
        // ticks per frame would give 1/100 s. All video stamps from frameStartTicks() count in
        // this unit.
        c->time_base = AVRational{spec_.rateDen, spec_.rateNum * detail::ticksPerFrame(spec_)};
        c->framerate = AVRational{spec_.rateNum, spec_.rateDen};
        c->sample_aspect_ratio = AVRational{spec_.sarNum, spec_.sarDen};
        c->pix_fmt = pictureFormat(spec_, codec);
        // An interval of 0 is treated as 1, the same way write() picks its key frames, so every
        // frame is a key frame.
        c->gop_size = std::max(1, spec_.keyInterval);
        c->keyint_min = c->gop_size;
        c->max_b_frames = spec_.bFrames;
        // Some encoders give different output for different numbers of threads, and their default
        // follows the machine's cores. One thread takes that influence away.
        c->thread_count = 1;
        // Such containers keep the codec headers once, in the file's header, instead of in the
        // stream.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (spec_.interlaced) {
            c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
            // Top field first, both coded and shown. This matches drawFieldBar(), which films the
            // even rows earlier.
            c->field_order = AV_FIELD_TT;
        }

        switch (codec->id) {
        case AV_CODEC_ID_H264:
            setPrivateOption(c, "preset", "veryfast");
            setPrivateOption(c, "crf", "20");
            // Makes each forced key frame a point where decoding can start afresh, not merely an
            // intra-coded picture.
            setPrivateOption(c, "forced-idr", "1");
            // Without scene detection x264 adds no key frames of its own, and with closed groups
            // no frame refers across a key frame.
            setPrivateOption(c, "x264-params", "scenecut=0:open-gop=0");
            break;
        case AV_CODEC_ID_VP8:
        case AV_CODEC_ID_VP9:
            // In this mode the rate is a ceiling for the quality setting above which the encoder
            // may not go: 640 x 360 gives 921600 bits per second.
            c->bit_rate = int64_t(spec_.width) * spec_.height * 4;
            setPrivateOption(c, "crf", "12");
            setPrivateOption(c, "deadline", "realtime");
            setPrivateOption(c, "cpu-used", "8");
            // With no look-ahead and no hidden reference frames, the encoder answers each picture
            // with its own packet.
            setPrivateOption(c, "lag-in-frames", "0");
            setPrivateOption(c, "auto-alt-ref", "0");
            break;
        default:
            // The MPEG family and MJPEG: a fixed, moderately lossy quantiser.
            c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_CLOSED_GOP;
            // The quality field counts in lambda units, so quantiser 4 is stored as 4 * 118 = 472.
            c->global_quality = FF_QP2LAMBDA * (codec->id == AV_CODEC_ID_MJPEG ? 3 : 4);
            c->bit_rate = int64_t(spec_.width) * spec_.height * spec_.rateNum / spec_.rateDen;
            // A threshold this high keeps scene detection from inserting key frames.
            setPrivateOption(c, "sc_threshold", "1000000000");
            // The encoder's own group counting moves key frames ahead of B-frame runs; with a
            // longer group it follows the forced key frames alone.
            if (spec_.keyInterval > 1)
                c->gop_size = 600;
            break;
        }
        check(avcodec_open2(c, codec, nullptr), "open the video encoder");
        // The cropping filter starts from the encoder's finished headers, so the encoder has to be
        // open by now.
        if (spec_.cropped())
            openCropping();
    }

    // The cropping window goes into the encoder's sequence headers through FFmpeg's H.264
    // header editor; libx264 itself only crops its own padding to whole macroblocks, at the
    // right and bottom, which the window keeps.
    void openCropping()
    {
        const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_metadata");
        if (!filter)
            throw std::runtime_error("clip " + spec_.format + ": this FFmpeg build has no h264_metadata filter for the cropping window");
        AVBSFContext* raw = nullptr;
        check(av_bsf_alloc(filter, &raw), "set up the cropping window");
        // From here the member owns the filter, and a failed check below releases it.
        crop_.reset(raw);
        check(avcodec_parameters_from_context(crop_->par_in, video_.get()), "set up the cropping window");
        crop_->time_base_in = video_->time_base;
        // The distance to the next multiple of 16: 1080 rows are coded as 1088, so the padding is
        // 8, and a size of 64 needs none.
        const auto padding = [](int size) { return (size + 15) / 16 * 16 - size; };
        // The filter replaces the window that the encoder wrote, so the right and bottom values
        // must include the encoder's padding. With 1080 shown rows and a bottom margin of 4, the
        // coded height is 1084, its padding 4 and the value 8.
        const std::pair<const char*, int> margins[] = {
            {"crop_left", spec_.cropLeft},
            {"crop_top", spec_.cropTop},
            {"crop_right", spec_.cropRight + padding(codedWidth(spec_))},
            {"crop_bottom", spec_.cropBottom + padding(codedHeight(spec_))}};
        for (const auto& [name, value] : margins)
            check(av_opt_set_int(crop_->priv_data, name, value, 0), "set the cropping window");
        // The output parameters that addStreams() copies are filled in by this call.
        check(av_bsf_init(crop_.get()), "set up the cropping window");
    }

    void openAudio(AVFormatContext* out)
    {
        const char* name = detail::firstEncoder(info_.audioEncoders);
        if (!name)
            throw std::runtime_error("clip " + spec_.format + ": this FFmpeg build has no " + info_.audioEncoders.front() + " encoder");
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        audio_.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = audio_.get();
        // The encoder's first listed format is used; writeAudioUntil() then converts the samples
        // to whichever kind that is.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->sample_rate = 48000;
        if (codec->supported_samplerates) {
            int best = codec->supported_samplerates[0];
            // The list ends with a zero. 48000 wins wherever it stands, 44100 comes next, and
            // otherwise the first entry stays.
            for (const int* r = codec->supported_samplerates; *r; ++r)
                if (*r == 48000 || (best != 48000 && *r == 44100))
                    best = *r;
            c->sample_rate = best;
        }
        av_channel_layout_default(&c->ch_layout, 2);
        c->bit_rate = codec->id == AV_CODEC_ID_PCM_S16LE ? 0 : 128000;
        // A tick is one sample, so a frame's stamp is simply the number of samples before it.
        c->time_base = AVRational{1, c->sample_rate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (spec_.interlaced) {
            c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
            c->field_order = AV_FIELD_TT;
        }
        check(avcodec_open2(c, codec, nullptr), "open the audio encoder");
        // The sound's length comes from the clip's end in video ticks, so the video encoder must
        // have been opened before this one.
        totalSamples_ = samplesAt(detail::frameStartTicks(spec_, spec_.frames));
    }

    // Converts video ticks to a count of samples: with ticks of 1/25 s, tick 10 at 48000 Hz is
    // sample 19200.
    int64_t samplesAt(int64_t ticks) const
    {
        return av_rescale_q(ticks, video_->time_base, AVRational{1, audio_->sample_rate});
    }

    void writeAudioUntil(int64_t until)
    {
        AVCodecContext* c = audio_.get();
        // A frame size of zero means that the encoder takes chunks of any length.
        const int chunk = c->frame_size > 0 ? c->frame_size : 1024;
        // When whole frames have carried the count past `until`, the next calls write nothing
        // until the video has caught up.
        while (samplesWritten_ < until) {
            // Encoders with a fixed frame size take only whole frames; the last one runs past the
            // video by less than one frame of sound.
            const int count = c->frame_size > 0 ? chunk : int(std::min<int64_t>(chunk, until - samplesWritten_));
            FramePtr frame(av_frame_alloc());
            frame->format = c->sample_fmt;
            frame->sample_rate = c->sample_rate;
            frame->nb_samples = count;
            check(av_channel_layout_copy(&frame->ch_layout, &c->ch_layout), "lay out the sound");
            check(av_frame_get_buffer(frame.get(), 0), "allocate sound");
            const int channels = c->ch_layout.nb_channels;
            const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
            // Planar and interleaved formats share their sample type, so the switch below needs
            // only the packed names.
            const AVSampleFormat packed = av_get_packed_sample_fmt(c->sample_fmt);
            for (int i = 0; i < count; ++i) {
                const double v = detail::toneSample(spec_, samplesWritten_ + i, c->sample_rate);
                for (int ch = 0; ch < channels; ++ch) {
                    uint8_t* base = frame->data[planar ? ch : 0];
                    // Planar sound has a buffer for each channel, while interleaved sound mixes
                    // them: sample 3 of the second of two channels is at 3 * 2 + 1 = 7.
                    const int at = planar ? i : i * channels + ch;
                    switch (packed) {
                    case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(base)[at] = int16_t(v * 32767); break;
                    case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(base)[at] = int32_t(v * 2147483647.0); break;
                    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[at] = float(v); break;
                    case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(base)[at] = v; break;
                    default: throw std::runtime_error("the sound encoder wants an unusual sample format");
                    }
                }
            }
            // The stamp is the frame's first sample, so it is taken before the count moves on.
            frame->pts = samplesWritten_;
            samplesWritten_ += count;
            encode(c, frame.get());
        }
    }

    // Sends one picture or chunk of sound and then empties the encoder of every packet it has
    // ready, so it can accept the next one. A null frame drains it for good, after which nothing
    // more may be sent to it.
    void encode(AVCodecContext* c, AVFrame* frame)
    {
        check(avcodec_send_frame(c, frame), "encode");
        for (;;) {
            const int ret = avcodec_receive_packet(c, packet_.get());
            // The first value means that the encoder wants more input, the second that it has been
            // drained; both end the loop normally.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            check(ret, "encode");
            if (c == video_.get() && crop_) {
                // The header editor hands back each packet it is given, headers rewritten.
                check(av_bsf_send_packet(crop_.get(), packet_.get()), "write the cropping window");
                check(av_bsf_receive_packet(crop_.get(), packet_.get()), "write the cropping window");
            }
            if (c == video_.get()) {
                // Encoders of this FFmpeg do not all carry the frame's duration to the packet;
                // the container needs it for the last frame and for variable rates.
                packet_->duration = detail::frameTicks(spec_, indexAtTicks(packet_->pts));
            }
            const bool video = c == video_.get();
            // The test goes by presentation time, in whichever time bases the two sides have, so
            // sound and video are split at the same moment.
            const bool afterBreak = spec_.stamps != ClipSpec::Stamps::Regular &&
                                    av_compare_ts(packet_->pts, c->time_base, breakTicks_, video_->time_base) >= 0;
            AVFormatContext* out = afterBreak && second_ ? second_.get() : output_.get();
            AVStream* stream = out->streams[video ? 0 : 1];
            // Rescaling comes before retime(), which expects the stream's units, and after the
            // duration is set, so that it is converted as well.
            av_packet_rescale_ts(packet_.get(), c->time_base, stream->time_base);
            retime(packet_.get(), stream, video, afterBreak);
            packet_->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, which is why the
            // one member can be reused for the next.
            check(av_interleaved_write_frame(out, packet_.get()), "write a packet");
        }
    }

    // The inverse of frameStartTicks(). At a constant rate one tick is one frame.
    int64_t indexAtTicks(int64_t ticks) const
    {
        if (!spec_.variableRate)
            return ticks;
        // At a variable rate two frames share 8 ticks, the first starting on a multiple of 8 and
        // the second somewhere after it: tick 16 is frame 4, and tick 19 is frame 5.
        return (ticks / 8) * 2 + (ticks % 8 != 0 ? 1 : 0);
    }

    const ClipSpec& spec_;
    const FormatInfo& info_;
    std::string path_;
    std::unique_ptr<AVFormatContext, OutputFree> output_;
    std::unique_ptr<AVFormatContext, OutputFree> second_; // a joined transport stream's second recording
    CodecContextPtr video_;
    std::unique_ptr<AVBSFContext, BsfFree> crop_; // writes the cropping window, when there is one
    CodecContextPtr audio_;
    // In ticks of the video encoder, so sound stamps must be compared with it through both time
    // bases.
    int64_t breakTicks_ = 0;
    PacketPtr packet_;
    // Counts all samples handed to the encoder, so it also gives the phase of the tone and can end
    // slightly above the total.
    int64_t samplesWritten_ = 0;
    int64_t totalSamples_ = 0;
};

} // namespace

void makeClip(const ClipSpec& recipe, const std::string& path)
{
    // This stands outside the try block, so a refused recipe does not delete a file that already
    // exists at this path.
    ClipWriter writer(recipe, path); // checks the recipe before anything touches the file
    try {
        writer.write();
    } catch (...) {
        // A half-written clip could pass for a finished one, so both files are removed before the
        // original error is passed on. Trying to remove a second file that was never created does
        // no harm.
        std::remove(path.c_str());
        std::remove((path + ".second").c_str());
        throw;
    }
}

} // namespace velmora::testclips
