#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "render/Vertex.h"
#include "support/TempFolder.h"

// Runs a test inside a fresh temporary folder whose data/ holds the files the test writes,
// which is where the packed file system looks when there is no archive.
class DataDir {
public:
    DataDir() {
        std::filesystem::create_directory(root_.path() / "data");
        inside_.emplace(root_.path());
    }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(root_.path() / "data" / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    velmora_test::TempFolder root_{"assets"};
    std::optional<velmora_test::WorkingFolder> inside_;
};

// The text a loader's get throws for `name`, or "(no failure)".
template <class Loader>
std::string loadError(Loader& loader, const std::string& name) {
    try {
        loader.get(name);
    } catch (const std::string& e) {
        return e;
    }
    return "(no failure)";
}

// Builds MESH1 files byte by byte.
class Mesh1Bytes {
public:
    explicit Mesh1Bytes(const std::string& magic = "MESH1") : bytes_(magic) {}

    Mesh1Bytes& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Mesh1Bytes& u16(std::uint16_t v) {
        bytes_.push_back(static_cast<char>(v));
        bytes_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Mesh1Bytes& vertices(const std::vector<Vertex>& vs) {
        u32(static_cast<std::uint32_t>(vs.size()));
        bytes_.append(reinterpret_cast<const char*>(vs.data()), vs.size() * sizeof(Vertex));
        return *this;
    }
    Mesh1Bytes& subset(const std::string& material, const std::vector<std::uint16_t>& indices) {
        bytes_.append(material);
        bytes_.push_back('\0');
        u32(static_cast<std::uint32_t>(indices.size() / 3));
        for (std::uint16_t i : indices) u16(i);
        return *this;
    }
    Mesh1Bytes& raw(const std::string& more) {
        bytes_ += more;
        return *this;
    }
    const std::string& str() const { return bytes_; }
    std::string cut(std::size_t drop) const { return bytes_.substr(0, bytes_.size() - drop); }

private:
    std::string bytes_;
};

// n vertices with distinct positions, normals, coordinates and a colour the loader replaces.
inline std::vector<Vertex> someVertices(int n) {
    std::vector<Vertex> vs;
    for (int i = 0; i < n; ++i) {
        Vertex v;
        v.position = {float(i), float(i) * 2.0f, -float(i)};
        v.normal = {0.0f, 1.0f, float(i) * 0.5f};
        v.colour = 0x12345678;
        v.u = float(i) * 0.25f;
        v.v = 1.0f - float(i) * 0.25f;
        vs.push_back(v);
    }
    return vs;
}
