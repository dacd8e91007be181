#include "assets/XmlText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string lineMessage(int row, const char* text) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "line %i: ", row);
    return buffer + std::string(text != nullptr ? text : "");
}

// Refuses text whose elements nest deeper than maxXmlDepth. It follows tags, comments,
// processing instructions and CDATA sections well enough to never count less than the
// parser would nest; malformed text is left for the parser to report.
void checkDepth(const char* text, std::size_t size) {
    int depth = 0;
    int row = 1;
    std::size_t i = 0;
    auto skipTo = [&](const char* end) {
        const std::size_t n = std::strlen(end);
        while (i < size && std::strncmp(text + i, end, n) != 0) {
            if (text[i] == '\n') ++row;
            ++i;
        }
        i += n;
    };
    while (i < size) {
        const char c = text[i];
        if (c == '\n') ++row;
        if (c != '<') {
            ++i;
            continue;
        }
        if (std::strncmp(text + i, "<!--", 4) == 0) {
            i += 4;
            skipTo("-->");
        } else if (std::strncmp(text + i, "<![CDATA[", 9) == 0) {
            i += 9;
            skipTo("]]>");
        } else if (text[i + 1] == '?' || text[i + 1] == '!') {
            i += 2;
            skipTo(">");
        } else if (text[i + 1] == '/') {
            // An end tag with nothing open (stray ones before the root) closes nothing in the
            // parser either: it must not buy depth for what follows.
            if (depth > 0) --depth;
            i += 2;
            skipTo(">");
        } else {
            // An opening tag: follow it to its end, past quoted attribute values.
            ++i;
            char quote = 0;
            bool selfClosing = false;
            while (i < size) {
                const char t = text[i++];
                if (t == '\n') ++row;
                if (quote != 0) {
                    if (t == quote) quote = 0;
                } else if (t == '"' || t == '\'') {
                    quote = t;
                } else if (t == '>') {
                    selfClosing = text[i - 2] == '/';
                    break;
                }
            }
            if (!selfClosing && ++depth > maxXmlDepth)
                throw lineMessage(row, "elements nested deeper than 256 levels");
        }
    }
}

}  // namespace

const TiXmlElement* parseXml(const MemFile& file, TiXmlDocument& document) {
    // The parser looks ahead past the character it is on: a UTF-8 lead byte makes it step over
    // up to three bytes at once (so a lead byte at the very end jumps past a single NUL), and
    // it compares keywords and entity names several bytes ahead. Enough NUL bytes after the
    // text keep every such step and look inside the buffer.
    // The text ends at its first NUL for the parser as for the depth check: nothing behind it
    // is copied, so no step over a NUL can reach text the check has not seen.
    const auto* bytes = reinterpret_cast<const char*>(file.data);
    const std::size_t length = file.size > 0 ? strnlen(bytes, file.size) : 0;
    std::vector<char> text;
    text.reserve(length + xmlTextPadding);
    text.assign(bytes, bytes + length);
    text.resize(length + xmlTextPadding, '\0');
    checkDepth(text.data(), length);

    document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) throw lineMessage(document.ErrorRow(), document.ErrorDesc());
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr) throw std::string("no XML element in the file");
    return root;
}

ColorF xmlColour(const TiXmlElement& element) {
    return {xmlNumber(element, "r", 1.0f), xmlNumber(element, "g", 1.0f), xmlNumber(element, "b", 1.0f),
            xmlNumber(element, "a", 1.0f)};
}

float xmlNumber(const TiXmlElement& element, const char* name, float fallback) {
    const char* value = element.Attribute(name);
    return value != nullptr ? static_cast<float>(std::atof(value)) : fallback;
}
