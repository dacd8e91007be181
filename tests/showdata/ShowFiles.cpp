#include "ShowFiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>

namespace showfiles {

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::string("cannot read " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

Picture decodePicture(const std::string& path) {
    const std::vector<unsigned char> bytes = readFile(path);
    Picture p;
    if (bytes.size() > 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) throw std::string("bad PNG " + path);
        p.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        image.format = PNG_FORMAT_RGBA;
        p.width = static_cast<int>(image.width);
        p.height = static_cast<int>(image.height);
        p.rgba.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) throw std::string("bad PNG " + path);
        return p;
    }
    jpeg_decompress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    p.width = static_cast<int>(c.output_width);
    p.height = static_cast<int>(c.output_height);
    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    std::vector<unsigned char> row(static_cast<std::size_t>(p.width) * 3);
    while (c.output_scanline < c.output_height) {
        const int y = static_cast<int>(c.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* o = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            o[0] = row[x * 3];
            o[1] = row[x * 3 + 1];
            o[2] = row[x * 3 + 2];
            o[3] = 255;
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return p;
}

SyncTable readSync(const std::string& path) {
    const std::vector<unsigned char> b = readFile(path);
    auto word = [&b](std::size_t at) {
        if (at + 4 > b.size()) throw std::string("sync file too short");
        std::int32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    SyncTable t;
    const std::int32_t skip = word(41);
    t.tracks = word(45);
    t.rows = word(53);
    std::size_t at = 297 + 4 * static_cast<std::size_t>(skip);
    if (t.tracks <= 0 || t.rows <= 0 || b.size() != at + static_cast<std::size_t>(t.tracks) * t.rows * 5)
        throw std::string("sync file size does not match its header");
    for (int tr = 0; tr < t.tracks; ++tr) {
        const std::int32_t noKey = word(57 + 4 * static_cast<std::size_t>(tr));
        std::vector<std::int32_t> keys(t.rows);
        std::vector<bool> ramp(t.rows), isKey(t.rows);
        for (int r = 0; r < t.rows; ++r) keys[r] = word(at + 4 * static_cast<std::size_t>(r));
        at += 4 * static_cast<std::size_t>(t.rows);
        for (int r = 0; r < t.rows; ++r) ramp[r] = b[at + r] != 0;
        at += static_cast<std::size_t>(t.rows);
        // Values: each key holds until the next; a ramp flag on a row puts it on the line to the next key.
        std::vector<float> v(t.rows, 0.0f);
        std::vector<std::int32_t> held(t.rows, 0);
        int prev = -1;
        for (int r = 0; r < t.rows; ++r) {
            isKey[r] = keys[r] != noKey;
            held[r] = isKey[r] ? keys[r] : (r > 0 ? held[r - 1] : 0);
        }
        for (int r = 0; r < t.rows; ++r) {
            if (isKey[r]) prev = r;
            if (prev < 0) continue;
            int next = r + 1;
            while (next < t.rows && !isKey[next]) ++next;
            if (next >= t.rows) next = t.rows - 1;
            const float a = static_cast<float>(keys[prev]);
            const float z = static_cast<float>(held[next]);
            v[r] = ramp[r] && next > prev ? a + (z - a) * static_cast<float>(r - prev) / static_cast<float>(next - prev) : a;
        }
        t.values.push_back(v);
        t.held.push_back(held);
        t.keyRow.push_back(isKey);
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
    for (int i = 1; i <= 8; ++i) names.push_back("cred" + std::to_string(i) + ".png");
    for (const char* n : {"quality_gfx.png", "white!.png", "end.png", "dad_speech.png", "son_speech.png",
                          "dad_speaks.png", "son_speaks.png", "pelko_-_electric_sensations.ogg", "quorix.scene"})
        names.push_back(n);
    return names;
}

}  // namespace showfiles
