// The generated show folder: every file the show asks for is found through the packed file
// system, byte for byte what the generator wrote, and the 3D set's files are well formed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <tinyxml.h>

#include "ShowFiles.h"
#include "assets/ArchiveSettings.h"
#include "assets/PackFS.h"
#include "support/TempFolder.h"

using namespace showfiles;
namespace fs = std::filesystem;

namespace {

// One mesh as readMesh reads it: the vertex count and, for each subset in file order, its material
// name and its triangle count.
struct MeshInfo {
    std::uint32_t vertices = 0;
    std::vector<std::string> materials;
    std::vector<std::uint32_t> triangles;
};

// Reads a MESH1 file strictly: every count must match the bytes that follow.
MeshInfo readMesh(const std::vector<unsigned char>& b, const std::string& name) {
    std::size_t at = 0;
    // Throws before any read that would run past the buffer; every memcpy below is guarded by it.
    auto need = [&](std::size_t n) {
        if (at + n > b.size()) throw std::string(name + ": truncated");
    };
    auto u32 = [&]() {
        need(4);
        std::uint32_t v;
        // Host byte order, the same as the generator's.
        std::memcpy(&v, &b[at], 4);
        at += 4;
        return v;
    };
    need(5);
    if (std::memcmp(b.data(), "MESH1", 5) != 0) throw std::string(name + ": not MESH1");
    at = 5;
    MeshInfo m;
    m.vertices = u32();
    for (std::uint32_t i = 0; i < m.vertices; ++i) {
        need(36);
        float f[9];
        std::memcpy(f, &b[at], 36);
        at += 36;
        // f[3..5] are checked as a unit vector below; f[6] is skipped because its bits, read as a
        // float, may be NaN or infinite.
        for (int k : {0, 1, 2, 3, 4, 5, 7, 8}) {  // f[6] holds the colour bits
            if (!std::isfinite(f[k])) throw std::string(name + ": non-finite vertex value");
        }
        const float len = std::sqrt(f[3] * f[3] + f[4] * f[4] + f[5] * f[5]);
        // The tolerance of 1e-3 allows rounding, but it rejects zero vectors and normals that were
        // never normalised.
        if (std::fabs(len - 1.0f) > 1e-3f) throw std::string(name + ": normal not of unit length");
    }
    const std::uint32_t subsets = u32();
    for (std::uint32_t s = 0; s < subsets; ++s) {
        // The material name runs to the next zero byte; with no zero byte left, the file is
        // rejected instead of being read past its end.
        const auto end = std::find(b.begin() + static_cast<long>(at), b.end(), 0);
        if (end == b.end()) throw std::string(name + ": unterminated material name");
        m.materials.emplace_back(b.begin() + static_cast<long>(at), end);
        at = static_cast<std::size_t>(end - b.begin()) + 1;
        const std::uint32_t tris = u32();
        m.triangles.push_back(tris);
        // The size is computed in size_t, so a huge triangle count fails here instead of
        // overflowing.
        need(6 * static_cast<std::size_t>(tris));
        for (std::uint32_t i = 0; i < tris * 3; ++i) {
            std::uint16_t idx;
            std::memcpy(&idx, &b[at + 2 * i], 2);
            // The indices are 16-bit, and each must name an existing vertex.
            if (idx >= m.vertices) throw std::string(name + ": index past the vertices");
        }
        at += 6 * static_cast<std::size_t>(tris);
    }
    // Requiring the exact end catches counts that are too small as well as extra data.
    if (at != b.size()) throw std::string(name + ": trailing bytes");
    return m;
}

// Parses the whole file as text and throws on any XML error or a missing root, so callers may
// dereference FirstChildElement() without a check.
TiXmlDocument parseXml(const std::string& path) {
    TiXmlDocument doc;
    const std::vector<unsigned char> bytes = readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    doc.Parse(text.c_str());
    if (doc.Error()) throw std::string(path + ": " + doc.ErrorDesc());
    if (!doc.FirstChildElement()) throw std::string(path + ": no root element");
    return doc;
}

// Walks depth-first in document order, descending only into object and light elements. Objects
// with no mesh attribute or an empty one are skipped, and repeated meshes are kept, left for the
// caller to deduplicate.
void collectMeshes(const TiXmlElement* e, std::vector<std::string>& meshes) {
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (c->ValueStr() == "object" && c->Attribute("mesh") && *c->Attribute("mesh")) meshes.push_back(c->Attribute("mesh"));
        if (c->ValueStr() == "object" || c->ValueStr() == "light") collectMeshes(c, meshes);
    }
}

