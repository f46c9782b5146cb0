#pragma once
// Runs the real steelcity executable in console mode and talks to it line by line.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

class ConsoleProcess {
  public:
    explicit ConsoleProcess(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 2);
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            std::string exe = STEELCITY_EXE;
            argv.push_back(exe.data());
            std::string console = "--console";
            argv.push_back(console.data());
            // The tests' content (test-only scenes) in front of the shipped content.
            std::string contentFlag = "--content", content = SC_TEST_CONTENT;
            bool ownContent = false;
            for (auto& a : args)
                ownContent = ownContent || a == "--content";
            if (!ownContent) {
                argv.push_back(contentFlag.data());
                argv.push_back(content.data());
            }
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = fdopen(in[1], "w");
        fromChild_ = fdopen(out[0], "r");
    }
    ~ConsoleProcess() {
        if (toChild_) fclose(toChild_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fromChild_) fclose(fromChild_);
    }

    // Sends one command and returns its one answer line (without the newline).
    std::string ask(const std::string& line) {
        send(line);
        return readLine();
    }
    // Sends one command without waiting for its answer.
    void send(const std::string& line) {
        std::fputs((line + "\n").c_str(), toChild_);
        std::fflush(toChild_);
    }
    // SIGKILL, as a phone ending the app would, and waits for the end.
    void killNow() {
        if (pid_ <= 0 || exited_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
    }
    std::string readLine() {
        std::string s;
        int c;
        while ((c = std::fgetc(fromChild_)) != EOF && c != '\n')
            s.push_back(static_cast<char>(c));
        if (c == EOF && s.empty()) return "<eof>";
        return s;
    }
    // Closes standard input and returns the exit code.
    int finish() {
        if (toChild_) {
            fclose(toChild_);
            toChild_ = nullptr;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    FILE* toChild_ = nullptr;
    FILE* fromChild_ = nullptr;
    bool exited_ = false;
};

}  // namespace test
