// Feeds arbitrary bytes to the sync file reader, then bakes and queries what it accepted, and
// checks that an accepted file writes back to the same bytes.
#include "sync/SyncFile.h"
#include "sync/SyncTracks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SyncFile file;
    if (!file.parse(data, size)) {
        return 0;
    }
    const std::vector<std::uint8_t> again = file.serialize();
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) {
        std::abort();
    }
    SyncTracks tracks;
    tracks.assign(file);
    tracks.bake();
    const float rows[] = {-1.0f, 0.0f, 0.5f, 1.25f, static_cast<float>(file.rowCount) - 0.5f,
                          static_cast<float>(file.rowCount), 1e9f};
    for (float row : rows) {
        tracks.setRow(row);
        for (int t = -1; t <= SyncTracks::maxTracks; ++t) {
            volatile float v = tracks.value(t);
            volatile bool a = tracks.active(t);
            volatile bool g = tracks.triggered(t);
            (void)v;
            (void)a;
            (void)g;
        }
    }
    return 0;
}
