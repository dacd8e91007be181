/*
 * A decoding thread and the output callback share a byte ring under lock_. decodeLoop appends
 * decoded chunks after head_ + fill_, and mixInto takes bytes from head_ and advances position_.
 * setPosition and flush empty the ring through restartAtLocked, which bumps generation_ so a chunk
 * already being decoded is discarded, and sets seekPending_ so the thread moves the decoder first.
 * position() turns position_ and the time since the last take into what is being heard.
 */
#include "platform/sound/SoundStream.h"

#include <algorithm>
#include <cstring>

SoundStream::SoundStream(std::unique_ptr<VorbisDecoder> decoder)
    : decoder_(std::move(decoder)),
      length_(decoder_->lengthFrames() * VorbisDecoder::kFrameBytes),
      ring_(kRingBytes) {
    thread_ = std::thread([this] { decodeLoop(); });
}

SoundStream::~SoundStream() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t SoundStream::position(std::uint64_t heldBytes) {
    std::lock_guard<std::mutex> guard(lock_);
    std::uint64_t heard = position_;
    if (heldBytes > 0) {
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - takenAt_).count();
        // Playback time since the last take, in whole frames converted to bytes: 0.1 s at 44100
        // frames per second is 4410 frames.
        const auto played = static_cast<std::uint64_t>(since * VorbisDecoder::kOutputRate) * VorbisDecoder::kFrameBytes;
        const std::uint64_t held = played >= heldBytes ? 0 : heldBytes - played;
        heard = position_ - std::min(position_, held);
    }
    // Taking soughtPos_ keeps the exact seek target until play passes it, and heardFloor_ keeps
    // the reported value from moving backwards.
    heard = std::max({heard, soughtPos_, heardFloor_});
    heardFloor_ = heard;
    return heard;
}

void SoundStream::restartAtLocked(std::uint64_t pos) {
    // Rounding down to a frame boundary keeps position_ / kFrameBytes an exact frame for the
    // decoder's seek.
    position_ = pos - pos % VorbisDecoder::kFrameBytes;
    head_ = 0;
    fill_ = 0;
    ++generation_;
    seekPending_ = true;
}

void SoundStream::setPosition(std::uint64_t pos) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        pos = std::min(pos, length_);
        restartAtLocked(pos);
        soughtPos_ = pos;
        heardFloor_ = pos;
    }
    wake_.notify_all();
}

void SoundStream::flush() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        restartAtLocked(position_);
    }
    wake_.notify_all();
}

void SoundStream::play() {
    std::lock_guard<std::mutex> guard(lock_);
    playing_ = true;
}

std::size_t SoundStream::mixInto(std::int16_t* out, std::size_t frames) {
    std::size_t taken = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!playing_) return 0;
        // Limited by fill_, so fewer frames are taken while decoding lags behind.
        taken = std::min(frames * VorbisDecoder::kFrameBytes, fill_);
        std::size_t done = 0;
        while (done < taken) {
            // Splits the copy where the ring wraps back to index zero.
            const std::size_t run = std::min(taken - done, ring_.size() - head_);
            const auto* src = ring_.data() + head_;
            std::int16_t* dst = out + done / 2;
            for (std::size_t i = 0; i < run / 2; ++i) {
                std::int16_t s;
                std::memcpy(&s, src + 2 * i, 2);
                // out already holds other streams' samples, so the sum saturates instead of
                // wrapping.
                dst[i] = static_cast<std::int16_t>(std::clamp(dst[i] + s, -32768, 32767));
            }
            head_ = (head_ + run) % ring_.size();
            done += run;
        }
        fill_ -= taken;
        position_ += taken;
        if (taken > 0) takenAt_ = std::chrono::steady_clock::now();
    }
    // Taking bytes frees ring space, which may let the waiting decoder go on.
    if (taken > 0) wake_.notify_all();
    return taken / VorbisDecoder::kFrameBytes;
}

void SoundStream::decodeLoop() {
    std::vector<std::int16_t> chunk(kChunkFrames * 2);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // The thread decodes only while audio remains and a whole chunk fits.
        wake_.wait(guard, [this] {
            return quit_ || seekPending_ ||
                   (position_ + fill_ < length_ && fill_ + kChunkFrames * VorbisDecoder::kFrameBytes <= ring_.size());
        });
        if (quit_) return;
        if (seekPending_) {
            seekPending_ = false;
            const std::uint64_t frame = position_ / VorbisDecoder::kFrameBytes;
            // Unlocked so that a slow decoder seek never blocks mixInto.
            guard.unlock();
            decoder_->seek(frame);
            guard.lock();
            continue;
        }
        const std::uint64_t generation = generation_;
        guard.unlock();
        const std::size_t frames = decoder_->read(chunk.data(), kChunkFrames);
        guard.lock();
        // A seek while decoding makes this chunk stale; the next round repositions.
        if (generation != generation_ || seekPending_) continue;
        const std::size_t bytes = frames * VorbisDecoder::kFrameBytes;
        const auto* src = reinterpret_cast<const unsigned char*>(chunk.data());
        // The write point follows the bytes already decoded ahead.
        std::size_t tail = (head_ + fill_) % ring_.size();
        std::size_t done = 0;
        while (done < bytes) {
            const std::size_t run = std::min(bytes - done, ring_.size() - tail);
            std::memcpy(ring_.data() + tail, src + done, run);
            tail = (tail + run) % ring_.size();
            done += run;
        }
        fill_ += bytes;
    }
}
