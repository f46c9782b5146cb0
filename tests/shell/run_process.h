#pragma once
// Runs a program to its end with a time limit, keeping what it printed; and
// the same under a virtual X server for what needs a display.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

// A virtual X server of its own: Xvfb picks a free display and tells its
// number through a pipe, so parallel tests never race for one (as
// xvfb-run -a can). The screen is large enough for a 720 x 1280 window.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fd[2];
        if (pipe(fd) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a crashed test leaves no server behind
            close(fd[0]);
            std::string n = std::to_string(fd[1]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", n.c_str(), "-screen", "0", "1920x1920x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fd[1]);
        std::string number;
        char c;
        while (read(fd[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fd[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

inline Ran runUnderXvfb(const std::vector<std::string>& argv, int timeoutSeconds = 180) {
    VirtualDisplay x;
    if (x.display().empty()) return {-1, "Xvfb did not start"};
    std::vector<std::string> full = {"env", "DISPLAY=" + x.display()};
    full.insert(full.end(), argv.begin(), argv.end());
    return runProgram(full, {"WAYLAND_DISPLAY", "XAUTHORITY"}, timeoutSeconds);
}

}  // namespace test
