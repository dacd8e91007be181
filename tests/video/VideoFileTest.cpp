/*
 * Tests the capture tool's --video mode from end to end. Each test runs the tool through a shell
 * from the generated show's folder, then reads the file it wrote with ffprobe and ffmpeg. run
 * joins standard error to the output, so exit codes and messages are checked together. probe and
 * streamSeconds turn ffprobe's text into values and decoded lengths. The fixture gives each test
 * its own folder with a private runtime subfolder, and files() asserts that only the expected
 * outputs were left behind.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ShowCapture.h"
#include "platform/gfx/Image.h"
#include "support/ChildProcess.h"
#include "support/RunCommand.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// SetUp skips every test when rizoda.ra is missing here, and commandLine changes into this folder
// before starting the tool.
const fs::path kShow = fs::path(VELMORA_BINARY_DIR) / "show";

std::string quoted(const std::string& text) { return velmora_test::shellQuoted(text); }

// code keeps -1 until run copies the command's status into it.
struct Outcome {
    int code = -1;
    std::string output;
};

// A shell command; standard error joined to the output.
Outcome run(const std::string& command) {
    velmora_test::CommandOptions options;
    options.errors = velmora_test::ErrorStream::WithOutput;
    // Each ffprobe, ffmpeg and tool call made through run is stopped after this limit.
    options.limit = 300s;  // the suite's own bound
    velmora_test::CommandResult result = velmora_test::runCommand(command, options);
    return {result.status, std::move(result.out)};
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "key=value" lines of ffprobe about one stream ("v:0", "a:0").
std::map<std::string, std::string> probe(const fs::path& file, const std::string& stream) {
    // -count_packets makes nb_read_packets available, and nw=1 drops section headers so each line
    // is key=value; lines without '=' are skipped and a repeated key keeps its last value, and if
    // ffprobe fails the map is empty, so lookups give "" and the expectations fail.
    const Outcome r = run("ffprobe -v error -select_streams " + stream +
                      " -count_packets -show_entries stream=codec_name,width,height,pix_fmt,r_frame_rate,"
                      "nb_read_packets,sample_rate -of default=nw=1 " + quoted(file));
    std::map<std::string, std::string> values;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The stream's length as decoded (encoder warm-up samples left out): the end of the last
// frame less the start of the first.
double streamSeconds(const fs::path& file, const std::string& stream) {
    // With csv=p=0 each frame prints as "pts,duration"; lines where both fields do not parse are
    // skipped, and with no frames end stays below first, so the result is 0.0; for example, frames
    // at 0.0 and 0.1 lasting 0.1 each give 0.2 - 0.0 = 0.2 s.
    const Outcome r = run("ffprobe -v error -select_streams " + stream +
                          " -show_entries frame=pts_time,pkt_duration_time -of csv=p=0 " + quoted(file));
    double first = 1e300, end = -1e300;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) != 2) continue;
        first = std::min(first, pts);
        end = std::max(end, pts + duration);
    }
    return end > first ? end - first : 0.0;
}

// "60000/1001" gives 59.94; "10" fills only num, so den stays 1 and gives 10; text that does not
// parse, or a zero denominator, gives 0.0.
double fraction(const std::string& text) {
    double num = 0, den = 1;
    if (std::sscanf(text.c_str(), "%lf/%lf", &num, &den) < 1 || den == 0) return 0.0;
    return num / den;
}

// Averages the absolute per-byte difference over every channel of every pixel; callers assert
// equal width and height first.
double meanDifference(const RgbaImage& a, const RgbaImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

// A decode failure is recorded as a non-fatal failure and the image is returned as it stands, so
// the test goes on.
RgbaImage loadPng(const fs::path& file) {
    const std::string bytes = readText(file);
    RgbaImage image;
    std::string error;
    if (!decodePng(bytes.data(), bytes.size(), image, error)) ADD_FAILURE() << file << ": " << error;
    return image;
}

// Each test writes into a folder of its own and runs the tool from the generated show's
// folder with a private runtime folder.
class VideoFileTest : public ::testing::Test {
protected:
    // owner_all gives the runtime folder mode 0700, which is what XDG expects of a runtime folder.
    void SetUp() override {
        if (!fs::exists(kShow / "rizoda.ra")) GTEST_SKIP() << "the default show has not been generated";
        fs::create_directory(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    }

    std::string commandLine(const std::string& arguments) const {
        // exec turns the shell into env and then the tool, so a signal sent to the shell's process
        // reaches the tool itself.
        return "cd " + quoted(kShow.string()) + " && exec env XDG_RUNTIME_DIR=" + quoted((dir_ / "runtime").string()) + " " +
               quoted(VELMORA_CAPTURE_TOOL) + " " + arguments;
    }
    Outcome capture(const std::string& arguments) const { return run(commandLine(arguments)); }

    // What the test folder holds besides the runtime folder.
    std::vector<std::string> files() const {
        // The runtime folder is left out and the names are sorted, so comparisons do not depend on
        // directory order.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != "runtime") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // temp_ is declared before dir_, so it is built first and dir_ can be initialised from its
    // path.
    velmora_test::TempFolder temp_{"video"};
    const fs::path dir_ = temp_.path();
};

struct ContainerCase {
    const char* file;
    const char* range;
    const char* fps;
    double rate;
    int frames;
    const char* video;
    const char* audio;
    const char* sampleRate;
    bool exactRate;  // Matroska keeps milliseconds: its frame rate comes back rounded
    const char* size;  // --size, or "" for the show's own 800x600
    const char* width;
    const char* height;
};

// Short stretches at low frame rates and small sizes keep it quick.
TEST_F(VideoFileTest, EachContainerHoldsItsCodecsFramesRateAndMusicOfTheSameLength) {
    // Frame counts cover the frames that start before the end, for example 2 s at 10 a second
    // gives 20, and 1 s at 60000/1001 gives 59.94, so frames 0..59, which is 60.
    const std::vector<ContainerCase> cases = {
        {"a.mp4", "--from 20s --to 22s", "10", 10.0, 20, "h264", "aac", "44100", true, "", "800", "600"},
        {"b.mp4", "--from 10s --to 11s", "60000/1001", 60000.0 / 1001, 60, "h264", "aac", "44100", true, "320x240",
         "320", "240"},
        // 62 rows are 2 s; 25/2 frames a second give 25 frames.
        {"c.mkv", "--from 480 --to 542", "12.5", 12.5, 25, "h264", "flac", "44100", false, "256x144", "256", "144"},
        // Two beats from bar 40: 0.774 s, 8 frames at 10 a second.
        {"d.webm", "--from 40: --to 40:2", "10", 10.0, 8, "vp9", "opus", "48000", false, "320x240", "320", "240"},
    };
    // An existing file is replaced with --force.
    std::ofstream(dir_ / "a.mp4") << "an old file";
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = dir_ / c.file;
        // An empty size adds no --size option, so the tool uses the show's own 800x600.
        const std::string size = *c.size != '\0' ? std::string(" --size ") + c.size : std::string();
        const Outcome r =
            capture("--video " + quoted(file.string()) + " " + c.range + " --fps " + c.fps + size + " --force");
        ASSERT_EQ(r.code, 0) << r.output;
        auto video = probe(file, "v:0");
        auto audio = probe(file, "a:0");
        EXPECT_EQ(video["codec_name"], c.video);
        EXPECT_EQ(video["pix_fmt"], "yuv420p");
        EXPECT_EQ(video["width"], c.width);
        EXPECT_EQ(video["height"], c.height);
        EXPECT_EQ(video["nb_read_packets"], std::to_string(c.frames));
        if (c.exactRate) {
            // ffprobe reports a whole rate as "10/1", so the text "10" is mapped to that, while
            // "60000/1001" is compared as it stands.
            EXPECT_EQ(video["r_frame_rate"], c.fps == std::string("10") ? "10/1" : c.fps);
        }
        // The relative tolerance lets the rounded Matroska rate pass while still telling different
        // rates apart.
        EXPECT_NEAR(fraction(video["r_frame_rate"]), c.rate, c.rate * 1e-4);
        EXPECT_EQ(audio["codec_name"], c.audio);
        EXPECT_EQ(audio["sample_rate"], c.sampleRate);
        const double frame = 1.0 / c.rate;
        const double videoSeconds = streamSeconds(file, "v:0"), audioSeconds = streamSeconds(file, "a:0");
        // The decoded length must be within one frame of frames times frame length, for example 20
        // × 0.1 = 2.0 ± 0.1 s.
        EXPECT_NEAR(videoSeconds, c.frames * frame, frame);
        EXPECT_NEAR(audioSeconds, videoSeconds, frame);
    }
    // After four runs with --force, which include replacing the old a.mp4, only the four outputs
    // may remain.
    EXPECT_EQ(files(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mkv", "d.webm"})) << "temporary files left";

    // FLAC keeps the music exactly: it is the show's, sample for sample, from row 480 on.
    const Outcome decoded = run("ffmpeg -v error -i " + quoted((dir_ / "c.mkv").string()) + " -map 0:a -f s16le -");
    ASSERT_EQ(decoded.code, 0);
    const fs::path previous = fs::current_path();
    // musicCut is called from the show's folder, and the previous working folder is restored right
    // after.
    fs::current_path(kShow);
    const std::vector<std::int16_t> music = musicCut(ShowCapture::secondsOf(480), 88200);
    fs::current_path(previous);
    // Checking sizes first keeps the memcmp within both buffers.
    ASSERT_EQ(decoded.output.size(), music.size() * 2);
    EXPECT_EQ(std::memcmp(decoded.output.data(), music.data(), decoded.output.size()), 0);
}

// A frame of the video is the frame --rows draws at the same time, up to the codec's losses;
// a frame half a second off differs by more, so the frame times are checked too.
TEST_F(VideoFileTest, DecodedFrameMatchesTheRowsCaptureOfItsRow) {
    const fs::path file = dir_ / "v.mp4";
    // 31 rows are 1 s, so 2000..2031 at 10 a second is 10 frames.
    Outcome r = capture("--video " + quoted(file.string()) + " --from 2000 --to 2031 --fps 10 --quiet");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, "") << "--quiet prints nothing";
    // Frame 5 is half a second in: row 2000 + 15.5.
    r = run("ffmpeg -v error -ss 0.45 -i " + quoted(file.string()) + " -frames:v 1 " + quoted((dir_ / "video.png").string()));
    ASSERT_EQ(r.code, 0) << r.output;
    // --rows writes row-2015.5.png and row-2000.png into the --out folder.
    r = capture("--rows 2015.5,2000 --out " + quoted((dir_ / "rows").string()));
    ASSERT_EQ(r.code, 0) << r.output;
    const RgbaImage decoded = loadPng(dir_ / "video.png");
    const RgbaImage same = loadPng(dir_ / "rows" / "row-2015.5.png");
    const RgbaImage earlier = loadPng(dir_ / "rows" / "row-2000.png");
    ASSERT_EQ(decoded.width, same.width);
    ASSERT_EQ(decoded.height, same.height);
    const double codecLoss = meanDifference(decoded, same);
    EXPECT_LT(codecLoss, 3.0);
    // The earlier row must differ by more than twice the codec loss; otherwise a frame at the
    // wrong time could still pass.
    EXPECT_GT(meanDifference(decoded, earlier), codecLoss * 2) << "rows 2000 and 2015.5 look alike: pick others";
}

// Ctrl+C stops after the current frame and leaves a complete file of what was done.
TEST_F(VideoFileTest, InterruptLeavesAPlayableFileOfTheFramesDone) {
    const fs::path file = dir_ / "cut.mkv", log = dir_ / "log.txt";
    // Standard error goes to a file the shell opens, so progress lines can be polled while the
    // tool runs.
    const std::string command = commandLine("--video " + quoted(file.string()) + " --from 0 --to 60s --fps 10 2>" +
                                                      quoted(log.string()));
    velmora_test::ChildOptions inherited;
    // The redirect is done inside the shell command, so the child keeps the inherited standard
    // error.
    inherited.errors = velmora_test::ErrorStream::Inherited;
    velmora_test::ChildProcess tool({"/bin/sh", "-c", command}, inherited);
    ASSERT_TRUE(tool.started());
    // The first progress line comes after the first frame; a few more frames, then Ctrl+C.
    velmora_test::waitUntil([&] { return readText(log).find("frame ") != std::string::npos; }, 60s, 50ms);
    std::this_thread::sleep_for(1500ms);
    tool.signal(SIGINT);
    // wait returns -1 if the tool is still running after 240 s.
    const int code = tool.wait(240s);
    ASSERT_NE(code, -1) << "still running";
    const std::string output = readText(log);
    // endSignal 0 means the tool exited on its own and was not killed by the signal, and code 130
    // (128 + SIGINT) is the exit status it must choose.
    ASSERT_EQ(tool.endSignal(), 0) << output;
    EXPECT_EQ(code, 128 + SIGINT) << output;
    int frames = 0;
    const auto at = output.find("holds the first ");
    ASSERT_NE(at, std::string::npos) << output;
    // 16 is the length of "holds the first ", so atoi reads the frame count written right after
    // it.
    frames = std::atoi(output.c_str() + at + 16);
    EXPECT_GT(frames, 0);
    // 600 is the whole range, 60 s at 10 frames a second, so a smaller count shows the run was cut
    // short.
    EXPECT_LT(frames, 600);
    EXPECT_EQ(probe(file, "v:0")["nb_read_packets"], std::to_string(frames));
    const double videoSeconds = streamSeconds(file, "v:0");
    EXPECT_GT(videoSeconds, 0.0);
    // The audio must match the video within 0.1 s, one frame at 10 a second.
    EXPECT_NEAR(streamSeconds(file, "a:0"), videoSeconds, 0.1);
    EXPECT_EQ(files(), (std::vector<std::string>{"cut.mkv", "log.txt"}));
}

TEST_F(VideoFileTest, RefusesBadRequestsWithAClearMessageAndWritesNothing) {
    // old.mp4 must still hold this text at the end, since no refused request may overwrite it.
    std::ofstream(dir_ / "old.mp4") << "keep me";
    const std::string out = quoted((dir_ / "new.mp4").string());
    struct Case {
        std::string arguments;
        int code;
        const char* says;
    };
    // The table expects code 2 for malformed or clashing options and code 1 for requests that
    // parse but cannot be carried out; each message must contain its phrase.
    for (const Case& c : std::vector<Case>{
             {"--video " + quoted((dir_ / "old.mp4").string()) + " --from 0 --to 1s", 1, "add --force"},
             {"--video " + quoted((dir_ / "new.avi").string()), 1, ".mp4 (H.264, AAC)"},
             {"--video " + out + " --size 801x600", 2, "even"},
             {"--video " + out + " --fps 0", 2, "bad frame rate"},
             {"--video " + out + " --from 10s", 2, "--from and --to go together"},
             {"--video " + out + " --from 1:9 --to 2:", 2, "bad position"},
             {"--video " + out + " --all --from 0 --to 1s", 2, "not both"},
             {"--video " + out + " --from 10s --to 5s", 1, "no frame"},
             {"--range 0 31 --fps 10 --size 800x600 --out " + quoted((dir_ / "png").string()), 2, "go with --video"},
             {"--video " + quoted((dir_ / "missing" / "new.mp4").string()) + " --from 0 --to 1s", 1, "cannot create"},
         }) {
        const Outcome r = capture(c.arguments);
        EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << "\n" << r.output;
    }
    EXPECT_EQ(readText(dir_ / "old.mp4"), "keep me");
    // No refused case may create new.mp4, the png folder or the missing folder.
    EXPECT_EQ(files(), std::vector<std::string>{"old.mp4"});
}

}  // namespace
