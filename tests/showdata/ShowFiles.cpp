/*
 * Helpers the show-data tests share for reading what the build generated. readFile loads whole
 * files, and decodePicture runs them through the show's own image decoder. run executes a shell
 * command under a time limit and returns its standard output. evalSync takes the row count from a
 * sync file's header and asks the sync tool to evaluate every row, collecting one value and one
 * active flag per track per row. Every failure is thrown as a std::string, which ends the calling
 * test with an uncaught-exception failure that carries the message.
 */
#include "ShowFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gfx/Image.h"

namespace showfiles {

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::string("cannot read " + path);
    // Reads the entire file in binary mode, so an empty file gives an empty vector rather than an
    // error; only a failed open throws.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

Picture decodePicture(const std::string& path) {
    // Through the show's own decoder, so what passes here is what the show can load.
    const std::vector<unsigned char> bytes = readFile(path);
    RgbaImage image;
    std::string error;
    // The message joins the path with the decoder's own error text, so a failing test names the
    // file.
    if (!decodeImage(bytes.data(), bytes.size(), image, error)) throw path + ": " + error;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.hasAlpha = image.hasAlpha;
    p.rgba = std::move(image.pixels);
    return p;
}

std::string run(const std::string& command) {
    velmora_test::CommandOptions options;
    // Bounds each command, so a hung tool fails the test instead of stalling the suite.
    options.limit = std::chrono::seconds(300);  // the suite's own bound
    const velmora_test::CommandResult result = velmora_test::runCommand(command, options);
    // A status of -1 means the command could not be started at all, and any other non-zero status
    // means it ran and failed; both throw and the output is lost.
    if (result.status == -1) throw std::string("cannot run " + command);
    if (result.status != 0) throw std::string("failed: " + command);
    return result.out;
}

SyncTable evalSync(const std::string& path) {
    const std::vector<unsigned char> b = readFile(path);
    // 57 is the 4-byte row count at offset 53 plus its end, so the memcpy below stays inside the
    // buffer.
    if (b.size() < 57) throw std::string("sync file too short");
    std::int32_t rows;
    // Copied in host byte order, as the generator writes it on the same machine.
    std::memcpy(&rows, &b[53], 4);
    // Every row, handed over in batches by xargs (one argument list would be too long).
    const std::string out = run("seq 0 " + std::to_string(rows - 1) + " | xargs -s 65536 " + shellQuoted(syncTool) + " eval " + shellQuoted(path));
    SyncTable t;
    t.rows = rows;
    std::size_t at = 0;
    for (int r = 0; r < rows; ++r) {
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos) throw std::string("eval gave too few rows");
        std::vector<std::string> fields;
        // Splits one line at tabs up to its newline; when no tab is left the field ends at the
        // newline and f passes end, stopping the loop. E.g. "3\t1.5\t1\t0\t0\n" gives five fields.
        for (std::size_t f = at; f <= end;) {
            const std::size_t tab = std::min(out.find('\t', f), end);
            fields.push_back(out.substr(f, tab - f));
            f = tab + 1;
        }
        // Each line must be for the expected row (this also catches lost or reordered batches) and
        // must hold a row number followed by value/flag pairs, which makes the field count odd.
        if (std::stoi(fields[0]) != r || fields.size() % 2 != 1) throw std::string("unexpected eval line");
        if (r == 0) {
            // The track count comes from row 0 alone: five fields give two tracks.
            t.tracks = static_cast<int>(fields.size() / 2);
            t.values.assign(t.tracks, std::vector<float>(rows));
            t.active.assign(t.tracks, std::vector<bool>(rows));
        }
        for (int k = 0; k < t.tracks; ++k) {
            t.values[k][r] = std::stof(fields[1 + 2 * k]);
            // Only the exact text "1" counts as active.
            t.active[k][r] = fields[2 + 2 * k] == "1";
        }
        at = end + 1;
    }
    return t;
}

std::vector<std::string> startupNames() {
    std::vector<std::string> names = {"load.png",
                                      "1052331168.024154.jpg", "1052330860.024153.jpg", "1069269301.027956.jpg",
                                      "1069267101.027916.jpg", "1069266943.027912.jpg", "1069268767.027936.jpg",
                                      "1067521281.034935.jpg", "1069269230.027954.jpg", "1067521644.034936.jpg",
                                      "1067521701.034937.jpg", "1067521259.034933.jpg", "1067521768.034940.jpg",
                                      "1069265504.027990.jpg", "1067521173.034928.jpg", "1067521097.034927.jpg",
                                      "1069266301.027900.jpg", "1067521196.034929.jpg", "1069265978.027995.jpg",
                                      "1067521281.034935ter.jpg", "1069266458.027902.jpg", "1069266589.027906.jpg",
                                      "1067520904.034923.jpg", "1067520958.034924.jpg", "1069267713.027923.jpg"};
    // Together with the 25 names above and the 9 added below, this gives 42 names.
    for (int i = 1; i <= 8; ++i) names.push_back("cred" + std::to_string(i) + ".png");
    for (const char* n : {"quality_gfx.png", "white!.png", "end.png", "dad_speech.png", "son_speech.png",
                          "dad_speaks.png", "son_speaks.png", "pelko_-_electric_sensations.ogg", "quorix.scene"})
        names.push_back(n);
    return names;
}

}  // namespace showfiles
