// Times compress_to_webp and the cwebp tool on the same files at the same settings and
// prints ours / cwebp; with --once, makes one call so its peak memory can be measured; with
// --phases, times the steps of one call (best of N) to show where the time goes.
//   compress_bench [--runs N] [--lossless-runs N] [--cwebp PATH] FILE...
//   compress_bench --once FILE QUALITY LOSSLESS(0|1)
//   compress_bench --phases N FILE
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compress/compress.h"
#include "compress/decode.h"
#include "compress/encode.h"
#include "compress/rgba.h"

// The current environment is handed unchanged to the spawned encoder by posix_spawnp.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace vc = vantrel::compress;

// An unreadable file exits the process with status 2, so callers never see a failure; an empty
// file gives an empty vector.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "compress_bench: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Each Run is one measured call. peak_kb is filled only for tool runs, from the child's rusage;
// width and height only for ours. out keeps the encoded bytes so the two outputs can be compared
// byte for byte.
struct Run {
  double ms = 0;
  std::size_t bytes = 0;
  long peak_kb = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> out;
};

// Quality is fixed at 82 to match the tool's lossy setting. The timer covers only the call, and an
// encoding error ends the process with status 1.
Run ours(const std::vector<std::uint8_t>& data, bool lossless) {
  const auto t0 = Clock::now();
  auto outcome = vc::compress_to_webp(data, 82.0f, lossless);
  Run r;
  r.ms = ms_since(t0);
  if (auto* e = (outcome ? nullptr : &outcome.error())) {
    std::fprintf(stderr, "compress_bench: %s\n", vc::compress_error_text(*e).c_str());
    std::exit(1);
  }
  auto& image = (*outcome);
  r.bytes = image.data.size();
  r.width = image.width;
  r.height = image.height;
  r.out = std::move(image.data);
  return r;
}

// cwebp reads the file, decodes it, encodes with the same settings and writes the result.
Run cwebp(const std::string& tool, const std::string& file, bool lossless, const std::string& out_path) {
  // Lossy runs pass -q 82 like ours; lossless runs pass -lossless with -q 75.
  std::vector<std::string> args = {tool, "-quiet"};
  if (lossless) {
    args.insert(args.end(), {"-lossless", "-q", "75"});
  } else {
    args.insert(args.end(), {"-q", "82"});
  }
  args.insert(args.end(), {file, "-o", out_path});
  // argv points into the strings of args, which must stay alive and unchanged until the spawn. The
  // list ends with the null pointer that spawning requires.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The time includes starting the process and the tool's own file reading and writing, so it
  // covers the whole run, not only encoding.
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "compress_bench: cannot run %s\n", tool.c_str());
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  // wait4 both reaps the child and fills usage with its resource use, from which the peak resident
  // size is taken.
  wait4(pid, &status, 0, &usage);
  Run r;
  r.ms = ms_since(t0);
  // Death by a signal and a nonzero exit both count as failure and end the benchmark with status
  // 1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "compress_bench: %s failed on %s\n", tool.c_str(), file.c_str());
    std::exit(1);
  }
  r.peak_kb = usage.ru_maxrss;
  // The output file is read back after the timer stops, so reading it is not counted.
  r.out = read_file(out_path);
  r.bytes = r.out.size();
  return r;
}

int once(const std::string& file, float quality, bool lossless) {
  const auto data = read_file(file);
  // ru_maxrss is the process's peak so far, so comparing the before and after samples shows
  // whether this one call raised the peak. The file is read before the first sample.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto t0 = Clock::now();
  auto outcome = vc::compress_to_webp(data, quality, lossless);
  const double ms = ms_since(t0);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  if (auto* e = (outcome ? nullptr : &outcome.error())) {
    std::fprintf(stderr, "compress_bench: %s\n", vc::compress_error_text(*e).c_str());
    return 1;
  }
  const auto& image = (*outcome);
  std::printf(
      "once %s %s: %ux%u, %zu bytes in, %zu bytes out, %.0f ms, peak RSS %ld KiB before the call, %ld KiB after\n",
      file.c_str(), lossless ? "lossless" : "lossy", image.width, image.height, data.size(), image.data.size(), ms,
      before.ru_maxrss, after.ru_maxrss);
  return 0;
}

