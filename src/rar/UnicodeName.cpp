/*
 * Converts member names between RAR's Unicode name encoding and UTF-8. Decoding first expands the
 * flag-driven operations into UTF-16 units, then joins surrogate pairs and writes UTF-8. Encoding
 * strictly validates the UTF-8, splits characters above 0xFFFF into surrogates, and packs four
 * units per flag byte using only operations 0 and 2 under a high byte of 0.
 */
#include "rar/UnicodeName.h"

#include <cstdint>
#include <vector>

namespace rar {
namespace {

// For example, 0xE9 becomes 0xC3 0xA9. The decoder passes at most 0x10FFFF, the largest value a
// surrogate pair can give.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

std::string decodeUnicodeName(std::string_view oemName, std::string_view encoded) {
    if (encoded.empty()) return {};
    const auto byte = [&encoded](std::size_t i) { return static_cast<std::uint8_t>(encoded[i]); };
    // Placed above the low byte for operation 1 and for corrected runs.
    const std::uint32_t high = std::uint32_t(byte(0)) << 8;
    std::vector<std::uint16_t> units;
    std::size_t at = 1;
    unsigned flags = 0;
    int flagBits = 0;
    bool more = true;
    while (more && at < encoded.size()) {
        if (flagBits == 0) {
            flags = byte(at++);
            flagBits = 8;
        }
        // Operations are taken from the top two bits first: flag byte 0x9B, 10 01 10 11, gives
        // operations 2, 1, 2, 3.
        const unsigned op = flags >> 6 & 3;
        flags = flags << 2 & 0xFF;
        flagBits -= 2;
        // When an operation's bytes are missing, more turns false and decoding stops with what it
        // has so far.
        const std::size_t left = encoded.size() - at;
        switch (op) {
            case 0:
                if ((more = left >= 1)) units.push_back(byte(at++));
                break;
            case 1:
                if ((more = left >= 1)) units.push_back(static_cast<std::uint16_t>(high | byte(at++)));
                break;
            case 2:
                if ((more = left >= 2)) {
                    units.push_back(static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8));
                    at += 2;
                }
                break;
            default: {
                if (!(more = left >= 1)) break;
                const unsigned length = byte(at++);
                const bool corrected = (length & 0x80) != 0;
                if (corrected && !(more = at < encoded.size())) break;
                const unsigned correction = corrected ? byte(at++) : 0;
                // Length byte 0x83 with a correction copies 3+2 = 5 characters; length 5 without
                // one copies 7.
                const std::size_t count = corrected ? (length & 0x7F) + 2 : length + 2;
                for (std::size_t k = 0; k < count && more; ++k) {
                    const std::size_t position = units.size();
                    // A run copies the OEM byte at the same index as the character being produced,
                    // and ends decoding once that index passes the end of the OEM name.
                    if (!(more = position < oemName.size())) break;
                    const auto oem = static_cast<std::uint8_t>(oemName[position]);
                    // For example, OEM byte 0x41, correction 0x05 and high byte 0x04 give 0x0446.
                    units.push_back(corrected ? static_cast<std::uint16_t>(high | ((oem + correction) & 0xFF)) : oem);
                }
                break;
            }
        }
    }

    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c == 0) break;
        if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string encodeUnicodeName(std::string_view utf8) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        // Number of continuation bytes, or -1 for a lead byte that cannot start a sequence, such
        // as a continuation byte or 0xF8 and above.
        const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        // A lead with `extra` continuations needs more than `extra` bytes left after it; a
        // truncated sequence throws.
        if (extra < 0 || utf8.size() - i <= static_cast<std::size_t>(extra)) throw "not UTF-8: " + std::string(utf8);
        std::uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) throw "not UTF-8: " + std::string(utf8);
            c = c << 6 | (next & 0x3F);
        }
        i += static_cast<std::size_t>(extra) + 1;
        constexpr std::uint32_t shortest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 gives 0, below 0x80), NUL, which would end decoding,
        // values past U+10FFFF and surrogate code points.
        if (c < shortest[extra] || c == 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) throw "not UTF-8: " + std::string(utf8);
        if (c >= 0x10000) {
            // U+1F600 becomes D83D then DE00.
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    std::string out(1, '\0');  // high byte
    for (std::size_t i = 0; i < units.size(); i += 4) {
        const std::size_t flagAt = out.size();
        out += '\0';
        unsigned flags = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Empty slots in a final short group stay operation 0. Since no byte follows, the
            // decoder ends there.
            flags <<= 2;
            if (i + k >= units.size()) continue;
            const std::uint16_t u = units[i + k];
            if (u < 0x100) {
                out += static_cast<char>(u);
            } else {
                flags |= 2;
                out += static_cast<char>(u & 0xFF);
                out += static_cast<char>(u >> 8);
            }
        }
        // Units 'a' and 0x0446 give flags 00 10 00 00 = 0x20, so the output is 00 20 61 46 04.
        out[flagAt] = static_cast<char>(flags);
    }
    return out;
}

}  // namespace rar
