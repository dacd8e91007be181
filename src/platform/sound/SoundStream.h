#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/VorbisDecoder.h"

// One playing stream: a thread decodes ahead into a ring of about a second of output, and
// the output's callback takes from the ring. The position counts what the output has taken,
// so it moves only while the output runs. No call waits for decoding: a seek or flush only
// drops the ring and tells the thread where to go on.
class SoundStream {
public:
    explicit SoundStream(std::unique_ptr<VorbisDecoder> decoder);
    ~SoundStream();  // stops and joins the decoding thread
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    std::uint64_t length() const { return length_; }
    // The position being heard: what the output has taken less `heldBytes`, the audio the
    // device and the sound server still hold after a callback, running on in real time from
    // the last callback that took from this stream (so between callbacks it moves smoothly,
    // and once the stream stands, paused or played out, it reaches what was taken). Exact
    // right after a seek and never going backwards between seeks. With nothing held (a
    // silent output) it is what the output has taken.
    std::uint64_t position(std::uint64_t heldBytes = 0);
    // pos at most length(); the sound goes on from the frame that holds the byte.
    void setPosition(std::uint64_t pos);
    // Drops what was decoded ahead and decodes again from the current position.
    void flush();
    void play();

    // Output thread: adds up to `frames` frames of the stream into out and returns how many
    // it took (fewer when decoding has not caught up, none when not playing or at the end).
    std::size_t mixInto(std::int16_t* out, std::size_t frames);

private:
    void decodeLoop();
    void restartAtLocked(std::uint64_t pos);

    static constexpr std::size_t kRingBytes = 44100 * VorbisDecoder::kFrameBytes;
    static constexpr std::size_t kChunkFrames = 4096;

    std::unique_ptr<VorbisDecoder> decoder_;  // the decoding thread's alone once started
    const std::uint64_t length_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<unsigned char> ring_;
    std::size_t head_ = 0;  // next byte the output takes
    std::size_t fill_ = 0;  // bytes decoded ahead: they are [position_, position_ + fill_)
    std::uint64_t position_ = 0;   // frame-aligned byte position of the next byte played
    std::uint64_t soughtPos_ = 0;  // a seek's exact target, reported until play passes it
    std::uint64_t generation_ = 0;  // bumped by every seek: older decoded data is dropped
    bool seekPending_ = true;       // the thread positions the decoder before it decodes
    std::chrono::steady_clock::time_point takenAt_;  // the last callback that took bytes
    std::uint64_t heardFloor_ = 0;  // the last position reported since the last seek
    bool playing_ = false;
    bool quit_ = false;
    std::thread thread_;
};
