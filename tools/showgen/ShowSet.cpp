/*
 * Builds the show's 3D hall. It generates five meshes in code, writes each one as a little-endian
 * MESH1 binary, and writes the XML material files those meshes name and a scene file that places
 * them. Each builder fills a MeshData in two steps: vertex() appends a vertex and returns its
 * 16-bit index, and triangle() corrects the winding against the vertex normals before storing the
 * corners in a subset. write() then emits the whole mesh at once. writeShowSet runs the builders
 * in turn, writes everything into dir and returns the file names; failures are thrown as
 * std::string.
 */
#include "ShowSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "core/Vec3.h"
#include "vocab/AssetNames.h"

namespace {

constexpr float pi = 3.14159265f;

// One vertex as stored: position, normal and one texture coordinate pair. write() places a packed
// colour between the normal and the coordinates, and this struct does not hold that colour.
struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    float u = 0, v = 0;
};

// A run of triangles drawn with one material. indices holds three entries per triangle, and
// material is the file name written into the mesh.
struct Subset {
    std::string material;
    std::vector<std::uint16_t> indices;
};

// A mesh as the MESH1 file stores it. Triangles are wound so that they run clockwise seen from
// the side their normals point to, which the device treats as the front.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<Subset> subsets;

    // Appends a vertex and returns its index. The cap at 65535 stored vertices keeps every index
    // within a uint16. The largest mesh here, the crystal, has 960 vertices: 320 facets with three
    // unshared corners each.
    std::uint16_t vertex(Vec3 p, Vec3 n, float u, float v) {
        if (vertices.size() >= 65535) throw std::string("mesh has too many vertices for 16-bit indices");
        vertices.push_back({p, n, u, v});
        return static_cast<std::uint16_t>(vertices.size() - 1);
    }

    // Stores a triangle in the given subset, swapping b and c when the face normal of a, b, c
    // points away from the sum of the three vertex normals. Callers may pass corners in either
    // order, and the stored winding follows the normals. The subset must already exist, as it is
    // indexed unchecked.
    void triangle(std::size_t subset, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        const Vec3 n = vertices[a].normal + vertices[b].normal + vertices[c].normal;
        const Vec3 f = Vec3::faceNormal(vertices[a].position, vertices[b].position, vertices[c].position);
        if (f.x * n.x + f.y * n.y + f.z * n.z < 0) std::swap(b, c);
        auto& idx = subsets[subset].indices;
        idx.insert(idx.end(), {a, b, c});
    }

    // Serialises to bytes in memory, then writes the file in one go. Layout: the five bytes MESH1
    // with no terminator, the vertex count, 36 bytes per vertex, the subset count, then for each
    // subset its NUL-terminated material name, triangle count and 16-bit indices.
    void write(const std::string& path) const {
        std::vector<unsigned char> out;
        auto put = [&out](const void* p, std::size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            out.insert(out.end(), b, b + n);
        };
        // Emits the least significant byte first, whatever the host's byte order.
        auto putU32 = [&](std::uint32_t v) {
            const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
            put(b, 4);
        };
        auto putF = [&](float f) {
            // Copies the float's bit pattern into an integer so it is stored little-endian like
            // the integers.
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            putU32(bits);
        };
        put("MESH1", 5);
        putU32(static_cast<std::uint32_t>(vertices.size()));
        for (const MeshVertex& v : vertices) {
            putF(v.position.x);
            putF(v.position.y);
            putF(v.position.z);
            putF(v.normal.x);
            putF(v.normal.y);
            putF(v.normal.z);
            // Vertex colour with all bits set: the white that the lit materials take their diffuse
            // colour from.
            putU32(0xFFFFFFFFU);
            putF(v.u);
            putF(v.v);
        }
        putU32(static_cast<std::uint32_t>(subsets.size()));
        for (const Subset& s : subsets) {
            put(s.material.c_str(), s.material.size() + 1);
            // Counts triangles, not indices, so indices must hold a multiple of three, which
            // triangle() ensures.
            putU32(static_cast<std::uint32_t>(s.indices.size() / 3));
            for (std::uint16_t i : s.indices) {
                const unsigned char b[2] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8)};
                put(b, 2);
            }
        }
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // Checked after the write, so a failure to open and a failure to write both end here.
        if (!f) throw std::string("cannot write " + path);
    }
};

