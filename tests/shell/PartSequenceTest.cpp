/*
 * Drives PartSequence frame by frame over the OverlayFixture's recording device, checking what
 * each part draws and how the sync tracks steer it. SetUp puts one rod mesh in the scene as the
 * centrepiece. It then builds the swarm, the ShowStage that wires camera and light into scene and
 * swarm, the overlays and speech scenes, and finally the sequence over all of them. Tracks come
 * from text: a row count, then for each track its keys as row and value, optionally ramping to the
 * next key. Track 0 picks the part, and the other numbered tracks steer formation, scale, morph
 * time, camera, rod count, rotation and pulse.
 */
#include <cmath>
#include <cstring>
#include <numbers>

#include "OverlayFixture.h"
#include "effects/RodSwarm.h"
#include "render/Scene.h"
#include "shell/CameraTracks.h"
#include "shell/PartSequence.h"

namespace {

// The part sequence over a recording device: a one-object scene, the swarm, the overlays and
// the speech scenes, driven by sync tracks written in the sync tool's text form.
class PartSequenceTest : public OverlayFixture {
protected:
    // The centrepiece must be in the scene before ShowStage is built, because a stage over an
    // empty scene throws.
    void SetUp() override {
        OverlayFixture::SetUp();
        RodSwarm::buildRod(centrepieceMesh, 4.0f, 0xFFFFFFFFu);
        centrepiece.mesh = &centrepieceMesh;
        scene.objects.push_back(&centrepiece);
        swarm = std::make_unique<RodSwarm>();
        stage = std::make_unique<ShowStage>(scene, *swarm);
        overlays = std::make_unique<FlashOverlays>(overlayImages());
        speech = std::make_unique<SpeechScenes>(speechImages());
        sequence = std::make_unique<PartSequence>(scene, *swarm, *stage, *overlays, *speech);
    }
    void TearDown() override {
        // Teardown runs in reverse order of construction, sequence first, before the fixture's own
        // teardown.
        sequence.reset();
        stage.reset();
        swarm.reset();
        OverlayFixture::TearDown();
    }

    // One frame as the entry point runs it: select, then draw.
    int frame(SyncTracks& tracks, float row) {
        // Clearing the log first means every check after frame() sees only this frame's calls.
        device.clearLog();
        tracks.setRow(row);
        const int intRow = static_cast<int>(row);
        // Selection uses the truncated row; drawing gets both the fractional row and the whole
        // row.
        const int part = sequence->selectPart(tracks, intRow);
        sequence->drawPart(part, row, intRow, tracks);
        return part;
    }
    std::vector<D3DCOLOR> clearColours() const {
        std::vector<D3DCOLOR> colours;
        for (const auto& call : device.callsOf("Clear")) colours.push_back(call.args[2]);
        return colours;
    }
    // Draws of the centrepiece's 12 triangles (the swarm's rods draw 12 too, but only after
    // the scene): counted by vertex buffer.
    bool centrepieceDrawn() const {
        for (const auto& d : device.draws())
            if (d.state.stream.buffer == centrepieceMesh.deviceBuffer && d.state.stream.buffer != nullptr) return true;
        return false;
    }

