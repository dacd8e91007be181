#pragma once

// How one run of the show is set up. The defaults are the show as it always played: full
// screen, rendered at 800 x 600, with sound, waiting for the retrace, from the start, once.
struct ShowSettings {
    // The size the picture is rendered at: the show's own 800 x 600, the desktop's, or given.
    enum class Size { show, desktop, given };

    bool fullScreen = true;
    bool sound = true;
    bool vsync = true;
    bool loop = false;
    double startRow = 0.0;
    Size size = Size::show;
    unsigned width = 800;   // Size::given
    unsigned height = 600;  // Size::given
};