// Everything the scene pulls in: meshes, their materials, the materials' textures.
std::vector<std::string> sceneDependencies() {
    // A set drops repeats (a material shared by two meshes is listed once), and the result comes
    // out sorted by name.
    std::set<std::string> files;
    const TiXmlDocument scene = parseXml(assetDir + "/quorix.scene");
    std::vector<std::string> meshes;
    collectMeshes(scene.FirstChildElement(), meshes);
    for (const std::string& mesh : meshes) {
        files.insert(mesh);
        for (const std::string& mat : readMesh(readFile(assetDir + "/" + mesh), mesh).materials) {
            files.insert(mat);
            const TiXmlDocument doc = parseXml(assetDir + "/" + mat);
            // Only direct children of the material's root count, and only texture and envmap
            // elements that have a file attribute.
            for (const TiXmlElement* c = doc.FirstChildElement()->FirstChildElement(); c; c = c->NextSiblingElement())
                if ((c->ValueStr() == "texture" || c->ValueStr() == "envmap") && c->Attribute("file")) files.insert(c->Attribute("file"));
        }
    }
    return {files.begin(), files.end()};
}

// Fixture that runs each test from the show folder, where PackFS, "data/" and "rizoda.ra" resolve
// as they do for the show.
class InShowFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(showDir);
    }
    // gtest calls TearDown even after an ASSERT ends the test body early, so later tests start in
    // the original directory.
    void TearDown() override { fs::current_path(previous_); }

private:
    fs::path previous_;
};

}  // namespace

// Covers the start-up names plus every scene dependency, each opened through PackFS the way the
// show opens it.
TEST_F(InShowFolder, EveryFileTheShowOpensIsFoundAndMatchesTheGeneratedOne) {
    std::vector<std::string> names = startupNames();
    const std::vector<std::string> deps = sceneDependencies();
    names.insert(names.end(), deps.begin(), deps.end());
    // More than six dependencies means the scene really pulled in meshes, their materials and
    // their textures, not just a mesh or two.
    ASSERT_GT(deps.size(), 6u) << "the scene should pull in meshes, materials and textures";
    for (const std::string& name : names) {
        MemFile* f = PackFS::open(name.c_str());
        // ASSERT stops the test here, so f is never dereferenced when null.
        ASSERT_NE(f, nullptr) << name << " is not found from the show folder";
        const std::vector<unsigned char> expected = readFile(assetDir + "/" + name);
        EXPECT_EQ(std::vector<unsigned char>(f->data, f->data + f->size), expected) << name;
        // Closed after the comparison; a failed EXPECT above does not skip this.
        PackFS::close(f);
    }
    EXPECT_TRUE(fs::is_regular_file("data/" + syncName)) << "the sync file is read from data/ directly";
}

TEST_F(InShowFolder, OnlyTheSyncFileIsLooseTheRestIsInTheArchive) {
    ASSERT_TRUE(fs::is_regular_file("rizoda.ra"));
    std::vector<std::string> loose;
    // directory_iterator order is unspecified; that does not matter here, since exactly one entry
    // is expected.
    for (const auto& e : fs::directory_iterator("data")) loose.push_back(e.path().filename().string());
    EXPECT_EQ(loose, std::vector<std::string>{syncName});
}

