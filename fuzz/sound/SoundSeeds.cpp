// Writes the sound fuzzer's seeds into the folder given: small real Ogg Vorbis files of the
// shapes the player converts (mono, stereo, more channels, other rates), so a seeded run
// starts from files that pass the headers.
#include <cstdio>
#include <string>

#include "OggFixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sound_fuzz_seeds FOLDER\n", stderr);
        return 2;
    }
    struct Seed {
        const char* name;
        long rate;
        int channels;
    };
    const Seed seeds[] = {{"mono-22050.ogg", 22050, 1}, {"stereo-44100.ogg", 44100, 2}, {"six-48000.ogg", 48000, 6}};
    for (const Seed& s : seeds) {
        oggfixture::writeFile(std::string(argv[1]) + "/" + s.name,
                              oggfixture::toneFile(s.rate, s.channels, static_cast<std::size_t>(s.rate / 5), 440.0));
    }
    return 0;
}
