#pragma once

#include <string>
#include <string_view>

namespace rar {

// A member name stored in RAR's Unicode form (file flag 0x0200): the name field holds the
// OEM name, a 0 byte, then `encoded`. The encoding starts with a high byte; each flag byte
// that follows gives four 2-bit operations, read from the top: 0 a character from the next
// byte, 1 the next byte with the high byte above it, 2 a character from the next two bytes
// (little-endian), 3 a run of characters taken from the OEM name at the same positions
// (length byte L: L+2 copied; with bit 7 set, (L&0x7F)+2 characters of OEM byte + the next
// byte C, modulo 256, with the high byte above).
//
// Returns the name as UTF-8 (surrogate pairs joined, a lone surrogate as U+FFFD); decoding
// ends at the end of the data, at an operation whose bytes are missing, at a run reaching
// past the OEM name, or at a 0 character.
std::string decodeUnicodeName(std::string_view oemName, std::string_view encoded);

// The inverse for writers: a UTF-8 name in that form (high byte 0; one-byte characters below
// 256, two bytes otherwise; characters beyond 0xFFFF as surrogate pairs). Throws a text for
// text that is not UTF-8.
std::string encodeUnicodeName(std::string_view utf8);

}  // namespace rar
