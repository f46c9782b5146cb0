#pragma once
// Scripted answers of the desktop host, for demos. One rule a line:
//
//   COMMAND [PARAMETER] => [after SECONDS] MESSAGE [ARGUMENT...]
//   COMMAND [PARAMETER] => none
//
// PARAMETER is one word or "*" (any; also what an absent one means). The
// argument is the rest of the line; "{param}" in it becomes the request's
// parameter. Rules for the same request are used in order and the last one
// repeats, so "watch, then close early" is two lines. "none" answers nothing.
// Lines starting with "#" are comments. Requests no rule matches get the
// desktop host's own answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::desk {

struct ScriptAnswer {
    double delay = 0;  // real seconds
    std::string message;
    std::string argument;
    bool none = false;
};

class HostScript {
  public:
    // Null with "FILE:LINE: what is wrong" in `error`.
    static std::optional<HostScript> parse(std::string_view text, const std::string& name,
                                           std::string& error);
    static std::optional<HostScript> load(const std::string& file, std::string& error);

    // The answer for a request, advancing that rule's place; nothing when no rule matches.
    std::optional<ScriptAnswer> answer(std::string_view command, std::string_view parameter);
    size_t ruleCount() const { return rules_.size(); }

  private:
    struct Rule {
        std::string command, parameter;  // parameter "*" matches any
        std::vector<ScriptAnswer> answers;
        size_t next = 0;
    };
    std::vector<Rule> rules_;
};

}  // namespace shell::desk
