#include "platform/sound/VorbisDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The caller's memory as a seekable file for vorbisfile.
struct MemorySource {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

std::size_t memRead(void* dest, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<MemorySource*>(source);
    if (size == 0) return 0;
    const std::size_t items = std::min(count, (s->size - s->pos) / size);
    std::memcpy(dest, s->data + s->pos, items * size);
    s->pos += items * size;
    return items;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemorySource*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(s->pos);
    else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(s->size);
    else if (whence != SEEK_SET) return -1;
    if (offset < -base || offset > static_cast<ogg_int64_t>(s->size) - base) return -1;
    s->pos = static_cast<std::size_t>(base + offset);
    return 0;
}

long memTell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

// Weights of each Vorbis channel (in the format's channel order) in the left and right output.
void downmixWeights(int channels, std::vector<float>& left, std::vector<float>& right) {
    constexpr float h = 0.7071f;
    // L, R for the orders Vorbis defines: 3 L C R; 4 FL FR RL RR; 5 FL C FR RL RR;
    // 6 FL C FR RL RR LFE; 7 FL C FR SL SR RC LFE; 8 FL C FR SL SR RL RR LFE.
    static const std::vector<std::vector<std::pair<float, float>>> orders = {
        {{1, 0}, {h, h}, {0, 1}},
        {{1, 0}, {0, 1}, {h, 0}, {0, h}},
        {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}},
        {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}, {0, 0}},
        {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}, {0.5f, 0.5f}, {0, 0}},
        {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}, {h, 0}, {0, h}, {0, 0}},
    };
    left.assign(static_cast<std::size_t>(channels), 0.0f);
    right.assign(static_cast<std::size_t>(channels), 0.0f);
    if (channels == 1) {
        left[0] = right[0] = 1.0f;
        return;
    }
    if (channels >= 3 && channels <= 8) {
        const auto& order = orders[static_cast<std::size_t>(channels - 3)];
        for (std::size_t c = 0; c < order.size(); ++c) {
            left[c] = order[c].first;
            right[c] = order[c].second;
        }
    } else {
        // Stereo, and layouts without a defined order: alternate sides.
        for (std::size_t c = 0; c < left.size(); ++c) (c % 2 == 0 ? left : right)[c] = 1.0f;
    }
    // Normalise each side so a full-scale signal on every channel stays in range.
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (std::size_t c = 0; c < left.size(); ++c) {
        sumLeft += left[c];
        sumRight += right[c];
    }
    for (std::size_t c = 0; c < left.size(); ++c) {
        if (sumLeft > 0.0f) left[c] /= sumLeft;
        if (sumRight > 0.0f) right[c] /= sumRight;
    }
}

std::int16_t toSample(float v) {
    const float scaled = std::nearbyint(v * 32767.0f);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

struct VorbisDecoder::Impl {
    MemorySource source{};
    OggVorbis_File file{};
    bool opened = false;
    ~Impl() {
        if (opened) ov_clear(&file);
    }
};

VorbisDecoder::VorbisDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VorbisDecoder::~VorbisDecoder() = default;

std::unique_ptr<VorbisDecoder> VorbisDecoder::open(const void* data, std::size_t size, OpenResult& result) {
    result = OpenResult::ok;
    if (size == 0) {
        result = OpenResult::empty;
        return nullptr;
    }
    try {
        auto impl = std::make_unique<Impl>();
        impl->source = MemorySource{static_cast<const unsigned char*>(data), size, 0};
        const ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
        if (ov_open_callbacks(&impl->source, &impl->file, nullptr, 0, callbacks) != 0) {
            result = OpenResult::notVorbis;
            return nullptr;
        }
        impl->opened = true;
        OggVorbis_File* vf = &impl->file;

        // Every chained section must share one format: the conversion is set up once.
        const vorbis_info* info = ov_info(vf, 0);
        const long links = ov_streams(vf);
        const ogg_int64_t total = ov_pcm_total(vf, -1);
        if (info == nullptr || info->rate <= 0 || info->channels <= 0 || total < 0 || links < 1) {
            result = OpenResult::notVorbis;
            return nullptr;
        }
        for (long i = 1; i < links; ++i) {
            const vorbis_info* other = ov_info(vf, static_cast<int>(i));
            if (other == nullptr || other->rate != info->rate || other->channels != info->channels) {
                result = OpenResult::notVorbis;
                return nullptr;
            }
        }
        // Refuse lengths no position could hold (2^40 source frames is months of audio); this
        // also keeps frame * rate products of the conversion inside 64 bits.
        if (static_cast<std::uint64_t>(total) > (std::uint64_t{1} << 40)) {
            result = OpenResult::notVorbis;
            return nullptr;
        }
        const std::uint64_t out =
            static_cast<std::uint64_t>(total) * kOutputRate / static_cast<std::uint64_t>(info->rate);

        std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder(std::move(impl)));
        decoder->rate_ = info->rate;
        decoder->channels_ = info->channels;
        decoder->sourceFrames_ = static_cast<std::uint64_t>(total);
        decoder->lengthFrames_ = static_cast<std::uint64_t>(out);
        downmixWeights(info->channels, decoder->mixLeft_, decoder->mixRight_);
        return decoder;
    } catch (const std::bad_alloc&) {
        result = OpenResult::noMemory;
        return nullptr;
    }
}

