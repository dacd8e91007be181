#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rar/ByteSource.h"
#include "rar/RarArchive.h"

namespace rar {

class RarUnpacker;

// What the reader can do with a member, decided from its header alone.
enum class MemberSupport { Supported, Directory, UnsupportedVersion, UnsupportedMethod, SplitMember, TooLarge };
MemberSupport memberSupport(const MemberHeader& member);
std::string supportText(MemberSupport support);

// Extracts members of one scanned archive. In a solid archive the members of a solid group
// are decoded in order; extracting them in archive order decodes each only once.
class MemberExtractor {
public:
    MemberExtractor(const ByteSource& source, const ArchiveListing& listing, std::string password);
    ~MemberExtractor();
    MemberExtractor(const MemberExtractor&) = delete;
    MemberExtractor& operator=(const MemberExtractor&) = delete;

    // The member's bytes in a new C heap buffer (release with free; at least one byte is
    // allocated even for an empty member), after the CRC-32 check. Throws a text on failure.
    unsigned char* extract(std::size_t index, std::uint64_t* size);
    // Decodes and CRC-checks the member without keeping its bytes. Throws a text on failure.
    void test(std::size_t index);

private:
    unsigned char* run(std::size_t index, bool keep, std::uint64_t* size);
    bool continuesSolidState(std::size_t index) const;
    bool decodesToState(std::size_t index) const;
    long previousDecoding(std::size_t index) const;
    struct FreeDeleter {
        void operator()(unsigned char* p) const;
    };
    using CBuffer = std::unique_ptr<unsigned char[], FreeDeleter>;
    CBuffer readPacked(const MemberHeader& member, std::size_t padding) const;
    unsigned char* decodeMember(std::size_t index, bool keep, std::uint64_t* size);

    const ByteSource& source_;
    const ArchiveListing& listing_;
    std::string password_;
    std::unique_ptr<RarUnpacker> unpacker_;
    // The last member decoded into the unpacker's state, -1 when the state is unusable.
    long lastDecoded_ = -1;
};

}  // namespace rar
