// Direct3DCreate9 and the adapter object over SDL video, and g_device. Implements one adapter:
// the desktop's display mode (always reported as X8R8G8B8), the capabilities of a hardware
// transform-and-lighting device (8 texture stages, 8 lights, textures up to 8192 texels a
// side) and CreateDevice, which makes a GlDevice on the window's SDL window. Leaves out other
// adapters, display mode lists and mode changes (full screen keeps the desktop's mode) and the
// format and multisample queries.

#include <SDL.h>

#include "platform/gfx/GfxFaults.h"
#include "platform/gfx/GlDevice.h"
#include "platform/gfx/Resources.h"
#include "platform/gfx/d3d9.h"

IDirect3DDevice9* g_device = nullptr;

namespace {

// The adapter: the SDL video subsystem, held open while this object lives.
class Direct3D9 final : public RefCounted<IDirect3D9> {
public:
    ~Direct3D9() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (!mode || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        if (GfxFaults::failGetAdapterDisplayMode) return D3DERR_NOTAVAILABLE;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return D3DERR_NOTAVAILABLE;
        mode->Width = UINT(desktop.w);
        mode->Height = UINT(desktop.h);
        mode->RefreshRate = UINT(desktop.refresh_rate);
        mode->Format = D3DFMT_X8R8G8B8; // every desktop here is shown as 32-bit colour
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS9* caps) override {
        if (!caps || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        *caps = D3DCAPS9{};
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->DevCaps = GfxFaults::noHardwareTransformAndLight ? 0 : D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
        caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = 8;
        caps->MaxActiveLights = 8;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        GfxFaults::lastCreateDevice = {true, adapter, deviceType, focusWindow, behaviour,
                                       parameters ? *parameters : D3DPRESENT_PARAMETERS{}};
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != D3DADAPTER_DEFAULT || !parameters) return D3DERR_INVALIDCALL;
        if (GfxFaults::failCreateDevice) return D3DERR_NOTAVAILABLE;
        HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
        if (!window || !window->sdl) return D3DERR_INVALIDCALL;
        GlDevice* created = nullptr;
        HRESULT hr = GlDevice::create(window->sdl, *parameters, &created);
        if (FAILED(hr)) return hr;
        parameters->BackBufferWidth = created->width();
        parameters->BackBufferHeight = created->height();
        *device = created;
        return D3D_OK;
    }
};

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (GfxFaults::failDirect3DCreate9 || sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    keepGlDriverLoaded();
    return new Direct3D9;
}