TEST_F(InShowFolder, ArchivePassesItsTestAndTheIndependentUnpackerExtractsEveryMember) {
    std::vector<std::string> names;
    std::ifstream list(genDir + "/assets.list");
    for (std::string line; std::getline(list, line);) names.push_back(line);
    // More than 50 members keeps the loops below from passing over a short or missing list.
    ASSERT_GT(names.size(), 50u);

    // The archiver's self-test must count every listed member as passed.
    EXPECT_NE(run(shellQuoted(rarTool) + " test rizoda.ra").find(std::to_string(names.size()) + " passed, 0 failed"), std::string::npos);
    // Every member is encrypted.
    const std::string listing = run(shellQuoted(rarTool) + " list rizoda.ra");
    for (const std::string& n : names) {
        // Finds the member's first line in the listing (name followed by a space) and looks for
        // "encrypted" only up to that line's end.
        const auto line = listing.find(n + " ");
        ASSERT_NE(line, std::string::npos) << n;
        EXPECT_NE(listing.substr(line, listing.find('\n', line) - line).find("encrypted"), std::string::npos) << n;
    }

    // lsar and unar are a separate unpacker, so the archive is checked against a reader other than
    // the show's own.
    const std::string lsar = run("lsar rizoda.ra");
    for (const std::string& n : names) EXPECT_NE(lsar.find("\n" + n + "\n"), std::string::npos) << n << " not listed by lsar";
    const velmora_test::TempFolder unpacked("unar");
    const fs::path out = unpacked.path();
    // The archive password comes from ArchiveSettings; unar extracts every member into a fresh
    // temporary folder, and run throws if unar fails.
    run("unar -q -f -D -p " + shellQuoted(ArchiveSettings::password()) + " -o " + shellQuoted(out.string()) + " rizoda.ra");
    for (const std::string& n : names) {
        ASSERT_TRUE(fs::exists(out / n)) << n;
        // Each member is compared byte for byte with the generated asset it was packed from.
        EXPECT_EQ(readFile((out / n).string()), readFile(assetDir + "/" + n)) << n;
    }
}

TEST(ShowSet, MeshesAreWellFormedAndNameLoadableMaterials) {
    // The only values a material may use for its cull mode, z-buffer mode and blend factors; an
    // attribute that is absent is not checked.
    const std::set<std::string> cull = {"none", "cw", "ccw"}, zmode = {"false", "true", "usew"};
    const std::set<std::string> blend = {"zero", "one", "srccolor", "invsrccolor", "srcalpha", "invsrcalpha", "destalpha",
                                         "invdestalpha", "destcolor", "invdestcolor", "srcalphasat", "bothsrcalpha",
                                         "bothinvsrcalpha", "blendfactor", "invblendfactor"};
    int textured = 0, reflective = 0;
    // Dispatches on the extension; .png and other texture files are skipped here.
    for (const std::string& name : sceneDependencies()) {
        const std::string ext = name.substr(name.rfind('.'));
        if (ext == ".mesh") {
            const MeshInfo m = readMesh(readFile(assetDir + "/" + name), name);
            EXPECT_GT(m.vertices, 0u) << name;
            ASSERT_FALSE(m.triangles.empty()) << name;
            // Every subset must draw at least one triangle.
            for (std::uint32_t t : m.triangles) EXPECT_GT(t, 0u) << name;
        } else if (ext == ".mat") {
            const TiXmlDocument doc = parseXml(assetDir + "/" + name);
            for (const TiXmlElement* c = doc.FirstChildElement()->FirstChildElement(); c; c = c->NextSiblingElement()) {
                const std::string el = c->ValueStr();
                if (el == "cull" && c->Attribute("mode")) {
                    EXPECT_TRUE(cull.count(c->Attribute("mode"))) << name;
                }
                if (el == "zbuffer" && c->Attribute("mode")) {
                    EXPECT_TRUE(zmode.count(c->Attribute("mode"))) << name;
                }
                for (const char* a : {"srcblend", "dstblend"}) {
                    if (el == "blend" && c->Attribute(a)) {
                        EXPECT_TRUE(blend.count(c->Attribute(a))) << name;
                    }
                }
                // Counted over all materials together: at least one texture and at least one
                // environment map must appear somewhere in the set.
                textured += el == "texture";
                reflective += el == "envmap";
            }
        }
    }
    EXPECT_GT(textured, 0);
    EXPECT_GT(reflective, 0);
}

TEST(ShowSet, SceneStartsWithTheCentrepieceAndIsLit) {
    const TiXmlDocument scene = parseXml(assetDir + "/quorix.scene");
    // Only direct children of the root are searched, so the first object is the first top-level
    // one.
    const TiXmlElement* first = scene.FirstChildElement()->FirstChildElement("object");
    ASSERT_NE(first, nullptr);
    // The show moves, turns and pulses the first object: it must carry a mesh of its own.
    ASSERT_NE(first->Attribute("mesh"), nullptr);
    EXPECT_EQ(std::string(first->Attribute("mesh")), "quorix_core.mesh");
    // At least one top-level light must exist.
    EXPECT_NE(scene.FirstChildElement()->FirstChildElement("light"), nullptr);
}
