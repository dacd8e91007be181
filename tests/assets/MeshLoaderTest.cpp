/*
 * Tests the MESH1 loader with files built by Mesh1Bytes: the magic, a u32 vertex count and raw
 * vertices, a u32 subset count, then for each subset a NUL-ended material name, a u32 triangle
 * count and three u16 indices a triangle. Materials come from the red and blue XML files SetUp
 * writes, loaded through the mesh loader's own material loader. Failures are checked by message
 * prefix, and the loader's handedOut must stay empty after them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DataDir.h"
#include "assets/MeshLoader.h"

namespace {

class MeshLoaderTest : public ::testing::Test {
protected:
    DataDir dir;
    MeshLoader loader;

    void SetUp() override {
        // red and blue differ only in diffuse, so a subset's material shows in its green or blue
        // channel.
        dir.write("red.xml", "<m><diffuse r=\"1\" g=\"0\" b=\"0\"/></m>");
        dir.write("blue.xml", "<m><diffuse r=\"0\" g=\"0\" b=\"1\"/></m>");
    }
};

TEST_F(MeshLoaderTest, ReadsVerticesAndSubsetsInFileOrder) {
    const auto vs = someVertices(4);
    // The empty blue subset has a triangle count of 0 and no index bytes.
    dir.write("quad.mesh", Mesh1Bytes()
                               .vertices(vs)
                               .u32(3)
                               .subset("red.xml", {0, 1, 2, 2, 1, 3})
                               .subset("blue.xml", {})
                               .subset("red.xml", {3, 2, 0})
                               .raw("trailing bytes are ignored")
                               .str());
    const Mesh* mesh = loader.get("quad.mesh");
    ASSERT_EQ(mesh->vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        Vertex expected = vs[i];
        // The loader sets every vertex colour to white; the rest of each vertex must match byte
        // for byte.
        expected.colour = 0xFFFFFFFF;
        EXPECT_EQ(std::memcmp(&mesh->vertices[i], &expected, sizeof(Vertex)), 0) << "vertex " << i;
    }
    ASSERT_EQ(mesh->subsets.size(), 3u);
    EXPECT_EQ(mesh->subsets[0].indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_TRUE(mesh->subsets[1].indices.empty());
    EXPECT_EQ(mesh->subsets[2].indices, (std::vector<std::uint16_t>{3, 2, 0}));
    EXPECT_EQ(mesh->subsets[0].material->diffuse.g, 0.0f);
    EXPECT_EQ(mesh->subsets[1].material->diffuse.b, 1.0f) << "an empty subset still loads its material";
    // Both subsets naming red.xml get the same material, whose handedOut count is 2.
    EXPECT_EQ(mesh->subsets[0].material, mesh->subsets[2].material) << "one material, loaded once";
    EXPECT_EQ(loader.materials.handedOut[mesh->subsets[0].material], 2);
    // Loading alone creates no device buffer.
    EXPECT_EQ(mesh->deviceBuffer, nullptr);
}

TEST_F(MeshLoaderTest, SmallestFileIsAnEmptyMesh) {
    dir.write("empty.mesh", Mesh1Bytes().u32(0).u32(0).str());
    // 5 magic bytes plus two u32 counts make 13 bytes.
    ASSERT_EQ(Mesh1Bytes().u32(0).u32(0).str().size(), 13u);
    const Mesh* mesh = loader.get("empty.mesh");
    EXPECT_TRUE(mesh->vertices.empty());
    EXPECT_TRUE(mesh->subsets.empty());
}

TEST_F(MeshLoaderTest, RejectsBadFilesWithAMessage) {
    const Mesh1Bytes good = Mesh1Bytes().vertices(someVertices(3)).u32(1).subset("red.xml", {0, 1, 2});
    struct Case {
        const char* what;
        std::string bytes;
        const char* reasonStart;
    };
    // Counts larger than the bytes left report an unexpected end, like files cut short.
    const Case cases[] = {
        {"other magic", Mesh1Bytes("MESH2").u32(0).u32(0).str(), "Not a MESH1-file"},
        {"small letters", Mesh1Bytes("mesh1").u32(0).u32(0).str(), "Not a MESH1-file"},
        {"shorter than the magic", "MES", "Not a MESH1-file"},
        {"no vertex count", "MESH1\x01", "Unexpected end of file"},
        {"vertices cut short", Mesh1Bytes().vertices(someVertices(3)).cut(1), "Unexpected end of file"},
        {"no subset count", Mesh1Bytes().vertices(someVertices(3)).str(), "Unexpected end of file"},
        {"huge vertex count", Mesh1Bytes().u32(0xFFFFFFFF).u32(0).str(), "Unexpected end of file"},
        {"huge subset count", Mesh1Bytes().u32(0).u32(0xFFFFFFFF).str(), "Unexpected end of file"},
        {"huge triangle count", Mesh1Bytes().u32(0).u32(1).raw(std::string("red.xml\0", 8)).u32(0x80000000).str(),
         "Unexpected end of file"},
        {"indices cut short", good.cut(1), "Unexpected end of file"},
        {"triangle count cut short", good.cut(7), "Unexpected end of file"},
        {"index equal to the vertex count",
         Mesh1Bytes().vertices(someVertices(3)).u32(1).subset("red.xml", {0, 1, 3}).str(), "Vertex index 3"},
        {"index far out of range",
         Mesh1Bytes().vertices(someVertices(3)).u32(1).subset("red.xml", {65535, 1, 2}).str(), "Vertex index 65535"},
        {"index into an empty vertex array", Mesh1Bytes().u32(0).u32(1).subset("red.xml", {0, 0, 0}).str(),
         "Vertex index 0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "bad" + std::to_string(++n) + ".mesh";
        dir.write(name, c.bytes);
        const std::string prefix = "Failed to load " + name + "\n" + c.reasonStart;
        const std::string error = loadError(loader, name);
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.what << ": " << error;
    }
    // A missing file gives the short File not found reason under the mesh's name.
    EXPECT_EQ(loadError(loader, "absent.mesh"), "Failed to load absent.mesh\nFile not found");
    EXPECT_TRUE(loader.handedOut.empty());
}

TEST_F(MeshLoaderTest, MaterialFailuresPassThroughWithEveryName) {
    dir.write("broken.xml", "<m><texture file=\"nowhere.png\"/></m>");
    dir.write("m.mesh", Mesh1Bytes().vertices(someVertices(3)).u32(1).subset("broken.xml", {0, 1, 2}).str());
    // A material failure inside a mesh keeps all three names, outermost first.
    EXPECT_EQ(loadError(loader, "m.mesh"),
              "Failed to load m.mesh\nFailed to load broken.xml\nFailed to load nowhere.png\nfile not found: nowhere.png");
}

TEST_F(MeshLoaderTest, SubsetRecordsNeedNoAlignment) {
    // One vertex, then material names of odd lengths put each following record at an odd offset.
    dir.write("odd.mesh", Mesh1Bytes()
                              .vertices(someVertices(1))
                              .u32(2)
                              .subset("red.xml", {0, 0, 0})
                              .subset("blue.xml", {0, 0, 0, 0, 0, 0})
                              .str());
    const Mesh* mesh = loader.get("odd.mesh");
    ASSERT_EQ(mesh->subsets.size(), 2u);
    // Six indices are two triangles read from the odd offset.
    EXPECT_EQ(mesh->subsets[1].indices.size(), 6u);
    EXPECT_EQ(mesh->subsets[1].material->diffuse.b, 1.0f);
}

}  // namespace
