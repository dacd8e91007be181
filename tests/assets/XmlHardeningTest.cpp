// Hostile XML: stray end tags must not buy nesting depth, text behind a NUL stays unseen, and
// the parser never reads outside its buffer (checked under valgrind, which sees the parser
// library that the sanitizers do not instrument).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/XmlText.h"
#include "support/RunCommand.h"
#include "support/TempFolder.h"

namespace {

// The message parseXml throws for text, or "(parsed)".
std::string parseError(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    MemFile file{static_cast<std::uint32_t>(bytes.size()), bytes.data(), 0};
    TiXmlDocument document;
    try {
        parseXml(file, document);
    } catch (const std::string& e) {
        return e;
    }
    return "(parsed)";
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(XmlHardening, NestingLimitHoldsWhateverComesBeforeTheRoot) {
    const std::string nested = repeat("<a>", 60000);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"stray end tags before the root", repeat("</>", 60000) + nested},
        {"named stray end tags", repeat("</a>", 60000) + nested},
        {"stray end tags between siblings", "<r/>" + repeat("</r>", 60000) + nested},
        {"a root closed too often", "<r></r></r></r>" + nested},
    };
    for (const Case& c : cases) {
        EXPECT_NE(parseError(c.text).find("nested deeper than 256"), std::string::npos) << c.what;
    }
    // Stray end tags before a root within the limit are no reason to refuse it.
    EXPECT_EQ(parseError(repeat("</>", 100) + repeat("<a>", 200) + repeat("</a>", 200)).find("nested"),
              std::string::npos);
}

TEST(XmlHardening, TextBehindANulIsNotParsed) {
    // A UTF-8 lead byte right before a NUL makes the parser step over the NUL; what follows
    // must be neither parsed nor able to nest past the limit unseen.
    const std::string behind = std::string("<?xml?><a>\xF0", 11) + std::string(1, '\0') + repeat("<b>", 60000);
    EXPECT_EQ(parseError(behind).find("nested"), std::string::npos);
}

bool valgrindInstalled() { return velmora_test::runCommand("valgrind --version >/dev/null 2>&1").status == 0; }

TEST(XmlHardening, ParserStaysInsideItsBufferUnderValgrind) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
#endif
    if (!valgrindInstalled()) GTEST_SKIP() << "valgrind is not installed";
    // The smallest inputs that made the parser read past a one-NUL buffer: a UTF-8 lead byte
    // at the very end of the text, in text, an attribute value or an entity.
    const std::vector<std::string> inputs = {
        std::string("<?xml><l>\xE1", 10),
        std::string("<?xml?><a>\xF0", 11),
        std::string("<?xml?><a b=\"\xF0", 14),
        std::string("<?xml?><a>&\xF0", 12),
    };
    const velmora_test::TempFolder temp("xml");
    const std::filesystem::path folder = temp.path();
    std::string command = "valgrind -q --error-exitcode=99 " VELMORA_XML_PROBE;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::filesystem::path path = folder / ("input-" + std::to_string(i) + ".xml");
        std::ofstream(path, std::ios::binary) << inputs[i];
        command += " " + path.string();
    }
    command += " >/dev/null";
    const int status = velmora_test::runCommand(command).status;
    ASSERT_TRUE(status >= 0 && status < 128) << "did not exit by itself: " << status;
    EXPECT_EQ(status, 0) << "valgrind found reads outside the parser's buffer";
}

}  // namespace