// The steps of compress_to_webp one by one, as it makes them.
int phases(int runs, const std::string& file) {
  const auto data = read_file(file);
  for (bool lossless : {false, true}) {
    // Each step keeps its own minimum over the runs, so the three bests may come from different
    // runs.
    double decode = 1e300, import = 1e300, encode = 1e300;
    for (int i = 0; i < runs; ++i) {
      auto t0 = Clock::now();
      // Format detection is timed together with decoding.
      auto decoded = vc::image_decode_by_format(data, vc::detect_format(data), vc::kDecodeAllocationLimit);
      if (!decoded) {
        std::fprintf(stderr, "compress_bench: %s\n", vc::image_error_text(decoded.error()).c_str());
        return 1;
      }
      decode = std::min(decode, ms_since(t0));
      const auto config = vc::make_encoder_config(82.0f, lossless);
      t0 = Clock::now();
      vc::PixelBuffer converted;
      auto picture = vc::webp_import_picture(vc::rows_to_encode(*decoded, converted), lossless);
      import = std::min(import, ms_since(t0));
      if (!picture) return 1;
      // Both are reset before encoding starts, so the encode step runs without them held in
      // memory.
      converted.reset();
      decoded->samples.reset();
      t0 = Clock::now();
      auto out = vc::webp_encode_picture(**picture, *config);
      encode = std::min(encode, ms_since(t0));
      if (!out) return 1;
    }
    std::printf("  %-8s decode %6.0f ms   import %6.0f ms   encode %7.0f ms\n", lossless ? "lossless" : "q82", decode,
                import, encode);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--once")
    return once(args[1], std::strtof(args[2].c_str(), nullptr), args[3] == "1");
  // A count below 1, or one that is not a number, is raised to 1.
  if (args.size() == 3 && args[0] == "--phases") return phases(std::max(1, std::atoi(args[1].c_str())), args[2]);

  int runs = 3;
  int lossless_runs = 0;  // as many as lossy unless given
  std::string tool = "cwebp";
  std::vector<std::string> files;
  // Anything that is not a known flag followed by a value becomes a file name. That includes a
  // trailing --runs with nothing after it, which read_file then rejects with status 2.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--runs" && i + 1 < args.size()) {
      runs = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--lossless-runs" && i + 1 < args.size()) {
      lossless_runs = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--cwebp" && i + 1 < args.size()) {
      tool = args[++i];
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: compress_bench [--runs N] [--lossless-runs N] [--cwebp PATH] FILE...\n"
                 "       compress_bench --once FILE QUALITY LOSSLESS\n"
                 "       compress_bench --phases N FILE\n");
    return 2;
  }

  // mkstemp creates a unique empty file. Its name plus .webp is the path the tool writes to, which
  // is why both files are removed at the end.
  char tmpl[] = "/tmp/compress_bench_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return 2;
  close(fd);
  const std::string out_path = std::string(tmpl) + ".webp";

  std::printf("%-28s %-8s %10s %10s %7s %7s %11s %11s %s\n", "file", "mode", "ours ms", "cwebp ms", "best", "paired",
              "ours bytes", "cwebp bytes", "same");
  for (const auto& file : files) {
    const auto data = read_file(file);
    for (bool lossless : {false, true}) {
      // The two alternate so that drift in the machine hits both alike. "best" is the best
      // time of ours over the best of cwebp; "paired" the median of each run's ratio to the
      // cwebp run right after it, which a burst of load on one side moves less.
      Run best_ours, best_tool;
      best_ours.ms = best_tool.ms = 1e300;
      std::vector<double> pairs;
      // lossless_runs applies only to the lossless pass, and 0 means runs is used there too.
      const int n = lossless && lossless_runs > 0 ? lossless_runs : runs;
      for (int i = 0; i < n; ++i) {
        Run a = ours(data, lossless);
        Run b = cwebp(tool, file, lossless, out_path);
        // A ratio below 1 means ours was faster in that pair.
        pairs.push_back(a.ms / b.ms);
        if (a.ms < best_ours.ms) best_ours = std::move(a);
        if (b.ms < best_tool.ms) best_tool = std::move(b);
      }
      std::sort(pairs.begin(), pairs.end());
      // This takes the median of the sorted ratios. For 0.9, 1.0, 1.1, 1.3 it is (1.0 + 1.1) / 2 =
      // 1.05; with an odd count it is the middle value.
      const double paired =
          pairs.size() % 2 ? pairs[pairs.size() / 2] : (pairs[pairs.size() / 2 - 1] + pairs[pairs.size() / 2]) / 2;
      // The row name is the base name after the last '/', with the dimensions our encoder
      // reported.
      const std::string name = file.substr(file.find_last_of('/') + 1) + " " + std::to_string(best_ours.width) + "x" +
                               std::to_string(best_ours.height);
      // "same" compares the full output bytes of the two best runs.
      std::printf("%-28s %-8s %10.0f %10.0f %7.3f %7.3f %11zu %11zu %s\n", name.c_str(), lossless ? "lossless" : "q82",
                  best_ours.ms, best_tool.ms, best_ours.ms / best_tool.ms, paired, best_ours.bytes, best_tool.bytes,
                  best_ours.out == best_tool.out ? "yes" : "no");
      // Flushing after each row makes progress visible when stdout is a pipe or file.
      std::fflush(stdout);
    }
  }
  std::remove(out_path.c_str());
  std::remove(tmpl);
  return 0;
}
