/*
 * Turns the argument list into an Options value in one pass from left to right. A chain of
 * comparisons matches each name; names that take a value consume the argument after it, and
 * numbers must get through toInt. The first bad argument ends the pass with an empty optional and
 * a bare message, to which the caller adds the program name and newline. Dates, scene names and
 * file paths are stored unchecked for later code to judge.
 */
#include "shell/options.h"

#include <charconv>

namespace shell {

const char* usage() {
    return "usage: steelcity [--console] [--headless] [--data DIR] [--content DIR] [--lang en|zh]\n"
           "                 [--now \"YYYY-MM-DD HH:MM:SS\"] [--scene NAME] [--panel NAME] [--size WxH]\n"
           "                 [--frames N] [--screenshot FILE.png] [--audio-out FILE.wav]\n"
           "                 [--channel FILE.json] [--host-script FILE] [--host-menu ENTRY] [--seed N]\n"
           "                 [--record FILE] [--replay FILE] [--autoplay MISSION]\n";
}

namespace {
// The whole string must be the number: "12x" stops at the x and fails, as do "", " 12", "+12" and
// a value too big for int. A minus sign is accepted, so callers check the range. After "12x" `out`
// already holds 12, so use it only on true.
bool toInt(const std::string& s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advancing `i` here makes the loop skip the value. The next argument is taken as it
        // stands, even if it begins with dashes.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--console") {
            o.console = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--data") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--content") {
            if (!value(o.contentDir)) return std::nullopt;
        } else if (a == "--lang") {
            if (!value(o.lang)) return std::nullopt;
            if (o.lang != "en" && o.lang != "zh") {
                error = "--lang takes en or zh";
                return std::nullopt;
            }
        } else if (a == "--now") {
            if (!value(o.now)) return std::nullopt;
        } else if (a == "--scene") {
            if (!value(o.scene)) return std::nullopt;
        } else if (a == "--panel") {
            if (!value(o.panel)) return std::nullopt;
        } else if (a == "--host-menu") {
            if (!value(o.hostMenu)) return std::nullopt;
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            size_t x = v.find('x');
            // "1280x720" splits into "1280" and "720"; in "1280x720x2" the second part is "720x2",
            // which toInt refuses. The npos test must come first, because npos + 1 wraps to 0.
            if (x == std::string::npos || !toInt(v.substr(0, x), o.width) ||
                !toInt(v.substr(x + 1), o.height) || o.width < 64 || o.height < 64 || o.width > 8192 ||
                o.height > 8192) {
                error = "--size takes WxH, each 64 to 8192";
                return std::nullopt;
            }
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            // 0 is accepted, but -1, the default for running until quit, cannot be given.
            if (!toInt(v, o.frames) || o.frames < 0) {
                error = "--frames takes a whole number";
                return std::nullopt;
            }
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--audio-out") {
            if (!value(o.audioOut)) return std::nullopt;
        } else if (a == "--channel") {
            if (!value(o.channelFile)) return std::nullopt;
        } else if (a == "--host-script") {
            if (!value(o.hostScript)) return std::nullopt;
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            // Read as an int, so the largest seed is 2147483647; -1 stays reserved for "not
            // given".
            int seed = 0;
            if (!toInt(v, seed) || seed < 0) {
                error = "--seed takes a whole number from 0";
                return std::nullopt;
            }
            o.seed = seed;
        } else if (a == "--record") {
            if (!value(o.record)) return std::nullopt;
        } else if (a == "--replay") {
            if (!value(o.replay)) return std::nullopt;
        } else if (a == "--autoplay") {
            if (!value(o.autoplay)) return std::nullopt;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // Checked after the loop so the order of the options does not matter.
    if (!o.replay.empty() && (!o.record.empty() || !o.autoplay.empty())) {
        error = "--replay plays a recording back; it takes neither --record nor --autoplay";
        return std::nullopt;
    }
    return o;
}

}  // namespace shell