std::size_t VorbisDecoder::read(std::int16_t* out, std::size_t frames) {
    frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, lengthFrames_ - outPos_));
    std::size_t got = 0;
    if (rate_ == kOutputRate && channels_ == 2) {
        if (!sourceDone_) got = readDirect(out, frames);
    } else {
        got = readConverted(out, frames);  // may still hold decoded frames after the file's end
    }
    // Audio that ends early is made up with silence, so every position up to the length exists.
    std::memset(out + got * 2, 0, (frames - got) * kFrameBytes);
    outPos_ += frames;
    return frames;
}

std::size_t VorbisDecoder::readDirect(std::int16_t* out, std::size_t frames) {
    auto* bytes = reinterpret_cast<char*>(out);
    const std::size_t want = frames * kFrameBytes;
    std::size_t have = 0;
    int section = 0;
    while (have < want) {
        const int chunk = static_cast<int>(std::min<std::size_t>(want - have, 1 << 16));
        const long n = ov_read(&impl_->file, bytes + have, chunk, 0, 2, 1, &section);
        if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
        if (n <= 0) {
            sourceDone_ = true;
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    return have / kFrameBytes;
}

// Makes the source frames up to (not including) upTo available in buf_; false when the
// file ends first.
bool VorbisDecoder::fillSource(std::uint64_t upTo) {
    while (bufStart_ + buf_.size() / 2 < upTo) {
        if (sourceDone_) return false;
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&impl_->file, &pcm, 4096, &section);
        if (n == OV_HOLE) continue;
        if (n <= 0) {
            sourceDone_ = true;
            return false;
        }
        const std::size_t old = buf_.size();
        buf_.resize(old + static_cast<std::size_t>(n) * 2);
        float* dst = buf_.data() + old;
        for (long i = 0; i < n; ++i) {
            float l = 0.0f, r = 0.0f;
            for (int c = 0; c < channels_; ++c) {
                l += pcm[c][i] * mixLeft_[static_cast<std::size_t>(c)];
                r += pcm[c][i] * mixRight_[static_cast<std::size_t>(c)];
            }
            dst[2 * i] = l;
            dst[2 * i + 1] = r;
        }
    }
    return true;
}

std::size_t VorbisDecoder::readConverted(std::int16_t* out, std::size_t frames) {
    const auto rate = static_cast<std::uint64_t>(rate_);
    for (std::size_t k = 0; k < frames; ++k) {
        // Output frame p sits at source position p * rate / 44100: frame i plus a fraction.
        const std::uint64_t exact = (outPos_ + k) * rate;
        const std::uint64_t i = exact / kOutputRate;
        const float f = static_cast<float>(exact % kOutputRate) / static_cast<float>(kOutputRate);
        // Drop what lies before frame i, keeping the buffer from growing.
        if (i > bufStart_) {
            const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(i - bufStart_, buf_.size() / 2));
            if (drop >= 8192 || drop == buf_.size() / 2) {
                buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(drop * 2));
                bufStart_ += drop;
            }
        }
        const bool haveNext = fillSource(i + 2);
        if (!haveNext && bufStart_ + buf_.size() / 2 <= i) {
            sourceDone_ = true;
            return k;
        }
        const float* a = buf_.data() + (i - bufStart_) * 2;
        float l = a[0], r = a[1];
        if (haveNext && f > 0.0f) {
            l += (a[2] - a[0]) * f;
            r += (a[3] - a[1]) * f;
        }
        out[2 * k] = toSample(l);
        out[2 * k + 1] = toSample(r);
    }
    return frames;
}

void VorbisDecoder::seek(std::uint64_t frame) {
    frame = std::min(frame, lengthFrames_);
    outPos_ = frame;
    buf_.clear();
    const std::uint64_t sourceFrame = frame * static_cast<std::uint64_t>(rate_) / kOutputRate;
    bufStart_ = sourceFrame;
    sourceDone_ = sourceFrame >= sourceFrames_ ||
                  ov_pcm_seek(&impl_->file, static_cast<ogg_int64_t>(sourceFrame)) != 0;
}