// Scales to unit length. Callers pass only nonzero vectors: icosahedron corners and midpoints of
// neighbouring unit vectors.
Vec3 normalised(Vec3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v * (1.0f / l);
}

// The centrepiece: a twice-subdivided icosahedron with flat facets, pushed in and out a little
// per facet so it reads as a cut crystal.
MeshData crystal(float radius) {
    // t is the golden ratio. The twelve points (0, ±1, ±t) in cyclic order are the corners of a
    // regular icosahedron, and the twenty faces list them by index.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Vec3> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9},
                                             {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (Vec3& v : p) v = normalised(v);
    // Each pass splits every triangle into four through its edge midpoints, so 20 faces become 80
    // and then 320, while the points grow from 12 to 42 to 162.
    for (int level = 0; level < 2; ++level) {
        // Keyed by the sorted index pair so the two faces sharing an edge get one midpoint instead
        // of two coincident ones. It is rebuilt each level because the edges change.
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            // Midpoints are pushed back out to the unit sphere, keeping every point at radius 1
            // until the bulge below.
            p.push_back(normalised((p[a] + p[b]) * 0.5f));
            return mid[key] = static_cast<int>(p.size() - 1);
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& f : faces) {
            const int ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
            next.push_back({f[0], ab, ca});
            next.push_back({f[1], bc, ab});
            next.push_back({f[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        faces.swap(next);
    }
    MeshData m;
    m.subsets.push_back({"quorix_chrome.mat", {}});
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Alternate bulges: a six-fold star seen from the front.
        const float a = std::atan2(p[i].y, p[i].x);
        // The (1 - |z|) factor fades the star towards the front and back. Worked: a = 0, z = 0
        // gives 1.18; a = 30 degrees gives cos(180 degrees) = -1 and so 0.82. With radius 8 the
        // surface lies between 6.56 and 9.44.
        const float bulge = 1.0f + 0.18f * std::cos(6.0f * a) * (1.0f - std::fabs(p[i].z));
        p[i] = p[i] * (radius * bulge);
    }
    // Each facet gets three fresh vertices carrying its own face normal, which makes the shading
    // flat; shared points are not reused.
    for (const auto& f : faces) {
        const Vec3 a = p[f[0]], b = p[f[1]], c = p[f[2]];
        Vec3 n = Vec3::faceNormal(a, b, c);
        const Vec3 centre = (a + b + c) * (1.0f / 3.0f);
        // Flips the normal to point away from the centre when the corner order yields an inward
        // one; triangle() then settles the winding from it.
        if (n.x * centre.x + n.y * centre.y + n.z * centre.z < 0) n = -n;
        // u wraps once around the vertical axis. Since |y| is at most 9.44 here, v = 0.5 - y/20
        // stays within about 0.03 to 0.97.
        auto uv = [](Vec3 q) { return std::pair{0.5f + std::atan2(q.z, q.x) / (2 * pi), 0.5f - q.y / 20.0f}; };
        const auto [ua, va] = uv(a);
        const auto [ub, vb] = uv(b);
        const auto [uc, vc] = uv(c);
        m.triangle(0, m.vertex(a, n, ua, va), m.vertex(b, n, ub, vb), m.vertex(c, n, uc, vc));
    }
    return m;
}

MeshData torus(float major, float minor, int around, int tube, const std::string& material) {
    MeshData m;
    m.subsets.push_back({material, {}});
    // Builds an (around+1) by (tube+1) grid whose last row and column repeat the first positions,
    // so the seams carry u = 4 and v = 1 instead of wrapping to 0. With 64 and 10 that is 715
    // vertices and 1280 triangles.
    for (int i = 0; i <= around; ++i)
        for (int j = 0; j <= tube; ++j) {
            const float a = 2 * pi * i / around, b = 2 * pi * j / tube;
            // a turns about the y axis and b around the tube. The normal is the unit direction
            // from the tube's centre circle to the surface point.
            const Vec3 n{std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)};
            const Vec3 pos{std::cos(a) * (major + minor * std::cos(b)), minor * std::sin(b), std::sin(a) * (major + minor * std::cos(b))};
            m.vertex(pos, n, 4.0f * i / around, static_cast<float>(j) / tube);
        }
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            // Row-major grid index with row length tube+1.
            const auto k = [&](int ii, int jj) { return static_cast<std::uint16_t>(ii * (tube + 1) + jj); };
            m.triangle(0, k(i, j), k(i + 1, j), k(i + 1, j + 1));
            m.triangle(0, k(i, j), k(i + 1, j + 1), k(i, j + 1));
        }
    return m;
}

// A round floor in tiles; texture coordinates repeat every 16 units.
MeshData floorDisc(float radius, int rings, int segments) {
    MeshData m;
    m.subsets.push_back({"quorix_floor.mat", {}});
    const Vec3 up{0, 1, 0};
    // Index 0 is the centre. Ring r (1 to rings) starts at index 1+(r-1)*segments.
    const std::uint16_t centre = m.vertex({0, 0, 0}, up, 0, 0);
    for (int r = 1; r <= rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const float a = 2 * pi * s / segments, d = radius * r / rings;
            // Texture coordinates are world x and z divided by 16, fixing the tiling in space; at
            // radius 160 they run from -10 to 10.
            m.vertex({std::cos(a) * d, 0, std::sin(a) * d}, up, std::cos(a) * d / 16.0f, std::sin(a) * d / 16.0f);
        }
    // s % segments wraps s = segments back to 0, closing each ring without a repeated seam vertex.
    const auto k = [&](int r, int s) { return static_cast<std::uint16_t>(1 + (r - 1) * segments + (s % segments)); };
    // The innermost ring is a fan around the centre; the rings outside it are joined by quads of
    // two triangles.
    for (int s = 0; s < segments; ++s) m.triangle(0, centre, k(1, s), k(1, s + 1));
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            m.triangle(0, k(r, s), k(r + 1, s), k(r + 1, s + 1));
            m.triangle(0, k(r, s), k(r + 1, s + 1), k(r, s + 1));
        }
    return m;
}

