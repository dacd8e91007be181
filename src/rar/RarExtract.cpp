#include "rar/RarExtract.h"

#include <cstdlib>
#include <string_view>

#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/NameMatch.h"
#include "rar/RarArchive.h"

namespace rar {

bool extractMember(const ByteSource& source, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms) {
    *data = nullptr;
    *size = 0;
    if (name == nullptr) return false;
    try {
        const ArchiveListing listing = scanArchive(source);
        for (std::size_t i = 0; i < listing.members.size(); ++i) {
            const MemberHeader& m = listing.members[i];
            const bool unicode =
                forms == NameForms::storedOrUnicode && !m.unicodeName.empty() && memberNameMatches(m.unicodeName, name);
            if (!unicode && !memberNameMatches(m.name, name)) continue;
            // The first member of that name is the one taken, whether it extracts or not.
            MemberExtractor extractor(source, listing, password != nullptr ? password : "");
            std::uint64_t unpacked = 0;
            *data = extractor.extract(i, &unpacked);
            *size = static_cast<std::uint32_t>(unpacked);
            return true;
        }
    } catch (const std::string&) {
    } catch (const std::bad_alloc&) {
    }
    *data = nullptr;
    *size = 0;
    return false;
}

bool extractMember(const char* archivePath, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms) {
    *data = nullptr;
    *size = 0;
    if (archivePath == nullptr) return false;
    try {
        const FileSource source(archivePath);
        return extractMember(source, name, password, data, size, forms);
    } catch (const std::string&) {
        return false;
    }
}

}  // namespace rar
