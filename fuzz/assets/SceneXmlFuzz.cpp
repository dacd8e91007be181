/*
 * Opens each fuzz input as an in-memory asset and hands it to the scene loader from an empty
 * folder; a thrown text is an accepted rejection.
 */
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "assets/SceneLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enterEmptyFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFile input(data, size);
    SceneLoader loader;
    try {
        std::unique_ptr<Scene> result(loader.read(input.file));
    } catch (const std::string&) {
        // Bad input must fail with a message, nothing else.
    }
    return 0;
}
