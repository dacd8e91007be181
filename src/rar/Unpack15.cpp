// The RAR 1.5 algorithm (UnpVer 13 to 15): adaptive LZ77 without transmitted tables. Flag
// bits choose literals, long and short matches; static prefix codes give ranks, and rank
// tables reordered by use turn ranks into bytes and distances.
#include <array>
#include <bit>
#include <string>

#include "rar/RarUnpacker.h"

namespace rar {
namespace {

// The seven static codes, as numbers of codewords per length 1..12.
enum StaticCode { kL1, kL2, kHF0, kHF1, kHF2, kHF3, kHF4, kStaticCodeCount };

// The build loop reads only lengths 1..12 of each row.
constexpr std::array<std::array<std::uint16_t, 13>, kStaticCodeCount> kCodeLengthCounts = {{
    {0, 0, 2, 1, 2, 2, 4, 5, 4, 4, 8, 0, 224},
    {0, 0, 0, 5, 2, 2, 4, 5, 4, 4, 8, 2, 220},
    {0, 0, 0, 0, 8, 8, 8, 9, 0, 0, 0, 0, 224},
    {0, 0, 0, 0, 0, 4, 40, 16, 16, 4, 0, 47, 130},
    {0, 0, 0, 0, 0, 2, 5, 46, 64, 116, 24, 0, 0},
    {0, 0, 0, 0, 0, 0, 2, 14, 202, 33, 6, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0, 0},
}};

// Lookup by the next 12 bits: symbol | length << 12.
struct StaticTables {
    std::array<std::array<std::uint16_t, 4096>, kStaticCodeCount> entry{};
    // Short-match selectors, by (AvrLn1 >= 37) * 2 + Buf60, looked up by the next 8 bits:
    // selector | length << 8.
    std::array<std::array<std::uint16_t, 256>, 4> selector{};
};

struct Prefix {
    const char* bits;
    int selector;
};

// Builds canonical lookups: for each 12-bit value, each length's codewords take count << (12 -
// len) values. In row kL1, values 0..1023 are the two 3-bit symbols. 1500 leaves 476 after that
// and 220 after one 4-bit code, so it lands at base 3 + (220 >> 7) = symbol 4, length 5. Values no
// length covers stay 0.
StaticTables makeStaticTables() {
    StaticTables t;
    for (int c = 0; c < kStaticCodeCount; ++c) {
        for (unsigned v0 = 0; v0 < 4096; ++v0) {
            unsigned v = v0, base = 0;
            for (unsigned len = 1; len <= 12; ++len) {
                const unsigned count = kCodeLengthCounts[c][len];
                const unsigned span = count << (12 - len);
                if (v < span) {
                    t.entry[c][v0] = static_cast<std::uint16_t>((base + (v >> (12 - len))) | len << 12);
                    break;
                }
                v -= span;
                base += count;
            }
        }
    }
    // Selector codes in the order they are tried; the first prefix that fits wins.
    for (int high = 0; high < 2; ++high) {
        for (int buf60 = 0; buf60 < 2; ++buf60) {
            // buf60_ lengthens the selector-1 prefix from 101 to 1010.
            const char* one = buf60 ? "1010" : "101";
            const Prefix low[] = {{"0", 0},        {one, 1},        {"1101", 2},   {"1110", 3},   {"11110", 4},
                                  {"111110", 5},   {"1111110", 6},  {"11111110", 7}, {"11111111", 8}, {"1100", 9},
                                  {"1000", 10},    {"10010", 11},   {"100110", 12}, {"100111", 13}, {"1011", 14}};
            const Prefix hi[] = {{"00", 0},      {"010", 1},      {"011", 2},      {one, 3},       {"1101", 4},
                                 {"1110", 5},    {"11110", 6},    {"111110", 7},   {"111111", 8},  {"1100", 9},
                                 {"1000", 10},   {"10010", 11},   {"100110", 12},  {"100111", 13}, {"1011", 14}};
            const Prefix* codes = high ? hi : low;
            auto& table = t.selector[high * 2 + buf60];
            for (unsigned v = 0; v < 256; ++v) {
                for (int i = 0; i < 15; ++i) {
                    const std::string bits = codes[i].bits;
                    unsigned value = 0;
                    for (const char b : bits) value = value << 1 | unsigned(b == '1');
                    // Compares the value's top bits with the prefix; because the first match in
                    // list order wins, the order of the lists matters.
                    if ((v >> (8 - bits.size())) == value) {
                        table[v] = static_cast<std::uint16_t>(codes[i].selector | bits.size() << 8);
                        break;
                    }
                }
            }
        }
    }
    return t;
}

const StaticTables& staticTables() {
    static const StaticTables t = makeStaticTables();
    return t;
}

}  // namespace

unsigned RarUnpacker::decodeStatic(int code) {
    // The top 12 bits of the next 16 index the table; the reader advances by the stored length
    // only.
    const std::uint16_t e = staticTables().entry[code][bits_.peek16() >> 4];
    bits_.skip(e >> 12);
    return e & 0xFFF;
}

// Resets the use counts by position: the 32 entries from 0 get 7 and the last 32 get 0, keeping
// their values. next[i] becomes where an entry of count i moves next, so next[0] = 224.
void RarUnpacker::regroup(std::array<std::uint16_t, 256>& table, std::array<std::uint8_t, 256>& next) {
    for (unsigned g = 0; g < 8; ++g)
        for (unsigned i = 0; i < 32; ++i) {
            auto& e = table[g * 32 + i];
            e = static_cast<std::uint16_t>((e & 0xFF00) | (7 - g));
        }
    next.fill(0);
    for (unsigned i = 0; i < 7; ++i) next[i] = static_cast<std::uint8_t>((7 - i) * 32);
}

// Returns the value stored at rank `place`, swaps its entry into the next slot of its count group,
// and bumps the count. An entry whose count reached `limit` first forces a regroup; regroup leaves
// counts of at most 7, below both limits used here, so the retry ends.
unsigned RarUnpacker::adapt(std::array<std::uint16_t, 256>& table, std::array<std::uint8_t, 256>& next,
                            unsigned place, unsigned limit) {
    for (;;) {
        const std::uint16_t e = table[place];
        if ((e & 0xFF) >= limit) {
            regroup(table, next);
            continue;
        }
        const unsigned newPlace = next[e & 0xFF]++;
        table[place] = table[newPlace];
        table[newPlace] = static_cast<std::uint16_t>(e + 1);
        return e >> 8;
    }
}

// A non-solid member starts from here: rank tables hold each byte value in the high byte with
// count 0, and only chSetB_ starts grouped.
void RarUnpacker::reset15() {
    avrPlcB_ = avrLn1_ = avrLn2_ = avrLn3_ = numHuf_ = buf60_ = 0;
    avrPlc_ = 0x3500;
    maxDist3_ = 0x2001;
    nhfb_ = nlzb_ = 0x80;
    for (unsigned i = 0; i < 256; ++i) {
        chSet_[i] = chSetB_[i] = static_cast<std::uint16_t>(i << 8);
        chSetA_[i] = static_cast<std::uint16_t>(i);
        // chSetA_ holds plain values 0..255, which shortMatch15 turns into distances 1..256.
        chSetC_[i] = static_cast<std::uint16_t>(((256 - i) & 0xFF) << 8);
    }
    nToPl_.fill(0);
    nToPlB_.fill(0);
    nToPlC_.fill(0);
    regroup(chSetB_, nToPlB_);
}

void RarUnpacker::getFlags15() {
    const unsigned p = decodeStatic(kHF2);
    // The HF2 code has symbols past 255. Such a symbol leaves the previous flag byte in place.
    if (p < 256) flagBuf_ = adapt(chSetC_, nToPlC_, p, 0xFF);
}

bool RarUnpacker::takeFlag15() {
    // Refilling sets the count to 7 because the bit taken now is the first of the eight.
    if (--flagsCnt_ < 0) {
        getFlags15();
        flagsCnt_ = 7;
    }
    const bool flag = (flagBuf_ & 0x80) != 0;
    flagBuf_ = (flagBuf_ << 1) & 0xFF;
    return flag;
}

void RarUnpacker::literal15() {
    // The running average of literal ranks picks the code: the initial 0x3500 is above 0x0DFF but
    // not above 0x35FF, so literals start with kHF1.
    const int code = avrPlc_ > 0x75FF ? kHF4 : avrPlc_ > 0x5DFF ? kHF3 : avrPlc_ > 0x35FF ? kHF2
                   : avrPlc_ > 0x0DFF ? kHF1 : kHF0;
    unsigned p = decodeStatic(code);
    if (stMode_) {
        // In this mode rank 0 escapes. A 1 bit leaves the mode; otherwise a 3- or 4-byte match
        // follows, with an HF2 symbol as the high distance bits above 5 raw bits.
        if (p == 0) {
            if (bits_.get(1)) {
                numHuf_ = 0;
                stMode_ = false;
                return;
            }
            const std::uint32_t length = bits_.get(1) ? 4 : 3;
            const std::uint32_t d = decodeStatic(kHF2);
            copyMatch((d << 5) | bits_.get(5), length);
            return;
        }
        p -= 1;
    } else {
        p &= 0xFF;
        // More than 16 literals in a row while the flag byte is used up switch to the mode where
        // literals need no flag bits.
        if (numHuf_++ >= 16 && flagsCnt_ == 0) stMode_ = true;
    }
    // Adds the rank and decays by 1/256, so the average follows recent literals.
    avrPlc_ += p;
    avrPlc_ -= avrPlc_ >> 8;
    nhfb_ += 16;
    // Literals push nhfb_ up and, on overflow, halve nlzb_. Their comparison decides what a
    // leading 1 flag means in unpack15.
    if (nhfb_ > 0xFF) {
        nhfb_ = 0x90;
        nlzb_ >>= 1;
    }
    putByte(static_cast<unsigned char>(adapt(chSet_, nToPl_, p, 0xA1)));
}

void RarUnpacker::longMatch15() {
    numHuf_ = 0;
    nlzb_ += 16;
    if (nlzb_ > 0xFF) {
        nlzb_ = 0x90;
        nhfb_ >>= 1;
    }
    const std::uint32_t oldAvr2 = avrLn2_;
    std::uint32_t len;
    // A high average match length reads len from kL2 or kL1; otherwise from the count of leading
    // zero bits.
    if (avrLn2_ >= 122) {
        len = decodeStatic(kL2);
    } else if (avrLn2_ >= 64) {
        len = decodeStatic(kL1);
    } else {
        const std::uint32_t w = bits_.peek16();
        if (w < 0x100) {
            len = w;
            bits_.skip(16);
        } else {
            // For example, w = 0x2000 gives len 2 and consumes the two zeros and the ending 1. A w
            // below 0x100 is instead taken whole as len.
            len = static_cast<std::uint32_t>(std::countl_zero(static_cast<std::uint16_t>(w)));
            bits_.skip(len + 1);
        }
    }
    avrLn2_ += len;
    avrLn2_ -= avrLn2_ >> 5;

    const int code = avrPlcB_ > 0x28FF ? kHF2 : avrPlcB_ > 0x06FF ? kHF1 : kHF0;
    const unsigned q = decodeStatic(code);
    avrPlcB_ += q;
    avrPlcB_ -= avrPlcB_ >> 8;
    const std::uint32_t hi = adapt(chSetB_, nToPlB_, q & 0xFF, 0xFF);
    // High bits come from the adaptive chSetB_ rank and low bits are 7 raw bits: rank value 3 with
    // bits 5 gives 389.
    const std::uint32_t distance = (hi << 7) | bits_.get(7);

    const std::uint32_t oldAvr3 = avrLn3_;
    if (len != 1 && len != 4) {
        if (len == 0 && distance <= maxDist3_) {
            avrLn3_ += 1;
            avrLn3_ -= avrLn3_ >> 8;
        } else if (avrLn3_ > 0) {
            avrLn3_ -= 1;
        }
    }
    // For example, len 0 at distance 100 gives 3 + 8 = 11 while maxDist3_ is still 0x2001.
    std::uint32_t length = len + 3;
    if (distance >= maxDist3_) ++length;
    if (distance <= 256) length += 8;
    // Uses the averages from before this match, captured in oldAvr3 and oldAvr2.
    maxDist3_ = (oldAvr3 > 0xB0 || (avrPlc_ >= 0x2A00 && oldAvr2 < 0x40)) ? 0x7F00 : 0x2001;

    pushDistance(distance);
    lastDist_ = distance;
    lastLength_ = length;
    copyMatch(distance, length);
}

void RarUnpacker::shortMatch15() {
    numHuf_ = 0;
    // After two repeats in a row, a single 1 bit repeats the last match again.
    if (lCount_ == 2) {
        if (bits_.get(1)) {
            copyMatch(lastDist_, lastLength_);
            return;
        }
        lCount_ = 0;
    }
    // avrLn1_ and buf60_ choose one of the four selector tables, which reads up to 8 bits at once.
    const auto& table = staticTables().selector[(avrLn1_ >= 37 ? 2 : 0) + buf60_];
    const std::uint16_t e = table[bits_.peek16() >> 8];
    bits_.skip(e >> 8);
    const unsigned s = e & 0xFF;

    if (s <= 8) {
        lCount_ = 0;
        avrLn1_ += s;
        avrLn1_ -= avrLn1_ >> 4;
        const unsigned r = decodeStatic(kHF2) & 0xFF;
        // Each use of a rank moves its value one place toward rank 0, so frequent distances get
        // cheaper. The +1 maps values 0..255 to distances 1..256.
        const std::uint32_t v = chSetA_[r];
        if (r > 0) std::swap(chSetA_[r], chSetA_[r - 1]);
        const std::uint32_t distance = v + 1;
        const std::uint32_t length = s + 2;
        pushDistance(distance);
        lastDist_ = distance;
        lastLength_ = length;
        copyMatch(distance, length);
    } else if (s == 9) {
        ++lCount_;
        copyMatch(lastDist_, lastLength_);
    } else if (s == 14) {
        lCount_ = 0;
        const std::uint32_t length = decodeStatic(kL2) + 5;
        // Distances from 0x8000 to 0xFFFF, not added to the distance history.
        const std::uint32_t distance = 0x8000 + bits_.get(15);
        lastDist_ = distance;
        lastLength_ = length;
        copyMatch(distance, length);
    } else {
        lCount_ = 0;
        // Selectors 10..13 reach back 1..4 entries in the ring of recent distances.
        const std::uint32_t distance = oldDist_[(oldDistPtr_ - (s - 9)) & 3];
        const unsigned n = decodeStatic(kL1);
        // This combination toggles buf60_, changing the selector-1 prefix, and produces no bytes.
        if (n == 255 && s == 10) {
            buf60_ ^= 1;
            return;
        }
        std::uint32_t length = n + 2;
        if (distance > 256) ++length;
        if (distance >= maxDist3_) ++length;
        pushDistance(distance);
        lastDist_ = distance;
        lastLength_ = length;
        copyMatch(distance, length);
    }
}

void RarUnpacker::unpack15(const unsigned char* packed, std::size_t size, std::uint64_t unpSize, bool solid,
                           OutputSink& out) {
    startMember(packed, size, unpSize, solid, out);
    // A solid member keeps both algorithms' state from the previous member.
    if (!solid) {
        reset15();
        reset20();
    }
    // The flag and mode state restarts with every member, solid or not.
    flagsCnt_ = 0;
    flagBuf_ = 0;
    stMode_ = false;
    lCount_ = 0;
    // A member with nothing to produce reads no flag byte.
    if (remaining_ > 0) {
        getFlags15();
        flagsCnt_ = 8;
    }
    while (remaining_ > 0) {
        checkInput();
        // Flushes once half the window is unflushed.
        if (unflushed_ >= kFlushAt) flush();
        if (stMode_) {
            literal15();
            continue;
        }
        // With nlzb_ above nhfb_, a leading 1 means a long match and 01 a literal; otherwise the
        // reverse. 00 is always a short match.
        if (takeFlag15()) {
            if (nlzb_ > nhfb_) longMatch15();
            else literal15();
        } else if (takeFlag15()) {
            if (nlzb_ > nhfb_) literal15();
            else longMatch15();
        } else {
            shortMatch15();
        }
    }
    // Pushes out the bytes left in the window since the last flush.
    flush();
}

}  // namespace rar
