/*
 * Builds one MP4 from a video stream and an audio stream, each either encoded here or copied as
 * packets, and writes it through callbacks on a descriptor the caller supplies. Opening sets up
 * the streams and writes the header; after that, each video frame or packet also pulls the music
 * forward to the same moment, so the two stay close together in the file. Finishing drains the
 * encoders and writes the trailer, while abandoning skips both; either one frees the writer, which
 * must not be used again. Failures come back as false or nullptr with the reason in error.
 */
#include "tools/capture/mp4_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Which pointers are set depends on the mode: video stays null when the picture is copied or there
// is only music, and audio stays null when the sound is copied or there is none. The functions
// below test these two to decide whether there is an encoder to feed or drain.
struct Mp4Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* audio_frame = nullptr;
    // Borrowed and read again for each audio frame, so the samples must outlive the writer and
    // stay unchanged.
    const std::vector<std::int16_t>* music = nullptr;
    std::int64_t video_frames = 0;        // encoded, or copied as packets
    AVRational frame_time_base{};          // one frame: {1, fps}
    // Also the time of the next audio frame, and, doubled, its place in the interleaved music.
    std::int64_t audio_samples_sent = 0;  // per channel
    int fps = 0;
    // True while format->pb is a live context that still has to be flushed and freed.
    bool file_open = false;
    int file = -1;     // the output's descriptor, written through our own I/O context
    std::string path;  // the output's name in messages
};

