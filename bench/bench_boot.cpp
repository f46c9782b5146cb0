// Start-up: the game's program to its first frame against the smallest
// programs that load the same libraries, each pair alternated in one run.
//
//   Boot/Headless  steelcity --headless --frames 1   vs  a program linking every library the game uses
//   Boot/Desktop   steelcity --frames 1 (a window)   vs  an SDL2 + OpenGL window showing one frame
//   Boot/HeadlessInstructions  the headless pair's instructions under callgrind: the same on a
//                  loaded machine as on an idle one (needs valgrind; skipped without it)
//
// The desktop pair needs a display: xvfb-run -a build/bench/bench_boot
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Starts a program (found on PATH when the name has no slash) with its output thrown
// away, or its standard error into `errorTo` when that is not -1.
pid_t spawn(std::vector<std::string> args, int errorTo = -1) {
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        if (errorTo >= 0)
            dup2(errorTo, STDERR_FILENO);
        else
            std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a program started by spawn; true when it ran and exited with 0.
bool succeeded(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program to its end with its output thrown away; the seconds it took, or < 0 on failure.
double run(const std::vector<std::string>& args) {
    auto t0 = Clock::now();
    if (!succeeded(spawn(args))) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void pair(benchmark::State& state, const std::vector<std::string>& game,
          const std::vector<std::string>& base) {
    std::vector<double> ratios;
    double g = 0, b = 0;
    for (auto _ : state) {
        double tg = run(game), tb = run(base);
        if (tg < 0 || tb < 0) {
            state.SkipWithError(tg < 0 ? "the game did not run" : "the minimal program did not run");
            return;
        }
        g += tg;
        b += tb;
        ratios.push_back(tg / tb);
        state.SetIterationTime(tg);
    }
    double n = static_cast<double>(ratios.size());
    state.counters["game ms"] = g / n * 1e3;
    state.counters["minimal ms"] = b / n * 1e3;
    state.counters["ratio"] = median(ratios);
}

std::string dataDir() {
    static std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("sc-boot-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

void Boot_Headless(benchmark::State& state) {
    pair(state, {STEELCITY_EXE, "--headless", "--frames", "1", "--data", dataDir()}, {BOOT_MINIMAL_EXE});
}

// The instructions a program runs from exec to exit, counted by callgrind; < 0 when it cannot.
double instructions(const std::vector<std::string>& args) {
    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
    std::vector<std::string> all = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = spawn(all, pipeFd[1]);
    close(pipeFd[1]);
    double count = -1;
    if (FILE* out = fdopen(pipeFd[0], "r")) {
        std::array<char, 512> line;
        while (std::fgets(line.data(), line.size(), out)) {
            // "==123== Collected : 10129956"
            if (const char* at = std::strstr(line.data(), "Collected :")) count = std::atof(at + 11);
        }
        std::fclose(out);
    } else {
        close(pipeFd[0]);
    }
    return succeeded(pid) ? count : -1;
}

void Boot_HeadlessInstructions(benchmark::State& state) {
    // One run before counting, so the game's data folder exists as on a player's second start.
    std::vector<std::string> game = {STEELCITY_EXE, "--headless", "--frames", "1", "--data", dataDir()};
    run(game);
    double g = 0, b = 0;
    for (auto _ : state) {
        g = instructions(game);
        b = instructions({BOOT_MINIMAL_EXE});
        if (g <= 0 || b <= 0) {
            state.SkipWithError("no count from callgrind (is valgrind installed?)");
            return;
        }
    }
    state.counters["game M instr"] = g / 1e6;
    state.counters["minimal M instr"] = b / 1e6;
    state.counters["ratio"] = g / b;
}

void Boot_Desktop(benchmark::State& state) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    pair(state, {STEELCITY_EXE, "--frames", "1", "--data", dataDir()}, {BOOT_WINDOW_EXE});
}
}  // namespace

BENCHMARK(Boot_Headless)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(Boot_HeadlessInstructions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Boot_Desktop)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
