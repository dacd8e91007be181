/*
 * Provides the output sink and the shared sliding-window parts of the RAR decoder. startMember
 * must come first for each member: it sets the packed input, the remaining size and the sink.
 * copyMatch writes decoded bytes into a circular window and counts them in unflushed_. flush
 * passes them to the OutputSink, which updates a running CRC and, when keeping, copies them into a
 * growing C heap buffer that release hands over.
 */
#include "rar/RarUnpacker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "rar/Crc32.h"

namespace rar {

OutputSink::~OutputSink() { std::free(buffer_); }

void OutputSink::append(const unsigned char* data, std::size_t size) {
    crcRegister_ = crc32Update(crcRegister_, data, size);
    if (keep_ && size > 0) {
        if (size_ + size > capacity_) {
            // Grow geometrically, but never past the declared size unless the data runs over.
            std::uint64_t want = std::max<std::uint64_t>(capacity_ * 2, 64 * 1024);
            want = std::min<std::uint64_t>(want, std::max<std::uint64_t>(expected_, 1));
            want = std::max<std::uint64_t>(want, size_ + size);
            if (want > SIZE_MAX) throw std::string("out of memory");
            auto* grown = static_cast<unsigned char*>(std::realloc(buffer_, static_cast<std::size_t>(want)));
            if (grown == nullptr) throw std::string("out of memory");
            buffer_ = grown;
            capacity_ = static_cast<std::size_t>(want);
        }
        std::memcpy(buffer_ + size_, data, size);
    }
    size_ += size;
}

// Takes ownership of block in every case: it is kept, freed when not keeping, or freed before
// throwing when output has already begun.
void OutputSink::adopt(unsigned char* block, std::size_t size) {
    if (size_ != 0 || buffer_ != nullptr) {
        std::free(block);
        throw std::string("output already started");
    }
    crcRegister_ = crc32Update(crcRegister_, block, size);
    size_ = size;
    if (keep_) {
        buffer_ = block;
        capacity_ = size;
    } else {
        std::free(block);
    }
}

unsigned char* OutputSink::release() {
    if (buffer_ == nullptr) {
        // An empty member still gets a non-null one-byte buffer. Clearing buffer_ afterwards hands
        // ownership to the caller, so the destructor does not free it.
        buffer_ = static_cast<unsigned char*>(std::malloc(1));
        if (buffer_ == nullptr) throw std::string("out of memory");
    }
    unsigned char* b = buffer_;
    buffer_ = nullptr;
    capacity_ = 0;
    return b;
}

void RarUnpacker::FreeDeleter::operator()(unsigned char* p) const { std::free(p); }

// The window starts zero-filled, so a match reaching before any written data reads zeros.
RarUnpacker::RarUnpacker() : window_(static_cast<unsigned char*>(std::calloc(kWindowSize, 1))) {
    if (!window_) throw std::string("out of memory");
    resetShared();
    reset15();
    reset20();
}

void RarUnpacker::resetShared() {
    pos_ = 0;
    oldDist_.fill(0);
    oldDistPtr_ = 0;
    lastDist_ = 0;
    lastLength_ = 0;
}

void RarUnpacker::startMember(const unsigned char* packed, std::size_t size, std::uint64_t unpSize, bool solid,
                              OutputSink& out) {
    // A solid member keeps the previous member's window position and match history, so its matches
    // can reach back into that data.
    if (!solid) resetShared();
    bits_.reset(packed, size);
    remaining_ = unpSize;
    unflushed_ = 0;
    out_ = &out;
}

void RarUnpacker::checkInput() const {
    if (bits_.overrun()) throw std::string("corrupt data or wrong password (packed data exhausted)");
}

void RarUnpacker::copyMatch(std::uint32_t distance, std::uint32_t length) {
    if (distance == 0 || distance > kWindowSize) throw std::string("corrupt data (invalid match distance)");
    if (length > remaining_) throw std::string("corrupt data (match runs past the end of the member)");
    std::uint32_t src = (pos_ - distance) & kWindowMask;
    // memmove is used only when distance >= length and neither range wraps. Otherwise bytes are
    // copied one by one, so an overlapping match repeats freshly written bytes; e.g. distance 1
    // with length 4 writes the last byte four times.
    if (distance >= length && src + length <= kWindowSize && pos_ + length <= kWindowSize) {
        // No overlap and no wrap: the common case, done in one go.
        std::memmove(&window_[pos_], &window_[src], length);
        pos_ = (pos_ + length) & kWindowMask;
    } else {
        for (std::uint32_t i = 0; i < length; ++i) {
            window_[pos_] = window_[src];
            pos_ = (pos_ + 1) & kWindowMask;
            src = (src + 1) & kWindowMask;
        }
    }
    unflushed_ += length;
    remaining_ -= length;
}

void RarUnpacker::flush() {
    if (unflushed_ == 0) return;
    const std::uint32_t start = (pos_ - unflushed_) & kWindowMask;
    // The unflushed bytes end at pos_ and may wrap past the end of the window; in that case they
    // go out in two appends.
    if (start + unflushed_ <= kWindowSize) {
        out_->append(&window_[start], unflushed_);
    } else {
        const std::uint32_t first = kWindowSize - start;
        out_->append(&window_[start], first);
        out_->append(&window_[0], unflushed_ - first);
    }
    unflushed_ = 0;
}

}  // namespace rar