    // These are declared before the owning pointers, so they outlive the swarm, stage and sequence
    // even without the explicit resets.
    Scene scene;
    TriangleBuffer centrepieceMesh;
    MeshNode centrepiece;
    std::unique_ptr<RodSwarm> swarm;
    std::unique_ptr<ShowStage> stage;
    std::unique_ptr<FlashOverlays> overlays;
    std::unique_ptr<SpeechScenes> speech;
    std::unique_ptr<PartSequence> sequence;
};

TEST_F(PartSequenceTest, ConstructionWiresCameraLightAndCentrepiece) {
    ASSERT_EQ(scene.cameras.size(), 1u);
    EXPECT_EQ(scene.cameras[0], &stage->camera);
    EXPECT_EQ(swarm->cameras[0], &stage->camera);
    EXPECT_EQ(scene.lights.back(), &stage->light);
    EXPECT_EQ(swarm->lights.back(), &stage->light);
    EXPECT_EQ(stage->camera.target, &stage->target);
    // The stage places the centrepiece 40 along z. It gives the shell material no culling and
    // one-to-one additive blending.
    EXPECT_EQ(centrepiece.transform.position, Vec3(0, 0, 40));
    EXPECT_EQ(stage->shellMaterial.cullMode, D3DCULL_NONE);
    EXPECT_EQ(stage->shellMaterial.srcBlend, D3DBLEND_ONE);
    EXPECT_EQ(stage->shellMaterial.dstBlend, D3DBLEND_ONE);

    Scene empty;
    RodSwarm otherSwarm;
    EXPECT_THROW(ShowStage(empty, otherSwarm), std::string);
}

TEST_F(PartSequenceTest, PartNumbersTruncateTowardZero) {
    // Ramps give fractional values: 3 -> 4 over ten rows reads 3.9 at row 9; 0 -> -1 over two
    // rows reads -0.5 at row 1.
    const struct {
        const char* keys;
        float row;
        int part;
    } cases[] = {{"  0 3 ramp\n  10 4\n", 9.0f, 3},
                 {"  0 0 ramp\n  2 -1\n", 1.0f, 0},
                 {"  0 -2\n", 0.0f, -2},
                 {"  0 80\n", 5.0f, 80}};
    for (const auto& c : cases) {
        auto tracks = tracksFrom(std::string("rows 20\ntrack 0\n") + c.keys);
        tracks->setRow(c.row);
        EXPECT_EQ(sequence->selectPart(*tracks, static_cast<int>(c.row)), c.part) << c.keys;
    }
    // NaN reads as 0 and out-of-range values saturate. 1e30 gives 2147483520, the largest float
    // below 2^31, and -1e30 gives INT_MIN.
    EXPECT_EQ(truncateToInt(NAN), 0);
    EXPECT_EQ(truncateToInt(1e30f), 2147483520);
    EXPECT_EQ(truncateToInt(-1e30f), -2147483647 - 1);
}

// The shell reads the camera's pose from its tracks by name; drawing only sees the pose.
TEST_F(PartSequenceTest, CameraPoseComesFromTheCameraTracks) {
    auto tracks = tracksFrom(
        "rows 4\n"
        "track camx\n  0 1\ntrack camy\n  0 2\ntrack camz\n  0 3\n"
        "track tgtx\n  0 4\ntrack tgty\n  0 5\ntrack tgtz\n  0 6\n"
        "track roll\n  0 512\n"
        "track relative\n  0 0\n  2 1\n");
    tracks->setRow(0.0f);
    const CameraPose absolute = cameraPoseFromTracks(*tracks);
    EXPECT_EQ(absolute.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(absolute.target, (Vec3{4, 5, 6}));
    EXPECT_FALSE(absolute.targetFollowsCamera);
    // 512 roll units convert to pi.
    EXPECT_FLOAT_EQ(absolute.roll, std::numbers::pi_v<float>) << "512 units are half a turn";
    // The relative track steps from 0 to 1 at row 2, and that sets targetFollowsCamera.
    tracks->setRow(2.0f);
    EXPECT_TRUE(cameraPoseFromTracks(*tracks).targetFollowsCamera);
}

TEST_F(PartSequenceTest, LayersByPart) {
    // Parts change every 10 rows; track 14 shows all rods, tracks 15 and 20 stay silent.
    auto tracks = tracksFrom(
        "rows 100\n"
        "track 0\n  0 7\n  10 8\n  20 16\n  30 23\n  40 80\n  50 4\n"
        "track 14\n  0 40\n");

    EXPECT_EQ(frame(*tracks, 0.0f), 7);
    EXPECT_EQ(clearColours(), std::vector<D3DCOLOR>{4352}) << "part 7: dark green, no scene";
    EXPECT_FALSE(centrepieceDrawn());
    EXPECT_EQ(device.draws().size(), 40u) << "the forty rods";

    // Part 8 adds the scene: its own clear to 0 and the centrepiece, for 40 + 1 draws. The
    // centrepiece is drawn first and a rod last.
    EXPECT_EQ(frame(*tracks, 10.0f), 8);
    EXPECT_EQ(clearColours(), (std::vector<D3DCOLOR>{4352, 0})) << "the scene clears to black";
    EXPECT_TRUE(centrepieceDrawn());
    EXPECT_EQ(device.draws().size(), 41u);
    // Depth writes on for the scene, off for the swarm.
    EXPECT_EQ(device.draws().front().state.renderStates[D3DRS_ZWRITEENABLE], TRUE);
    EXPECT_EQ(device.draws().back().state.renderStates[D3DRS_ZWRITEENABLE], FALSE);
    EXPECT_EQ(device.draws().back().state.renderStates[D3DRS_ZENABLE], D3DZB_TRUE);

    // Parts 16 and 23 keep the scene and add one credit card between it and the rods, for 42
    // draws. Part 16 shows card 0 and part 23 shows card 7.
    for (const auto& [row, card] : {std::pair{20.0f, 0}, std::pair{30.0f, 7}}) {
        frame(*tracks, row);
        const auto draws = device.draws();
        ASSERT_EQ(draws.size(), 42u);
        EXPECT_EQ(imageOf(draws[1]), credits[card]) << "credit card after the scene, under the swarm";
    }

    frame(*tracks, 40.0f);
    const auto endDraws = device.draws();
    ASSERT_EQ(endDraws.size(), 42u);
    EXPECT_EQ(imageOf(endDraws.back()), end) << "the end card on top";

    // Part 4 is a speech scene: no clear and three draws, with no scene and no rods.
    EXPECT_EQ(frame(*tracks, 50.0f), 4);
    EXPECT_TRUE(clearColours().empty()) << "speech scenes draw no clear";
    EXPECT_EQ(device.draws().size(), 3u);
}

// The camera tracks move the camera after the scene has been drawn and before the swarm: the
// scene shows the pose of the previous frame's tracks, the swarm that of this frame's.
TEST_F(PartSequenceTest, CameraTracksApplyAfterTheSceneIsDrawn) {
    // Track 6 has no ramp, so it holds -30 through row 9 and steps to 30 at row 10. Rows 8 and 9
    // run first so that the scene's one-frame-late view already comes from the tracks.
    auto tracks = tracksFrom(
        "rows 100\n"
        "track 0\n  0 8\n"
        "track 6\n  0 -30\n  10 30\n"
        "track 8\n  0 -60\n"
        "track 13\n  0 0\n"  // the target is not relative to the camera
        "track 14\n  0 40\n");
    // Expects 41 draws, the centrepiece plus 40 rods. Returns the view of the first draw and of
    // the last.
    const auto views = [&] {
        const auto& draws = device.draws();
        EXPECT_EQ(draws.size(), 41u);
        return std::pair{draws.front().state.view, draws.back().state.view};  // the scene's, a rod's
    };
    const auto same = [](const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; };

    frame(*tracks, 8.0f);
    frame(*tracks, 9.0f);
    const auto [sceneAt9, swarmAt9] = views();
    ASSERT_FALSE(std::isnan(sceneAt9.m[0][0])) << "the camera has a view direction";
    EXPECT_TRUE(same(sceneAt9, swarmAt9)) << "the tracks held still";
    frame(*tracks, 10.0f);  // the camera moves here
    const auto [sceneAt10, swarmAt10] = views();
    EXPECT_TRUE(same(sceneAt10, swarmAt9)) << "the scene is drawn before the camera tracks apply";
    EXPECT_FALSE(same(swarmAt10, swarmAt9)) << "the swarm is drawn after";
    frame(*tracks, 11.0f);
    const auto [sceneAt11, swarmAt11] = views();
    EXPECT_TRUE(same(sceneAt11, swarmAt10)) << "the scene catches up one frame later";
    EXPECT_TRUE(same(swarmAt11, swarmAt10));
}

TEST_F(PartSequenceTest, CentrepiecePulseAndRotation) {
    auto tracks = tracksFrom(
        "rows 300\n"
        "track 0\n  0 8\n"
        "track 16\n  0 256\n"
        "track 19\n  200 1\n");
    // Row 199 is before the pulse key, so the scale is still 1. Track 16's 256 units give a
    // quarter turn about the first Euler axis.
    frame(*tracks, 199.0f);
    EXPECT_EQ(centrepiece.transform.scale, Vec3(1, 1, 1));
    const Quaternion quarter = Quaternion::fromEuler({std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f});
    EXPECT_NEAR(centrepiece.transform.rotation.x, quarter.x, 1e-6f);
    EXPECT_NEAR(centrepiece.transform.rotation.w, quarter.w, 1e-6f);

    const struct {
        float row;
        float scale;
    } pulse[] = {{200.0f, 2.3f}, {203.0f, 1.65f}, {206.0f, 1.0f}, {250.0f, 1.0f}};
    // From the key, the x and y scale falls linearly by 1.3 over six rows: 2.3 at row 200, 1.65 at
    // row 203 and 1.0 from row 206 on. The z scale never pulses.
    for (const auto& p : pulse) {
        frame(*tracks, p.row);
        EXPECT_NEAR(centrepiece.transform.scale.x, p.scale, 1e-5f) << p.row;
        EXPECT_NEAR(centrepiece.transform.scale.y, p.scale, 1e-5f) << p.row;
        EXPECT_EQ(centrepiece.transform.scale.z, 1.0f);
    }
}

TEST_F(PartSequenceTest, PulseKeyOutsideScenePartsIsNotNoticed) {
    auto tracks = tracksFrom(
        "rows 300\n"
        "track 0\n  0 7\n  201 8\n"
        "track 19\n  200 1\n");
    // The pulse key at row 200 falls in part 7. When part 8 starts at row 201 the key is not
    // picked up, so pulseStart keeps its initial value.
    frame(*tracks, 200.0f);
    frame(*tracks, 201.0f);
    EXPECT_EQ(sequence->pulseStart, -31337);
    EXPECT_EQ(centrepiece.transform.scale, Vec3(1, 1, 1));
}

TEST_F(PartSequenceTest, FormationSwitchGlidesOverTrackFiveRows) {
    // Switch to formation 3 at row 10, gliding over 64 / 16 = 4 rows.
    auto tracks = tracksFrom(
        "rows 100\n"
        "track 0\n  0 7\n"
        "track 1\n  10 3\n"
        "track 2\n  0 16\n"
        "track 3\n  0 16\n"
        "track 4\n  0 16\n"
        "track 5\n  0 64\n"
        "track 14\n  0 40\n");
    // Tracks 2 to 4 at 16 scale positions by 16 / 16 = 1, so nodes sit exactly on formation
    // positions. At row 12 the glide weight is (12 - 10) / 4 = 0.5. At row 20 it would be 2.5, and
    // it clamps to 1.
    frame(*tracks, 5.0f);
    EXPECT_EQ(swarm->nodes[0].transform.position, swarm->formations[0][0].position);
    frame(*tracks, 10.0f);
    EXPECT_EQ(sequence->currentFormation, 3);
    EXPECT_EQ(swarm->nodes[0].transform.position, swarm->formations[0][0].position) << "weight 0 at the key";
    frame(*tracks, 12.0f);
    const Vec3 a = swarm->formations[0][0].position, b = swarm->formations[3][0].position;
    EXPECT_NEAR(swarm->nodes[0].transform.position.x, 0.5f * a.x + 0.5f * b.x, 1e-4f);
    frame(*tracks, 20.0f);
    EXPECT_EQ(swarm->nodes[0].transform.position, b) << "weight clamped to 1";
}

TEST_F(PartSequenceTest, ZeroMorphTimeJumpsAtOnceAndPositionsScale) {
    auto tracks = tracksFrom(
        "rows 100\n"
        "track 0\n  0 7\n"
        "track 1\n  10 2\n"
        "track 2\n  0 32\n"
        "track 3\n  0 8\n"
        "track 4\n  0 16\n"
        "track 14\n  0 5\n");
    // There is no morph-time track, so the switch at row 10 lands at once. The scale tracks divide
    // by 16: 32 / 16 = 2 on x, 8 / 16 = 0.5 on y and 16 / 16 = 1 on z. Track 14 at 5 shows and
    // draws five rods.
    frame(*tracks, 10.0f);
    const Vec3 b = swarm->formations[2][0].position;
    EXPECT_EQ(swarm->nodes[0].transform.position, Vec3(b.x * 2.0f, b.y * 0.5f, b.z));
    int visible = 0;
    for (const auto& node : swarm->nodes) visible += node.visible;
    EXPECT_EQ(visible, 5);
    EXPECT_EQ(device.draws().size(), 5u);
}

TEST_F(PartSequenceTest, SpeechScrollRestartsOnEachPartKey) {
    auto tracks = tracksFrom("rows 400\ntrack 0\n  0 5\n  100 5\n");
    // The second key repeats part 5, yet partStart still moves to its row, 100. Over the next 100
    // rows the scroll advances by 600 / 2048, from -600 + 0.5 at the key to 0.5 at row 200, both
    // over 2048.
    frame(*tracks, 50.0f);
    EXPECT_EQ(sequence->partStart, 0);
    frame(*tracks, 100.0f);
    EXPECT_EQ(sequence->partStart, 100);
    EXPECT_FLOAT_EQ(sonSpeech->u, (-600.0f + 0.5f) / 2048.0f);
    frame(*tracks, 200.0f);
    EXPECT_FLOAT_EQ(sonSpeech->u, 0.5f / 2048.0f);
}

TEST_F(PartSequenceTest, FirstFrameSeedsThePhotoGenerator) {
    // The first frame reseeds to 9 whatever seed was set before. Later frames leave alone a seed
    // set between frames.
    overlays->overlayRandom.setSeed(12345);
    auto tracks = tracksFrom("rows 10\ntrack 0\n  0 7\n");
    frame(*tracks, 0.0f);
    EXPECT_EQ(overlays->overlayRandom.seed, 9);
    overlays->overlayRandom.setSeed(777);
    frame(*tracks, 1.0f);
    EXPECT_EQ(overlays->overlayRandom.seed, 777);
}

}  // namespace