namespace {

// The AAC's nominal rate; the index gives it as the stream's peak.
constexpr int audio_bit_rate = 192000;

std::string av_message(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

// libavformat writes the output through these on the descriptor the save began with, never by
// opening a name. (FFmpeg 5.1's callback takes a buffer it does not const.)
int write_output(void* opaque, std::uint8_t* bytes, int size) {
    const int file = static_cast<Mp4Writer*>(opaque)->file;
    // write may take only part of the bytes: if 40000 of 65536 went out, the next round starts at
    // 40000 with 25536 left. An interrupted call is repeated, and a write of nothing becomes EIO
    // because repeating it could loop for ever.
    for (int done = 0; done < size;) {
        const ssize_t wrote = write(file, bytes + done, static_cast<std::size_t>(size - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return AVERROR(wrote < 0 ? errno : EIO);
        done += static_cast<int>(wrote);
    }
    return size;
}

std::int64_t seek_output(void* opaque, std::int64_t offset, int whence) {
    const int file = static_cast<Mp4Writer*>(opaque)->file;
    // libavformat asks for the file's size through the seek callback; this must answer without
    // moving the position.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return fstat(file, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is libavformat's own flag and means nothing to lseek, so it is masked out.
    const off_t at = lseek(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Flushes what libavformat buffered and frees the context: 0, or the first write error.
int close_output(Mp4Writer* writer) {
    // The error is read after the flush, which may cause it, and before the context is gone. The
    // buffer is freed through the context because libavformat may have replaced the one it was
    // given, and avio_context_free does not free it. Clearing file_open keeps free_writer from
    // doing all this twice. The descriptor itself stays open for its owner.
    AVIOContext* output = writer->format->pb;
    avio_flush(output);
    const int status = output->error;
    av_freep(&output->buffer);
    avio_context_free(&writer->format->pb);
    writer->file_open = false;
    return status;
}

// Also takes a half-built writer, since FFmpeg's free functions accept null. The output is closed
// first: its flush goes through format and calls back into the writer. An error from that flush is
// dropped, so a caller who needs it must call close_output before. The streams go with the format
// context.
void free_writer(Mp4Writer* writer) {
    if (writer->file_open) close_output(writer);
    avcodec_free_context(&writer->video);
    avcodec_free_context(&writer->audio);
    av_frame_free(&writer->audio_frame);
    av_packet_free(&writer->packet);
    avformat_free_context(writer->format);
    delete writer;
}

// Sends a frame (nullptr drains) and writes every packet the encoder gives back.
bool encode(Mp4Writer* writer, AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    int status = avcodec_send_frame(codec, frame);
    if (status < 0) {
        error = std::string("encoding failed: ") + av_message(status);
        return false;
    }
    // One frame in may give no packet or several, so this reads until the encoder wants more input
    // (EAGAIN) or is fully drained (AVERROR_EOF); both are normal ends. The write takes over the
    // packet's data and leaves the packet blank, ready for the next round.
    while ((status = avcodec_receive_packet(codec, writer->packet)) >= 0) {
        // The muxer may choose another time base for the stream when it writes the header. With
        // 1/60 in the encoder and 1/15360 in the stream, time 3 becomes 768.
        av_packet_rescale_ts(writer->packet, codec->time_base, stream->time_base);
        writer->packet->stream_index = stream->index;
        status = av_interleaved_write_frame(writer->format, writer->packet);
        if (status < 0) {
            error = "cannot write " + writer->path + ": " + av_message(status);
            return false;
        }
    }
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
        error = std::string("encoding failed: ") + av_message(status);
        return false;
    }
    return true;
}

// Encodes audio up to `target` samples per channel (never past the music's end) in the
// encoder's frame size; `last` lets the final frame be short.
bool encode_audio_until(Mp4Writer* writer, std::int64_t target, bool last, std::string& error) {
    if (!writer->audio) return true;
    // The music holds two values for each sample time, hence the half. Clamping here lets callers
    // pass the video's end even when the music is shorter.
    target = std::min<std::int64_t>(target, static_cast<std::int64_t>(writer->music->size() / 2));
    const int frame_size = writer->audio->frame_size;
    while (writer->audio_samples_sent < target) {
        const std::int64_t left = target - writer->audio_samples_sent;
        // A rest smaller than a frame waits for a later call. At 60 frames a second and 1024
        // samples a frame, the first video frame asks for 735 samples and sends none; the second
        // asks for 1470, sends 1024 and leaves 446.
        if (left < frame_size && !last) break;
        const int count = static_cast<int>(std::min<std::int64_t>(left, frame_size));
        AVFrame* frame = writer->audio_frame;
        // The encoder may still hold the buffer of the previous send; this gives the frame a new
        // one in that case, so that filling it does not change sound already handed over.
        if (av_frame_make_writable(frame) < 0) {
            error = "out of memory for audio";
            return false;
        }
        // The encoder's frames are all frame_size long but the last, which the encoder allows to
        // be short (or which is padded with silence when it does not).
        const bool short_ok = writer->audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        frame->nb_samples = short_ok ? count : frame_size;
        // The encoder takes planar floats, one plane a channel, so the interleaved pairs are split
        // here. Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
        auto* left_channel = reinterpret_cast<float*>(frame->data[0]);
        auto* right_channel = reinterpret_cast<float*>(frame->data[1]);
        const std::int16_t* source = writer->music->data() + writer->audio_samples_sent * 2;
        for (int i = 0; i < frame->nb_samples; ++i) {
            left_channel[i] = i < count ? source[2 * i] / 32768.0f : 0.0f;
            right_channel[i] = i < count ? source[2 * i + 1] / 32768.0f : 0.0f;
        }
        frame->pts = writer->audio_samples_sent;
        writer->audio_samples_sent += count;
        if (!encode(writer, writer->audio, writer->audio_stream, frame, error)) return false;
    }
    return true;
}

// Returns an opened encoder the caller owns, or nullptr with a reason. A tick of its time base is
// one frame, so a frame's pts is simply its number.
AVCodecContext* open_video_encoder(const Mp4Settings& settings, bool global_header, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        error = "this FFmpeg has no libx264 encoder";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) {
        error = "out of memory for the H.264 encoder";
        return nullptr;
    }
    context->width = settings.width;
    context->height = settings.height;
    context->time_base = AVRational{1, settings.fps};
    context->framerate = AVRational{settings.fps, 1};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // What the frames hold: swscale's default conversion, BT.601 in limited range.
    context->colorspace = AVCOL_SPC_SMPTE170M;
    context->color_primaries = AVCOL_PRI_SMPTE170M;
    context->color_trc = AVCOL_TRC_SMPTE170M;
    context->color_range = AVCOL_RANGE_MPEG;
    // MP4 keeps the codec's parameter sets in its header instead of in the packets. The encoder
    // has to know this before it is opened.
    if (global_header) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The options only take effect when set before avcodec_open2. Each step runs only if the one
    // before succeeded, so status keeps the first failure; freeing the context then also nulls it,
    // which makes the return below a nullptr.
    int status = av_opt_set(context->priv_data, "preset", settings.preset.c_str(), 0);
    if (status >= 0) status = av_opt_set_int(context->priv_data, "crf", settings.crf, 0);
    if (status >= 0) status = avcodec_open2(context, codec, nullptr);
    if (status < 0) {
        error = "cannot open the H.264 encoder (preset " + settings.preset + "?): " + av_message(status);
        avcodec_free_context(&context);
    }
    return context;
}

AVCodecContext* open_audio_encoder(bool global_header, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        error = "this FFmpeg has no AAC encoder";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) {
        error = "out of memory for the AAC encoder";
        return nullptr;
    }
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = mp4_audio_rate;
    // A tick is one sample, which is why audio_samples_sent can serve as the pts.
    context->time_base = AVRational{1, mp4_audio_rate};
    context->bit_rate = audio_bit_rate;
    av_channel_layout_default(&context->ch_layout, 2);
    if (global_header) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int status = avcodec_open2(context, codec, nullptr);
    if (status < 0) {
        error = "cannot open the AAC encoder: " + av_message(status);
        avcodec_free_context(&context);
    }
    return context;
}

// A new stream of the file; nullptr (and a reason) when it cannot be added.
AVStream* add_stream(Mp4Writer* writer, std::string& error) {
    AVStream* stream = avformat_new_stream(writer->format, nullptr);
    if (!stream) error = "out of memory for a stream of " + writer->path;
    return stream;
}

// The encoder is opened first because only then are its frame size and its header data known; the
// stream's parameters and the reusable audio_frame are both made from them. What is already set up
// when a step fails is left for free_writer.
bool open_audio(Mp4Writer* writer, bool global_header, std::string& error) {
    writer->audio = open_audio_encoder(global_header, error);
    if (!writer->audio || !(writer->audio_stream = add_stream(writer, error))) return false;
    writer->audio_stream->time_base = writer->audio->time_base;
    int status = avcodec_parameters_from_context(writer->audio_stream->codecpar, writer->audio);
    if (status >= 0 && !(writer->audio_frame = av_frame_alloc())) status = AVERROR(ENOMEM);
    if (status >= 0) {
        writer->audio_frame->format = AV_SAMPLE_FMT_FLTP;
        writer->audio_frame->sample_rate = mp4_audio_rate;
        writer->audio_frame->nb_samples = writer->audio->frame_size;
        status = av_channel_layout_copy(&writer->audio_frame->ch_layout, &writer->audio->ch_layout);
    }
    if (status >= 0) status = av_frame_get_buffer(writer->audio_frame, 0);
    if (status < 0) {
        error = "cannot set up the audio: " + av_message(status);
        return false;
    }
    return true;
}

// A stream whose packets are copied from another file's stream of these parameters.
AVStream* add_copied_stream(Mp4Writer* writer, const AVCodecParameters* parameters, AVRational time_base,
                            std::string& error) {
    AVStream* stream = add_stream(writer, error);
    if (!stream) return nullptr;
    stream->time_base = time_base;
    // A deep copy, so the other file's parameters may be freed once this returns.
    const int status = avcodec_parameters_copy(stream->codecpar, parameters);
    if (status < 0) {
        error = "cannot set up a copied stream: " + av_message(status);
        return nullptr;
    }
    stream->codecpar->codec_tag = 0;  // the MP4 muxer picks its own
    return stream;
}

// Writes a packet copied from another file into the stream, its times given in time_base.
bool write_copied_packet(Mp4Writer* writer, AVStream* stream, AVRational time_base, AVPacket* packet,
                         std::string& error) {
    // Changes the caller's packet: its times and stream index are rewritten, and the write takes
    // over its data and leaves it blank. The position becomes -1, unknown, because the offset in
    // the source file means nothing in this one.
    av_packet_rescale_ts(packet, time_base, stream->time_base);
    packet->stream_index = stream->index;
    packet->pos = -1;
    const int status = av_interleaved_write_frame(writer->format, packet);
    if (status < 0) {
        error = "cannot write " + writer->path + ": " + av_message(status);
        return false;
    }
    return true;
}

bool open_video(Mp4Writer* writer, const Mp4Settings& settings, bool global_header, std::string& error) {
    if (settings.copied_video) {
        // The time base is one frame, matching mp4_writer_add_packet, which reads the packets'
        // times as frame counts. No encoder is opened on this path.
        writer->video_stream = add_copied_stream(writer, settings.copied_video, writer->frame_time_base, error);
        if (writer->video_stream) writer->video_stream->avg_frame_rate = AVRational{settings.fps, 1};
        return writer->video_stream != nullptr;
    }
    if (!(writer->video_stream = add_stream(writer, error))) return false;
    writer->video_stream->time_base = writer->frame_time_base;
    writer->video_stream->avg_frame_rate = AVRational{settings.fps, 1};
    writer->video = open_video_encoder(settings, global_header, error);
    if (!writer->video) return false;
    const int status = avcodec_parameters_from_context(writer->video_stream->codecpar, writer->video);
    if (status < 0) {
        error = "cannot set up the video: " + av_message(status);
        return false;
    }
    return true;
}

}  // namespace

Mp4Writer* mp4_writer_open(const Mp4Settings& settings, std::string& error) {
    auto* writer = new Mp4Writer{};
    writer->fps = settings.fps;
    writer->frame_time_base = AVRational{1, settings.fps};
    writer->path = settings.output->path;
    writer->file = settings.output->file;
    writer->music = settings.music;
    writer->packet = av_packet_alloc();
    if (!writer->packet) {
        error = "out of memory for the MP4 writer";
        free_writer(writer);
        return nullptr;
    }
    // The temporary file's name is where the muxer reads the file back to move the index to the
    // front (+faststart); it writes only through the descriptor.
    int status = avformat_alloc_output_context2(&writer->format, nullptr, "mp4", settings.output->temporary.c_str());
    if (status < 0) {
        error = "cannot make an MP4: " + av_message(status);
        free_writer(writer);
        return nullptr;
    }
    const bool global_header = writer->format->oformat->flags & AVFMT_GLOBALHEADER;
    // With music_only no video stream is added, so the audio becomes the file's only stream.
    const bool video_opened = settings.music_only || open_video(writer, settings, global_header, error);
    bool audio_opened = true;
    // Copied audio wins over music to encode: writer->audio stays null, so encode_audio_until
    // returns at once and the sound has to come through mp4_writer_add_audio_packet. Without
    // copied audio, missing or empty music gives a file with no audio stream.
    if (settings.copied_audio) {
        writer->audio_stream = add_copied_stream(writer, settings.copied_audio, AVRational{1, mp4_audio_rate}, error);
        audio_opened = writer->audio_stream != nullptr;
        // The copy's file reads back the rate it measured; the index wants the encoder's own.
        if (audio_opened) writer->audio_stream->codecpar->bit_rate = audio_bit_rate;
    } else if (settings.music && !settings.music->empty()) {
        audio_opened = open_audio(writer, global_header, error);
    }
    if (!video_opened || !audio_opened) {
        free_writer(writer);
        return nullptr;
    }
    if (!settings.comment.empty() &&
        (status = av_dict_set(&writer->format->metadata, "comment", settings.comment.c_str(), 0)) < 0) {
        error = "cannot tag " + writer->path + ": " + av_message(status);
        free_writer(writer);
        return nullptr;
    }

    constexpr int buffer_size = 1 << 16;
    // The buffer must come from av_malloc because libavformat may free or replace it. The writer
    // is the callbacks' opaque pointer, from which they take the descriptor.
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    writer->format->pb = buffer ? avio_alloc_context(buffer, buffer_size, 1, writer, nullptr, write_output, seek_output)
                                : nullptr;
    // No context owns the buffer yet, so it is freed by hand. file_open is still false, which
    // keeps free_writer away from the null pb.
    if (!writer->format->pb) {
        av_free(buffer);
        error = "out of memory for the MP4 writer";
        free_writer(writer);
        return nullptr;
    }
    writer->file_open = true;
    AVDictionary* options = nullptr;
    status = av_dict_set(&options, "movflags", "+faststart", 0);
    // Streams and metadata must be complete by now, as the header is made from them. The call
    // leaves the entries it did not use in options, so the dictionary is freed whatever the
    // result.
    if (status >= 0) status = avformat_write_header(writer->format, &options);
    av_dict_free(&options);
    if (status < 0) {
        error = "cannot write " + writer->path + ": " + av_message(status);
        mp4_writer_abandon(writer);
        return nullptr;
    }
    return writer;
}

// Only for a writer that encodes its video, since the size is read from that encoder. The caller
// owns the frame and returns it through mp4_writer_free_frame. When the buffer cannot be had,
// av_frame_free nulls the pointer and the result is nullptr.
AVFrame* mp4_writer_make_frame(const Mp4Writer* writer) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = writer->video->width;
    frame->height = writer->video->height;
    if (av_frame_get_buffer(frame, 0) < 0) av_frame_free(&frame);
    return frame;
}

void mp4_writer_free_frame(AVFrame* frame) { av_frame_free(&frame); }

bool mp4_writer_add_frame(Mp4Writer* writer, AVFrame* frame, std::string& error) {
    // Frames are numbered in the order they arrive, from 0, so they must be added in showing
    // order.
    frame->pts = writer->video_frames++;
    if (!encode(writer, writer->video, writer->video_stream, frame, error)) return false;
    // Worked out from the total each time, multiplying before dividing, so rounding does not build
    // up: at 24 frames a second the end is 1837 samples after one frame and 3675 after two.
    const std::int64_t audio_end = writer->video_frames * mp4_audio_rate / writer->fps;
    return encode_audio_until(writer, audio_end, false, error);
}

bool mp4_writer_add_packet(Mp4Writer* writer, AVPacket* packet, std::string& error) {
    // The count only says how far the music may go; the packet keeps its own times, which need not
    // rise in step with it.
    ++writer->video_frames;
    if (!write_copied_packet(writer, writer->video_stream, writer->frame_time_base, packet, error)) return false;
    const std::int64_t audio_end = writer->video_frames * mp4_audio_rate / writer->fps;
    return encode_audio_until(writer, audio_end, false, error);
}

// Here frames is the total from the start, not an addition. The last value passed is also where
// mp4_writer_finish ends the music.
bool mp4_writer_add_music_until(Mp4Writer* writer, std::int64_t frames, std::string& error) {
    writer->video_frames = frames;
    return encode_audio_until(writer, frames * mp4_audio_rate / writer->fps, false, error);
}

// The packet's times are taken as samples at mp4_audio_rate, and the writer must have been opened
// with copied_audio.
bool mp4_writer_add_audio_packet(Mp4Writer* writer, AVPacket* packet, std::string& error) {
    return write_copied_packet(writer, writer->audio_stream, AVRational{1, mp4_audio_rate}, packet, error);
}

bool mp4_writer_finish(Mp4Writer* writer, std::string& error) {
    const std::int64_t audio_end = writer->video_frames * mp4_audio_rate / writer->fps;
    // The order matters: the video encoder gives up its delayed packets, the remaining music goes
    // in with a short last frame allowed, and then the audio encoder is drained, after which it
    // takes no more. The first failure stops the chain and keeps its message, and no trailer is
    // written.
    bool ok = (!writer->video || encode(writer, writer->video, writer->video_stream, nullptr, error)) &&
              encode_audio_until(writer, audio_end, true, error) &&
              (!writer->audio || encode(writer, writer->audio, writer->audio_stream, nullptr, error));
    if (ok) {
        int status = av_write_trailer(writer->format);
        // A write that failed inside the buffered output (a full disk) shows only there.
        if (status >= 0 && writer->format->pb->error < 0) status = writer->format->pb->error;
        // The last bytes may leave the buffer only in this flush, so its status decides success
        // too. After it file_open is false, and free_writer does not close again.
        if (status >= 0) status = close_output(writer);
        if (status < 0) {
            error = "cannot finish " + writer->path + ": " + av_message(status);
            ok = false;
        }
    }
    free_writer(writer);
    return ok;
}

// Buffered bytes are still flushed to the descriptor, but without a trailer they do not make a
// playable MP4; the unfinished output is left to the caller.
void mp4_writer_abandon(Mp4Writer* writer) { free_writer(writer); }
