/*
 * Tests the material loader against XML files written into a temporary data folder: defaults,
 * colour channels, the specular element, keywords mapped to numbered device values, the depth
 * flag, error texts, nesting limits and texture failures. Each loadXml call writes a fresh
 * numbered file, so every body is loaded under a name the loader has not seen. Failure tests
 * compare the text thrown by get, which names the file on its first line and gives the reason on
 * the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "DataDir.h"
#include "assets/MaterialLoader.h"

namespace {

class MaterialLoaderTest : public ::testing::Test {
protected:
    DataDir dir;
    MaterialLoader loader;

    const Material& loadXml(const std::string& body) {
        // The counter yields m1.xml, m2.xml and so on, one new file a call.
        const std::string name = "m" + std::to_string(++count_) + ".xml";
        // The root's name is not checked: other tests use <m> and <anything>.
        dir.write(name, "<material>" + body + "</material>");
        Material* m = loader.get(name);
        EXPECT_NE(m, nullptr);
        return *m;
    }

private:
    int count_ = 0;
};

// The values of a material whose XML sets nothing: black emissive and specular, ambient 0.1 with
// alpha 1, white diffuse, power 1, no textures, lighting and depth test on, zbuffer mode 1, cull
// 3, blends 2 and 1.
void expectDefaults(const Material& m) {
    EXPECT_EQ(m.emissive, (ColorF{0, 0, 0, 0}));
    EXPECT_EQ(m.ambient, (ColorF{0.1f, 0.1f, 0.1f, 1}));
    EXPECT_EQ(m.diffuse, (ColorF{1, 1, 1, 1}));
    EXPECT_EQ(m.specular, (ColorF{0, 0, 0, 0}));
    EXPECT_EQ(m.power, 1.0f);
    EXPECT_EQ(m.shinyness, 0.0f);
    EXPECT_EQ(m.texture, nullptr);
    EXPECT_EQ(m.envmap, nullptr);
    EXPECT_TRUE(m.lighting);
    EXPECT_EQ(m.zbufferMode, 1);
    EXPECT_TRUE(m.zbufferTest);
    EXPECT_EQ(m.cullMode, 3);
    EXPECT_EQ(m.srcBlend, 2);
    EXPECT_EQ(m.dstBlend, 1);
    EXPECT_EQ(m.stateBlock, nullptr);
}

TEST_F(MaterialLoaderTest, EmptyRootAndTheDefaultMaterialHoldTheDefaults) {
    // defaultMaterial and an empty root must agree.
    expectDefaults(defaultMaterial());
    expectDefaults(loadXml(""));
    // Declarations and comments before the root, unknown elements, text and deeper elements
    // change nothing.
    dir.write("noise.xml",
              "<?xml version=\"1.0\"?><!-- ambient --><anything>text<unknown r=\"0\"/>"
              "<group><diffuse r=\"0\"/></group><!-- <diffuse r=\"0\"/> --></anything>");
    // Only direct children of the root are read: the diffuse inside group and the one inside the
    // comment leave diffuse white.
    expectDefaults(*loader.get("noise.xml"));
}

TEST_F(MaterialLoaderTest, ColourElementsReadAbsentChannelsAsOne) {
    // Each absent channel reads as 1, not as the default's value, so naming the element replaces
    // all four channels.
    EXPECT_EQ(loadXml("<ambient r=\"0.5\"/>").ambient, (ColorF{0.5f, 1, 1, 1}));
    EXPECT_EQ(loadXml("<emissive g=\"0.25\" a=\"0\"/>").emissive, (ColorF{1, 0.25f, 1, 0}));
    EXPECT_EQ(loadXml("<diffuse r=\"0.1\" g=\"0.2\" b=\"0.3\" a=\"0.4\"/>").diffuse, (ColorF{0.1f, 0.2f, 0.3f, 0.4f}));
    // atof: leading blanks skipped, the numeric prefix counts, no number reads as 0.
    EXPECT_EQ(loadXml("<diffuse r=\"  2.5xyz\" g=\"abc\"/>").diffuse, (ColorF{2.5f, 0, 1, 1}));
    // The later element wins.
    EXPECT_EQ(loadXml("<diffuse r=\"0\"/><diffuse g=\"0\"/>").diffuse, (ColorF{1, 0, 1, 1}));
}

TEST_F(MaterialLoaderTest, SpecularAlwaysSetsAllSixValues) {
    // An empty specular makes the colour white but still sets shinyness 0 and power 1.
    const Material& empty = loadXml("<specular/>");
    EXPECT_EQ(empty.specular, (ColorF{1, 1, 1, 1}));
    EXPECT_EQ(empty.shinyness, 0.0f);
    EXPECT_EQ(empty.power, 1.0f);
    const Material& full = loadXml("<specular r=\"0.5\" g=\"0.25\" b=\"0\" a=\"0.5\" shinyness=\"0.75\" power=\"20\"/>");
    EXPECT_EQ(full.specular, (ColorF{0.5f, 0.25f, 0, 0.5f}));
    EXPECT_EQ(full.shinyness, 0.75f);
    EXPECT_EQ(full.power, 20.0f);
    // A later specular without shinyness or power puts them back to 0 and 1 instead of keeping 3
    // and 9.
    const Material& reset = loadXml("<specular shinyness=\"3\" power=\"9\"/><specular r=\"0\"/>");
    EXPECT_EQ(reset.shinyness, 0.0f);
    EXPECT_EQ(reset.power, 1.0f);
}

TEST_F(MaterialLoaderTest, KeywordsMapToDeviceValues) {
    struct Case {
        const char* xml;
        std::int32_t Material::*field;
        std::int32_t expected;
    };
    // Each case names its field by member pointer. An element with no mode attribute keeps the
    // earlier value, and setting only dstblend leaves srcBlend at 2.
    const Case cases[] = {
        {"<zbuffer mode=\"false\"/>", &Material::zbufferMode, 0},
        {"<zbuffer mode=\"true\"/>", &Material::zbufferMode, 1},
        {"<zbuffer mode=\"usew\"/>", &Material::zbufferMode, 2},
        {"<zbuffer mode=\"false\"/><zbuffer/>", &Material::zbufferMode, 0},
        {"<cull mode=\"none\"/>", &Material::cullMode, 1},
        {"<cull mode=\"cw\"/>", &Material::cullMode, 2},
        {"<cull mode=\"ccw\"/>", &Material::cullMode, 3},
        {"<cull mode=\"none\"/><cull/>", &Material::cullMode, 1},
        {"<blend dstblend=\"one\"/>", &Material::srcBlend, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(loadXml(c.xml).*c.field, c.expected) << c.xml;

    // The fifteen keywords map to 1 to 15 in this order for both attributes; srcalpha, at index 4,
    // gives 5.
    const char* blends[] = {"zero",         "one",          "srccolor",    "invsrccolor",     "srcalpha",
                            "invsrcalpha",  "destalpha",    "invdestalpha", "destcolor",      "invdestcolor",
                            "srcalphasat",  "bothsrcalpha", "bothinvsrcalpha", "blendfactor", "invblendfactor"};
    for (int i = 0; i < 15; ++i) {
        const std::string src = std::string("<blend srcblend=\"") + blends[i] + "\"/>";
        const std::string dst = std::string("<blend dstblend=\"") + blends[i] + "\"/>";
        EXPECT_EQ(loadXml(src).srcBlend, i + 1) << blends[i];
        EXPECT_EQ(loadXml(dst).dstBlend, i + 1) << blends[i];
    }
}

TEST_F(MaterialLoaderTest, DepthWriteIsOffOnlyForFalse) {
    // Only the exact lowercase false turns the flag off; "no" and "FALSE" keep it on.
    EXPECT_FALSE(loadXml("<zbuffer test=\"false\"/>").zbufferTest);
    EXPECT_TRUE(loadXml("<zbuffer test=\"no\"/>").zbufferTest);
    EXPECT_TRUE(loadXml("<zbuffer test=\"FALSE\"/>").zbufferTest);
    // A later zbuffer without test turns it back on, unlike mode, which keeps its earlier value.
    EXPECT_TRUE(loadXml("<zbuffer test=\"false\"/><zbuffer/>").zbufferTest);
}

TEST_F(MaterialLoaderTest, FailuresNameTheMaterial) {
    struct Case {
        const char* body;
        const char* reason;
    };
    // Keywords are case-sensitive; a bad mode fails even beside a valid test; srcblend is checked
    // before dstblend, so the first blend case reports srcblend; an empty keyword fails.
    const Case cases[] = {
        {"<zbuffer mode=\"TRUE\"/>", "invalid zbuffer mode"},
        {"<zbuffer mode=\"bogus\" test=\"false\"/>", "invalid zbuffer mode"},
        {"<cull mode=\"CW\"/>", "invalid cull mode"},
        {"<blend srcblend=\"One\" dstblend=\"nope\"/>", "invalid srcblend"},
        {"<blend srcblend=\"one\" dstblend=\"nope\"/>", "invalid dstblend"},
        {"<blend dstblend=\"\"/>", "invalid dstblend"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "bad" + std::to_string(++n) + ".xml";
        dir.write(name, std::string("<m>") + c.body + "</m>");
        EXPECT_EQ(loadError(loader, name), "Failed to load " + name + "\n" + c.reason) << c.body;
    }
    EXPECT_EQ(loadError(loader, "absent.xml"), "Failed to load absent.xml\nFile not found");
    // After every failed load handedOut is still empty.
    EXPECT_TRUE(loader.handedOut.empty());
}

TEST_F(MaterialLoaderTest, MalformedAndEmptyDocumentsFailWithAMessage) {
    dir.write("broken.xml", "<m>\n<diffuse r=\"1\">\n</m>\n");
    const std::string broken = loadError(loader, "broken.xml");
    EXPECT_EQ(broken.rfind("Failed to load broken.xml\nline 3: ", 0), 0u) << broken;

    dir.write("comment.xml", "<!-- nothing but a comment -->");
    // A document with no root element fails, whatever reason the parser gives after the first
    // line.
    EXPECT_EQ(loadError(loader, "comment.xml").rfind("Failed to load comment.xml\n", 0), 0u);
    dir.write("empty.xml", "");
    EXPECT_EQ(loadError(loader, "empty.xml").rfind("Failed to load empty.xml\n", 0), 0u);
}

TEST_F(MaterialLoaderTest, DeepNestingIsRefusedAndHugeDocumentsLoad) {
    std::string deep;
    // 100000 open tags exceed the nesting limit and must fail with the nested-deeper message.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    dir.write("deep.xml", deep);
    const std::string error = loadError(loader, "deep.xml");
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error.substr(0, 200);

    // Nesting within the limit, wide documents and nesting hidden in comments are fine.
    std::string fine = "<m>";
    for (int i = 0; i < 200; ++i) fine += "<g>";
    for (int i = 0; i < 200; ++i) fine += "</g>";
    fine += "<!--";
    for (int i = 0; i < 1000; ++i) fine += "<a>";
    fine += "-->";
    // The > inside a quoted attribute does not end the tag; 20000 siblings make the file wide but
    // shallow.
    for (int i = 0; i < 20000; ++i) fine += "<unknown x=\"a>b\"/>";
    fine += "<diffuse r=\"0.5\"/></m>";
    dir.write("wide.xml", fine);
    // The diffuse after all that is still read as a direct child of the root.
    EXPECT_EQ(loader.get("wide.xml")->diffuse.r, 0.5f);
}

TEST_F(MaterialLoaderTest, MissingTextureFailsWithBothNames) {
    EXPECT_EQ(loadError(loader, "none.xml"), "Failed to load none.xml\nFile not found");
    dir.write("t.xml", "<m><texture file=\"gone.png\"/></m>");
    // Texture errors nest: the material's line, then the image's own Failed to load line and its
    // lowercase reason.
    EXPECT_EQ(loadError(loader, "t.xml"),
              "Failed to load t.xml\nFailed to load gone.png\nfile not found: gone.png");
    // texture and envmap without a file attribute load and leave both pointers null.
    dir.write("nofile.xml", "<m><texture/><envmap/></m>");
    const Material* m = loader.get("nofile.xml");
    EXPECT_EQ(m->texture, nullptr);
    EXPECT_EQ(m->envmap, nullptr);
}

}  // namespace
