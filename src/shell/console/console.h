#pragma once
// The automation console: one command a line in, exactly one answer a line
// out ("ok", "ok <json>" or "err <message>"). Tests, bots and benchmarks drive
// the whole game through it.
#include <functional>
#include <string>
#include <string_view>

namespace eng {
class World;
}

namespace shell {

class Console {
  public:
    explicit Console(eng::World& world) : world_(world) {}

    // Answers one command line; never throws for bad input.
    std::string handle(std::string_view line);
    bool quitRequested() const { return quit_; }
    // On (the default), an answer waits until the flushes its command asked are on disk, so
    // that "ok" acknowledges them; off, it comes at once and the frames go on meanwhile.
    void answerOnceDurable(bool on) { answerOnceDurable_ = on; }

    // Other modules add commands: the handler gets the rest of the line and
    // returns the whole answer line.
    using Handler = std::function<std::string(eng::World&, std::string_view args)>;
    static void addCommand(std::string name, Handler h);

  private:
    std::string dispatch(std::string_view command, std::string_view rest);
    eng::World& world_;
    bool quit_ = false;
    bool answerOnceDurable_ = true;
};

// Reads stdin until end of input or `quit`; returns the exit code.
int runConsole(eng::World& world);

}  // namespace shell
