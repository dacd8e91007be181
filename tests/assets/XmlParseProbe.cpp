// Parses each file named on the command line with the show's XML entry, as the material and
// scene readers do; prints each outcome. Run under valgrind by the hardening tests, which
// look for reads outside the parser's buffer.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/XmlText.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemFile file{static_cast<std::uint32_t>(bytes.size()), bytes.data(), 0};
        TiXmlDocument document;
        try {
            parseXml(file, document);
            std::printf("%s: parsed\n", argv[i]);
        } catch (const std::string& e) {
            std::printf("%s: %s\n", argv[i], e.substr(0, 80).c_str());
        }
    }
    return 0;
}
