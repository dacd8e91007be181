/*
 * Turns the choreography text into per-track key maps and packs them into a binary sync file.
 * parseChoreography reads line by line, drops everything after '#', splits the rest into words,
 * peels off a trailing "ramp" and dispatches on "rows", "key" or "every"; the helper parsers turn
 * BAR[:BEAT[:ROW]] into absolute rows and report errors by throwing a string that names the line.
 * After the last line it checks that a row count was given and that every key lies before it.
 * syncFileBytes expects such a checked Choreography and writes a fixed header, then for each track
 * one 32-bit key per row followed by one ramp byte per row.
 */
#include "Choreography.h"

#include <climits>
#include <fstream>
#include <sstream>

namespace {

// 12 rows a beat and 4 beats a bar give 48 rows a bar; parseRow converts with these.
constexpr int rowsPerBeat = 12, beatsPerBar = 4;
// Marks rows without a key in the sync output; parseInt refuses this value, so no number in the
// text can produce it.
constexpr std::int32_t noKey = INT32_MIN;

// Indexed by track number, so a track can be named or given by its position in this list.
const char* const trackNames[choreoTrackCount] = {
    "part", "formation", "scalex", "scaley", "scalez", "morph", "camx", "camy", "camz", "tgtx", "tgty",
    "tgtz", "roll", "relative", "rods", "flash", "rotx", "roty", "rotz", "pulse", "white"};

// Errors are thrown as std::string, not as std::exception, so callers must catch std::string.
[[noreturn]] void fail(int line, const std::string& what) { throw "choreography line " + std::to_string(line) + ": " + what; }

int parseInt(const std::string& s, int line) {
    std::size_t used = 0;
    long v = 0;
    try {
        // std::stol throws when there are no digits or the value overflows long; both become the
        // same error.
        v = std::stol(s, &used);
    } catch (...) {
        fail(line, "not a number: \"" + s + "\"");
    }
    // used must cover the whole word, so "12x" fails; INT32_MIN is rejected to keep it free for
    // noKey.
    if (used != s.size() || v < INT32_MIN + 1 || v > INT32_MAX) fail(line, "not a number: \"" + s + "\"");
    return static_cast<int>(v);
}

// BAR, BAR:BEAT or BAR:BEAT:ROW.
int parseRow(const std::string& s, int line) {
    // Missing parts stay zero, so "3" is bar 3, beat 0, row 0.
    int parts[3] = {0, 0, 0};
    int n = 0;
    std::stringstream in(s);
    std::string piece;
    while (std::getline(in, piece, ':')) {
        // More than three pieces or an empty piece, such as "2::1", is an error.
        if (n == 3 || piece.empty()) fail(line, "bad row \"" + s + "\" (BAR[:BEAT[:ROW]])");
        parts[n++] = parseInt(piece, line);
    }
    if (n == 0 || parts[0] < 0 || parts[1] < 0 || parts[2] < 0) fail(line, "bad row \"" + s + "\"");
    // Example "2:1:6" gives (2*4+1)*12+6 = 114. Beat and row are not bounded, so "0:5" is row 60,
    // the same as "1:1".
    return (parts[0] * beatsPerBar + parts[1]) * rowsPerBeat + parts[2];
}

int parseTrack(const std::string& s, int line) {
    // Names are tried first; only a word that matches no name is read as a number.
    for (int t = 0; t < choreoTrackCount; ++t)
        if (s == trackNames[t]) return t;
    const int t = parseInt(s, line);
    if (t < 0 || t >= choreoTrackCount) fail(line, "no track " + s);
    return t;
}

// A value or an inclusive range A..B.
void parseValues(const std::string& s, int line, std::vector<std::int32_t>& out) {
    const auto dots = s.find("..");
    if (dots == std::string::npos) {
        out.push_back(parseInt(s, line));
        return;
    }
    const int a = parseInt(s.substr(0, dots), line), b = parseInt(s.substr(dots + 2), line);
    // Counts in either direction: "3..1" gives 3, 2, 1 and "5..5" gives just 5.
    for (int v = a; a <= b ? v <= b : v >= b; v += a <= b ? 1 : -1) out.push_back(v);
}

}  // namespace

