// Extraction throughput (MB/s of unpacked output) of the compressed sample archives, beside
// unar extracting the same archives in the same run; and whole processes: "velmora-rar test"
// against "lsar -t" on the same archive.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/RarArchive.h"

namespace {

const std::string kSamples = std::string(VELMORA_SHARED_DIR) + "/rar-samples/";
// Both paths come from build-time macros; the trailing slash on kSamples lets file names be
// appended.
const std::string kTool = std::string(VELMORA_BINARY_DIR) + "/tools/rar/velmora-rar";

struct Sample {
    const char* file;
    // When false, the unar benchmark for this archive is skipped rather than run.
    bool unarCanRead;
};
// 2.0 with and without audio, 1.5, solid 2.0 and solid 1.5.
const Sample kSampleList[] = {
    {"zxtune__test_v2.rar", true},       {"sharpcompress__Rar2.rar", true},
    {"sharpcompress__Rar15.rar", true},  {"zxtune__test_v2solid5.rar", true},
    {"derived__rar14-solid-as-rar15fmt.rar", false},
};

// Returns an empty vector when the file cannot be opened, and callers treat empty as missing.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directories are left out, so the figure is the unpacked file data one full extraction yields.
std::uint64_t unpackedTotal(const rar::ArchiveListing& listing) {
    std::uint64_t total = 0;
    for (const auto& m : listing.members)
        if (!m.isDirectory()) total += m.unpSize;
    return total;
}

// Runs through the shell and counts only a normal exit with status 0 as success.
bool run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void extractAll(benchmark::State& state, const Sample& sample) {
    const auto archive = readFile(kSamples + sample.file);
    if (archive.empty()) {
        state.SkipWithError("sample archives not found");
        return;
    }
    // The archive is read and scanned once, outside the loop, so only extraction is timed.
    const rar::MemorySource source(archive.data(), archive.size());
    const rar::ArchiveListing listing = rar::scanArchive(source);
    for (auto _ : state) {
        // Each iteration starts from a new extractor and extracts every file member by index.
        rar::MemberExtractor extractor(source, listing, "password");
        for (std::size_t i = 0; i < listing.members.size(); ++i) {
            if (listing.members[i].isDirectory()) continue;
            std::uint64_t size = 0;
            unsigned char* data = extractor.extract(i, &size);
            benchmark::DoNotOptimize(data);
            // Extracted buffers are released with std::free.
            std::free(data);
        }
    }
    // For example, 50 iterations of 2 MB unpacked report 100 MB over the elapsed real time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * unpackedTotal(listing)));
}

// unar as a process, extracting every member to a scratch directory.
void unarExtractAll(benchmark::State& state, const Sample& sample) {
    const std::string path = kSamples + sample.file;
    const auto archive = readFile(path);
    // An empty archive gives the "not found" message. Any other cause, a missing unar or
    // unarCanRead false, gives the second message.
    if (archive.empty() || !sample.unarCanRead || !run("command -v unar >/dev/null 2>&1")) {
        state.SkipWithError(archive.empty() ? "sample archives not found" : "unar cannot read this archive");
        return;
    }
    const rar::MemorySource source(archive.data(), archive.size());
    // Sized with this program's own scanner, so unar is credited with the same bytes per iteration
    // as Extract.
    const std::uint64_t total = unpackedTotal(rar::scanArchive(source));
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array.
    const std::string dir = ::mkdtemp(pattern);
    // Every iteration extracts into the same directory, and -f lets it overwrite the previous
    // iteration's files. The single quotes keep the paths intact in the shell.
    const std::string command = "unar -q -f -D -p password -o '" + dir + "' '" + path + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (!run(command)) state.SkipWithError("unar failed");
    // Removes the scratch directory once the timed loop is done.
    run("rm -rf '" + dir + "'");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

// Times a whole process testing the archive, with its output discarded. Bytes are still the
// unpacked total, so rates compare with Extract.
void toolTestProcess(benchmark::State& state, const std::string& commandPrefix, const Sample& sample) {
    const std::string path = kSamples + sample.file;
    const auto archive = readFile(path);
    if (archive.empty()) {
        state.SkipWithError("sample archives not found");
        return;
    }
    const rar::MemorySource source(archive.data(), archive.size());
    const std::uint64_t total = unpackedTotal(rar::scanArchive(source));
    const std::string command = commandPrefix + " '" + path + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (!run(command)) state.SkipWithError(("failed: " + command).c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

// Registers Extract/ and UnarExtract/ for every sample. The process pair covers only the first
// three samples, leaving out the solid ones.
int registerAll() {
    for (const Sample& s : kSampleList) {
        benchmark::RegisterBenchmark((std::string("Extract/") + s.file).c_str(), extractAll, s)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("UnarExtract/") + s.file).c_str(), unarExtractAll, s)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    for (const Sample& s : {kSampleList[0], kSampleList[1], kSampleList[2]}) {
        benchmark::RegisterBenchmark((std::string("ProcessVelmoraRarTest/") + s.file).c_str(), toolTestProcess,
                                     kTool + " --password password test", s)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("ProcessLsarTest/") + s.file).c_str(), toolTestProcess,
                                     std::string("lsar -t -p password"), s)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    return 0;
}

// Initialising this namespace-scope int runs the registration before main, so BENCHMARK_MAIN finds
// the benchmarks.
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
