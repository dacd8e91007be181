// Whole archives: scan the blocks, then extract every member (in order and by name) with the
// samples' password, as the tool's test and the packed file system do.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/RarArchive.h"
#include "rar/RarExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rar::MemorySource source(data, size);
    rar::ArchiveListing listing;
    try {
        listing = rar::scanArchive(source);
    } catch (const std::string&) {
        return 0;
    }
    rar::MemberExtractor extractor(source, listing, "password");
    for (std::size_t i = 0; i < listing.members.size() && i < 32; ++i) {
        try {
            std::uint64_t unpacked = 0;
            std::free(extractor.extract(i, &unpacked));
        } catch (const std::string&) {
        }
    }
    if (!listing.members.empty()) {
        unsigned char* out = nullptr;
        std::uint32_t outSize = 0;
        rar::extractMember(source, listing.members.back().name.c_str(), "password", &out, &outSize);
        std::free(out);
    }
    return 0;
}
