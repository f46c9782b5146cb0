/*
 * Converts the advert records to and from JSON through one table of names and member pointers per
 * record. parseNativeAdData runs the limited parser, then readRecord and read() call each other
 * down the structure, choosing the conversion from the member's C++ type. A mismatch throws Bad,
 * which parseNativeAdData turns into an empty result with a reason. write() walks the same tables
 * in the other direction for toJson.
 */
#include "host/bridge/native_ad.h"

#include <limits>
#include <tuple>

#include "host/bridge/inbound.h"
#include "platform/base/log.h"

namespace {

// One table per record serves reading and writing.
template <class R, class V>
struct Field {
    // The key in the JSON. It must match the host's spelling exactly, as lookup is by this name.
    const char* name;
    V R::*member;
};
template <class R, class V>
constexpr Field<R, V> field(const char* name, V R::*member) {
    return {name, member};
}

// Left undefined on purpose: only types with a specialisation satisfy Record. A member missing
// from its table is neither read nor written.
template <class R>
struct Fields;

template <>
struct Fields<QelADConfig> {
    using R = QelADConfig;
    static constexpr auto list = std::make_tuple(
        field("closeBgBtn", &R::closeBgBtn), field("isTest", &R::isTest), field("isTextBtn", &R::isTextBtn),
        field("closeBtnWidth", &R::closeBtnWidth), field("closeBtnHeight", &R::closeBtnHeight),
        field("closePosX", &R::closePosX), field("closePosY", &R::closePosY));
};
template <>
struct Fields<QelNaviteAdItem> {
    using R = QelNaviteAdItem;
    static constexpr auto list = std::make_tuple(
        field("adId", &R::adId), field("title", &R::title), field("desc", &R::desc),
        field("source", &R::source), field("icon", &R::icon), field("imgUrlList", &R::imgUrlList),
        field("videoUrlList", &R::videoUrlList), field("videoRatio", &R::videoRatio),
        field("logoUrl", &R::logoUrl), field("clickBtnTxt", &R::clickBtnTxt),
        field("creativeType", &R::creativeType), field("interactionType", &R::interactionType));
};
template <>
struct Fields<QelIconAd> {
    using R = QelIconAd;
    static constexpr auto list = std::make_tuple(
        field("type", &R::type), field("horizontal", &R::horizontal), field("vertical", &R::vertical),
        field("horizontal_num", &R::horizontal_num), field("vertical_num", &R::vertical_num));
};
template <>
struct Fields<QelNaviteAdData> {
    using R = QelNaviteAdData;
    static constexpr auto list = std::make_tuple(field("adList", &R::adList), field("code", &R::code),
                                                 field("config", &R::config), field("icon", &R::icon));
};

template <class R>
concept Record = requires {
    Fields<R>::list;
};

struct Bad {
    std::string where;
};

// Declared ahead because readRecord and read() call each other.
template <class T>
void read(const eng::Json& j, T& out, const std::string& at);

template <Record R>
void readRecord(const eng::Json& j, R& out, const std::string& at) {
    // The path is empty only at the top. Below that it grows with each level, so a number as the
    // first advert's title is reported as "adList[0].title is not a string".
    if (!j.is_object()) throw Bad{(at.empty() ? std::string("the data") : at) + " is not an object"};
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& fl) {
                auto it = j.find(fl.name);
                // Only a record's keys may be null. A null inside a list goes straight to read()
                // and is rejected there.
                if (it == j.end() || it->is_null()) return;
                read(*it, out.*(fl.member), at.empty() ? std::string(fl.name) : at + "." + fl.name);
            };
            (one(f), ...);
        },
        Fields<R>::list);
}

template <class T>
void read(const eng::Json& j, T& out, const std::string& at) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) throw Bad{at + " is not true or false"};
        out = j.get<bool>();
    } else if constexpr (std::is_same_v<T, int>) {
        // The library also reports unsigned numbers as integers, so they are tested apart, before
        // a huge one could wrap in int64_t. 3000000000 exceeds 2147483647 and is refused, -5
        // passes the signed branch, and 2.0 is a float and matches neither.
        bool fits = (j.is_number_unsigned() && j.get<uint64_t>() <= std::numeric_limits<int>::max()) ||
                    (j.is_number_integer() && !j.is_number_unsigned() &&
                     j.get<int64_t>() >= std::numeric_limits<int>::min() &&
                     j.get<int64_t>() <= std::numeric_limits<int>::max());
        if (!fits) throw Bad{at + " is not an integer in range"};
        out = j.get<int>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) throw Bad{at + " is not a string"};
        out = j.get<std::string>();
    } else if constexpr (Record<T>) {
        readRecord(j, out, at);
    } else {
        // std::vector<E>
        if (!j.is_array()) throw Bad{at + " is not a list"};
        // Clearing first makes resize() create default elements, so keys absent from an item fall
        // back to defaults and not to old contents.
        out.clear();
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            read(j[i], out[i], eng::cat(at, "[", i, "]"));
    }
}

template <class T>
eng::Json write(const T& v) {
    if constexpr (Record<T>) {
        eng::Json o = eng::Json::object();
        std::apply([&](const auto&... f) { ((o[f.name] = write(v.*(f.member))), ...); }, Fields<T>::list);
        // Strings have begin() too and must be excluded, or they would be written as lists of
        // characters.
        return o;
    } else if constexpr (requires { v.begin(); } && !std::is_same_v<T, std::string>) {
        eng::Json a = eng::Json::array();
        for (const auto& e : v)
            a.push_back(write(e));
        return a;
    } else {
        return v;
    }
}

}  // namespace

// Keys outside the tables are ignored. On failure the partly filled record is discarded.
std::optional<QelNaviteAdData> parseNativeAdData(std::string_view text, std::string* why) {
    auto json = parseLimitedJson(text, {}, why);
    if (!json) return std::nullopt;
    QelNaviteAdData d;
    try {
        readRecord(*json, d, "");
    } catch (const Bad& b) {
        if (why) *why = b.where;
        return std::nullopt;
    }
    return d;
}

eng::Json toJson(const QelNaviteAdData& d) {
    return write(d);
}
eng::Json toJson(const QelADConfig& c) {
    return write(c);
}
