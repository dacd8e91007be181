/*
 * Tests SceneLoader, which parses an XML scene into object, light and camera lists in document
 * order with parent links. It fills transforms, colours and pivots from child elements, giving
 * absent attributes their defaults. Meshes are loaded through ResourceCache<Mesh>, so equal mesh
 * names share one object across loaders. Failures stack one "Failed to load" line per level, from
 * the scene down to the missing file. Before each test the fixture writes one material and two
 * meshes, and loadXml writes every scene under a new name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DataDir.h"
#include "assets/SceneLoader.h"

namespace {

class SceneLoaderTest : public ::testing::Test {
protected:
    DataDir dir;
    SceneLoader loader;

    void SetUp() override {
        dir.write("plain.xml", "<m/>");
        // tri.mesh has one subset that uses plain.xml and other.mesh has no subset call, so the
        // two load as distinct meshes.
        dir.write("tri.mesh", Mesh1Bytes().vertices(someVertices(3)).u32(1).subset("plain.xml", {0, 1, 2}).str());
        dir.write("other.mesh", Mesh1Bytes().vertices(someVertices(3)).u32(0).str());
    }

    Scene& loadXml(const std::string& xml) {
        // The loader caches by name, so reusing a name would return the scene parsed first instead
        // of the new XML.
        const std::string name = "s" + std::to_string(++count_) + ".scene";
        dir.write(name, xml);
        Scene* s = loader.get(name);
        EXPECT_NE(s, nullptr);
        return *s;
    }

private:
    int count_ = 0;
};

TEST_F(SceneLoaderTest, EmptyRootGivesTheInitialScene) {
    // The root element's name is not checked, and a position directly under the root changes
    // nothing.
    const Scene& s = loadXml("<anything><position x=\"5\"/></anything>");
    EXPECT_TRUE(s.objects.empty());
    EXPECT_TRUE(s.cameras.empty());
    EXPECT_TRUE(s.lights.empty());
    EXPECT_EQ(s.ambient, (ColorF{0.1f, 0.1f, 0.1f, 1}));
    EXPECT_FALSE(s.fogEnable);
    EXPECT_EQ(s.fogColor, (ColorF{0, 0, 0, 1}));
    EXPECT_EQ(s.fogStart, 0.0f);
    EXPECT_EQ(s.fogEnd, 1000.0f);
}

TEST_F(SceneLoaderTest, NodesAreListedInDocumentOrderWithTheirParents) {
    // The XML comments name the nodes. Objects are listed by where their opening tags appear, so D
    // (inside L1) comes before C, and the bare text "object light" adds no node.
    const Scene& s = loadXml(R"(<scene>
        <object mesh="tri.mesh"><!-- A -->
          <object mesh=""><!-- B -->
            <light><!-- L1 --><object/><!-- D --></light>
          </object>
        </object>
        <light><!-- L2 --></light>
        <object mesh="other.mesh"/><!-- C -->
        object light
      </scene>)");
    ASSERT_EQ(s.objects.size(), 4u);
    ASSERT_EQ(s.lights.size(), 2u);
    const MeshNode *a = s.objects[0], *b = s.objects[1], *d = s.objects[2], *c = s.objects[3];
    const Light *l1 = s.lights[0], *l2 = s.lights[1];
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(l1->parent, b);
    EXPECT_EQ(d->parent, l1) << "an object nested in a light has the light as parent";
    EXPECT_EQ(l2->parent, nullptr);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_NE(a->mesh, nullptr);
    EXPECT_EQ(b->mesh, nullptr) << "an empty mesh attribute makes a plain node";
    EXPECT_EQ(d->mesh, nullptr);
    EXPECT_NE(c->mesh, nullptr);
    EXPECT_NE(c->mesh, a->mesh);
    for (const MeshNode* o : s.objects) {
        EXPECT_TRUE(o->visible);
        EXPECT_EQ(o->pivot, Matrix4::identity());
    }
}

TEST_F(SceneLoaderTest, AbsentAttributesTakeTheirDefaults) {
    const Scene& s = loadXml(R"(<s>
        <object><position x="5"/><scale y="2"/><rotation w="-1"/></object>
        <object><position x="1" y="2" z="3"/><position z="7"/><rotation x="0.5" w="-0.5"/></object>
        <object><scale/></object>
      </s>)");
    ASSERT_EQ(s.objects.size(), 3u);
    const Transform& t0 = s.objects[0]->transform;
    EXPECT_EQ(t0.position, (Vec3{5, 0, 0}));
    EXPECT_EQ(t0.scale, (Vec3{1, 2, 1}));
    // Written values come out negated: w="-1" gives (−0,−0,−0,1), which equals (0,0,0,1) under
    // float comparison but keeps negative zeros. Likewise x=0.5, w=-0.5 gives (−0.5,0,0,0.5).
    EXPECT_EQ(t0.rotation, Quaternion::raw(0, 0, 0, 1));
    EXPECT_TRUE(std::signbit(t0.rotation.x)) << "the negated zeros stay negative";
    const Transform& t1 = s.objects[1]->transform;
    // The second position element replaces the first whole, so x and y go back to 0 and only z=7
    // remains.
    EXPECT_EQ(t1.position, (Vec3{0, 0, 7})) << "a later element wins, absent attributes reset";
    EXPECT_EQ(t1.rotation, Quaternion::raw(-0.5f, 0, 0, 0.5f)) << "not normalised";
    EXPECT_EQ(s.objects[2]->transform, Transform{});
}

TEST_F(SceneLoaderTest, ColoursAndAmbientGoWhereTheyBelong) {
    const Scene& s = loadXml(R"(<s>
        <ambient r="0.5" b="0"/>
        <object><ambient r="0"/></object>
        <light><diffuse g="0.5"/><ambient r="0.25"/><specular a="0"/></light>
        <light/>
      </s>)");
    // Green is absent from the scene's ambient element and takes 1. The ambient inside the object
    // does not reach the scene.
    EXPECT_EQ(s.ambient, (ColorF{0.5f, 1, 0, 1}));
    ASSERT_EQ(s.lights.size(), 2u);
    EXPECT_EQ(s.lights[0]->diffuse, (ColorF{1, 0.5f, 1, 1}));
    EXPECT_EQ(s.lights[0]->ambient, (ColorF{0.25f, 1, 1, 1}));
    EXPECT_EQ(s.lights[0]->specular, (ColorF{1, 1, 1, 0}));
    EXPECT_EQ(s.lights[1]->diffuse, (ColorF{1, 1, 1, 1}));
    // Within a present colour element an absent channel defaults to 1. A light with no elements
    // gets white diffuse, 0.05 grey ambient and black specular.
    EXPECT_EQ(s.lights[1]->ambient, (ColorF{0.05f, 0.05f, 0.05f, 1}));
    EXPECT_EQ(s.lights[1]->specular, (ColorF{0, 0, 0, 1}));
}

TEST_F(SceneLoaderTest, LastPivotBecomesTheComposedMatrix) {
    const Scene& s = loadXml(R"(<s><object>
        <pivot><position x="9"/></pivot>
        <pivot><position x="1" y="2" z="3"/><scale x="2" y="2" z="2"/></pivot>
        <position x="4"/>
      </object></s>)");
    // Only the last pivot counts, composed from its position, an identity rotation and its scale.
    EXPECT_EQ(s.objects[0]->pivot, compose({1, 2, 3}, Quaternion(), {2, 2, 2}));
    EXPECT_EQ(s.objects[0]->transform.position, (Vec3{4, 0, 0})) << "the pivot's position is not the node's";
}

TEST_F(SceneLoaderTest, ObjectsNamingOneMeshShareIt) {
    const Scene& s = loadXml("<s><object mesh=\"tri.mesh\"/><object mesh=\"tri.mesh\"/></s>");
    EXPECT_EQ(s.objects[0]->mesh, s.objects[1]->mesh);
    EXPECT_EQ(loader.meshes.handedOut.size(), 1u);
    // handedOut maps each mesh to its hand-out count: one mesh, handed out for two nodes.
    EXPECT_EQ(loader.meshes.handedOut.begin()->second, 2);
    // A second scene through another loader shares the mesh too.
    SceneLoader other;
    dir.write("again.scene", "<s><object mesh=\"tri.mesh\"/></s>");
    EXPECT_EQ(other.get("again.scene")->objects[0]->mesh, s.objects[0]->mesh);
    // Two hand-outs through loader plus one through the scene of other give 3.
    EXPECT_EQ(ResourceCache<Mesh>::refCounts[s.objects[0]->mesh], 3);
}

TEST_F(SceneLoaderTest, FailuresNameEveryLevel) {
    dir.write("tex.xml", "<m><diffuse/><texture file=\"lost.png\"/></m>");
    dir.write("textured.mesh", Mesh1Bytes().vertices(someVertices(3)).u32(1).subset("tex.xml", {0, 1, 2}).str());
    dir.write("world.scene", "<s><object mesh=\"tri.mesh\"/><object><object mesh=\"textured.mesh\"/></object></s>");
    EXPECT_EQ(loadError(loader, "world.scene"),
              "Failed to load world.scene\n"
              "Failed to load textured.mesh\n"
              "Failed to load tex.xml\n"
              "Failed to load lost.png\n"
              "file not found: lost.png");

    dir.write("broken.scene", "<s>\n<object>\n</s>");
    EXPECT_EQ(loadError(loader, "broken.scene").rfind("Failed to load broken.scene\nline 3: ", 0), 0u);
    dir.write("nothing.scene", "<?xml version=\"1.0\"?>\n<!-- no element -->\n");
    EXPECT_EQ(loadError(loader, "nothing.scene").rfind("Failed to load nothing.scene\n", 0), 0u);
    EXPECT_EQ(loadError(loader, "absent.scene"), "Failed to load absent.scene\nFile not found");

    std::string deep = "<s>";
    // A 5000-level nesting must fail with a message containing "nested deeper". After every
    // failure above, the loader holds no hand-out.
    for (int i = 0; i < 5000; ++i) deep += "<object>";
    for (int i = 0; i < 5000; ++i) deep += "</object>";
    dir.write("deep.scene", deep + "</s>");
    EXPECT_NE(loadError(loader, "deep.scene").find("nested deeper"), std::string::npos);
    EXPECT_TRUE(loader.handedOut.empty());
}

TEST_F(SceneLoaderTest, NodesAddedByCodeOutliveTheScene) {
    Camera camera;
    Light light;
    {
        SceneLoader local;
        dir.write("small.scene", "<s><object/><light/></s>");
        Scene* s = local.get("small.scene");
        s->cameras.push_back(&camera);
        s->lights.push_back(&light);
        // Only the two nodes read from the file are owned. The camera and light pushed by code are
        // listed but not owned, so destroying the scene leaves them alone.
        EXPECT_EQ(s->ownedNodes.size(), 2u);
    }
    // The scene and its file nodes are gone (the sanitizer build checks the memory); the
    // nodes added by code are untouched.
    light.diffuse.r = 0.5f;
    EXPECT_EQ(camera.fov, 60.0f);
}

}  // namespace
