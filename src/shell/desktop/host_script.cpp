/*
 * Parses the host script into rules and picks the answer for each request. parse splits the text
 * into lines and gathers lines with the same command and parameter into one rule, in file order;
 * answer then steps through that rule's answers. The place reached is kept in the rule, so asking
 * changes the script's state.
 */
#include "shell/desktop/host_script.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/base/log.h"

namespace shell::desk {

namespace {
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}
// Takes the next word off the front of s and leaves the rest there, so repeated calls read a line
// from left to right. At the end it returns an empty view.
std::string_view word(std::string_view& s) {
    s = trim(s);
    size_t end = s.find_first_of(" \t");
    std::string_view w = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
    return w;
}
// When no key is left, the length at - pos is huge and substr cuts it to the rest of the text.
// Inserted text is not searched again, so a parameter that itself contains "{param}" cannot loop.
std::string replaceParam(std::string_view text, std::string_view param) {
    std::string out;
    const std::string_view key = "{param}";
    size_t pos = 0;
    while (true) {
        size_t at = text.find(key, pos);
        out.append(text.substr(pos, at - pos));
        if (at == std::string_view::npos) break;
        out.append(param);
        pos = at + key.size();
    }
    return out;
}
}  // namespace

std::optional<HostScript> HostScript::parse(std::string_view text, const std::string& name,
                                            std::string& error) {
    HostScript script;
    int lineNo = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](std::string_view why) {
            error = eng::cat(name, ":", lineNo, ": ", why);
            return std::nullopt;
        };
        size_t arrow = line.find("=>");
        if (arrow == std::string_view::npos)
            return fail("expected COMMAND [PARAMETER] => MESSAGE [ARGUMENT]");
        std::string_view left = line.substr(0, arrow), right = trim(line.substr(arrow + 2));
        std::string_view command = word(left);
        std::string_view parameter = word(left);
        if (command.empty()) return fail("the request's command is missing before \"=>\"");
        if (!trim(left).empty()) return fail("a request has one command and at most one parameter word");
        ScriptAnswer a;
        std::string_view first = word(right);
        if (first == "after") {
            std::string_view secs = word(right);
            std::string s(secs);
            char* end = nullptr;
            // An empty word never reaches strtod, and the test below checks for it before reading
            // end. The finiteness test is needed because strtod accepts "nan", which would pass
            // both range comparisons.
            double d = s.empty() ? -1 : std::strtod(s.c_str(), &end);
            if (s.empty() || *end != '\0' || !std::isfinite(d) || d < 0 || d > 3600)
                return fail("\"after\" takes seconds from 0 to 3600");
            a.delay = d;
            first = word(right);
        }
        if (first.empty()) return fail("the answer's message is missing after \"=>\"");
        if (first == "none") {
            a.none = true;
        } else {
            a.message = first;
            a.argument = trim(right);
        }
        // Storing "*" for an absent parameter makes "X => ..." and "X * => ..." the same rule.
        std::string param = parameter.empty() ? "*" : std::string(parameter);
        Rule* rule = nullptr;
        for (Rule& r : script.rules_)
            if (r.command == command && r.parameter == param) rule = &r;
        if (!rule) {
            script.rules_.push_back({std::string(command), param, {}, 0});
            rule = &script.rules_.back();
        }
        // Each rule gets an answer as soon as it is made, so answer can count on at least one.
        rule->answers.push_back(std::move(a));
    }
    return script;
}

std::optional<HostScript> HostScript::load(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = eng::cat("cannot read the host script ", file);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), file, error);
}

std::optional<ScriptAnswer> HostScript::answer(std::string_view command, std::string_view parameter) {
    // A rule for this very parameter wins over a "*" rule.
    Rule* exact = nullptr;
    Rule* any = nullptr;
    for (Rule& r : rules_) {
        if (r.command != command) continue;
        if (r.parameter == parameter) exact = &r;
        if (r.parameter == "*") any = &r;
    }
    Rule* r = exact ? exact : any;
    if (!r) return std::nullopt;
    // next stops at the number of answers and the index stops one short of it. With two answers
    // next runs 0, 1, 2, 2 and the picks are first, second, second, second.
    ScriptAnswer a = r->answers[std::min(r->next, r->answers.size() - 1)];
    if (r->next < r->answers.size()) ++r->next;
    a.argument = replaceParam(a.argument, parameter);
    return a;
}

}  // namespace shell::desk
