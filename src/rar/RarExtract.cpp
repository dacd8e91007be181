/*
 * Looks up a member by name and extracts it, turning exceptions into a false result plus a reason
 * text. The path overload checks that the file exists, opens it as a FileSource and delegates to
 * the source overload. That overload scans the archive, finds the first matching member and
 * decodes it with a MemberExtractor.
 */
#include "rar/RarExtract.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>

#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/NameMatch.h"
#include "rar/RarArchive.h"

namespace rar {

bool extractMember(const ByteSource& source, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms, std::string* why) {
    *data = nullptr;
    *size = 0;
    std::string reason;
    if (name != nullptr) {
        try {
            const ArchiveListing listing = scanArchive(source);
            // If no member matches, reason becomes the listing's damage text, which is empty when
            // the walk ended cleanly, so an absent member gives false with no reason.
            for (std::size_t i = 0; i < listing.members.size(); ++i) {
                const MemberHeader& m = listing.members[i];
                // The Unicode name is compared only when the caller asks for it and the member has
                // one; otherwise only the stored name can match.
                const bool unicode = forms == NameForms::storedOrUnicode && !m.unicodeName.empty() &&
                                     memberNameMatches(m.unicodeName, name);
                if (!unicode && !memberNameMatches(m.name, name)) continue;
                // The first member of that name is the one taken, whether it extracts or not.
                MemberExtractor extractor(source, listing, password != nullptr ? password : "");
                std::uint64_t unpacked = 0;
                *data = extractor.extract(i, &unpacked);
                *size = static_cast<std::uint32_t>(unpacked);
                if (why != nullptr) why->clear();
                return true;
            }
            // Not among the members read: the damage may have hidden it.
            reason = listing.damage;
        } catch (const std::string& e) {
            reason = e;
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        }
    }
    *data = nullptr;
    *size = 0;
    if (why != nullptr) *why = reason;
    return false;
}

bool extractMember(const char* archivePath, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms, std::string* why) {
    *data = nullptr;
    *size = 0;
    if (why != nullptr) why->clear();
    if (archivePath == nullptr) return false;
    struct stat info {};
    // Only a missing path counts as no archive. Other lstat failures fall through to opening the
    // file, and its error text is passed on as it is.
    if (::lstat(archivePath, &info) != 0 && errno == ENOENT) return false;  // no archive: nothing wrong
    try {
        const FileSource source(archivePath);
        std::string reason;
        if (extractMember(source, name, password, data, size, forms, &reason)) return true;
        // Reasons from the source overload carry no archive name, so the path is prefixed here.
        if (why != nullptr && !reason.empty()) *why = std::string(archivePath) + ": " + reason;
        return false;
    } catch (const std::string& e) {
        if (why != nullptr) *why = e;
        return false;
    }
}

}  // namespace rar
