#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes RAR 2.x archives of stored (uncompressed) members, optionally encrypted with the
// 1.3, 1.5 or 2.0 cipher. Used to pack the show's data and to make test archives.
namespace rar {

enum class WriterCipher { None, Rar13, Rar15, Rar20 };

struct WriterMember {
    std::string name;  // stored as given; the tool turns '/' into the archive's '\'
    // When set (UTF-8), also stored in RAR's Unicode form after `name`, which is then the
    // OEM name older readers show.
    std::string unicodeName;
    std::vector<unsigned char> data;
    std::uint32_t dosTime = 0x00210000;  // 1980-01-01 00:00
};

// The whole archive in memory. Throws a text for a member the format cannot hold.
std::vector<unsigned char> buildStoredArchive(const std::vector<WriterMember>& members, WriterCipher cipher,
                                              std::string_view password);

// "2.0", "1.5", "1.3" or "none"; throws a text for anything else.
WriterCipher parseWriterCipher(std::string_view text);

}  // namespace rar
