// Raw packed data straight into the decoders. The first byte picks the algorithm and how many
// solid members follow; each member takes a 2-byte unpacked size and a 2-byte packed length.
#include <cstdint>
#include <string>
#include <vector>

#include "rar/BitReader.h"
#include "rar/RarUnpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool rar20 = (data[0] & 1) != 0;
    const unsigned members = 1 + ((data[0] >> 1) & 3);
    std::size_t pos = 1;
    rar::RarUnpacker unpacker;
    for (unsigned m = 0; m < members && pos + 4 <= size; ++m) {
        const std::uint32_t unpSize = (data[pos] | data[pos + 1] << 8) * 4u;
        std::size_t packSize = data[pos + 2] | data[pos + 3] << 8;
        pos += 4;
        if (packSize > size - pos) packSize = size - pos;
        std::vector<unsigned char> packed(data + pos, data + pos + packSize);
        packed.resize(packSize + rar::BitReader::kPadding, 0);
        pos += packSize;
        rar::OutputSink out(m == members - 1, unpSize);
        try {
            if (rar20)
                unpacker.unpack20(packed.data(), packSize, unpSize, m > 0, out);
            else
                unpacker.unpack15(packed.data(), packSize, unpSize, m > 0, out);
        } catch (const std::string&) {
            return 0;
        }
    }
    return 0;
}
