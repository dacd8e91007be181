// Hand-made RAR 2.0 streams for what the sample archives do not cover: tables stored after a
// member's data for the next solid member, and streams that must be refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rar/BitReader.h"
#include "rar/RarUnpacker.h"

namespace {

class BitWriter {
public:
    void put(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<unsigned char>(0x80 >> (count_ % 8));
            ++count_;
        }
    }
    // The packed bytes followed by the reader's zero padding.
    std::vector<unsigned char> padded() const {
        std::vector<unsigned char> b = bytes_;
        b.resize(b.size() + rar::BitReader::kPadding, 0);
        return b;
    }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
    std::size_t count_ = 0;
};

// An LZ table definition in which every main symbol has `mainBits` bits (its code is its own
// number), distances 6 bits and repeat lengths 5 bits. The bit-length code gives every value
// 5 bits, so a length is written as itself.
void writeLzTables(BitWriter& w, unsigned mainBits) {
    w.put(0, 1);  // LZ block
    w.put(0, 1);  // fresh lengths, not deltas
    for (int i = 0; i < 19; ++i) w.put(5, 4);
    for (int i = 0; i < 298; ++i) w.put(mainBits, 5);
    for (int i = 0; i < 48; ++i) w.put(6, 5);
    for (int i = 0; i < 28; ++i) w.put(5, 5);
}

struct Result {
    bool ok;
    std::string text;
};

Result unpack(rar::RarUnpacker& unpacker, const BitWriter& w, std::uint64_t size, bool solid) {
    const auto packed = w.padded();
    rar::OutputSink out(true, size);
    try {
        unpacker.unpack20(packed.data(), w.size(), size, solid, out);
    } catch (const std::string&) {
        return {false, {}};
    }
    unsigned char* data = out.release();
    std::string text(reinterpret_cast<char*>(data), out.size());
    std::free(data);
    return {true, text};
}

TEST(Unpack20Stream, LiteralsMatchesAndTablesAfterTheData) {
    // "abc", then a new match (slot 3: length 6) at distance 3 (distance slot 2): "abcabcabc";
    // then symbol 269 and a table of 10-bit codes, which only the next solid member uses.
    BitWriter first;
    writeLzTables(first, 9);
    for (char c : std::string("abc")) first.put(static_cast<unsigned char>(c), 9);
    first.put(270 + 3, 9);
    first.put(2, 6);
    first.put(269, 9);
    writeLzTables(first, 10);

    BitWriter second;  // solid: no tables of its own
    for (char c : std::string("xyz")) second.put(static_cast<unsigned char>(c), 10);
    second.put(256, 10);  // the last match again: distance 3, length 6

    rar::RarUnpacker unpacker;
    EXPECT_EQ(unpack(unpacker, first, 9, false).text, "abcabcabc");
    const Result next = unpack(unpacker, second, 9, true);
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(next.text, "xyzxyzxyz");

    // The same member read on its own (not solid) has no tables: refused.
    rar::RarUnpacker fresh;
    EXPECT_FALSE(unpack(fresh, second, 9, false).ok);
}

TEST(Unpack20Stream, RefusesImpossibleMatches) {
    struct Case {
        const char* what;
        std::vector<std::pair<unsigned, unsigned>> symbols;  // (value, bits) after the tables
        std::uint64_t size;
    };
    const Case cases[] = {
        {"repeat before any match", {{'a', 9}, {256, 9}}, 10},
        {"old distance before any match", {{'a', 9}, {257, 9}, {0, 5}}, 10},
        {"match longer than the member", {{'a', 9}, {270 + 3, 9}, {0, 6}}, 4},
        {"data ends early", {{'a', 9}}, 200},
    };
    for (const Case& c : cases) {
        BitWriter w;
        writeLzTables(w, 9);
        for (const auto& [value, bits] : c.symbols) w.put(value, bits);
        rar::RarUnpacker unpacker;
        EXPECT_FALSE(unpack(unpacker, w, c.size, false).ok) << c.what;
    }
    // A table whose first entry repeats the previous one.
    BitWriter badTable;
    badTable.put(0, 2);
    for (int i = 0; i < 19; ++i) badTable.put(5, 4);
    badTable.put(16, 5);
    rar::RarUnpacker unpacker;
    EXPECT_FALSE(unpack(unpacker, badTable, 1, false).ok);
}

}  // namespace
