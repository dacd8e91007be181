// The RAR 2.0 algorithm (UnpVer 20): LZ77 with Huffman tables transmitted per block, and
// "multimedia" blocks that code bytes as residues of a per-channel linear predictor.
#include <array>
#include <cstdlib>
#include <string>

#include "rar/RarUnpacker.h"

namespace rar {
namespace {

// kLzTableSize is 298 + 48 + 28 = 374 code lengths per LZ block. An audio block sends 257 lengths
// per channel, and there are 1 to 4 channels, so at most 1028 lengths; that maximum is the size of
// the table in readTables20.
constexpr unsigned kMainSize = 298, kDistSize = 48, kRepSize = 28, kAudioSize = 257, kBitLengthSize = 19;
constexpr unsigned kLzTableSize = kMainSize + kDistSize + kRepSize;

// kLengthBase and kLengthBits are indexed by the same slot. For example, slot 9 gives base 10 plus
// one extra bit, so 10 or 11 before the fixed offset the caller adds.
constexpr std::array<std::uint8_t, 28> kLengthBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12,  14,  16,  20,
                                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::array<std::uint8_t, 28> kLengthBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// The distance slot t comes from dd_. For example, t = 4 gives 4 + 1 + get(1), so a distance of 5
// or 6.
constexpr std::array<std::uint32_t, 48> kDistBase = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr std::array<std::uint8_t, 48> kDistBits = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                    7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// These serve symbols 261 to 268. For example, s = 263 gives k = 2, and the distance is 8 + 1 +
// get(3), so 9 to 16, always with length 2.
constexpr std::array<std::uint8_t, 8> kShortBase = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::array<std::uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr unsigned kRepeatLast = 256, kNewTables = 269, kAudioNewTables = 256;

}  // namespace

// Clears all adaptive state so that a non-solid member starts with no tables and no predictor
// history. The zeroed oldTable_ makes the first length deltas plain values.
void RarUnpacker::reset20() {
    tablesRead_ = false;
    audio_ = false;
    channels_ = 1;
    curChannel_ = 0;
    channelDelta_ = 0;
    audioState_ = {};
    oldTable_.fill(0);
    ld_.clear();
    dd_.clear();
    rd_.clear();
    for (auto& m : md_) m.clear();
}

void RarUnpacker::readTables20() {
    audio_ = bits_.get(1) != 0;
    // A zero bit discards the previous lengths, so the deltas below are added to 0.
    if (bits_.get(1) == 0) oldTable_.fill(0);
    unsigned count;
    if (audio_) {
        channels_ = bits_.get(2) + 1;
        // Keeps the interleave position valid when a new block has fewer channels.
        if (curChannel_ >= channels_) curChannel_ = 0;
        count = kAudioSize * channels_;
    } else {
        count = kLzTableSize;
    }
    std::array<std::uint8_t, kBitLengthSize> bitLengths{};
    // Nineteen 4-bit lengths build the pre-code that codes the main lengths.
    for (auto& b : bitLengths) b = static_cast<std::uint8_t>(bits_.get(4));
    bd_.build(bitLengths.data(), kBitLengthSize);

    std::array<std::uint8_t, 1028> table{};
    unsigned i = 0;
    while (i < count) {
        checkInput();
        const unsigned s = bd_.decode(bits_);
        if (s < 16) {
            // A length is sent as a delta mod 16 against the previous table. For example, old 14
            // and s = 5 give (19) & 15 = 3.
            table[i] = static_cast<std::uint8_t>((s + oldTable_[i]) & 15);
            ++i;
        } else if (s == 16) {
            // Symbol 16 repeats the previous length 3 to 6 times, so it needs an earlier entry.
            if (i == 0) throw std::string("corrupt data (length repeat at the start of a table)");
            unsigned n = bits_.get(2) + 3;
            for (; n > 0 && i < count; --n, ++i) table[i] = table[i - 1];
        } else {
            // Symbol 17 writes 3 to 10 zeros and symbol 18 writes 11 to 138. Both loops stop at
            // count, so a run never writes past the lengths this block uses.
            unsigned n = s == 17 ? bits_.get(3) + 3 : bits_.get(7) + 11;
            for (; n > 0 && i < count; --n, ++i) table[i] = 0;
        }
    }
    checkInput();
    if (audio_) {
        for (unsigned c = 0; c < channels_; ++c) md_[c].build(&table[c * kAudioSize], kAudioSize);
    } else {
        ld_.build(&table[0], kMainSize);
        dd_.build(&table[kMainSize], kDistSize);
        rd_.build(&table[kMainSize + kDistSize], kRepSize);
    }
    // Only count entries are saved as the base for the next delta block; entries beyond count keep
    // older values.
    std::copy(table.begin(), table.begin() + count, oldTable_.begin());
    tablesRead_ = true;
}

// Each call shifts the channel's delta history and predicts the next byte in eighths. The
// prediction uses the channel's last byte, four deltas and channelDelta_, which is shared across
// channels. The byte is the prediction minus the coded residue, mod 256.
unsigned char RarUnpacker::predictAudio(unsigned channel, unsigned delta) {
    AudioChannel& v = audioState_[channel];
    ++v.byteCount;
    v.d4 = v.d3;
    v.d3 = v.d2;
    v.d2 = v.lastDelta - v.d1;
    v.d1 = v.lastDelta;
    const int predicted = ((8 * v.lastChar + v.k[0] * v.d1 + v.k[1] * v.d2 + v.k[2] * v.d3 + v.k[3] * v.d4 +
                            v.k[4] * channelDelta_) >> 3) & 0xFF;
    // For example, predicted 100 and delta 3 give the byte 97; predicted 1 and delta 3 give 254.
    const unsigned ch = static_cast<unsigned>(predicted - static_cast<int>(delta)) & 0xFF;

    // The residue is read as signed and scaled by 8 to match the eighths used in the prediction.
    const int e = static_cast<int>(static_cast<signed char>(static_cast<unsigned char>(delta))) * 8;
    v.dif[0] += static_cast<std::uint32_t>(std::abs(e));
    v.dif[1] += static_cast<std::uint32_t>(std::abs(e - v.d1));
    v.dif[2] += static_cast<std::uint32_t>(std::abs(e + v.d1));
    v.dif[3] += static_cast<std::uint32_t>(std::abs(e - v.d2));
    v.dif[4] += static_cast<std::uint32_t>(std::abs(e + v.d2));
    v.dif[5] += static_cast<std::uint32_t>(std::abs(e - v.d3));
    v.dif[6] += static_cast<std::uint32_t>(std::abs(e + v.d3));
    v.dif[7] += static_cast<std::uint32_t>(std::abs(e - v.d4));
    v.dif[8] += static_cast<std::uint32_t>(std::abs(e + v.d4));
    v.dif[9] += static_cast<std::uint32_t>(std::abs(e - channelDelta_));
    v.dif[10] += static_cast<std::uint32_t>(std::abs(e + channelDelta_));

    // channelDelta_ takes this byte's change and feeds the prediction of the next channel's byte.
    channelDelta_ = v.lastDelta = static_cast<signed char>(static_cast<unsigned char>(ch - static_cast<unsigned>(v.lastChar)));
    v.lastChar = static_cast<int>(ch);

    // Every 32 bytes the smallest error sum picks an adjustment. m = 0 keeps the weights. An odd m
    // lowers k[(m-1)/2] and an even m raises it, so m = 3 lowers k[1] and m = 4 raises it. The
    // weights stay in -17..16.
    if ((v.byteCount & 31) == 0) {
        unsigned m = 0;
        for (unsigned i = 1; i < 11; ++i)
            if (v.dif[i] < v.dif[m]) m = i;
        for (auto& d : v.dif) d = 0;
        if (m > 0) {
            int& k = v.k[(m - 1) / 2];
            if (m & 1) {
                if (k >= -16) --k;
            } else if (k < 16) {
                ++k;
            }
        }
    }
    return static_cast<unsigned char>(ch);
}

void RarUnpacker::trailingTables20() {
    // An encoder may put the next solid member's tables after this member's data.
    if (bits_.bytePosition() + 5 > bits_.size()) return;
    try {
        // One symbol is peeked; only the new-tables symbol leads to a read, so the next solid
        // member starts with those tables.
        const unsigned s = audio_ ? md_[curChannel_].decode(bits_) : ld_.decode(bits_);
        if (s == (audio_ ? kAudioNewTables : kNewTables)) readTables20();
    } catch (const std::string&) {
        // Whatever follows the member's data is not needed for the member itself.
    }
}

void RarUnpacker::unpack20(const unsigned char* packed, std::size_t size, std::uint64_t unpSize, bool solid,
                           OutputSink& out) {
    startMember(packed, size, unpSize, solid, out);
    // A solid member keeps the tables, match history and predictor of the member before it.
    if (!solid) reset20();
    if (!solid || !tablesRead_) {
        // An empty member with under two bytes carries no tables, so there is nothing to read or
        // write.
        if (unpSize == 0 && size < 2) return;
        readTables20();
    }
    while (remaining_ > 0) {
        checkInput();
        // Output is flushed in chunks of kFlushAt as it builds up.
        if (unflushed_ >= kFlushAt) flush();
        if (audio_) {
            const unsigned s = md_[curChannel_].decode(bits_);
            if (s == kAudioNewTables) {
                readTables20();
                continue;
            }
            putByte(predictAudio(curChannel_, s));
            // Channels are interleaved byte by byte.
            if (++curChannel_ == channels_) curChannel_ = 0;
            continue;
        }
        const unsigned s = ld_.decode(bits_);
        if (s < 256) {
            putByte(static_cast<unsigned char>(s));
            continue;
        }
        std::uint32_t distance, length;
        // Symbol 256 repeats the last match's distance and length exactly.
        if (s == kRepeatLast) {
            if (lastLength_ == 0) throw std::string("corrupt data (repeat without a previous match)");
            distance = lastDist_;
            length = lastLength_;
        } else if (s < 261) {
            // Symbols 257 to 260 take a distance 0 to 3 entries back in the four-entry history;
            // the mask wraps oldDistPtr_. For example, r = 0 gives length 2, and a distance of
            // 0x2000 adds 2, for length 4.
            distance = oldDist_[(oldDistPtr_ - (s - 256)) & 3];
            const unsigned r = rd_.decode(bits_);
            length = kLengthBase[r] + 2 + bits_.get(kLengthBits[r]);
            if (distance >= 0x101) ++length;
            if (distance >= 0x2000) ++length;
            if (distance >= 0x40000) ++length;
        } else if (s < kNewTables) {
            const unsigned k = s - 261;
            distance = kShortBase[k] + 1 + bits_.get(kShortBits[k]);
            length = 2;
        } else if (s == kNewTables) {
            readTables20();
            continue;
        } else {
            // s runs from 270 to 297, so k is 0 to 27 and stays inside the 28-entry tables. For
            // example, s = 270 and t = 0 copy the last byte 3 times.
            const unsigned k = s - 270;
            length = kLengthBase[k] + 3 + bits_.get(kLengthBits[k]);
            const unsigned t = dd_.decode(bits_);
            distance = kDistBase[t] + 1 + bits_.get(kDistBits[t]);
            if (distance >= 0x2000) ++length;
            if (distance >= 0x40000) ++length;
        }
        // The history feeds symbols 257 to 260, and lastDist_ and lastLength_ feed symbol 256,
        // which also pushes its distance again.
        pushDistance(distance);
        lastDist_ = distance;
        lastLength_ = length;
        copyMatch(distance, length);
    }
    flush();
    // Runs after the flush, so a failed peek cannot cost this member's output.
    trailingTables20();
}

}  // namespace rar