// An octagonal column standing on y = 0, with a glowing band near its top as a second subset.
MeshData pillar(float radius, float height) {
    MeshData m;
    m.subsets.push_back({"quorix_stone.mat", {}});
    m.subsets.push_back({"quorix_glow.mat", {}});
    const int sides = 8;
    // Band boundaries: stone up to 0.82 of the height, glow to 0.88, then stone to the top. With
    // height 46 the glow band spans y 37.72 to 40.48.
    const float levels[] = {0, height * 0.82f, height * 0.88f, height};
    for (int band = 0; band < 3; ++band) {
        const std::size_t subset = band == 1 ? 1 : 0;
        // The glow band is 8 percent wider, so it stands proud of the stone faces above and below.
        const float r = band == 1 ? radius * 1.08f : radius;
        // Each side quad has its own four vertices and the normal at the side's mid angle, giving
        // flat faces. u goes 0 to 1 across a side and v = y/16.
        for (int s = 0; s < sides; ++s) {
            const float a0 = 2 * pi * s / sides, a1 = 2 * pi * (s + 1) / sides, am = (a0 + a1) * 0.5f;
            const Vec3 n{std::cos(am), 0, std::sin(am)};
            const float y0 = levels[band], y1 = levels[band + 1];
            const auto v = [&](float a, float y, float u) { return m.vertex({std::cos(a) * r, y, std::sin(a) * r}, n, u, y / 16.0f); };
            const std::uint16_t p0 = v(a0, y0, 0), p1 = v(a1, y0, 1), p2 = v(a1, y1, 1), p3 = v(a0, y1, 0);
            m.triangle(subset, p0, p1, p2);
            m.triangle(subset, p0, p2, p3);
        }
    }
    // The top cap is a stone fan around one centre vertex, with fresh rim vertices whose normals
    // point straight up.
    const std::uint16_t top = m.vertex({0, height, 0}, {0, 1, 0}, 0.5f, 0.5f);
    for (int s = 0; s < sides; ++s) {
        const float a0 = 2 * pi * s / sides, a1 = 2 * pi * (s + 1) / sides;
        m.triangle(0, top, m.vertex({std::cos(a0) * radius, height, std::sin(a0) * radius}, {0, 1, 0}, 0, 0),
                   m.vertex({std::cos(a1) * radius, height, std::sin(a1) * radius}, {0, 1, 0}, 1, 0));
    }
    return m;
}

