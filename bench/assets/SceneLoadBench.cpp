/*
 * Builds a temporary show folder of XML materials, binary meshes and one scene file, then times
 * SceneLoader::get on it in two ways. ShowFolder's constructor writes every file and moves the
 * working directory into the folder, and its destructor moves back and deletes it, so each
 * benchmark keeps one alive for its whole run. SceneLoadCold makes a fresh loader each iteration,
 * and SceneLoadCached does the same while another loader, created first, keeps the scene loaded.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/SceneLoader.h"

// Loading a scene of 400 objects and 40 lights over 40 meshes of 600 triangles each and 20
// materials: cold (every file read and parsed) and from the cache (another loader already
// holds the scene).
namespace {

constexpr int meshCount = 40;
constexpr int materialCount = 20;
constexpr int objectCount = 400;

class ShowFolder {
public:
    ShowFolder() {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string and root_
        // is taken from it afterwards; on failure the process aborts.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        std::filesystem::create_directory(root_ / "data");
        previous_ = std::filesystem::current_path();
        // previous_ is saved before the move so the destructor can return; after the move,
        // relative names resolve inside the folder.
        std::filesystem::current_path(root_);
        for (int m = 0; m < materialCount; ++m)
            write("mat" + std::to_string(m) + ".xml",
                  "<material><diffuse r=\"0.5\" g=\"0.6\" b=\"0.7\"/><specular r=\"1\" shinyness=\"0.5\" power=\"8\"/>"
                  "<zbuffer mode=\"true\" test=\"true\"/><cull mode=\"ccw\"/><blend srcblend=\"one\" dstblend=\"zero\"/>"
                  "</material>");
        for (int m = 0; m < meshCount; ++m) write("mesh" + std::to_string(m) + ".mesh", mesh(m));
        std::string scene = "<scene><ambient r=\"0.2\" g=\"0.2\" b=\"0.2\"/>";
        for (int o = 0; o < objectCount; ++o) {
            // Object o uses mesh o % 40, so each mesh is shared by 10 objects, and its x position
            // is o; every tenth object (0, 10, ..., 390) carries a light, 40 in all.
            scene += "<object mesh=\"mesh" + std::to_string(o % meshCount) + ".mesh\"><position x=\"" +
                     std::to_string(o) + "\" y=\"1\" z=\"2\"/><rotation x=\"0.1\" y=\"0.2\" z=\"0.3\" w=\"0.9\"/>"
                     "<scale x=\"1\" y=\"1\" z=\"1\"/>";
            if (o % 10 == 0) scene += "<light><diffuse r=\"1\" g=\"0.9\" b=\"0.8\"/><position y=\"5\"/></light>";
            scene += "</object>";
        }
        write("bench.scene", scene + "</scene>");
    }
    ~ShowFolder() {
        // The working directory goes back before remove_all, so the process is never left inside
        // the deleted folder.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }

private:
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ / "data" / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Appends v as four bytes, least significant first: 441 becomes B9 01 00 00.
    static void u32(std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
    }
    // Layout: the MESH1 tag, a vertex count, then per vertex 24 bytes of floats, a four-byte word
    // and 8 more bytes of floats, then a subset count and, per subset, a NUL-terminated material
    // name, a triangle count and 16-bit little-endian indices. Vertex 23 sits at x = 23 % 21 = 2,
    // z = 23 / 21 = 1.
    static std::string mesh(int m) {
        constexpr int grid = 21;  // 21 x 21 vertices, 20 x 20 x 2 = 800 triangles over 2 subsets
        std::string s = "MESH1";
        u32(s, grid * grid);
        for (int i = 0; i < grid * grid; ++i) {
            const float v[9] = {float(i % grid), 0, float(i / grid), 0, 1, 0, 0, 0, 0};
            s.append(reinterpret_cast<const char*>(v), 24);
            u32(s, 0xFFFFFFFF);
            s.append(reinterpret_cast<const char*>(v + 6), 8);
        }
        u32(s, 2);
        for (int half = 0; half < 2; ++half) {
            s += "mat" + std::to_string((m + half) % materialCount) + ".xml";
            s.push_back('\0');
            u32(s, 400);
            // Each half covers 200 grid cells of two triangles, 400 in all; cell q = 399 gives x =
            // 19, z = 19, a = 418, and its last index is 440, the grid's final vertex, which fits
            // in 16 bits.
            for (int q = half * 200; q < half * 200 + 200; ++q) {
                const int x = q % 20, z = q / 20, a = z * grid + x;
                for (int idx : {a, a + grid, a + 1, a + 1, a + grid, a + grid + 1}) {
                    s.push_back(char(idx & 0xFF));
                    s.push_back(char(idx >> 8));
                }
            }
        }
        return s;
    }

    std::filesystem::path root_;
    std::filesystem::path previous_;
};

void SceneLoadCold(benchmark::State& state) {
    ShowFolder folder;
    for (auto _ : state) {
        SceneLoader loader;
        benchmark::DoNotOptimize(loader.get("bench.scene"));
    }
    state.counters["objects"] = objectCount;
}
BENCHMARK(SceneLoadCold)->Unit(benchmark::kMillisecond);

void SceneLoadCached(benchmark::State& state) {
    ShowFolder folder;
    SceneLoader holder;
    // holder loads the scene once before the loop and outlives it, so every loader in the loop
    // meets a scene already held.
    holder.get("bench.scene");
    for (auto _ : state) {
        SceneLoader loader;
        benchmark::DoNotOptimize(loader.get("bench.scene"));
    }
}
BENCHMARK(SceneLoadCached);

}  // namespace

BENCHMARK_MAIN();
