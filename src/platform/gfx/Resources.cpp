/*
 * Backs vertex buffers, index buffers and textures with plain memory. Buffers keep their bytes in
 * a ByteStorage and hand out pointers into it on Lock; their methods report to the owner through
 * used(), and Unlock raises version. A texture keeps all its mip levels in one textureMemory block
 * with the level pointers placed one after another. It can give that block up (dropTexels) and get
 * it back through the owner's readBackTexels before a LockRect.
 */
#include "platform/gfx/Resources.h"

#include <algorithm>

#include "platform/gfx/TextureMemory.h"


// Offset 0 with size 0 locks the whole buffer, and size 0 elsewhere means up to the end. The range
// test subtracts instead of adding, so it cannot overflow: in a 96-byte buffer, offset 90 with
// size 8 fails because 8 > 6.
HRESULT ByteStorage::lock(UINT offset, UINT size, void** data) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (offset == 0 && size == 0) {
        *data = bytes_.data();
        return D3D_OK;
    }
    if (offset > bytes_.size() || (size != 0 && size > bytes_.size() - offset)) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

MemoryVertexBuffer::MemoryVertexBuffer(ObjectOwner* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : DeviceObject(owner, Kind::VertexBuffer, static_cast<IDirect3DVertexBuffer9*>(this)), storage_(length) {
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Size = length;
    desc_.FVF = fvf;
}

HRESULT MemoryVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    used("Lock", {offsetToLock, sizeToLock, flags});
    if (failLock) return D3DERR_INVALIDCALL;
    return storage_.lock(offsetToLock, sizeToLock, data);
}

HRESULT MemoryVertexBuffer::Unlock() {
    used("Unlock", {});
    ++version;
    return D3D_OK;
}

HRESULT MemoryVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

MemoryIndexBuffer::MemoryIndexBuffer(ObjectOwner* owner, UINT length, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool)
    : DeviceObject(owner, Kind::IndexBuffer, static_cast<IDirect3DIndexBuffer9*>(this)), storage_(length) {
    desc_.Format = format;
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Size = length;
}

HRESULT MemoryIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    used("Lock", {offsetToLock, sizeToLock, flags});
    if (failLock) return D3DERR_INVALIDCALL;
    return storage_.lock(offsetToLock, sizeToLock, data);
}

HRESULT MemoryIndexBuffer::Unlock() {
    used("Unlock", {});
    ++version;
    return D3D_OK;
}

HRESULT MemoryIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

// Halves each side, never below 1, until both are 1. For example, 256 x 64 gives 9 levels, ending
// 4 x 1, 2 x 1, 1 x 1.
UINT MemoryTexture::fullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

MemoryTexture::MemoryTexture(ObjectOwner* owner, UINT width, UINT height, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool)
    : DeviceObject(owner, Kind::Texture, static_cast<IDirect3DTexture9*>(this)), width_(width), height_(height), format_(format), usage_(usage), pool_(pool) {
    UINT full = fullChainLength(width, height);
    // 0 asks for the full chain, and larger requests are clamped to it. A 4 x 2 full chain holds 8
    // + 2 + 1 texels, which is 44 bytes.
    UINT count = levels == 0 ? full : std::min(levels, full);
    levels_.resize(count);
    for (UINT l = 0; l < count; ++l) storageBytes_ += std::size_t(this->width(l)) * this->height(l) * 4;
    // Texels decoded ahead for this texture come finished; fresh memory is prepared here.
    storage_ = textureMemory::takeHandedOver(storageBytes_);
    // Only fresh memory is filled below; handed-over texels keep their contents.
    const bool fresh = storage_ == nullptr;
    if (fresh) storage_ = textureMemory::allocate(storageBytes_);
    placeLevels();
    // X8R8G8B8 texels start opaque so that unwritten alpha never shows.
    if (fresh && format == D3DFMT_X8R8G8B8) {
        auto* texel = reinterpret_cast<std::uint32_t*>(storage_);
        const std::uint32_t opaque = D3DCOLOR_ARGB(0xFF, 0, 0, 0);
        for (std::size_t i = 0, n = storageBytes_ / 4; i < n; ++i) texel[i] = opaque;
    }
}

MemoryTexture::~MemoryTexture() { textureMemory::release(storage_, storageBytes_); }

// Level l starts after all larger levels: for 4 x 2 the offsets are 0, 32 and 40. With no storage,
// every pointer is null.
void MemoryTexture::placeLevels() {
    std::size_t offset = 0;
    for (UINT l = 0; l < levels_.size(); ++l) {
        levels_[l] = storage_ ? storage_ + offset : nullptr;
        offset += std::size_t(width(l)) * height(l) * 4;
    }
}

void MemoryTexture::dropTexels() {
    // Texels are kept while any lock is outstanding, because the caller still holds a pointer into
    // them.
    if (!storage_ || locks_ > 0) return;
    textureMemory::release(storage_, storageBytes_);
    storage_ = nullptr;
    placeLevels();
}

bool MemoryTexture::restoreTexels() {
    if (storage_) return true;
    if (!owner()) return false;
    // Memory is allocated before the owner is asked to refill it. If the read-back fails, the
    // block is freed again and the texture stays without texels.
    storage_ = textureMemory::allocate(storageBytes_);
    placeLevels();
    if (owner()->readBackTexels(*this)) return true;
    textureMemory::release(storage_, storageBytes_);
    storage_ = nullptr;
    placeLevels();
    return false;
}

UINT MemoryTexture::width(UINT level) const { return std::max(1u, width_ >> level); }
UINT MemoryTexture::height(UINT level) const { return std::max(1u, height_ >> level); }

HRESULT MemoryTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    used("GetLevelDesc", {level});
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = width(level);
    desc->Height = height(level);
    return D3D_OK;
}

HRESULT MemoryTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    used("LockRect", {level, flags});
    if (failLock) return D3DERR_INVALIDCALL;
    if (!locked || level >= levels_.size()) return D3DERR_INVALIDCALL;
    // A texture whose texels were dropped gets them back here before any pointer is handed out.
    if (!restoreTexels()) return D3DERR_INVALIDCALL;
    UINT w = width(level);
    UINT h = height(level);
    std::size_t offset = 0;
    if (rect) {
        // right and bottom are exclusive, and empty rectangles are refused. For a 16-wide level,
        // left 2 and top 3 start at (3 * 16 + 2) * 4 = 200 bytes.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            UINT(rect->right) > w || UINT(rect->bottom) > h)
            return D3DERR_INVALIDCALL;
        offset = (std::size_t(rect->top) * w + std::size_t(rect->left)) * 4;
    }
    ++locks_;
    lockedReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
    // Pitch is the full level row even for a sub-rectangle.
    locked->Pitch = static_cast<INT>(w * 4);
    locked->pBits = levels_[level] + offset;
    return D3D_OK;
}

HRESULT MemoryTexture::UnlockRect(UINT level) {
    used("UnlockRect", {level});
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    // A read-only lock leaves the GPU copy valid.
    if (!lockedReadOnly_) ++version;
    // locks_ does not go below 0, so an extra UnlockRect leaves the count at 0.
    if (locks_ > 0) --locks_;
    lockedReadOnly_ = false;
    return D3D_OK;
}
