// Writes an MP4 with one H.264 video stream (libx264 through libavcodec, yuv420p, BT.601 limited
// range, +faststart), or a copy of another file's H.264 packets, and, when there is music, one AAC
// stream (libavcodec's own encoder) that follows the video: after each video frame the audio is
// encoded up to that frame's end, so the audio stream always ends with the video, also when a
// capture is cut short.
//
// Threads: one thread at a time (the capture's encoding thread); the frames it is handed belong
// to the caller. The writer writes the file the caller began saving (platform/file_save.h), by its
// descriptor, until mp4_writer_finish or mp4_writer_abandon; the caller then commits or discards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_save.h"

struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct Mp4Writer;

struct Mp4Settings {
    FileSaving* output = nullptr;  // begun; its path names the file in messages
    int width = 0;
    int height = 0;
    int fps = 0;
    int crf = 18;
    std::string preset;
    // 44.1 kHz interleaved stereo from the first captured moment on; empty for a silent capture.
    const std::vector<std::int16_t>* music = nullptr;
    // Set: the video is not encoded but copied, packet by packet, from a stream of these parameters.
    const AVCodecParameters* copied_video = nullptr;
    std::string comment;  // the file's comment tag; empty for none
    // Set: the audio is not encoded from music but copied, packet by packet, from a stream of these
    // parameters (mp4_writer_add_audio_packet).
    const AVCodecParameters* copied_audio = nullptr;
    // No video: the music alone, encoded as long as the frames mp4_writer_add_music_until counts.
    bool music_only = false;
};

inline constexpr int mp4_audio_rate = 44100;

// Opens both encoders and then writes the file's header; nullptr (and a reason) when either fails.
Mp4Writer* mp4_writer_open(const Mp4Settings& settings, std::string& error);
// A yuv420p frame of the video's size for the caller to fill and hand back; freed with
// mp4_writer_free_frame.
AVFrame* mp4_writer_make_frame(const Mp4Writer* writer);
void mp4_writer_free_frame(AVFrame* frame);
// Encodes the next video frame (frames are numbered 0, 1, ... in the order given) and the audio
// up to its end. false with a reason when encoding or writing fails.
bool mp4_writer_add_frame(Mp4Writer* writer, AVFrame* frame, std::string& error);
// Writes the next packet of a copied video (its times in frames, 1 / fps) and encodes the audio
// up to the end of as many frames as packets were written. false with a reason when writing fails.
bool mp4_writer_add_packet(Mp4Writer* writer, AVPacket* packet, std::string& error);
// A music alone: encodes the audio up to the end of frame `frames` (counted from 0, as if that many
// video frames had been added). false with a reason when encoding or writing fails.
bool mp4_writer_add_music_until(Mp4Writer* writer, std::int64_t frames, std::string& error);
// Writes the next packet of a copied audio (its times in samples, 1 / mp4_audio_rate). false with a
// reason when writing fails.
bool mp4_writer_add_audio_packet(Mp4Writer* writer, AVPacket* packet, std::string& error);
// Drains both encoders, writes the index (moved to the front) and closes the file; frees the
// writer either way.
bool mp4_writer_finish(Mp4Writer* writer, std::string& error);
// Frees the writer after a failure, leaving the file as it is (the caller discards it).
void mp4_writer_abandon(Mp4Writer* writer);
