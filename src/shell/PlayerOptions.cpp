/*
 * Parses velmora's command line into a PlayerOptions and picks the show folder. parsePlayerOptions
 * walks the arguments once. Bare words become the single show folder, "--" turns every later
 * argument into one, and the rest are matched as flags; --size and --start take a value either
 * after '=' or as the next argument. Sizes go through parseSize and parseSide, and positions
 * through Position::parse. findShowFolder checks the given folder alone, or else the current
 * folder and then the installed one, each with holdsShow.
 */
#include "shell/PlayerOptions.h"

#include <sys/stat.h>

#include <charconv>

#include "vocab/AssetNames.h"
#include "vocab/Position.h"

namespace {

constexpr unsigned kMaxSide = 8192;  // the device's limit of a side

// A failed stat, as for a missing path, reads as false, the same as a path of the wrong kind.
bool isFolder(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool parseSide(std::string_view text, unsigned& side) {
    // Empty text, leading zeros and more than five digits are refused before parsing; five digits
    // already cover every side up to 8192. For example, "0800" fails, "800" gives 800, and "9000"
    // fails the range check.
    if (text.empty() || text.size() > 5 || text.front() == '0') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), side);
    // The whole text must be digits: "800px" stops early and fails the end check.
    return ec == std::errc() && end == text.data() + text.size() && side >= 1 && side <= kMaxSide;
}

// "desktop" must match exactly. Otherwise the text splits at the first 'x', so "1024x768" gives
// 1024 and 768. "1024x" fails on an empty side, and "800x600x2" fails because "600x2" is not all
// digits. settings is written only on success.
bool parseSize(std::string_view text, ShowSettings& settings) {
    if (text == "desktop") {
        settings.size = ShowSettings::Size::desktop;
        return true;
    }
    const auto x = text.find('x');
    unsigned w = 0, h = 0;
    if (x == std::string_view::npos || !parseSide(text.substr(0, x), w) || !parseSide(text.substr(x + 1), h))
        return false;
    settings.size = ShowSettings::Size::given;
    settings.width = w;
    settings.height = h;
    return true;
}

}  // namespace

std::optional<PlayerOptions> parsePlayerOptions(const std::vector<std::string_view>& args, std::string& error) {
    PlayerOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" and the empty string count as a folder, not an option; after "--", every
        // argument does.
        if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
            // A second folder is a usage error; it does not replace the first.
            if (options.showDir) {
                error = "velmora: more than one show folder: " + std::string(arg);
                return std::nullopt;
            }
            options.showDir = std::string(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value or --name value for the two options that take one.
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Only long options split at '='. "-h=1" stays whole and fails as an unknown option.
        if (const auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool takesValue = name == "--size" || name == "--start";
        // "--loop=yes" is refused here rather than ignored.
        if (value && !takesValue) {
            error = "velmora: " + std::string(name) + " takes no value";
            return std::nullopt;
        }
        // The next argument is taken as the value even when it starts with '-', so "--start
        // --loop" hands "--loop" to Position::parse.
        if (takesValue && !value) {
            if (i + 1 == args.size()) {
                error = "velmora: " + std::string(name) + " needs a value";
                return std::nullopt;
            }
            // Advancing i here consumes the value, so the loop does not read it again as a folder
            // or an option.
            value = args[++i];
        }

        ShowSettings& s = options.settings;
        // Later flags override earlier ones: "--windowed --fullscreen" ends up full screen, and a
        // later --size or --start replaces an earlier one.
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--check") {
            options.check = true;
        } else if (name == "--windowed") {
            s.fullScreen = false;
        } else if (name == "--fullscreen") {
            s.fullScreen = true;
        } else if (name == "--no-sound") {
            s.sound = false;
        } else if (name == "--no-vsync") {
            s.vsync = false;
        } else if (name == "--loop") {
            s.loop = true;
        } else if (name == "--size") {
            if (!parseSize(*value, s)) {
                // The echoed text is cut to 64 characters, so a huge argument cannot flood the
                // message; the unknown-option message below does the same.
                error = "velmora: --size: bad size \"" + std::string(value->substr(0, 64)) +
                        "\" (WIDTHxHEIGHT, each 1 to 8192, or desktop)";
                return std::nullopt;
            }
        } else if (name == "--start") {
            std::string why;
            const auto position = Position::parse(*value, &why);
            if (!position) {
                error = "velmora: --start: " + why;
                return std::nullopt;
            }
            // Whatever form the position was given in, only its row is kept.
            s.startRow = position->row;
        } else {
            error = "velmora: unknown option " + std::string(name.substr(0, 64));
            return std::nullopt;
        }
    }
    // Every usage error returns early, so reaching here means each argument was accepted. help and
    // version are only flags for the caller to act on.
    return options;
}

// The option names and the 1 to 8192 range given here repeat those the parser above checks.
std::string playerUsage() {
    return "Usage: velmora [OPTIONS] [SHOW_DIR]\n"
           "Plays the show: full screen, with its music, until Escape or closing the window.\n"
           "\n"
           "The show is SHOW_DIR; else the current folder when it holds rizoda.ra or data/;\n"
           "else the installed show.\n"
           "\n"
           "Options:\n"
           "  --windowed        an 800 x 600 window that can be resized\n"
           "  --fullscreen      full screen (the default)\n"
           "  --size WxH        render the picture at W x H pixels (4:3 centred, black bars)\n"
           "  --size desktop    render it at the desktop's size\n"
           "  --no-sound        play silently, with the timer as the clock\n"
           "  --start POS       start at a position: a row (1920), bars (40: 40:2 40:2:6,\n"
           "                    bar:beat:row) or seconds (74.3s)\n"
           "  --loop            start again from the beginning ten seconds after the music\n"
           "                    has ended and the end card is on screen\n"
           "  --no-vsync        present frames without waiting for the display's retrace\n"
           "  --check           report the graphics, the sound output, the show folder, the\n"
           "                    archive and the sync file, then exit\n"
           "  -h, --help        show this help and exit\n"
           "  --version         show the version and exit\n"
           "\n"
           "Keys: Space pauses and resumes, Left / Right jump one bar back / forward, Home\n"
           "goes to the start, F11 or Alt+Enter toggles full screen, Escape ends the show.\n"
           "Every key press prints \"time BEAT\" on standard output.\n"
           "\n"
           "Exit status:\n"
           "  0  success (the show ended with Escape or its window closed)\n"
           "  1  failure (the show could not play)\n"
           "  2  usage error (unknown option, missing or surplus argument)\n";
}

// A folder holds a show when it has either the archive file or a data subfolder; one of them is
// enough.
bool holdsShow(const std::string& folder) {
    return isFile(folder + "/" + assetnames::archive) || isFolder(folder + "/data");
}

ShowFolderSearch findShowFolder(const std::optional<std::string>& given, const std::string& current,
                                const std::string& installed) {
    ShowFolderSearch result;
    // A given folder is never followed by a fallback: when it holds no show, the search fails.
    if (given) {
        if (holdsShow(*given)) {
            result.found = *given;
        } else {
            result.error = "no show in " + *given + " (it holds neither " + assetnames::archive + " nor data/)";
        }
        return result;
    }
    if (holdsShow(current)) {
        result.found = current;
    } else if (!installed.empty() && holdsShow(installed)) {
        result.found = installed;
    } else {
        result.error = "no show found: looked in the current folder " + current +
                       " and the installed show " + (installed.empty() ? std::string("(none)") : installed) +
                       " for " + assetnames::archive + " or data/";
    }
    return result;
}
