#include <exception>
#include <string>

#include "platform/win/WinApi.h"
#include "shell/Show.h"

int main() {
    try {
        return runShow();
    } catch (const std::exception& failure) {
        // Not one of the show's own texts (out of memory, a library fault): reported the same way.
        MessageBoxA(nullptr, (std::string("Unexpected failure: ") + failure.what()).c_str(), nullptr, MB_OK);
        return 1;
    }
}
