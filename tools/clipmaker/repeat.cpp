// Long clips made from a short one by copying its packets, for benchmarks: no encoding.
#include "internal.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <stdexcept>
#include <vector>

namespace velmora::testclips {
namespace {

// Builds a long clip by reading a short piece repeatedly and writing its packets with shifted
// times. pieceSpan measures the piece's video, and that length is the distance between copies in
// repeatClip. For a joined clip the times start over at the middle copy, either through a second
// output or, for Matroska, through a large offset that is taken out once the file is closed. The
// libav objects are held by unique_ptrs with their own deleters, so an exception at any step still
// releases them.
struct InputClose { void operator()(AVFormatContext* f) const { avformat_close_input(&f); } };
// Freeing the context does not close its file, so that comes first. avio_closep accepts a null pb,
// which is what it finds after repeatClip has closed the file or when openCopy failed before
// opening it.
struct OutputClose {
    void operator()(AVFormatContext* f) const
    {
        avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct PacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };
using Input = std::unique_ptr<AVFormatContext, InputClose>;
using Output = std::unique_ptr<AVFormatContext, OutputClose>;

// Only negative values are errors, so this also suits calls that return an index, such as
// av_find_best_stream.
void check(int ret, const std::string& what)
{
    if (ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof text);
        throw std::runtime_error("cannot " + what + ": " + text);
    }
}

Input openPiece(const std::string& piece)
{
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, piece.c_str(), nullptr, nullptr), "open " + piece);
    Input in(raw);
    check(avformat_find_stream_info(raw, nullptr), "read " + piece);
    return in;
}

Output openCopy(const AVFormatContext* in, const std::string& path, const std::string& muxerOptions)
{
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()), "set up " + path);
    Output out(raw);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(raw, nullptr);
        if (!s)
            throw std::runtime_error("cannot add a stream to " + path);
        check(avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar), "copy a stream to " + path);
        // Zero lets the muxer choose a tag; the piece's tag may not be valid in another container.
        s->codecpar->codec_tag = 0;
        // This is a request: avformat_write_header may pick another time base, so repeatClip
        // converts to the one found in the output stream.
        s->time_base = in->streams[i]->time_base;
        s->avg_frame_rate = in->streams[i]->avg_frame_rate;
        s->r_frame_rate = in->streams[i]->r_frame_rate;
    }
    check(avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE), "create " + path);
    AVDictionary* options = nullptr;
    check(av_dict_parse_string(&options, muxerOptions.c_str(), "=", ":", 0), "read the muxer options");
    const int ret = avformat_write_header(raw, &options);
    // The muxer leaves the options it did not use in the dictionary, so it is freed before check
    // can throw.
    av_dict_free(&options);
    check(ret, "write the header of " + path);
    return out;
}

struct Span {
    int64_t start = 0;  // microseconds: the first video frame's stamp
    int64_t length = 0; // microseconds: to the end of the last video frame
};

// Reads the piece to its end, since packets come in decoding order and the last need not be shown
// last. Stamps 0, 120, 40, 80 with durations of 40 give a start of 0 and a length of 160.
Span pieceSpan(const std::string& piece)
{
    Input in = openPiece(piece);
    const int video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(video, "find the video of " + piece);
    std::unique_ptr<AVPacket, PacketFree> p(av_packet_alloc());
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    while (av_read_frame(in.get(), p.get()) >= 0) {
        if (p->stream_index == video && p->pts != AV_NOPTS_VALUE) {
            first = first == AV_NOPTS_VALUE ? p->pts : std::min(first, p->pts);
            end = end == AV_NOPTS_VALUE ? p->pts + p->duration : std::max(end, p->pts + p->duration);
        }
        av_packet_unref(p.get());
    }
    if (first == AV_NOPTS_VALUE)
        throw std::runtime_error(piece + " has no stamped video");
    const AVRational tb = in->streams[video]->time_base;
    return {av_rescale_q(first, tb, AV_TIME_BASE_Q), av_rescale_q(end - first, tb, AV_TIME_BASE_Q)};
}

} // namespace

