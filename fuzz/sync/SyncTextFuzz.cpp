// Feeds arbitrary text to the sync text reader; whatever it accepts must survive a round trip
// through the binary form and back to text.
#include "sync/SyncText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SyncFile file;
    try {
        file = SyncText::parse(text, "fuzz");
    } catch (const std::string&) {
        return 0;
    }
    // A few bytes may ask for up to a day of rows on 21 tracks (hundreds of megabytes); the
    // round trip of such a file runs the same code as that of a small one, only slower.
    if (file.tracks.size() * static_cast<std::uint64_t>(file.rowCount) > (1u << 20)) {
        return 0;
    }
    const std::vector<std::uint8_t> bytes = file.serialize();
    SyncFile parsed;
    if (!parsed.parse(bytes.data(), bytes.size())) {
        std::abort();
    }
    if (SyncText::parse(SyncText::format(parsed), "again").serialize() != bytes) {
        std::abort();
    }
    return 0;
}
