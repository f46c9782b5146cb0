/*
 * Answers text commands, one line in and one line out, by running them against the world.
 * Console::handle trims the line, cuts it at the first blank and passes both parts to dispatch,
 * which tries the built-in table before the commands that other modules registered. Built-in
 * handlers share one signature and take their arguments off the front of rest, so the order in
 * which they read words is the order of the arguments. Failures come back as err lines, except a
 * content fault that no handler catches: it passes through handle and makes runConsole stop with
 * exit code 1.
 */
#include "shell/console/console.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

#include "frontend/UIManager1.h"
#include "host/bridge/client_ide_message.h"
#include "platform/base/log.h"
#include "platform/base/wall_clock.h"
#include "platform/device/host_bridge.h"
#include "platform/input/input.h"
#include "platform/input/input_journal.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/state_hash.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "shell/console/console_args.h"
#include "shell/console/console_ui.h"
#include "shell/console/physics_console.h"

namespace shell {
namespace {

using eng::Json;

// The map lives inside the function so that it is built on first use: a module may register a
// command from a static initializer, whatever order those run in. Being sorted, it also gives help
// a stable order.
std::map<std::string, Console::Handler>& extraCommands() {
    static std::map<std::string, Console::Handler> m;
    return m;
}

// Paths are accepted as `get` prints references: "@Path/To/Object".
std::optional<std::string> nextPath(std::string_view& rest) {
    auto word = nextWord(rest);
    // One leading "@" goes, so "@Canvas/Play" and "Canvas/Play" name the same object. A lone "@"
    // is left as it is rather than becoming an empty path.
    if (word && word->size() > 1 && word->front() == '@') word->erase(0, 1);
    return word;
}

// Host and store texts may hold any bytes; the answer line stays valid JSON.
std::string dumpJson(const Json& j) {
    // Indent -1 puts the whole value on one line, and line breaks inside strings come out escaped.
    // The replace handler swaps invalid UTF-8 for U+FFFD, where the default one would throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}
std::string ok() {
    return "ok";
}
std::string ok(const Json& j) {
    return "ok " + dumpJson(j);
}
// Records whose keys read best in the order written.
using Ordered = nlohmann::ordered_json;
std::string okOrdered(const Ordered& j) {
    return "ok " + j.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}
// Messages may quote input or exception texts that contain line breaks. Each break becomes a
// space, because a second line would be read as the answer to the next command.
std::string err(const std::string& m) {
    std::string line = "err " + m;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// Depth first, each object ahead of its children, so the paths come out in tree order. The
// recursion goes as deep as the object tree.
void collectWith(eng::Entity& e, std::string_view type, Json& out) {
    if (e.getByTypeName(type)) out.push_back(e.path());
    for (auto& c : e.children())
        collectWith(*c, type, out);
}

// Result of resolveTarget. A non-empty error means the other fields must not be used; with no
// error, a null component means that the member belongs to the transform. Both pointers are
// borrowed from the world.
struct Target {
    eng::Entity* entity = nullptr;
    eng::Component* component = nullptr;
    std::string member;
    std::string error;
};

// "PATH COMPONENT.MEMBER": the object, its component and the member name.
Target resolveTarget(eng::World& w, std::string_view& rest) {
    // Takes two words off rest and leaves what follows for the caller. With "Door Lock.open true"
    // the path is "Door", the type "Lock", the member "open", and the JSON value is still in rest
    // for cmd_set.
    Target t;
    auto path = nextPath(rest);
    auto typeAndMember = nextWord(rest);
    if (!path || !typeAndMember) {
        t.error = "expected PATH COMPONENT.NAME";
        return t;
    }
    t.entity = w.findPath(*path);
    if (!t.entity) {
        t.error = "no object at \"" + *path + "\"";
        return t;
    }
    // The first dot splits the word, so a member may itself contain dots: "A.b.c" is member "b.c"
    // of component "A".
    size_t dot = typeAndMember->find('.');
    if (dot == std::string::npos) {
        t.error = "expected COMPONENT.NAME, got \"" + *typeAndMember + "\"";
        return t;
    }
    std::string type = typeAndMember->substr(0, dot);
    t.member = typeAndMember->substr(dot + 1);
    // "transform" is a reserved word here, not looked up as a component. The member name goes
    // unchecked at this point; transformGet and transformSet refuse the ones they do not know.
    if (type == "transform") return t;
    t.component = t.entity->getByTypeName(type);
    // The component is null here as well as for the transform, which is why callers have to test
    // error before they look at component.
    if (!t.component) t.error = "no component " + type + " on \"" + *path + "\"";
    return t;
}

// Vectors are written by the same codec that transformSet reads with, so an answer can be fed back
// to set. The rotation is an array x, y, z, w and can be read but not set; writing goes through
// the Euler angles.
std::string transformGet(eng::Entity& e, const std::string& m) {
    auto& tr = e.transform();
    if (m == "position") return ok(eng::FieldCodec<eng::Vec3>::write(tr.position()));
    if (m == "localPosition") return ok(eng::FieldCodec<eng::Vec3>::write(tr.localPosition()));
    if (m == "eulerAngles") return ok(eng::FieldCodec<eng::Vec3>::write(tr.eulerAngles()));
    if (m == "localEulerAngles") return ok(eng::FieldCodec<eng::Vec3>::write(tr.localEulerAngles()));
    if (m == "localScale") return ok(eng::FieldCodec<eng::Vec3>::write(tr.localScale()));
    if (m == "rotation") {
        eng::Quat q = tr.rotation();
        return ok(Json::array({q.x, q.y, q.z, q.w}));
    }
    return err("unknown transform field \"" + m + "\"");
}

// The value is decoded before the member name is compared, so a value the codec rejects is
// reported ahead of an unknown name. The transform changes only once a name has matched.
std::string transformSet(eng::Entity& e, const std::string& m, const Json& j) {
    eng::LoadContext c;
    c.deferred = false;
    eng::Vec3 v;
    eng::FieldCodec<eng::Vec3>::read(j, v, c);
    auto& tr = e.transform();
    if (m == "position")
        tr.setPosition(v);
    else if (m == "localPosition")
        tr.setLocalPosition(v);
    else if (m == "eulerAngles")
        tr.setEulerAngles(v);
    else if (m == "localEulerAngles")
        tr.setLocalEulerAngles(v);
    else if (m == "localScale")
        tr.setLocalScale(v);
    else
        return err("unknown transform field \"" + m + "\"");
    return ok();
}

// Text nested too deeply and text that is not JSON both give an empty optional, so callers have
// one failure to report. The JSON value null is a success: the optional then holds a null Json.
std::optional<Json> parseJson(std::string_view text) {
    // Printing or copying a value nested without end would overflow the stack.
    if (!eng::nestingProblem(text, eng::kMaxContentNesting, false).empty()) return std::nullopt;
    try {
        return Json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Rounds up to whole frames. With steps of 1/60 s, 0.5 s is 30 frames and 0.51 s is 30.6, so 31.
// Subtracting 1e-9 keeps a quotient that rounding left a hair above a whole number from costing an
// extra frame.
int framesFor(double seconds) {
    return static_cast<int>(std::ceil(seconds / eng::World::kHeadlessStep - 1e-9));
}

// What a handler may touch: the world, and the console's own quit flag by reference, so that
// setting it here is seen by runConsole.
struct Session {
    eng::World& world;
    bool& quit;
};

// The handler is told the command word it was called by, which lets one function serve several
// names, as cmd_step does for step and frames.
struct Command {
    std::string_view name;
    std::string_view usage;
    std::string (*run)(Session&, std::string_view command, std::string_view rest);
};

// Declared ahead because cmd_help reads the table, and the table in turn names cmd_help.
const std::vector<Command>& commands();

std::string cmd_quit(Session& s, std::string_view, std::string_view) {
    // Only raises the flag. runConsole prints the answer first and tests the flag afterwards, so
    // quit is acknowledged like other commands.
    s.quit = true;
    return ok();
}

std::string cmd_scene(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto name = nextWord(rest);
    if (!name) return ok(w.scenes().activeName());
    std::string target = *name;
    // A name made of digits alone is taken as a build index counted from 0: "scene 0" loads the
    // first scene of the build list.
    if (!target.empty() && std::all_of(target.begin(), target.end(), ::isdigit)) {
        const auto& list = w.scenes().buildList();
        // A number too large for stoul throws; handle catches that and answers with an err line.
        size_t idx = std::stoul(target);
        if (idx >= list.size()) return err("no scene at build index " + target);
        target = list[idx];
    }
    if (w.scenes().indexOf(target) < 0) return err("no scene \"" + target + "\" in the build list");
    // The journal is optional, hence the null test. The scene is noted before the switch and its
    // first frame run, so the note comes ahead of whatever they add to the journal.
    if (auto* j = w.findService<eng::InputJournal>()) j->noteScene(target);
    w.scenes().switchNow(target);
    w.runFrame(eng::World::kHeadlessStep);
    // The name is read back after the frame instead of repeating target, so the answer tells which
    // scene is active by then.
    return ok(w.scenes().activeName());
}

// Serves both step, which takes seconds, and frames, which takes a count; the command word decides
// how the number is read. The answer is the number of frames run, so "step 0.51" answers "ok 31".
std::string cmd_step(Session& s, std::string_view command, std::string_view rest) {
    eng::World& w = s.world;
    auto word = nextWord(rest);
    if (!word) return err(std::string("expected ") + (command == "step" ? "SECONDS" : "N"));
    double v;
    try {
        size_t used = 0;
        v = std::stod(*word, &used);
        // stod stops at the first character it cannot use and accepts "inf" and "nan", so the
        // length and finiteness are checked here: "5s" is refused. The cap of 86400 also keeps the
        // count within int: as seconds it makes 86400 * 60 = 5184000 frames.
        if (used != word->size() || !std::isfinite(v) || v < 0 || v > 86400) throw std::invalid_argument("");
    } catch (const std::exception&) {
        return err("not a number: " + *word);
    }
    int n = command == "step" ? framesFor(v) : static_cast<int>(v);
    // Tested before the loop, so "frames 2.5" is refused without running the two frames that the
    // cast would give.
    if (command == "frames" && v != std::floor(v)) return err("expected a whole number of frames");
    for (int i = 0; i < n; ++i)
        w.runFrame(eng::World::kHeadlessStep);
    return ok(n);
}

std::string cmd_time(Session& s, std::string_view, std::string_view) {
    eng::World& w = s.world;
    auto& c = w.clock();
    return okOrdered(Ordered{{"time", c.time()},
                             {"realTime", c.realTime()},
                             {"timeScale", c.timeScale()},
                             {"frame", c.frameCount()}});
}

// Moves the device's wall clock, which is apart from the game time that cmd_time reports. With no
// further word it answers the current wall time.
std::string cmd_clock(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto sub = nextWord(rest);
    if (sub && *sub == "set") {
        // The date and time contain a space, so they have to come in quotes to be read as one
        // word.
        auto text = nextWord(rest);
        if (!text) return err("expected \"YYYY-MM-DD HH:MM:SS\"");
        auto t = eng::WallClock::parse(*text);
        if (!t) return err("not a time \"YYYY-MM-DD HH:MM:SS\": " + *text);
        w.wallClock().setNow(*t);
        return ok();
    }
    if (sub && *sub == "advance") {
        auto s = nextWord(rest);
        double v;
        try {
            // A missing word and one that stod rejects both end up as NaN, so the single
            // finiteness test below refuses them along with a typed "inf" or "nan". Negative
            // seconds pass the test and reach advance as they are.
            v = s ? std::stod(*s) : NAN;
        } catch (const std::exception&) {
            v = NAN;
        }
        if (!std::isfinite(v)) return err("expected SECONDS");
        w.wallClock().advance(v);
        return ok();
    }
    if (!sub) return ok(w.wallClock().nowText());
    return err("expected clock set TIME or clock advance SECONDS");
}

// The subcommands flush and notices need no key and are handled first; get and set read the key as
// their second word, in quotes if it contains spaces.
std::string cmd_pref(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto sub = nextWord(rest);
    if (!sub) return err("expected pref get|set|flush|notices");
    auto& prefs = w.prefs();
    if (*sub == "flush") {
        auto r = prefs.flush();
        return r.ok ? ok() : err("flush failed: " + r.error);
    }
    if (*sub == "notices") {
        Json out = Json::array();
        for (const std::string& n : prefs.notices())
            out.push_back(n);
        return ok(out);
    }
    auto key = nextWord(rest);
    if (!key) return err("expected a KEY");
    if (*sub == "get") {
        eng::PrefValue v = prefs.get(*key);
        // Each listed type returns from inside the switch. An absent key is a normal answer with
        // type "absent" and no value, not an err, so a script can tell it from an empty string or
        // a zero.
        switch (v.type) {
            case eng::PrefType::Int:
                return okOrdered(Ordered{{"type", "int"}, {"value", v.i}});
            case eng::PrefType::Float:
                // JSON has no inf or NaN: they are named, never shown as a number.
                if (!std::isfinite(v.f))
                    return okOrdered(Ordered{
                        {"type", "float"}, {"value", std::isnan(v.f) ? "nan" : (v.f > 0 ? "inf" : "-inf")}});
                return okOrdered(Ordered{{"type", "float"}, {"value", eng::floatForJson(v.f)}});
            case eng::PrefType::String:
                return okOrdered(Ordered{{"type", "string"}, {"value", v.s}});
            case eng::PrefType::Absent:
                return okOrdered(Ordered{{"type", "absent"}});
        }
    }
    if (*sub == "set") {
        auto type = nextWord(rest);
        if (!type) return err("expected int, float or string");
        // The value is the rest of the line (one space after the type).
        std::string_view value = rest.empty() ? rest : rest.substr(1);
        // The text is stored as typed: quotes stay part of it and a second space after the type
        // becomes its first character. Blanks at the end of the line are already gone, as handle
        // trims the line.
        if (*type == "string") {
            prefs.setString(*key, value);
            return ok();
        }
        std::string v(trim(value));
        try {
            size_t used = 0;
            if (*type == "int") {
                long long n = std::stoll(v, &used);
                // Parsed as long long so that values just outside 32 bits can be recognised:
                // 2147483648 is refused instead of wrapping to a negative number. The throw joins
                // the errors of stoll in the catch below.
                if (used != v.size() || n < INT32_MIN || n > INT32_MAX) throw std::out_of_range("");
                prefs.setInt(*key, static_cast<int32_t>(n));
                return ok();
            }
            if (*type == "float") {
                // stof accepts "inf" and "nan", and they are stored; pref get then answers them by
                // name. A number beyond the float range, such as 1e39, throws and is refused.
                float f = std::stof(v, &used);
                if (used != v.size()) throw std::invalid_argument("");
                prefs.setFloat(*key, f);
                return ok();
            }
        } catch (const std::exception&) {
            return err("not a 32-bit " + *type + ": " + v);
        }
        return err("expected int, float or string, got " + *type);
    }
    return err("expected pref get|set|flush");
}

// The type name is checked against the registry first, so a misspelt component gives an err while
// a known one that no object carries gives an empty list.
std::string cmd_objects(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto type = nextWord(rest);
    if (!type) return err("expected COMPONENT");
    if (!eng::TypeRegistry::find(*type)) return err("unknown component \"" + *type + "\"");
    Json out = Json::array();
    for (eng::Entity* r : w.roots())
        collectWith(*r, *type, out);
    return ok(out);
}

// A missing object is an ok answer with exists false, so a script can wait for an object to appear
// without treating each try as a failure.
std::string cmd_find(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto path = nextPath(rest);
    if (!path) return err("expected PATH");
    eng::Entity* e = w.findPath(*path);
    if (!e) return okOrdered(Ordered{{"exists", false}});
    return okOrdered(
        Ordered{{"exists", true}, {"active", e->activeSelf()}, {"activeInHierarchy", e->activeInTree()}});
}

// Lists the direct children by name, not by path. Children that share a name appear once each, so
// the length of the list is the number of children.
std::string cmd_children(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto path = nextPath(rest);
    if (!path) return err("expected PATH");
    eng::Entity* e = w.findPath(*path);
    if (!e) return err("no object at \"" + *path + "\"");
    Json out = Json::array();
    for (auto& c : e->children())
        out.push_back(c->name());
    return ok(out);
}

std::string cmd_get(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    Target t = resolveTarget(w, rest);
    if (!t.error.empty()) return err(t.error);
    if (!t.component) return transformGet(*t.entity, t.member);
    // "enabled" is a state of the component itself and is answered before the field table is
    // searched, so it works without being listed there. cmd_set treats it the same way.
    if (t.member == "enabled") return ok(t.component->enabled());
    const eng::FieldInfo* f = t.component->typeInfo()->findField(t.member);
    if (!f) return err("unknown field \"" + t.member + "\" of " + t.component->typeInfo()->name);
    return ok(f->write(*t.component));
}

// What follows the member is one JSON value up to the end of the line, so it may contain spaces.
// It is parsed before the field is looked up; a malformed value is therefore reported first.
std::string cmd_set(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    Target t = resolveTarget(w, rest);
    if (!t.error.empty()) return err(t.error);
    auto j = parseJson(trim(rest));
    if (!j) return err("expected a JSON value");
    // The catch turns a value that the field cannot take into an err line. Without it the
    // ContentError would pass through handle, which rethrows it, and end the program over a
    // mistyped value.
    try {
        if (!t.component) return transformSet(*t.entity, t.member, *j);
        if (t.member == "enabled") {
            if (!j->is_boolean()) return err("expected true or false");
            t.component->setEnabled(j->get<bool>());
            return ok();
        }
        const eng::FieldInfo* f = t.component->typeInfo()->findField(t.member);
        if (!f) return err("unknown field \"" + t.member + "\" of " + t.component->typeInfo()->name);
        // A field without a read function can be shown by cmd_get but not assigned; calling the
        // empty function would fail.
        if (!f->read) return err("the field \"" + t.member + "\" is read-only");
        eng::LoadContext c;
        c.deferred = false;
        c.world = &w;
        c.field = t.member;
        f->read(*t.component, *j, c);
    } catch (const eng::ContentError& e) {
        return err(e.what());
    }
    return ok();
}

// All arguments are split and parsed before the operation runs, so one bad argument means that
// nothing has been done. Their number is not checked here, and a ContentError out of the operation
// is not caught here either: it ends the console.
std::string cmd_call(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    Target t = resolveTarget(w, rest);
    if (!t.error.empty()) return err(t.error);
    if (!t.component) return err("the transform has no operations");
    const eng::OpInfo* op = t.component->typeInfo()->findOp(t.member);
    if (!op) return err("unknown operation \"" + t.member + "\" of " + t.component->typeInfo()->name);
    auto texts = splitJsonValues(rest);
    if (!texts) return err("arguments are JSON values separated by spaces");
    std::vector<Json> args;
    for (auto& s : *texts) {
        auto j = parseJson(s);
        if (!j) return err("not a JSON value: " + s);
        args.push_back(std::move(*j));
    }
    Json result = op->call(*t.component, args);
    // An operation with nothing to return gives null, which is answered as a bare "ok" and not "ok
    // null".
    return result.is_null() ? ok() : ok(result);
}

// The three words are read and required before the kind is looked at, so a short line gets the
// same usage message whatever its kind.
std::string cmd_input(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto kind = nextWord(rest);
    auto name = nextWord(rest);
    auto value = nextWord(rest);
    if (!kind || !name || !value) return err("expected input button|axis|key NAME VALUE");
    auto& in = w.service<eng::Input>();
    if (*kind == "axis") {
        try {
            size_t used = 0;
            float v = std::stof(*value, &used);
            // Refuses trailing characters, inf and NaN, but sets no range: an axis value such as
            // 2.5 is passed on.
            if (used != value->size() || !std::isfinite(v)) throw std::invalid_argument("");
            in.setAxis(*name, v);
            return ok();
        } catch (const std::exception&) {
            return err("not a number: " + *value);
        }
    }
    // Axis has returned by now, so this holds for buttons and keys. An unknown kind also comes
    // through here and hears about down or up first if its value is neither.
    if (*value != "down" && *value != "up") return err("expected down or up");
    bool down = *value == "down";
    if (*kind == "button") {
        down ? in.pressButton(*name) : in.releaseButton(*name);
        return ok();
    }
    if (*kind == "key") {
        down ? in.pressKey(*name) : in.releaseKey(*name);
        return ok();
    }
    return err("expected input button|axis|key");
}

std::string cmd_host(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto sub = nextWord(rest);
    auto& link = w.service<eng::HostLink>();
    if (sub && *sub == "sent") {
        Json out = Json::array();
        // Without a recording the answer is an empty list, not an err. Each message is a pair of
        // two texts in an array.
        if (auto* rec = link.recording())
            for (auto& [c, p] : rec->take())
                out.push_back(Json::array({c, p}));
        return ok(out);
    }
    if (sub && *sub == "send") {
        auto message = nextWord(rest);
        if (!message) return err("expected host send MESSAGE ARGUMENT");
        // The argument is the raw remainder after one separating space, so JSON can be sent
        // without extra quoting or escaping. It may be empty.
        std::string_view arg = rest.empty() ? rest : rest.substr(1);
        link.post(*message, std::string(arg));
        return ok();
    }
    if (sub && *sub == "state") return consoleHostState(w, rest);
    return err("expected host sent, host send MESSAGE ARGUMENT or host state");
}

// The functions behind click, audio, ray, overlap and panels return a complete answer line with
// its own ok or err, so it is passed on without the ok helper.
std::string cmd_click(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    auto path = nextPath(rest);
    if (!path) return err("expected PATH");
    return eng::consoleClick(w, *path);
}

std::string cmd_audio(Session& s, std::string_view, std::string_view) {
    eng::World& w = s.world;
    return eng::consoleAudio(w);
}

std::string cmd_ray(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    return eng::consoleRay(w, rest);
}

std::string cmd_overlap(Session& s, std::string_view, std::string_view rest) {
    eng::World& w = s.world;
    return eng::consoleOverlap(w, rest);
}

std::string cmd_hash(Session& s, std::string_view, std::string_view) {
    // Sixteen hex digits and the closing NUL. The zero padding gives a fixed width, and the answer
    // is a string because many JSON readers keep numbers as doubles, which cannot hold every
    // 64-bit value.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(eng::stateHash(s.world)));
    return ok(std::string(hex));
}

std::string cmd_log(Session&, std::string_view, std::string_view) {
    Json out = Json::array();
    for (auto& l : eng::Log::take())
        out.push_back(l);
    return ok(out);
}

std::string cmd_panels(Session& s, std::string_view, std::string_view) {
    return consolePanels(s.world);
}

// Built-in commands are listed by their usage text in table order; registered ones follow by bare
// name, since addCommand takes no usage text.
std::string cmd_help(Session&, std::string_view, std::string_view) {
    Json out = Json::array();
    for (const Command& c : commands())
        out.push_back(std::string(c.usage));
    for (const auto& [name, handler] : extraCommands())
        out.push_back(name);
    return ok(out);
}

// The console's commands: name, one-line use (what `help` prints), handler.
const std::vector<Command>& commands() {
    // An entry here is all a new built-in needs: dispatch finds it by name and help prints its
    // usage. Entries are compared in order and the first match runs.
    static const std::vector<Command> table = {
        {"quit", "quit — answers ok, then the program exits 0", cmd_quit},
        {"scene",
         "scene [NAME|INDEX] — loads that scene and runs one frame; with no argument names the active scene",
         cmd_scene},
        {"step", "step SECONDS — runs whole frames of 1/60 s (rounded up)", cmd_step},
        {"frames", "frames N — runs N frames", cmd_step},
        {"time", "time — game time, real time, time scale and frame count", cmd_time},
        {"clock", "clock set \"YYYY-MM-DD HH:MM:SS\" | clock advance SECONDS — moves the device wall clock",
         cmd_clock},
        {"pref",
         "pref get KEY | pref set KEY int|float|string VALUE | pref flush | pref notices — the preference "
         "store",
         cmd_pref},
        {"objects", "objects COMPONENT — paths of every object carrying it", cmd_objects},
        {"find", "find PATH — an object's state", cmd_find},
        {"children", "children PATH — its children's names", cmd_children},
        {"get", "get PATH COMPONENT.FIELD — an authored field (transform.position etc. for the transform)",
         cmd_get},
        {"set", "set PATH COMPONENT.FIELD JSON — sets an authored field", cmd_set},
        {"call", "call PATH COMPONENT.OPERATION [JSON ...] — runs a public operation", cmd_call},
        {"input",
         "input button NAME down|up | input axis NAME VALUE | input key NAME down|up — virtual inputs",
         cmd_input},
        {"host", "host sent | host send MESSAGE ARGUMENT | host state — traffic with the host app", cmd_host},
        {"click", "click PATH — presses and releases a UI button that is active and interactable", cmd_click},
        {"audio", "audio — the sounds started since the last audio", cmd_audio},
        {"panels", "panels — the registered front-end panels and their state", cmd_panels},
        {"ray", "ray ox oy oz dx dy dz [max|inf] [layerMask] [triggers] — the closest hit of a ray cast",
         cmd_ray},
        {"overlap", "overlap cx cy cz radius [layerMask] [triggers] — the colliders in a sphere",
         cmd_overlap},
        {"log", "log — the diagnostic lines since the last log", cmd_log},
        {"hash", "hash — one number for the whole state (objects, fields, store, clock)", cmd_hash},
        {"help", "help — every command with its one-line use", cmd_help},
    };
    return table;
}

}  // namespace

// Registering a name again replaces the earlier handler. The map is shared by every Console, and a
// name that the built-in table also has is not reached, because dispatch searches that table
// first.
void Console::addCommand(std::string name, Handler h) {
    extraCommands()[std::move(name)] = std::move(h);
}

std::string Console::handle(std::string_view line) {
    std::string_view rest = trim(line);
    if (rest.empty()) return err("empty command");
    size_t sp = rest.find_first_of(" \t");
    std::string_view command = rest.substr(0, sp);
    // One separator is dropped; further blanks stay at the front of rest for the handler to deal
    // with. A line with no blank gives an empty rest.
    rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
    try {
        std::string answer = dispatch(command, rest);
        // The answer acknowledges what the command did: a purchase it made is on disk by then.
        if (answerOnceDurable_ && world_.prefs().writing()) (void)world_.prefs().waitDurable();
        return answer;
    } catch (const eng::ContentError&) {
        throw;  // a content fault ends the program (see runConsole)
    } catch (const std::exception& e) {
        // Parsing errors that a handler let through, such as stoul on an oversized index, become
        // an ordinary answer here. This clause has to stay after the one for content faults, or it
        // would take those too.
        return err(e.what());
    }
}

std::string Console::dispatch(std::string_view command, std::string_view rest) {
    Session s{world_, quit_};
    for (const Command& c : commands())
        if (c.name == command) return c.run(s, command, rest);
    auto& extra = extraCommands();
    // The handler gets the world and the rest but no Session, so a registered command cannot reach
    // the quit flag.
    if (auto it = extra.find(std::string(command)); it != extra.end()) return it->second(world_, rest);
    return err("unknown command \"" + std::string(command) + "\"; help lists the commands");
}

int runConsole(eng::World& world) {
    Console console(world);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string answer;
        try {
            // A content fault still gets its one err line on stdout, so the driving program is not
            // left waiting; the text is repeated on stderr and the exit code is 1.
            answer = console.handle(line);
        } catch (const eng::ContentError& e) {
            std::cout << err(e.what()) << std::endl;
            std::cerr << e.what() << std::endl;
            return 1;
        }
        // endl flushes each answer. Through a pipe the text would otherwise sit in the buffer
        // while the other side waits for it before sending the next command.
        std::cout << answer << std::endl;
        if (console.quitRequested()) return 0;
    }
    return 0;
}

}  // namespace shell
