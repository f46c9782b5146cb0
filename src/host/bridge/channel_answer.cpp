/*
 * Turns the host's JSON text into writes on a ChannelObj. applyChannelAnswer parses the text, then
 * takes the keys one after another through small readers, with the entrance list handled in place.
 * A reader writes a default when its key is absent and throws Abort when the value has the wrong
 * type or range. The readers write straight into the stored record, so the order of the calls
 * decides which fields a faulty answer has already changed.
 */
#include "host/bridge/channel_answer.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "host/bridge/inbound.h"
#include "platform/base/log.h"

namespace {

// More switches than any channel has; a longer list is not a channel answer.
constexpr size_t kMaxEntrances = 256;

// The result is a view into the same text and must not outlive it. A piece made of spaces alone
// comes out empty.
std::string_view trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only a is folded, so b must already be lower case. The cast is needed because std::tolower is
// undefined for negative char values, which UTF-8 bytes can be.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// Carries a reader's fault to the catch in applyChannelAnswer. It does not derive from
// std::exception, so the handler in ClientIdeMessage::receive would not stop one thrown outside
// that try.
struct Abort {
    std::string why;
};

// A key whose value is JSON null counts as present, so {"mail": null} is a fault and not a
// default.
const eng::Json* find(const eng::Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

void readString(const eng::Json& obj, const char* key, std::string& out) {
    const eng::Json* v = find(obj, key);
    if (!v) {
        out.clear();
        return;
    }
    if (!v->is_string()) throw Abort{eng::cat("\"", key, "\" is not a string")};
    out = v->get<std::string>();
}

void readBool(const eng::Json& obj, const char* key, bool& out) {
    const eng::Json* v = find(obj, key);
    if (!v) {
        out = false;
        return;
    }
    if (!v->is_boolean()) throw Abort{eng::cat("\"", key, "\" is not true or false")};
    out = v->get<bool>();
}

void readInt(const eng::Json& obj, const char* key, int& out) {
    const eng::Json* v = find(obj, key);
    if (!v) {
        out = 0;
        return;
    }
    // Unsigned and signed values are tested apart, so a number too big for int64_t is not wrapped
    // before it is compared. 2147483647 passes; 2147483648 and 3.0 do not.
    bool fits = (v->is_number_unsigned() && v->get<uint64_t>() <= std::numeric_limits<int>::max()) ||
                (v->is_number_integer() && !v->is_number_unsigned() &&
                 v->get<int64_t>() >= std::numeric_limits<int>::min() &&
                 v->get<int64_t>() <= std::numeric_limits<int>::max());
    if (!fits) throw Abort{eng::cat("\"", key, "\" is not an integer in range")};
    out = v->get<int>();
}

template <class E>
void readEnum(const eng::Json& obj, const char* key, E& out, E fallback,
              std::optional<E> (*fromName)(std::string_view)) {
    const eng::Json* v = find(obj, key);
    if (!v) {
        out = fallback;
        return;
    }
    if (!v->is_string()) throw Abort{eng::cat("\"", key, "\" is not a string")};
    auto e = fromName(v->get_ref<const std::string&>());
    if (!e)
        throw Abort{eng::cat("\"", key, "\" names no known value: ", clipForLog(v->get<std::string>(), 64))};
    out = *e;
}

}  // namespace

std::vector<bool> parseEntrance(std::string_view text) {
    std::vector<bool> out;
    if (text.empty()) return out;
    size_t start = 0;
    // Each pass takes one piece, so the list is one longer than the number of underscores. "true_
    // FALSE _x" gives true, false, false, and "true_" ends in an empty piece that is read as
    // false.
    while (true) {
        size_t end = text.find('_', start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string_view word = trim(piece);
        if (equalsNoCase(word, "true")) {
            out.push_back(true);
        } else if (equalsNoCase(word, "false")) {
            out.push_back(false);
        } else {
            eng::logError("无法将字符串 '", clipForLog(piece, 64), "' 转换为布尔值");
            out.push_back(false);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

bool applyChannelAnswer(ChannelObj& s, std::string_view text) {
    std::string why;
    auto json = parseLimitedJson(text, {}, &why);
    if (!json) {
        eng::logWarning("channel answer ignored: ", why);
        return false;
    }
    if (!json->is_object()) {
        eng::logWarning("channel answer ignored: not a JSON object");
        return false;
    }
    const eng::Json& o = *json;
    try {
        // With {"channelName": "vivo", "mail": 5} the channel becomes vivo, then mail aborts and
        // every later field stays as it was. An empty object resets every field and counts as
        // applied.
        readEnum(o, "channelName", s.initChannel, Channel::Null, channelFromName);
        readString(o, "mail", s.mail);
        readBool(o, "moreGames", s.moreGames);
        readBool(o, "ysclBtn", s.ysclBtn);
        readBool(o, "showMail", s.showMail);
        readBool(o, "showAdIcon", s.showAdIcon);
        readBool(o, "showExit", s.showExit);
        readBool(o, "showLogout", s.showLogout);
        readEnum(o, "platform", s.platform, Platform::Null, platformFromName);
        readBool(o, "showSideCard", s.showSideCard);
        readInt(o, "safeSize", s.safeSize);
        if (const eng::Json* e = find(o, "entrance")) {
            if (!e->is_string()) throw Abort{"\"entrance\" is not a string"};
            const std::string& text = e->get_ref<const std::string&>();
            // Counted before parsing, so an overlong list is refused before its pieces are stored
            // or logged. 255 underscores make 256 switches and pass; 256 underscores abort.
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '_')) >= kMaxEntrances)
                throw Abort{eng::cat("\"entrance\" has more than ", kMaxEntrances, " switches")};
            s.entranceArr = parseEntrance(text);
        } else {
            s.entranceArr.clear();
        }
        readString(o, "SCIauthor", s.SCIauthor);
        readString(o, "SCInumber", s.SCInumber);
        readInt(o, "AGE", s.AGE);
    } catch (const Abort& a) {
        eng::logWarning("channel answer stopped: ", a.why, "; later keys keep their values");
        return false;
    }
    return true;
}