// The sky around the hall, seen from inside: normals point inwards.
MeshData dome(float radius, int around, int down) {
    MeshData m;
    m.subsets.push_back({"quorix_sky.mat", {}});
    for (int j = 0; j <= down; ++j)
        for (int i = 0; i <= around; ++i) {
            // lat runs from +90 degrees at j = 0 to -90 at j = down, so the grid covers the whole
            // sphere, and each pole repeats one vertex per column.
            const float lon = 2 * pi * i / around, lat = pi * (0.5f - static_cast<float>(j) / down);
            const Vec3 d{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            // The inward normal makes triangle() wind the faces for viewing from inside. With 32
            // by 16 that is 561 vertices.
            m.vertex(d * radius, -d, static_cast<float>(i) / around, static_cast<float>(j) / down);
        }
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < around; ++i) {
            const auto k = [&](int ii, int jj) { return static_cast<std::uint16_t>(jj * (around + 1) + ii); };
            m.triangle(0, k(i, j), k(i + 1, j), k(i + 1, j + 1));
            m.triangle(0, k(i, j), k(i + 1, j + 1), k(i, j + 1));
        }
    return m;
}

// Writes the string byte for byte, with binary mode keeping the newlines as given, and throws on
// stream failure like mesh writes.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    if (!f) throw std::string("cannot write " + path);
}

}  // namespace

