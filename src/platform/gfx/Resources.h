#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gfx/d3d9.h"

class DeviceObject;
class MemoryTexture;

// The device that created an object hears of its destruction (to free what it keeps for it,
// e.g. an OpenGL name) and forgets it when the device itself goes first.
class ObjectOwner {
public:
    virtual void objectDestroyed(DeviceObject* object) = 0;
    // Every method called on an object (Lock, Unlock, Apply ...), with its integer arguments:
    // the recording device logs them.
    virtual void objectUsed(DeviceObject*, const char* /*method*/, std::initializer_list<std::uint32_t> /*args*/) {}
    // Fills the levels of a texture whose texels were dropped (MemoryTexture::dropTexels) from
    // the copy the owner keeps; false when it has none.
    virtual bool readBackTexels(MemoryTexture&) { return false; }

protected:
    ~ObjectOwner() = default;
};

// What every object a device creates carries besides its interface: its owner, and for the
// OpenGL device the name of its GPU copy and the version of the data that copy holds.
class DeviceObject {
public:
    enum class Kind { VertexBuffer, IndexBuffer, Texture, StateBlock };

    // face: the object as its interface pointer, the address callers know it by.
    DeviceObject(ObjectOwner* owner, Kind kind, const void* face) : kind_(kind), face_(face), owner_(owner) {}
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;
    virtual ~DeviceObject() {
        if (owner_) owner_->objectDestroyed(this);
    }

    // Known also while the object is being destroyed, when its type can no longer be asked.
    Kind kind() const { return kind_; }
    const void* face() const { return face_; }
    ObjectOwner* owner() const { return owner_; }
    void detachOwner() { owner_ = nullptr; }
    void used(const char* method, std::initializer_list<std::uint32_t> args) {
        if (owner_) owner_->objectUsed(this, method, args);
    }
    // Set by a test device to make Lock and LockRect fail.
    bool failLock = false;

    // Bumped by every Unlock: the GPU copy is stale while uploadedVersion differs.
    std::uint64_t version = 1;
    std::uint64_t uploadedVersion = 0;
    unsigned glName = 0;

private:
    Kind kind_;
    const void* face_;
    ObjectOwner* owner_;
};

template <class Interface>
class RefCounted : public Interface {
public:
    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override {
        DWORD left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    DWORD refCount() const { return refs_; }

private:
    DWORD refs_ = 1;
};

// Byte storage behind a vertex or index buffer. Managed pool: the bytes written stay until
// the buffer dies.
class ByteStorage {
public:
    explicit ByteStorage(UINT size) : bytes_(size) {}
    HRESULT lock(UINT offset, UINT size, void** data);
    const std::uint8_t* data() const { return bytes_.data(); }
    UINT size() const { return static_cast<UINT>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

class MemoryVertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>, public DeviceObject {
public:
    MemoryVertexBuffer(ObjectOwner* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const ByteStorage& storage() const { return storage_; }

private:
    ByteStorage storage_;
    D3DVERTEXBUFFER_DESC desc_;
};

class MemoryIndexBuffer final : public RefCounted<IDirect3DIndexBuffer9>, public DeviceObject {
public:
    MemoryIndexBuffer(ObjectOwner* owner, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    const ByteStorage& storage() const { return storage_; }
    D3DFORMAT format() const { return desc_.Format; }

    // Smallest and largest index of the last range drawn, kept while the contents stay.
    struct Range {
        std::uint64_t version = 0;
        UINT start = 0, count = 0;
        std::uint32_t lowest = 0, highest = 0;
    } lastRange;

private:
    ByteStorage storage_;
    D3DINDEXBUFFER_DESC desc_;
};

// A texture of 32-bit pixels (bytes B, G, R, A; rows top first). The levels lie one after
// the other in one zeroed block; X8R8G8B8 texels start opaque.
class MemoryTexture final : public RefCounted<IDirect3DTexture9>, public DeviceObject {
public:
    // levels 0 makes the full chain down to 1 x 1.
    // Throws std::bad_alloc when the memory cannot be had.
    MemoryTexture(ObjectOwner* owner, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                  D3DPOOL pool);
    ~MemoryTexture() override;

    static UINT fullChainLength(UINT width, UINT height);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    UINT width(UINT level = 0) const;
    UINT height(UINT level = 0) const;
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    // Null while the texels are dropped.
    const std::uint8_t* pixels(UINT level) const { return levels_[level]; }
    std::uint8_t* levelTexels(UINT level) { return levels_[level]; }

    // A device whose driver holds its own copy of a managed texture drops ours once that copy is
    // current (the texture memory is then held once, not twice). A later LockRect reads the
    // texels back through the owner, bytes as uploaded; with the owner gone they are lost and
    // LockRect fails. Nothing is dropped while a level is locked.
    bool holdsTexels() const { return storage_ != nullptr; }
    void dropTexels();

    // Sampling parameters last given to the GPU copy, so unchanged ones are not sent again.
    std::array<int, 4> glParams{};

private:
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    bool restoreTexels();
    void placeLevels();

    std::uint8_t* storage_ = nullptr;
    int locks_ = 0;  // levels locked and not yet unlocked
    bool lockedReadOnly_ = false;
    std::size_t storageBytes_ = 0;
    std::vector<std::uint8_t*> levels_;
};
