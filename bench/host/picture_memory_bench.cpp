// Peak memory of quorls refusing a hostile picture: a header far past the
// screen limits with and without its data, and a picture within them whose
// data is cut short or damaged at the very end. The target is under 50 MB.
// And of a headless run over an accepted picture of 8192 x 8192, with and
// without a snapshot at the end: at most the picture and the screen, two
// copies of its 256 MiB of pixels (plus 32 MiB for the program itself). With
// --record, six more: the frame handed to the encoder's thread, the encoder's
// ARGB frame, and libwebp's animation encoder's three canvases (the frame
// coming in, the last frame, and the last as disposed) with the working
// buffers of one frame's encoding.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
    Put32(png, static_cast<uint32_t>(data.size()));
    std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// An RGB picture of black rows, compressed; rows limits how many rows the data holds.
Bytes BlackPng(uint32_t width, uint32_t height, uint32_t rows) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32(header, width);
    Put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes row(static_cast<std::size_t>(width) * 3 + 1, 0);
    Bytes data;
    Bytes buffer(1 << 16);
    for (uint32_t y = 0; y <= rows; ++y) {
        bool last = y == rows;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            data.insert(data.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    Chunk(png, "IDAT", data);
    Chunk(png, "IEND", {});
    return png;
}

// Runs quorls headless over the picture and gives its peak resident memory in MiB and its exit status.
double PeakMegabytes(const fs::path& picture, const std::vector<std::string>& more, int& status) {
    std::vector<std::string> args{QUORLS_BINARY, "--headless", "--screen", picture.string(), "--run-for", "100"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("/s");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stderr) == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(127);
        }
        execv(QUORLS_BINARY, argv.data());
        _exit(127);
    }
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB
}

void BM_RefusedPicturePeakMemory(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("quorls-bench-png-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Bytes damaged = BlackPng(8192, 8192, 8192);
    damaged[damaged.size() - 12 - 4 - 2] ^= 0x55;  // inside the data's checksum, after the last row
    const std::vector<std::pair<std::string, Bytes>> pictures = {
        {"huge-header-with-data", BlackPng(16384, 16384, 16384)},
        {"huge-header-no-data", BlackPng(16384, 16384, 0)},
        {"in-limits-cut-short", BlackPng(8192, 8192, 4096)},
        {"in-limits-damaged-at-the-end", damaged},
    };
    double worst = 0;
    for (auto _ : state) {
        for (const auto& [name, bytes] : pictures) {
            fs::path path = dir / (name + ".png");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            int status = 0;
            double megabytes = PeakMegabytes(path, {}, status);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 2) state.SkipWithError((name + " was not refused").c_str());
            state.counters[name + "_peak_mb"] = megabytes;
            worst = std::max(worst, megabytes);
        }
    }
    if (worst >= 50) state.SkipWithError("a refused picture took 50 MB or more");
    fs::remove_all(dir);
}
BENCHMARK(BM_RefusedPicturePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AcceptedPicturePeakMemory(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("quorls-bench-big-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Bytes picture = BlackPng(8192, 8192, 8192);
    std::ofstream(dir / "big.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    const double pixels = 8192.0 * 8192 * 4 / (1024 * 1024);  // MiB of one screen-sized copy
    struct Run {
        std::string name;
        std::vector<std::string> more;
        double copies;  // the target
    };
    const std::vector<Run> runs = {
        {"run", {}, 2},
        {"run-and-snapshot", {"--snapshot", (dir / "end.png").string()}, 2},
        {"run-and-record", {"--record", (dir / "run.webp").string()}, 8},
    };
    bool over = false;
    for (auto _ : state) {
        for (const Run& run : runs) {
            int status = 0;
            double mebibytes = PeakMegabytes(dir / "big.png", run.more, status);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 124) state.SkipWithError((run.name + " did not run").c_str());
            state.counters[run.name + "_peak_mib"] = mebibytes;
            state.counters[run.name + "_copies"] = mebibytes / pixels;
            if (mebibytes > run.copies * pixels + 32) over = true;
        }
    }
    if (over) state.SkipWithError("more screen-sized copies of the picture than the target");
    fs::remove_all(dir);
}
BENCHMARK(BM_AcceptedPicturePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
