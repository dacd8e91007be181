#pragma once

class ScreenImage;

// The speech parts (4, 5 and 6, vocab/Parts.h): a full-screen picture of the speaker with a speech strip scrolling
// sideways through a transparent window in it. Nothing else is drawn in these parts.
class SpeechScenes {
public:
    struct Images {
        ScreenImage* dadSpeaks = nullptr;
        ScreenImage* sonSpeaks = nullptr;
        ScreenImage* dadSpeech = nullptr;
        ScreenImage* sonSpeech = nullptr;
    };

    explicit SpeechScenes(const Images& images) : images_(images) {}

    // The strip's scroll in texels, d rows after the part began.
    static float scroll(int part, float rowsSincePartStart);

    // Picture opaque, the strip multiplied into it, the picture again alpha-blended on top:
    // the strip stays visible only where the picture is transparent. Nothing for a part whose
    // layers hold no speech scene.
    void draw(int part, float row, int partStart);

private:
    Images images_;
};
