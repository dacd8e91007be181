#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rar/BitReader.h"
#include "rar/HuffmanCode.h"

namespace rar {

// Where a member's unpacked bytes go: counted and CRC-checked always, kept in a C heap buffer
// only when wanted. The buffer grows with what is actually produced, so a member whose header
// declares a huge size costs memory only for the data its packed bytes really yield.
class OutputSink {
public:
    OutputSink(bool keep, std::uint64_t expectedSize) : keep_(keep), expected_(expectedSize) {}
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void append(const unsigned char* data, std::size_t size);
    // Takes a whole member's bytes at once, with the C heap block that holds them (kept as the
    // buffer, or freed when the bytes are not wanted); only on an empty sink.
    void adopt(unsigned char* block, std::size_t size);
    std::uint32_t crc() const { return ~crcRegister_; }
    std::uint64_t size() const { return size_; }
    // Hands the buffer (at least one byte long, so an empty member still has one) to the caller.
    unsigned char* release();

private:
    bool keep_;
    std::uint64_t expected_;
    std::uint64_t size_ = 0;
    std::uint32_t crcRegister_ = 0xFFFFFFFFu;
    unsigned char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
};

// The decoder state of one archive: the sliding window and match history shared by the
// RAR 1.5 and 2.0 algorithms, and each algorithm's own adaptive state. In a solid archive
// the state carries from one member to the next. Corrupt input throws a text.
class RarUnpacker {
public:
    RarUnpacker();

    // `packed` holds `size` bytes followed by BitReader::kPadding zero bytes.
    void unpack15(const unsigned char* packed, std::size_t size, std::uint64_t unpSize, bool solid, OutputSink& out);
    void unpack20(const unsigned char* packed, std::size_t size, std::uint64_t unpSize, bool solid, OutputSink& out);

private:
    static constexpr std::uint32_t kWindowSize = 1u << 20;  // the longest 2.0 distance is exactly 1 MB
    static constexpr std::uint32_t kWindowMask = kWindowSize - 1;
    static constexpr std::uint32_t kFlushAt = kWindowSize / 2;

    // --- shared -------------------------------------------------------------------------------
    void startMember(const unsigned char* packed, std::size_t size, std::uint64_t unpSize, bool solid,
                     OutputSink& out);
    void resetShared();
    void putByte(unsigned char b) {
        window_[pos_] = b;
        pos_ = (pos_ + 1) & kWindowMask;
        ++unflushed_;
        --remaining_;
    }
    void copyMatch(std::uint32_t distance, std::uint32_t length);
    void pushDistance(std::uint32_t distance) {
        oldDist_[oldDistPtr_] = distance;
        oldDistPtr_ = (oldDistPtr_ + 1) & 3;
    }
    void flush();
    void checkInput() const;

    struct FreeDeleter {
        void operator()(unsigned char* p) const;
    };
    // calloc'd: the zero pages cost nothing until the window is actually used.
    std::unique_ptr<unsigned char[], FreeDeleter> window_;
    std::uint32_t pos_ = 0;
    std::uint32_t unflushed_ = 0;
    std::uint64_t remaining_ = 0;
    OutputSink* out_ = nullptr;
    BitReader bits_;
    std::array<std::uint32_t, 4> oldDist_{};
    unsigned oldDistPtr_ = 0;
    std::uint32_t lastDist_ = 0;
    std::uint32_t lastLength_ = 0;

    // --- RAR 1.5 ------------------------------------------------------------------------------
    void reset15();
    unsigned decodeStatic(int code);
    void getFlags15();
    bool takeFlag15();
    void literal15();
    void longMatch15();
    void shortMatch15();
    static void regroup(std::array<std::uint16_t, 256>& table, std::array<std::uint8_t, 256>& next);
    static unsigned adapt(std::array<std::uint16_t, 256>& table, std::array<std::uint8_t, 256>& next,
                          unsigned place, unsigned limit);

    std::array<std::uint16_t, 256> chSet_{}, chSetA_{}, chSetB_{}, chSetC_{};
    std::array<std::uint8_t, 256> nToPl_{}, nToPlB_{}, nToPlC_{};
    std::uint32_t avrPlc_ = 0, avrPlcB_ = 0, avrLn1_ = 0, avrLn2_ = 0, avrLn3_ = 0;
    std::uint32_t nhfb_ = 0, nlzb_ = 0, maxDist3_ = 0;
    std::uint32_t numHuf_ = 0, buf60_ = 0, lCount_ = 0;
    bool stMode_ = false;
    std::uint32_t flagBuf_ = 0;
    int flagsCnt_ = 0;

    // --- RAR 2.0 ------------------------------------------------------------------------------
    struct AudioChannel {
        int k[5] = {};
        int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
        int lastDelta = 0;
        std::uint32_t dif[11] = {};
        std::uint32_t byteCount = 0;
        int lastChar = 0;
    };
    void reset20();
    void readTables20();
    unsigned char predictAudio(unsigned channel, unsigned delta);
    void trailingTables20();

    HuffmanCode ld_, dd_, rd_, bd_;
    std::array<HuffmanCode, 4> md_;
    std::array<std::uint8_t, 1028> oldTable_{};
    std::array<AudioChannel, 4> audioState_{};
    bool audio_ = false;
    bool tablesRead_ = false;
    unsigned channels_ = 1;
    unsigned curChannel_ = 0;
    int channelDelta_ = 0;
};

}  // namespace rar
