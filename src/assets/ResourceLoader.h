#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/MessageText.h"

// The state every loader of kind T shares: which object was last loaded under a name, and
// how many hand-outs of each object are outstanding over all loaders. Names are compared
// byte for byte, so letter case matters.
template <class T>
struct ResourceCache {
    static inline std::map<std::string, T*> registry;
    static inline std::map<T*, std::int32_t> refCounts;
};

// A loader hands out shared, reference-counted resources by name: the first get of a name
// loads it, later gets through any loader of the kind return the same object, and an object
// dies with the last loader that handed it out. Derived loaders implement load; it returns a
// new object (or null) and reports failure by throwing a std::string.
template <class T>
class ResourceLoader {
public:
    using Cache = ResourceCache<T>;

    std::map<T*, std::int32_t> handedOut;

    ResourceLoader() = default;
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    // The object named `name`, loading it when no live object is registered under the name.
    // A failed load throws "Failed to load " + name + "\n" + the reason and counts nothing;
    // a null load returns null and counts nothing.
    T* get(std::string name) {
        T* p = Cache::registry[name];
        if (p == nullptr || Cache::refCounts[p] <= 0) {
            try {
                p = load(name);
            } catch (const std::string& e) {
                throw "Failed to load " + nameForMessage(name) + "\n" + e;
            }
            if (p == nullptr) return nullptr;
            Cache::registry[name] = p;
        }
        ++handedOut[p];
        ++Cache::refCounts[p];
        return p;
    }

protected:
    // Not virtual: loaders are never destroyed through a base pointer. The release runs after
    // a derived loader's members, so a composite loader's inner kinds go first.
    ~ResourceLoader() {
        for (auto& [p, n] : handedOut) {
            for (; n > 0; --n) {
                auto count = Cache::refCounts.find(p);
                if (count == Cache::refCounts.end()) continue;
                if (--count->second == 0 && p != nullptr) destroy(p);
            }
        }
        handedOut.clear();
    }

    virtual T* load(std::string name) = 0;

private:
    // Deletes the object and forgets it, so a later object at the same address is never
    // mistaken for it and its name loads anew.
    static void destroy(T* p) {
        Cache::refCounts.erase(p);
        for (auto it = Cache::registry.begin(); it != Cache::registry.end();) {
            if (it->second == p)
                it = Cache::registry.erase(it);
            else
                ++it;
        }
        delete p;
    }
};
