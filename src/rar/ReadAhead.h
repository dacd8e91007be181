#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace rar {

class ByteSource;

// Decryption of an archive's members ahead of need, on a second thread: a program that opens
// the members one after another, with other work in between, finds them already decrypted.
// A member read ahead is handed out only for the very bytes it was decrypted from (compared
// with what the caller's source holds now), under the same password and cipher, and only
// once; anything else is decrypted by the caller as usual, so results never differ.
namespace readAhead {

// Starts decrypting the members of `archivePath` in archive order. Then, on the same thread,
// `eachStoredMember` (when given) sees the bytes of every stored member decrypted ahead, in
// archive order, before or while they are handed out (a caller asking for one waits until it
// returns). Only the first call in a process starts anything; later calls do nothing.
void start(const char* archivePath, const char* password,
           std::function<void(const unsigned char* data, std::size_t size)> eachStoredMember = {});

// The decrypted packed bytes of the member at `offset` (`size` bytes, cipher of `unpVer`) in a
// C heap block followed by `padding` zero bytes (at most 64), or null when they were not read
// ahead from what `source` holds there. Waits while the second thread decrypts this member.
unsigned char* take(const ByteSource& source, std::uint64_t offset, std::size_t size, std::uint8_t unpVer,
                    const std::string& password, std::size_t padding);

// What the second thread has done so far: members decrypted, and members handed out.
struct Progress {
    std::size_t decrypted = 0;
    std::size_t handedOut = 0;
};
Progress progress();

}  // namespace readAhead
}  // namespace rar