void repeatClip(const std::string& piece, int copies, bool joinedHalfWay, const std::string& path,
                const std::string& muxerOptions)
{
    if (copies < 1)
        throw std::runtime_error("repeatClip wants at least one copy");
    const Span span = pieceSpan(piece);
    const int64_t length = span.length;
    Input first = openPiece(piece);
    const std::string muxer = av_guess_format(nullptr, path.c_str(), nullptr) ? av_guess_format(nullptr, path.c_str(), nullptr)->name : "";
    const bool matroska = muxer == "matroska";
    if (joinedHalfWay && !matroska && !detail::joinsByAppending(muxer))
        throw std::runtime_error("only MPEG program and transport streams and Matroska are written joined");
    // The second recording goes to a file of its own that is appended (transport streams), or
    // far later into the same file and moved back afterwards (Matroska).
    std::vector<Output> outputs;
    outputs.push_back(openCopy(first.get(), path, muxerOptions));
    if (joinedHalfWay && !matroska)
        outputs.push_back(openCopy(first.get(), path + ".second", muxerOptions));
    // With 5 copies joined, half is 2: copies 0 and 1 form the first recording, 2 to 4 the second.
    // Without a join no copy reaches half.
    const int half = joinedHalfWay ? copies / 2 : copies;
    std::unique_ptr<AVPacket, PacketFree> p(av_packet_alloc());
    for (int copy = 0; copy < copies; ++copy) {
        const bool second = copy >= half;
        int64_t offset = (second ? copy - half : copy) * length;
        // Keeps the stamps rising within the one Matroska file; restartMatroskaStamps below must
        // get the same offset to undo it.
        if (second && matroska)
            offset += detail::kJoinOffsetMs * 1000;
        AVFormatContext* out = outputs[second && !matroska ? 1 : 0].get();
        Input in = openPiece(piece);
        while (av_read_frame(in.get(), p.get()) >= 0) {
            const AVStream* from = in->streams[p->stream_index];
            // Sound that runs past the piece's last frame would overlap the next copy's.
            const int64_t pieceEnd = av_rescale_q(span.start + span.length, AV_TIME_BASE_Q, from->time_base);
            // With the end at 2 seconds, a sound packet starting at 1.99 and lasting 0.023 would
            // reach 2.013, so it is dropped whole.
            if (from->codecpar->codec_type != AVMEDIA_TYPE_VIDEO && p->pts != AV_NOPTS_VALUE && p->pts + p->duration > pieceEnd) {
                // The write below takes over a packet's data, so a skipped packet must be released
                // here.
                av_packet_unref(p.get());
                continue;
            }
            // The index fits both files because openCopy adds the streams in the piece's order.
            const AVStream* to = out->streams[p->stream_index];
            // The shift is in the input's time base, so it must be added before the packet is
            // rescaled.
            const int64_t shift = av_rescale_q(offset, AV_TIME_BASE_Q, from->time_base);
            if (p->pts != AV_NOPTS_VALUE)
                p->pts += shift;
            if (p->dts != AV_NOPTS_VALUE)
                p->dts += shift;
            av_packet_rescale_ts(p.get(), from->time_base, to->time_base);
            // The byte position came from the piece and means nothing in the new file; -1 marks it
            // unknown.
            p->pos = -1;
            check(av_interleaved_write_frame(out, p.get()), "write " + path);
        }
    }
    for (Output& out : outputs) {
        // The trailer also writes packets still queued for interleaving. Closing here instead of
        // in the deleter lets a failed close be reported, and the steps below need finished files.
        check(av_write_trailer(out.get()), "finish " + path);
        check(avio_closep(&out->pb), "close " + path);
    }
    if (outputs.size() > 1)
        detail::appendFile(path + ".second", path);
    // The duration becomes that of the second recording, in milliseconds: 3 copies of 2,000,000
    // microseconds give 6000.
    if (joinedHalfWay && matroska)
        detail::restartMatroskaStamps(path, detail::kJoinOffsetMs, double(length) * (copies - half) / 1000.0);
}

} // namespace velmora::testclips
