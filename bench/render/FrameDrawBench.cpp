/*
 * Builds one fixed frame on an off-screen device and times drawing it again and again. Frame's
 * constructor creates every material, mesh, node, light, the camera and the image texture once. It
 * publishes the device through g_device, which the texture creation goes through. Frame owns each
 * object through unique_ptr, while Scene holds only raw pointers into them, so Frame must outlive
 * every draw. The benchmark draws once before timing, then calls draw per iteration and reports
 * the rate as frames per second.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/gfx/OffscreenDevice.h"
#include "render/Material.h"
#include "render/Scene.h"
#include "render/ScreenImage.h"
#include "render/VertexBuffer.h"

// One frame of the show's kind, off-screen at 800 x 600: a lit scene of 300 mesh nodes over
// 20 meshes (800 triangles each, 2 materials per mesh) under 4 point lights, then three
// full-screen image layers (opaque, additive, alpha faded), then Present.
namespace {

// Nodes take mesh n % meshCount, so each of the 20 meshes is shared by 15 of the 300 nodes.
constexpr int meshCount = 20;
constexpr int nodeCount = 300;

// Members are destroyed in reverse order, so the off-screen device, declared first, outlives every
// resource made on it.
struct Frame {
    OffscreenDevice offscreen{800, 600};
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<std::unique_ptr<VertexBuffer>> meshes;
    std::vector<std::unique_ptr<MeshNode>> nodes;
    std::vector<std::unique_ptr<Light>> lights;
    Camera camera;
    Scene scene;
    Texture image;
    std::vector<std::unique_ptr<ScreenImage>> layers;

    Frame() {
        // Set before any resource is made; the texture creation below calls through g_device.
        g_device = offscreen.device();
        // Two materials per mesh: indices 2m and 2m+1. The even ones get shinyness 0.5, the odd
        // ones 0.
        for (int m = 0; m < 2 * meshCount; ++m) {
            auto material = std::make_unique<Material>();
            material->diffuse = {0.8f, 0.7f, 0.6f, 1.0f};
            material->specular = {1, 1, 1, 1};
            material->shinyness = m % 2 == 0 ? 0.5f : 0.0f;
            materials.push_back(std::move(material));
        }
        // 21 × 21 = 441 vertices make 20 × 20 = 400 quads, which is 800 triangles; each half takes
        // 200 quads.
        constexpr int grid = 21;
        for (int m = 0; m < meshCount; ++m) {
            auto mesh = std::make_unique<VertexBuffer>();
            for (int i = 0; i < grid * grid; ++i) {
                Vertex v;
                // Both x and z run from -0.5 to 0.5 in steps of 1/20.
                const float x = float(i % grid) / 20.0f - 0.5f, z = float(i / grid) / 20.0f - 0.5f;
                v.position = {x, 0.1f * std::sin(float(m) + x * 6.0f), z};
                v.normal = {0, 1, 0};
                v.colour = 0xFFFFFFFF;
                mesh->vertices.push_back(v);
            }
            for (int half = 0; half < 2; ++half) {
                IndexBuffer subset(materials[2 * m + half].get());
                for (int q = half * 200; q < half * 200 + 200; ++q) {
                    // Quad q sits at row q/20 and column q%20, and a is its corner vertex. For
                    // example, q = 25 gives a = 1·21 + 5 = 26, with triangles (26, 47, 27) and
                    // (27, 47, 48). The highest index, 440, fits in uint16.
                    const int a = (q / 20) * grid + q % 20;
                    for (int idx : {a, a + grid, a + 1, a + 1, a + grid, a + grid + 1})
                        subset.indices.push_back(static_cast<std::uint16_t>(idx));
                }
                // Rows 0 to 9 draw with material 2m, and rows 10 to 19 with material 2m+1.
                mesh->subsets.push_back(subset);
            }
            meshes.push_back(std::move(mesh));
        }
        for (int n = 0; n < nodeCount; ++n) {
            auto node = std::make_unique<MeshNode>(meshes[n % meshCount].get());
            // Spreads the nodes over x from -10 to 9, y from -4 to 3.5 and z from 10 to 16.
            node->transform.position = {float(n % 20) - 10.0f, float(n / 20) * 0.5f - 4.0f, 10.0f + float(n % 7)};
            node->transform.rotation = Quaternion::fromEuler({-1.2f, 0.1f * float(n), 0.0f});
            // The scene keeps only the raw pointer. The node lives on the heap, so it stays valid
            // while the nodes vector grows.
            scene.objects.push_back(node.get());
            nodes.push_back(std::move(node));
        }
        for (int l = 0; l < 4; ++l) {
            auto light = std::make_unique<Light>();
            // Places the four lights at x = -15, -5, 5 and 15, all 10 units up.
            light->transform.position = {float(l) * 10.0f - 15.0f, 10.0f, 0.0f};
            scene.lights.push_back(light.get());
            lights.push_back(std::move(light));
        }
        camera.transform.position = {0, 0, -10};
        scene.cameras.push_back(&camera);

        g_device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &image.texture, nullptr);
        // All three layers draw the same 256 × 256 texture, whose texels are never written.
        for (int i = 0; i < 3; ++i) layers.push_back(std::make_unique<ScreenImage>(&image, 1.0f));
    }
    ~Frame() {
        // Releases the layers while g_device still points at the device; the other members are
        // destroyed after it is cleared.
        layers.clear();
        g_device = nullptr;
    }

    void draw() {
        g_device->BeginScene();
        scene.draw(0, true);
        // Blends in this order: the opaque layer replaces the scene (ONE, ZERO), the second adds
        // onto it (ONE, ONE), and the third mixes in by source alpha at 0.5.
        layers[0]->drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
        layers[1]->drawQuad(D3DBLEND_ONE, D3DBLEND_ONE, 1.0f);
        layers[2]->drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0.5f);
        g_device->EndScene();
        g_device->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

void FrameSceneAndImages(benchmark::State& state) {
    Frame frame;
    frame.draw();  // first draw uploads buffers and records state blocks
    for (auto _ : state) frame.draw();
    // Iterations divided by elapsed real seconds; for example, 600 draws in 2 s gives 300 fps.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time, so waiting on the driver or GPU counts against the frame.
BENCHMARK(FrameSceneAndImages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
