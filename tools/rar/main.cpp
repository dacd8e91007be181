// velmora-rar: lists, tests and extracts RAR 1.5-2.x archives with the show's reader, and
// creates archives of stored members for the show's data.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "RarWriter.h"
#include "assets/ArchiveSettings.h"
#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/RarArchive.h"
#include "rar/RarExtract.h"

namespace {

const char* const kHelp =
    "Usage: velmora-rar [OPTIONS] COMMAND ARGUMENT...\n"
    "\n"
    "Lists, tests, extracts and creates RAR 1.5-2.x archives with the show's own reader.\n"
    "\n"
    "Commands:\n"
    "  list ARCHIVE                 members with sizes, UnpVer, method and flags (names\n"
    "                               stored in Unicode form shown as UTF-8)\n"
    "  test ARCHIVE                 extract every member and check its CRC\n"
    "  extract ARCHIVE NAME         one member's bytes to standard output (the show's lookup,\n"
    "                               or the member's name in UTF-8)\n"
    "  create ARCHIVE FILE...       a RAR 2.x archive of stored members; names are the FILE\n"
    "                               paths as given (relative to DIR with -C)\n"
    "\n"
    "Options, before or after the command and its arguments:\n"
    "  --password PASSWORD          the archive password (default: the show's archive\n"
    "                               password setting)\n"
    "  --encrypt 2.0|1.5|1.3        create: encrypt the members with that cipher\n"
    "  -C DIR                       create: read the FILEs relative to DIR\n"
    "  -h, --help                   show this help and exit\n"
    "  --version                    show the version and exit\n";

// Returns comma-separated flag words, or "-" when none apply; an encrypted directory shows
// "dir,encrypted". A member also counts as solid when the archive is solid and its UnpVer is below
// 20.
std::string flagText(const rar::MemberHeader& m, bool archiveSolid) {
    std::string f;
    auto add = [&f](const char* s) { f += f.empty() ? s : std::string(",") + s; };
    if (m.isDirectory()) add("dir");
    if (m.encrypted()) add("encrypted");
    if ((m.flags & rar::kFileSolid) || (archiveSolid && m.unpVer < 20)) add("solid");
    if (m.flags & rar::kFileComment) add("comment");
    if (m.flags & rar::kFileUnicode) add("unicode");
    if (m.flags & (rar::kFileSplitBefore | rar::kFileSplitAfter)) add("split");
    if (!m.headerCrcOk) add("bad-header-crc");
    return f.empty() ? "-" : f;
}

// The name in a column of `width` characters (UTF-8 counted by characters, not bytes).
std::string padded(const std::string& name, std::size_t width) {
    std::size_t characters = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes,
    // counts once. Names already at or past the width are returned unchanged.
    for (const char c : name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters >= width ? name : name + std::string(width - characters, ' ');
}

int list(const std::string& path) {
    const rar::FileSource source(path);
    const rar::ArchiveListing listing = rar::scanArchive(source);
    // The heading uses the rows' column widths; the name column of each row is padded separately
    // by padded().
    std::printf("%-40s %10s %10s %3s %6s %8s  %s\n", "name", "size", "packed", "ver", "method", "crc", "flags");
    for (const auto& m : listing.members)
        std::printf("%s %10llu %10llu %3u  0x%02x %08x  %s\n", padded(m.displayName(), 40).c_str(),
                    static_cast<unsigned long long>(m.unpSize), static_cast<unsigned long long>(m.packSize),
                    unsigned(m.unpVer), unsigned(m.method), m.fileCrc, flagText(m, listing.solid()).c_str());
    std::printf("%zu members%s\n", listing.members.size(), listing.solid() ? ", solid archive" : "");
    // The listing is printed even when scanning found damage; the damage then makes the exit
    // status 1.
    if (!listing.damage.empty()) {
        std::fprintf(stderr, "velmora-rar: %s\n", listing.damage.c_str());
        return 1;
    }
    return 0;
}

int test(const std::string& path, const std::string& password) {
    const rar::FileSource source(path);
    const rar::ArchiveListing listing = rar::scanArchive(source);
    rar::MemberExtractor extractor(source, listing, password);
    unsigned passed = 0, failed = 0;
    for (std::size_t i = 0; i < listing.members.size(); ++i) {
        // Directories have no data to check and count neither as passed nor failed.
        if (listing.members[i].isDirectory()) continue;
        try {
            extractor.test(i);
            std::printf("OK      %s\n", listing.members[i].displayName().c_str());
            ++passed;
        } catch (const std::string& e) {
            std::printf("FAILED  %s\n", e.c_str());
            ++failed;
        }
    }
    // Damage found while scanning counts as one more failure, so the run exits 1 even when every
    // listed member passed.
    if (!listing.damage.empty()) {
        std::printf("FAILED  %s\n", listing.damage.c_str());
        ++failed;
    }
    std::printf("%u passed, %u failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

int extract(const std::string& path, const std::string& name, const std::string& password) {
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    // On success `data` points to `size` bytes that this function owns and releases with std::free
    // once they are written.
    if (!rar::extractMember(path.c_str(), name.c_str(), password.c_str(), &data, &size,
                            rar::NameForms::storedOrUnicode)) {
        std::fprintf(stderr, "velmora-rar: %s: cannot extract %s\n", path.c_str(), name.c_str());
        return 1;
    }
    const std::size_t written = std::fwrite(data, 1, size, stdout);
    std::free(data);
    // A short write or a failed flush of standard output gives exit status 1.
    if (written != size || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "velmora-rar: write error\n");
        return 1;
    }
    return 0;
}

std::uint32_t dosTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // DOS dates start in 1980; earlier times fall back to 1980-01-01 00:00, the same value
    // WriterMember has by default.
    if (tm.tm_year < 80) return 0x00210000;
    // Packs year - 1980, month, day, hour, minute and seconds / 2, the last in 5 bits. 2000-01-01
    // 00:00:00 gives 20<<25 | 1<<21 | 1<<16 = 0x28210000.
    return static_cast<std::uint32_t>((tm.tm_year - 80) << 25 | (tm.tm_mon + 1) << 21 | tm.tm_mday << 16 |
                                      tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// The stored name: the path as given, with '\' separators, never absolute or climbing out.
std::string storedName(const std::string& path) {
    std::string name;
    std::size_t start = 0;
    // Using <= lets the part after the last '/' be handled; start then moves past the end and the
    // loop stops.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") throw "refusing a path with \"..\": " + path;
        // Empty parts and "." are dropped and the rest joined with '\', so "./a//b/c" becomes
        // "a\b\c" and a leading '/' cannot make the name absolute.
        if (!part.empty() && part != ".") name += (name.empty() ? "" : "\\") + part;
        start = end + 1;
    }
    // A path made only of separators and dots, such as "" or "./", leaves no name.
    if (name.empty()) throw "bad file name \"" + path + "\"";
    return name;
}

int create(const std::vector<std::string>& args, rar::WriterCipher cipher, const std::string& dir,
           const std::string& password) {
    // args holds the archive followed by the files; main() has already checked that there is at
    // least one file.
    const std::string archive = args[0];
    std::vector<rar::WriterMember> members;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Only reading uses DIR; the stored name below comes from the path as given, without DIR.
        const std::string full = dir.empty() ? args[i] : dir + "/" + args[i];
        std::ifstream in(full, std::ios::binary);
        struct stat info {};
        // stat() must succeed and report a regular file, so directories and missing paths throw
        // "cannot read".
        if (!in || ::stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw "cannot read " + full;
        rar::WriterMember m;
        m.name = storedName(args[i]);
        // Reads the whole file into memory; buildStoredArchive() then refuses members above its
        // size cap.
        m.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        m.dosTime = dosTime(info.st_mtime);
        members.push_back(std::move(m));
    }
    const std::vector<unsigned char> bytes = rar::buildStoredArchive(members, cipher, password);
    // Written beside the target and renamed, so a failed run never leaves half an archive.
    const std::string temp = archive + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) throw "cannot write " + temp;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failed write, close or rename deletes the temporary file and throws; an existing ARCHIVE
    // stays as it was, since it is only replaced by a successful rename.
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), archive.c_str()) != 0) {
        std::remove(temp.c_str());
        throw "cannot write " + archive;
    }
    std::fprintf(stderr, "velmora-rar: wrote %s (%zu members, %zu bytes)\n", archive.c_str(), members.size(),
                 bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    cli::CommandLine line("velmora-rar", kHelp, {{"--password", 1}, {"--encrypt", 1}, {"-C", 1}});
    // When parse() returns a status, it has already printed the help, the version or the usage
    // error.
    if (const auto status = line.parse(argc, argv)) return *status;
    std::vector<std::string> args = line.arguments();
    if (args.empty()) return line.usageError("no command given");
    const std::string command = args[0];
    // From here `args` holds only the command's own arguments.
    args.erase(args.begin());
    // Without --password the show's archive password setting is used.
    const std::string password = line.value("--password").value_or(ArchiveSettings::password());
    // Options may stand anywhere on the line, so this catches --encrypt or -C in any position next
    // to another command.
    if (command != "create" && (line.has("--encrypt") || line.has("-C")))
        return line.usageError("--encrypt and -C are options of create");
    try {
        if (command == "list" && args.size() == 1) return list(args[0]);
        if (command == "test" && args.size() == 1) return test(args[0], password);
        if (command == "extract" && args.size() == 2) return extract(args[0], args[1], password);
        // Each command runs only with its exact argument count; any other count falls through to
        // the usage error after the try block.
        if (command == "create" && args.size() >= 2) {
            rar::WriterCipher cipher = rar::WriterCipher::None;
            try {
                cipher = rar::parseWriterCipher(line.value("--encrypt").value_or("none"));
            } catch (const std::string& e) {
                // A bad cipher name is a usage error with exit status 2, unlike the failures
                // thrown by create() itself, which give 1.
                return line.usageError(e);
            }
            return create(args, cipher, line.value("-C").value_or(""), password);
        }
    } catch (const std::string& e) {
        // Any std::string thrown by a command, such as an unreadable file, ends the run with exit
        // status 1.
        return line.failure(e);
    }
    if (command == "list" || command == "test" || command == "extract" || command == "create")
        return line.usageError("wrong number of arguments for " + command);
    return line.usageError("unknown command '" + command + "'");
}
