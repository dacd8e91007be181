#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Decodes an Ogg Vorbis file held in memory into 44100 Hz 16-bit stereo, whatever the file's
// own rate and channel count: mono is doubled, more channels are mixed down, other rates are
// resampled, so that a byte position always means the same music time (176400 bytes per
// second). The output holds exactly lengthFrames() frames: a file whose audio ends before its
// stated length is padded with silence, one that runs past it is cut.
// One thread at a time; the caller's memory must stay valid and unchanged.
class VorbisDecoder {
public:
    static constexpr long kOutputRate = 44100;
    static constexpr int kFrameBytes = 4;

    enum class OpenResult { ok, notVorbis, empty, noMemory };

    // Reads the headers and the exact length. Null with the reason on failure.
    static std::unique_ptr<VorbisDecoder> open(const void* data, std::size_t size, OpenResult& result);
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    std::uint64_t lengthFrames() const { return lengthFrames_; }
    long sourceRate() const { return rate_; }
    int sourceChannels() const { return channels_; }

    // Decodes the next frames into out (interleaved left/right); returns how many, which is
    // less than frames only at the end of the stream.
    std::size_t read(std::int16_t* out, std::size_t frames);
    // Continues from output frame `frame` (at most lengthFrames()).
    void seek(std::uint64_t frame);
    std::uint64_t tell() const { return outPos_; }

private:
    struct Impl;
    explicit VorbisDecoder(std::unique_ptr<Impl> impl);

    std::size_t readDirect(std::int16_t* out, std::size_t frames);
    std::size_t readConverted(std::int16_t* out, std::size_t frames);
    bool fillSource(std::uint64_t upTo);

    std::unique_ptr<Impl> impl_;
    long rate_ = 0;
    int channels_ = 0;
    std::uint64_t sourceFrames_ = 0;
    std::uint64_t lengthFrames_ = 0;
    std::uint64_t outPos_ = 0;
    bool sourceDone_ = false;  // the file has no more audio from the current point on

    // Resampling state: stereo float frames of the source from bufStart_ on.
    std::vector<float> buf_;
    std::uint64_t bufStart_ = 0;
    std::vector<float> mixLeft_, mixRight_;  // per-channel weights of the downmix
};
