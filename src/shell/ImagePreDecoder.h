#pragma once

// Connects the image pre-decoder to the archive's read-ahead: the images among the archive's
// members are decoded into texels on the read-ahead thread, since every image the show opens
// becomes a texture. Constructing it does the connecting; it must come before the first
// PackFS::open of the process (the show makes it one of its first start-up steps).
struct ImagePreDecoder {
    ImagePreDecoder();
};
