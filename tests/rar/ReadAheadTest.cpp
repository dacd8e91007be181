// Members decrypted ahead on the second thread: handed out for an unchanged archive, never
// for an archive rewritten since or under another password.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RarWriter.h"
#include "rar/RarExtract.h"
#include "rar/ReadAhead.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using Bytes = std::vector<unsigned char>;

void writeArchive(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& members,
                  const char* password) {
    std::vector<rar::WriterMember> list;
    for (const auto& [name, data] : members) {
        rar::WriterMember m;
        m.name = name;
        m.data = data;
        list.push_back(m);
    }
    const Bytes bytes = rar::buildStoredArchive(list, rar::WriterCipher::Rar20, password);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes extracted(const std::string& path, const char* name, const char* password) {
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    if (!rar::extractMember(path.c_str(), name, password, &data, &size)) return {'<', 'n', 'o', '>'};
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

Bytes pattern(std::size_t size, unsigned seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(i * seed + seed / 3);
    return b;
}

TEST(ReadAhead, HandsOutOnlyWhatTheArchiveStillHolds) {
    const velmora_test::TempFolder dir("readahead");
    const std::string path = dir.file("archive.rar");
    const std::vector<std::pair<std::string, Bytes>> first = {
        {"a.bin", pattern(100000, 7)}, {"b.bin", pattern(5000, 11)}, {"c.bin", pattern(70000, 13)}};
    writeArchive(path, first, "secret");

    const rar::readAhead::Progress before = rar::readAhead::progress();
    // The hook sees every stored member's bytes, in archive order, on the second thread.
    std::mutex seenMutex;
    std::vector<Bytes> seen;
    rar::readAhead::start(path.c_str(), "secret", [&](const unsigned char* data, std::size_t size) {
        const std::lock_guard<std::mutex> lock(seenMutex);
        seen.emplace_back(data, data + size);
    });
    // The second thread decrypts all three and shows them to the hook (bounded wait).
    velmora_test::waitUntil(
        [&] {
            const std::lock_guard<std::mutex> lock(seenMutex);
            return seen.size() >= 3;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(2));
    ASSERT_EQ(rar::readAhead::progress().decrypted, before.decrypted + 3);
    {
        const std::lock_guard<std::mutex> lock(seenMutex);
        ASSERT_EQ(seen.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i], first[i].second) << i;
    }

    // Unchanged: handed out, once.
    EXPECT_EQ(extracted(path, "a.bin", "secret"), first[0].second);
    EXPECT_EQ(rar::readAhead::progress().handedOut, before.handedOut + 1);
    EXPECT_EQ(extracted(path, "a.bin", "secret"), first[0].second);
    EXPECT_EQ(rar::readAhead::progress().handedOut, before.handedOut + 1);

    // Another password: decrypted by the caller, with that password.
    EXPECT_EQ(extracted(path, "c.bin", "wrong"), (Bytes{'<', 'n', 'o', '>'}));

    // The same layout with other contents: the caller gets the new bytes.
    const std::vector<std::pair<std::string, Bytes>> second = {
        {"a.bin", pattern(100000, 17)}, {"b.bin", pattern(5000, 19)}, {"c.bin", pattern(70000, 23)}};
    writeArchive(path, second, "secret");
    EXPECT_EQ(extracted(path, "b.bin", "secret"), second[1].second);
    EXPECT_EQ(extracted(path, "c.bin", "secret"), second[2].second);
    EXPECT_EQ(rar::readAhead::progress().handedOut, before.handedOut + 1);

    // Started once per process: a second start reads nothing more.
    rar::readAhead::start(path.c_str(), "secret");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rar::readAhead::progress().decrypted, before.decrypted + 3);
}

}  // namespace
