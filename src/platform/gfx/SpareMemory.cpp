#include "platform/gfx/SpareMemory.h"

#include <malloc.h>

#include "platform/gfx/TextureMemory.h"

void releaseSpareMemory() {
    textureMemory::trim();
    // Frees the heap's unused pages wherever they lie, not only at its top.
    malloc_trim(0);
}
