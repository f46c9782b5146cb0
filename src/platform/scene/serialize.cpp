/*
 * Converts JSON values to typed fields and back, and reports bad content by file, object and
 * field. The read methods check type, size and range before they assign, and report through
 * LoadContext::fail, which throws, so nothing after a failed check runs. References go through
 * bindRef, which queues them during a load because their targets may not exist yet. nestingProblem
 * works on the raw text instead, ahead of parsing.
 */
#include "platform/scene/serialize.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

namespace eng {

// The base class is initialised first, so the message is put together before the strings are moved
// into the members. Empty parts are left out: with no object path it reads like: content error in
// a.json, field "x": expected a number.
ContentError::ContentError(std::string file, std::string objectPath, std::string field,
                           const std::string& what)
    : std::runtime_error("content error in " + (file.empty() ? std::string("?") : file) +
                         (objectPath.empty() ? "" : ", object \"" + objectPath + "\"") +
                         (field.empty() ? "" : ", field \"" + field + "\"") + ": " + what),
      file_(std::move(file)),
      objectPath_(std::move(objectPath)),
      field_(std::move(field)) {}

std::string jsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a value";
    }
}

// A queued entry keeps the current objectPath and field, because the context will have moved on
// when it is bound and an error must still name the right place. When not deferred, resolve is
// preferred to the world; with neither, it fails.
void LoadContext::bindRef(std::string path, std::function<std::string(Entity*)> bind) {
    if (!deferred) {
        Entity* e = resolve ? resolve(path) : (world ? world->findPath(path) : nullptr);
        if (!e) fail("no object at \"@" + path + "\"");
        std::string err = bind(e);
        if (!err.empty()) fail(err);
        return;
    }
    pending.push_back({std::move(path), objectPath, field, std::move(bind)});
}

std::string nestingProblem(std::string_view text, int maxDepth, bool comments) {
    int depth = 0;
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\n') {
            ++line;
            lineStart = i + 1;
        } else if (ch == '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (comments && ch == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Stops short of the newline so that the main loop counts the line.
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        } else if (comments && ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') {
                    ++line;
                    lineStart = i + 1;
                }
            ++i;
        } else if (ch == '[' || ch == '{') {
            if (++depth > maxDepth)
                return cat("arrays and objects nest deeper than ", maxDepth, " levels at line ", line,
                           ", column ", i - lineStart + 1);
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return {};
}

std::optional<float> jsonFloat(const Json& j) {
    if (!j.is_number()) return std::nullopt;
    const double d = j.get<double>();
    // Tested as a double, because casting a value beyond float's range is undefined. 1e39 is
    // refused, the largest float being about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(d);
}

double floatForJson(float f) {
    if (!std::isfinite(f)) return 0.0;
    char buf[32];
    // Nine significant digits are enough to identify any float. 0.1f passes at 6; 16777216 reads
    // back as 16777200 at 6 and 16777220 at 7, and passes at 8.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    return std::strtod(buf, nullptr);
}

std::string describeRefTarget(const Entity* e) {
    std::string out = "@";
    if (e) out += e->path();
    return out;
}

namespace {
// out needs room for n values and may be partly filled when fail throws. Callers therefore read
// into a local array, and the field keeps its old value on an error.
void readFloats(const Json& j, float* out, size_t n, LoadContext& c, const char* what) {
    if (!j.is_array() || j.size() != n) c.fail(std::string("expected ") + what + ", got " + j.dump());
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) c.fail(std::string("expected ") + what + ", got " + j.dump());
        std::optional<float> f = jsonFloat(j[i]);
        if (!f) c.fail("the number " + j[i].dump() + " is out of range");
        out[i] = *f;
    }
}
}  // namespace

void FieldCodec<Vec2>::read(const Json& j, Vec2& v, LoadContext& c) {
    float f[2];
    readFloats(j, f, 2, c, "[x, y]");
    v = {f[0], f[1]};
}

void FieldCodec<Vec3>::read(const Json& j, Vec3& v, LoadContext& c) {
    float f[3];
    readFloats(j, f, 3, c, "[x, y, z]");
    v = {f[0], f[1], f[2]};
}

void FieldCodec<Quat>::read(const Json& j, Quat& v, LoadContext& c) {
    float f[3];
    readFloats(j, f, 3, c, "Euler angles [x, y, z] in degrees");
    v = Quat::euler({f[0], f[1], f[2]});
}

// Several angle triples can name one rotation, so the angles written may differ from those
// authored.
Json FieldCodec<Quat>::write(Quat v) {
    return FieldCodec<Vec3>::write(v.eulerDegrees());
}

void FieldCodec<Color>::read(const Json& j, Color& v, LoadContext& c) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        int n = 0;
        // %2x also accepts a single digit or a sign, so n == 6 checks that six characters were
        // used, and the isxdigit loop refuses forms such as "+1". "#FF8000" gives 255, 128, 0 and
        // the default alpha 255, about (1, 0.5, 0, 1).
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                  std::sscanf(s.c_str() + 1, "%2x%2x%2x%n", &r, &g, &b, &n) == 3 && n == 6;
        if (ok && s.size() == 9) ok = std::sscanf(s.c_str() + 7, "%2x", &a) == 1;
        for (size_t i = 1; ok && i < s.size(); ++i)
            ok = std::isxdigit(static_cast<unsigned char>(s[i]));
        if (!ok) c.fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + j.dump());
        v = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        c.fail("expected a colour [r, g, b] or [r, g, b, a], got " + j.dump());
    // Alpha stays 1 when the array has only three numbers.
    float f[4] = {1, 1, 1, 1};
    readFloats(j, f, j.size(), c, "a colour [r, g, b, a]");
    v = {f[0], f[1], f[2], f[3]};
}

void FieldCodec<TemplateRef>::read(const Json& j, TemplateRef& v, LoadContext& c) {
    if (j.is_null()) {
        v.path.clear();
        return;
    }
    if (!j.is_string()) c.fail("expected a template path, got " + jsonTypeName(j));
    std::string p = j.get<std::string>();
    // Without a world the path is taken as written and nothing is primed.
    if (c.world && !c.world->resources().exists(p))
        c.fail("no template \"" + p + "\" under the content folder");
    v.path = std::move(p);
    // A template that play makes again and again has its copies made now, at load.
    if (c.world) c.world->resources().pools().prime(v.path);
}

}  // namespace eng
