#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace rar {

// Random-access bytes of an archive: a file on disk or a buffer in memory. Reads outside the
// source fail rather than returning short data.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool readAt(std::uint64_t offset, void* dest, std::size_t count) const = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* dest, std::size_t count) const override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

class FileSource final : public ByteSource {
public:
    // Throws a text when the file cannot be opened or is not a regular file.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* dest, std::size_t count) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace rar
