#pragma once
// Runs a program to its end with a time limit, keeping what it printed; and
// the same under a virtual X server for what needs a display.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct Ran {
    int code = -1;       // exit code; 128 + signal when killed
    std::string output;  // standard output and error together
};

// `unset` names environment variables the program must not see.
inline Ran runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& unset = {},
                      int timeoutSeconds = 120) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // its own group, so a timeout ends the X server with it
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        for (auto& u : unset)
            unsetenv(u.c_str());
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    Ran r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    bool done = false;
    while (!done) {
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
            r.output.append(buf, static_cast<size_t>(n));
        if (waitpid(pid, &status, WNOHANG) == pid) {
            done = true;
            while ((n = read(out[0], buf, sizeof buf)) > 0)
                r.output.append(buf, static_cast<size_t>(n));
        } else if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.output += "\n[killed: over the time limit]\n";
            done = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    close(out[0]);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline bool haveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// The screen is large enough for a portrait window of 720 x 1280.
inline Ran runUnderXvfb(std::vector<std::string> argv, int timeoutSeconds = 180) {
    std::vector<std::string> full = {"xvfb-run", "-a", "-s", "-screen 0 1920x1920x24"};
    full.insert(full.end(), argv.begin(), argv.end());
    Ran r = runProgram(full, {}, timeoutSeconds);
    // Parallel runs can race for a display number; one retry settles it.
    if (r.code != 0 && r.output.find("Xvfb failed to start") != std::string::npos)
        r = runProgram(full, {}, timeoutSeconds);
    return r;
}

}  // namespace test