// Writes the meshes, then the materials, then the scene, and returns bare file names in the order
// written. A throw stops the run and leaves earlier files on disk.
std::vector<std::string> writeShowSet(const std::string& dir) {
    std::vector<std::string> written;
    auto mesh = [&](const MeshData& m, const std::string& name) {
        m.write(dir + "/" + name);
        written.push_back(name);
    };
    // The sizes fit together: the crystal's 9.44 lies inside the ring's inner edge at 12.5, the
    // pillar circle at 62 lies within the floor's 160, and the dome at 700 encloses all of it.
    mesh(crystal(8.0f), "quorix_core.mesh");
    mesh(torus(13.0f, 0.5f, 64, 10, "quorix_glow.mat"), "quorix_ring.mesh");
    mesh(floorDisc(160.0f, 12, 48), "quorix_floor.mesh");
    mesh(pillar(3.0f, 46.0f), "quorix_pillar.mesh");
    mesh(dome(700.0f, 32, 16), "quorix_dome.mesh");

    // Each material name written below must equal a subset string from a builder: chrome for the
    // crystal, glow for the rings and the pillar band, floor, stone for the pillar and sky for the
    // dome.
    auto text = [&](const std::string& name, const std::string& body) {
        writeText(dir + "/" + name, body);
        written.push_back(name);
    };
    // Lit materials take their diffuse colour from the (white) vertex colour; the look comes
    // from texture, ambient and emissive terms and the added reflection map.
    text("quorix_chrome.mat",
         "<?xml version=\"1.0\"?>\n<material>\n"
         "  <ambient r=\"0.55\" g=\"0.55\" b=\"0.65\"/>\n"
         "  <emissive r=\"0.06\" g=\"0.05\" b=\"0.09\"/>\n"
         "  <specular r=\"1\" g=\"1\" b=\"1\" shinyness=\"0.6\" power=\"24\"/>\n"
         "  <cull mode=\"none\"/>\n"
         "  <texture file=\"quorix_metal.png\"/>\n"
         "  <envmap file=\"quorix_env.png\"/>\n"
         "</material>\n");
    // The rings are drawn before the sky (they follow the centrepiece, the scene's first
    // object), so they write depth: the sky behind must not paint over them.
    text("quorix_glow.mat",
         "<?xml version=\"1.0\"?>\n<!-- light-emitting bands, added onto what lies behind -->\n<material>\n"
         "  <emissive r=\"0.9\" g=\"0.9\" b=\"0.9\"/>\n"
         "  <ambient r=\"0\" g=\"0\" b=\"0\"/>\n"
         "  <cull mode=\"none\"/>\n"
         "  <blend srcblend=\"one\" dstblend=\"one\"/>\n"
         "  <texture file=\"quorix_glow.png\"/>\n"
         "</material>\n");
    text("quorix_floor.mat",
         "<?xml version=\"1.0\"?>\n<material>\n"
         "  <ambient r=\"0.8\" g=\"0.8\" b=\"0.9\"/>\n"
         "  <emissive r=\"0.15\" g=\"0.15\" b=\"0.15\"/>\n"
         "  <cull mode=\"none\"/>\n"
         "  <texture file=\"quorix_floor.png\"/>\n"
         "</material>\n");
    text("quorix_stone.mat",
         "<?xml version=\"1.0\"?>\n<material>\n"
         "  <ambient r=\"0.6\" g=\"0.55\" b=\"0.5\"/>\n"
         "  <cull mode=\"none\"/>\n"
         "  <texture file=\"quorix_stone.png\"/>\n"
         "  <envmap file=\"quorix_env.png\"/>\n"
         "</material>\n");
    text("quorix_sky.mat",
         "<?xml version=\"1.0\"?>\n<!-- the sky shines by itself: full emissive, no depth writes -->\n<material>\n"
         "  <emissive r=\"1\" g=\"1\" b=\"1\"/>\n"
         "  <ambient r=\"0\" g=\"0\" b=\"0\"/>\n"
         "  <zbuffer mode=\"true\" test=\"false\"/>\n"
         "  <cull mode=\"none\"/>\n"
         "  <texture file=\"quorix_sky.jpg\"/>\n"
         "</material>\n");

    // Assembled as one string: a fixed header and objects, eight pillars formatted in a loop, then
    // the lights. The ring rotations are quaternions with x or z = 0.5 = sin 30 degrees and w =
    // cos 30 degrees, each turning 60 degrees about its axis.
    std::string scene =
        "<?xml version=\"1.0\"?>\n"
        "<!-- The quorix hall. The first object is the centrepiece: the show sets its position,\n"
        "     turns it from sync tracks 16 to 18 and pulses its size on track 19. -->\n"
        "<scene>\n"
        "  <ambient r=\"0.18\" g=\"0.18\" b=\"0.24\"/>\n"
        "  <object mesh=\"quorix_core.mesh\">\n"
        "    <position x=\"0\" y=\"0\" z=\"40\"/>\n"
        "    <object mesh=\"quorix_ring.mesh\">\n"
        "      <rotation x=\"0.5\" y=\"0\" z=\"0\" w=\"0.8660254\"/>\n"
        "    </object>\n"
        "    <object mesh=\"quorix_ring.mesh\">\n"
        "      <rotation x=\"0\" y=\"0\" z=\"0.5\" w=\"0.8660254\"/>\n"
        "      <scale x=\"1.35\" y=\"1.35\" z=\"1.35\"/>\n"
        "    </object>\n"
        "  </object>\n"
        "  <object mesh=\"quorix_dome.mesh\">\n"
        "    <position x=\"0\" y=\"0\" z=\"40\"/>\n"
        "  </object>\n"
        "  <object mesh=\"quorix_floor.mesh\">\n"
        "    <position x=\"0\" y=\"-24\" z=\"40\"/>\n"
        "  </object>\n"
        "  <object>\n"
        "    <position x=\"0\" y=\"-24\" z=\"40\"/>\n";
    // Pillars sit at odd multiples of 22.5 degrees on a circle of radius 62, inside the object
    // placed at y = -24 like the floor; i = 0 gives x = 57.281, z = 23.726.
    for (int i = 0; i < 8; ++i) {
        const float a = 2 * pi * (i + 0.5f) / 8;
        char buf[160];
        // Each formatted line is well under the 160 characters of buf.
        std::snprintf(buf, sizeof buf, "    <object mesh=\"quorix_pillar.mesh\"><position x=\"%.3f\" y=\"0\" z=\"%.3f\"/></object>\n",
                      std::cos(a) * 62.0f, std::sin(a) * 62.0f);
        scene += buf;
    }
    scene +=
        "  </object>\n"
        "  <light>\n"
        "    <diffuse r=\"0.9\" g=\"0.5\" b=\"0.25\"/>\n"
        "    <ambient r=\"0.08\" g=\"0.05\" b=\"0.03\"/>\n"
        "    <position x=\"-90\" y=\"60\" z=\"10\"/>\n"
        "  </light>\n"
        "  <light>\n"
        "    <diffuse r=\"0.25\" g=\"0.45\" b=\"0.95\"/>\n"
        "    <ambient r=\"0.03\" g=\"0.05\" b=\"0.08\"/>\n"
        "    <position x=\"100\" y=\"20\" z=\"110\"/>\n"
        "  </light>\n"
        "</scene>\n";
    // The scene goes out under the name from assetnames::scene and is added last to the returned
    // list.
    text(assetnames::scene, scene);
    return written;
}
