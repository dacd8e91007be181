#pragma once

#include <string>
#include <vector>

// The show's music: an original piece at 155 beats per minute, synthesised sample by sample and
// encoded as Ogg Vorbis (44.1 kHz stereo). Its sections, in bars of four beats, are the ones the
// choreography follows.
struct MusicSection {
    const char* name;
    int firstBar;
    int endBar;  // one past the last bar
};

const std::vector<MusicSection>& musicSections();
int musicBars();

// Interleaved stereo samples in -1..1.
std::vector<float> synthesiseMusic();
void writeOggVorbis(const std::string& path, const std::vector<float>& stereo);