// A later key for the same track and row replaces the earlier one, since keys are assigned into
// the map.
Choreography parseChoreography(const std::string& text) {
    Choreography c;
    c.tracks.resize(choreoTrackCount);
    std::stringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const auto hash = raw.find('#');
        std::stringstream words(hash == std::string::npos ? raw : raw.substr(0, hash));
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        // "ramp" is taken off any command before the word count is checked, so "rows 10 ramp" is
        // accepted and the flag ignored.
        const bool ramp = w.back() == "ramp";
        if (ramp) w.pop_back();
        if (w[0] == "rows" && w.size() == 2) {
            c.rowCount = parseRow(w[1], line);
        } else if (w[0] == "key" && w.size() == 4) {
            const int t = parseTrack(w[1], line), row = parseRow(w[2], line);
            c.tracks[t][row] = {row, parseInt(w[3], line), ramp};
        } else if (w[0] == "every" && w.size() >= 6) {
            // STEP is written in row notation too, so "0:1" is a step of 12 rows; FROM is
            // included, TO excluded.
            const int t = parseTrack(w[1], line), from = parseRow(w[2], line), to = parseRow(w[3], line), step = parseRow(w[4], line);
            if (step <= 0) fail(line, "step must be at least one row");
            std::vector<std::int32_t> values;
            for (std::size_t i = 5; i < w.size(); ++i) parseValues(w[i], line, values);
            std::size_t i = 0;
            // Values cycle: with values 1 2, from 0 to 1 and step 0:1, rows 0, 12, 24, 36 get 1,
            // 2, 1, 2. At least one value exists because the command needs six words and each
            // value word adds at least one.
            for (int row = from; row < to; row += step, ++i) c.tracks[t][row] = {row, values[i % values.size()], ramp};
        } else {
            fail(line, "expected \"rows ROW\", \"key TRACK ROW VALUE [ramp]\" or \"every TRACK FROM TO STEP VALUE... [ramp]\"");
        }
    }
    // Checked only after all lines, so "rows" may come anywhere and the last one wins.
    if (c.rowCount <= 0) throw std::string("choreography: no \"rows\" line");
    for (int t = 0; t < choreoTrackCount; ++t)
        for (const auto& [row, key] : c.tracks[t]) {
            if (row >= c.rowCount) throw "choreography: track " + std::string(trackNames[t]) + " has a key at row " + std::to_string(row) + ", past the last row";
            if (key.value == noKey) throw std::string("choreography: a key value collides with the no-key mark");
        }
    return c;
}

// Binary mode keeps the text byte for byte before parsing.
Choreography readChoreography(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::string("cannot read " + path);
    std::stringstream s;
    s << f.rdbuf();
    return parseChoreography(s.str());
}

// Layout: 41 header bytes, four words, 60 noKey words, then per track rowCount little-endian keys
// and rowCount ramp bytes, so the size is 41 + 16 + 240 + trackCount * rowCount * 5.
std::vector<unsigned char> syncFileBytes(const Choreography& c) {
    std::vector<unsigned char> out;
    auto put32 = [&out](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
    };
    // 41 bytes the reader skips.
    const std::string prefix = "Velmora choreography";
    out.assign(prefix.begin(), prefix.end());
    // Pads the prefix with zeros, or cuts it, to exactly 41 bytes.
    out.resize(41, 0);
    put32(0);  // no extra words after the header
    put32(choreoTrackCount);
    put32(0);
    put32(c.rowCount);
    for (int i = 0; i < 60; ++i) put32(noKey);
    for (int t = 0; t < choreoTrackCount; ++t) {
        // Every row starts as noKey and flag 0; only keyed rows get a value.
        std::vector<std::int32_t> keys(static_cast<std::size_t>(c.rowCount), noKey);
        std::vector<unsigned char> flags(static_cast<std::size_t>(c.rowCount), 0);
        const auto& track = c.tracks[t];
        for (auto it = track.begin(); it != track.end(); ++it) {
            keys[static_cast<std::size_t>(it->first)] = it->second.value;
            if (!it->second.ramp) continue;
            const auto next = std::next(it);
            // A ramp covers the rows from its key up to, but not including, the next key, or to
            // the end: a ramped key at 0 with the next at 48 sets flags 0..47.
            const int end = next == track.end() ? c.rowCount : next->first;
            for (int r = it->first; r < end; ++r) flags[static_cast<std::size_t>(r)] = 1;
        }
        for (std::int32_t k : keys) put32(k);
        out.insert(out.end(), flags.begin(), flags.end());
    }
    return out;
}
