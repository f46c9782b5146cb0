/*
 * Answers the requests a game makes of its publisher's host app, using local files, on-screen
 * overlays and canned messages. A request enters through call(), where an optional script has
 * first say; otherwise builtIn() picks a reaction by method name. Replies leave through answer(),
 * either at once or from pending_ when update() finds them due. Delayed answers, notices and the
 * shake store absolute times on the now_ clock, which only update() advances, so it has to run
 * each frame. Drawing and presses share the same rectangle functions, so what is shown and what
 * reacts stay aligned.
 */
#include "shell/desktop/desktop_host.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/log.h"

namespace shell::desk {

using Json = nlohmann::json;

namespace {
constexpr size_t kMaxPictureBytes = 8u << 20;
constexpr size_t kMaxTextBytes = 1u << 20;
constexpr size_t kMaxNotices = 3;
constexpr double kLinger = 1.0;
// Length of a short shake and also of the fade at the end of any shake; a long one lasts three
// times this.
constexpr double kShakeSeconds = 0.3;

bool isVideo(std::string_view m) {
    return m == "ADShowVideo" || m == "TestADShowVideo";
}
bool isShortcut(std::string_view m) {
    return m == "onHasShortcutInstalled" || m == "onInstallShortcut" || m == "isStartupByShortcut";
}

// Placement numbers and pages arrive from game code; only plain small numbers
// become parts of file names, so a parameter never picks a path.
std::optional<int> smallNumber(std::string_view s) {
    int v = 0;
    // from_chars stops at the first character it can't use, so the end pointer must be checked
    // too: "12a" parses as 12 but stops early and is refused. Empty text and a leading plus fail
    // outright, while "-1" parses and falls to the range check. "007" gives 7, so leading zeros
    // don't reach the file name.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > 9999) return std::nullopt;
    return v;
}

std::string shortText(std::string_view s) {
    return eng::clipText(s, 80);
}
}  // namespace

const std::string& defaultChannelJson() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid. A braced list made up of pairs that each start with a string becomes a JSON object,
    // not an array; an entry of another shape would turn the whole value into an array.
    static const std::string json =
        Json{{"channelName", "test"}, {"platform", "Pc"},   {"mail", "support@steelcity.example"},
             {"moreGames", true},     {"ysclBtn", true},    {"showMail", true},
             {"showAdIcon", true},    {"showLogout", true}, {"showExit", true},
             {"showSideCard", false}, {"safeSize", 0},      {"entrance", "true_true_true"},
             {"SCIauthor", ""},       {"SCInumber", ""},    {"AGE", 12}}
            .dump();
    return json;
}

// Null comes with a reason in error; on success error is left untouched. Checking stops at the
// first known key of a wrong type, so a file with two bad values reports them one run at a time.
std::optional<std::string> loadChannelFile(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = eng::cat("cannot read the channel file ", file);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json j;
    try {
        // Comments are accepted on input only: the result is dumped again from the parsed value,
        // so the game gets plain JSON. An empty file also ends here, as a parse error.
        j = Json::parse(ss.str(), nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        error = eng::cat("the channel file ", file, " is not JSON: ", e.what());
        return std::nullopt;
    }
    if (!j.is_object()) {
        error = eng::cat("the channel file ", file, " must hold one JSON object of channel parameters");
        return std::nullopt;
    }
    // The game drops a whole answer over one value of the wrong type, so say which one here.
    static const std::pair<const char*, const char*> kinds[] = {
        {"channelName", "string"},   {"mail", "string"},        {"moreGames", "boolean"},
        {"ysclBtn", "boolean"},      {"showMail", "boolean"},   {"showAdIcon", "boolean"},
        {"showExit", "boolean"},     {"showLogout", "boolean"}, {"platform", "string"},
        {"showSideCard", "boolean"}, {"safeSize", "integer"},   {"entrance", "string"},
        {"SCIauthor", "string"},     {"SCInumber", "string"},   {"AGE", "integer"}};
    for (auto& [key, kind] : kinds) {
        // A missing key is accepted and no default is filled in for it, so the answer carries just
        // what the file holds.
        auto it = j.find(key);
        if (it == j.end()) continue;
        std::string_view k = kind;
        // The integer test goes by how the number is written: 12 passes, 12.0 is stored as a float
        // and is refused.
        bool ok = k == "string"    ? it->is_string()
                  : k == "boolean" ? it->is_boolean()
                                   : it->is_number_integer();
        if (!ok) {
            error = eng::cat("the channel file ", file, ": \"", key, "\" must be a ", kind, ", not ",
                             it->type_name());
            return std::nullopt;
        }
    }
    // An unknown key only earns a warning and stays in the returned text. It is most useful for
    // catching a misspelt name, which would otherwise pass as a missing key.
    for (auto& item : j.items()) {
        // A named reference, not a structured binding: clang 14 cannot capture those.
        const std::string& key = item.key();
        bool known = std::any_of(std::begin(kinds), std::end(kinds), [&](auto& p) { return key == p.first; });
        if (!known)
            eng::logWarning("desktop host: the channel file ", file, " has \"", key,
                            "\", which the game does not read");
    }
    return j.dump();
}

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Output comes in groups of four characters for each three bytes begun: 4 bytes give (4 + 2) /
    // 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Adding to i, not subtracting from size(), keeps the test right for an empty vector, where
    // size() - 2 would wrap round. Empty input skips the loop and both tail cases and gives an
    // empty string.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One byte left: its 8 bits fill two characters, the second padded with zero bits, and "=="
    // completes the group. The single byte 'M' (77) gives indexes 19 and 16, so "TQ==".
    if (i + 1 == bytes.size()) {
        unsigned v = bytes[i] << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes left: 16 bits spread over three characters, the last with two zero bits, then
        // one '='.
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The link is held by reference, so it must outlive this host.
DesktopHost::DesktopHost(eng::HostLink& link, Config config) : link_(link), config_(std::move(config)) {}

// Null stands for a missing file, one over the limit and a failed read alike; callers then fall
// back or answer without data. The names passed in are literals or contain a number from
// smallNumber(), which keeps request text out of the path.
std::optional<std::string> DesktopHost::readHostFile(const std::string& name, size_t limit) const {
    std::error_code ec;
    std::filesystem::path p = config_.hostDir / name;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    // The size is checked before anything is read, so an oversized file is never loaded. A file of
    // exactly limit bytes is accepted.
    auto size = std::filesystem::file_size(p, ec);
    if (ec || size > limit) {
        eng::logWarning("desktop host: ", p.string(), " is over ", limit, " bytes; not used");
        return std::nullopt;
    }
    std::ifstream in(p, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return std::nullopt;
    return data;
}

// Posts now when delay is zero or less, otherwise queues with an absolute due time. Queued
// messages come back through here from update() with the default delay, so each is logged when it
// is posted, not when it is queued. An immediate answer can therefore overtake one queued earlier.
void DesktopHost::answer(std::string message, std::string argument, double delay) {
    if (delay <= 0) {
        // Only the logged copy is shortened; the full argument is posted.
        eng::logInfo("desktop host: answers ", message, " \"", shortText(argument), "\"");
        link_.post(std::move(message), std::move(argument));
        return;
    }
    pending_.push_back({now_ + delay, std::move(message), std::move(argument)});
}

void DesktopHost::call(std::string_view method, std::string_view parameter) {
    eng::logInfo("desktop host: request ", method, " \"", shortText(parameter), "\"");
    if (config_.script) {
        // Three outcomes: no answer from the script falls through to builtIn(), an answer marked
        // none swallows the request, and any other is sent after its delay. A scripted reply
        // replaces the built-in behaviour entirely, so a scripted video request opens no overlay.
        if (auto a = config_.script->answer(method, parameter)) {
            if (!a->none) answer(a->message, a->argument, a->delay);
            return;
        }
    }
    builtIn(method, parameter);
}

// Names are compared exactly, including odd spellings such as "showIconNavtive", because they have
// to match the strings the game sends.
void DesktopHost::builtIn(std::string_view method, std::string_view parameter) {
    if (isVideo(method)) {
        startVideo(parameter);
    } else if (method == "onChannelInfo") {
        answer("callChannel", config_.channelJson);
    } else if (method == "CustomizeImg") {
        auto page = smallNumber(parameter);
        if (!page) {
            eng::logWarning("desktop host: CustomizeImg wants a page number, got \"", shortText(parameter),
                            "\"");
            // A bad page still gets a reply, with an empty image after the separator, so the game
            // isn't left without one.
            answer("callImgArr", eng::cat(shortText(parameter), "_QEL_"));
            return;
        }
        std::optional<std::string> bytes;
        // The .jpg is tried only when the .png gave nothing, whether missing or over the limit.
        // Page 3 with neither file is answered with "3_QEL_".
        for (const char* ext : {".png", ".jpg"})
            if (!bytes) bytes = readHostFile(eng::cat("CustomizeImg", *page, ext), kMaxPictureBytes);
        // No picture: the empty image makes the game use its built-in one.
        std::string image = bytes ? base64(std::vector<unsigned char>(bytes->begin(), bytes->end())) : "";
        answer("callImgArr", eng::cat(*page, "_QEL_", image));
    } else if (method == "YinSiZhengCeVal") {
        // Without the file the answer is still sent, with empty text.
        answer("callYSVal", readHostFile("privacy.txt", kMaxTextBytes).value_or(""));
    } else if (method == "ADShowNative" || method == "TestADShowNative" || method == "showIconNavtive") {
        const bool icon = method == "showIconNavtive";
        std::optional<std::string> data;
        // A numbered placement looks for its own file first: "101" tries native_101.json, then
        // native.json. A parameter that isn't a small number goes straight to the general file. An
        // icon request that finds neither gets no answer at all.
        if (auto n = smallNumber(parameter))
            data = readHostFile(eng::cat(icon ? "icon_native_" : "native_", *n, ".json"), kMaxTextBytes);
        if (!data) data = readHostFile(icon ? "icon_native.json" : "native.json", kMaxTextBytes);
        if (data)
            answer(icon ? "callIconNaviteData" : "callNaviteData", *data);
        else if (!icon)
            // A placement with no advert of its own takes down the one before, as a host's would: the card
            // of the pause panel must not stay over the controls once play resumes.
            answer("hideNavite", "");
    } else if (method == "ADShowAlert" || method == "ADShowTost") {
        notice(std::string(parameter));
    } else if (method == "ADShowQuit") {
        // Only raises a flag that quitRequested() reports; nothing here clears it.
        quit_ = true;
    } else if (method == "onVibrateShort" || method == "onVibrateLong") {
        // The end time is replaced, not extended: a short request during a long shake makes it end
        // 0.3 seconds from now.
        shakeUntil_ = now_ + (method == "onVibrateLong" ? 3 * kShakeSeconds : kShakeSeconds);
    } else if (isShortcut(method)) {
        answer("callBool", "false");  // the desktop has no home-screen shortcuts
    } else if (method == "YinSiZhengCe") {
        notice("隐私政策 Privacy policy");
    } else if (method == "ADShowMoreExciting") {
        notice("更多游戏 More games");
    } else if (method == "onLogout") {
        notice("已退出登录 Logged out");
    }
    // Everything else (reports, operation requests, host sounds, interstitials) needs no answer.
}

// Sends nothing itself. The answer comes later from update() when the countdown ends, or from
// pointerDown() when the video is closed first.
void DesktopHost::startVideo(std::string_view parameter) {
    // A newer request takes the game's single video slot, so the older video
    // is dropped unanswered: answering it would resolve the newer listener.
    video_ = Video{std::string(parameter), config_.videoSeconds, VideoPhase::Playing, 0};
}

void DesktopHost::notice(std::string text) {
    notices_.push_back({std::move(text), now_ + config_.noticeSeconds});
    // The oldest lines go first, even if their time isn't up, so a fourth notice pushes out the
    // first.
    while (notices_.size() > kMaxNotices)
        notices_.pop_front();
}

std::vector<std::string> DesktopHost::notices() const {
    std::vector<std::string> out;
    for (auto& n : notices_)
        out.push_back(n.text);
    return out;
}

void DesktopHost::update(double realSeconds) {
    // Keeps the clock from running backwards; the due times and the order of notices depend on
    // that.
    realSeconds = std::max(0.0, realSeconds);
    now_ += realSeconds;
    // Playing counts down, then Watched or Closed lingers, then the video is removed and the game
    // gets its input back. The linger branch starts on the update after the phase change, so the
    // result gets its full time on screen.
    if (video_) {
        if (video_->phase == VideoPhase::Playing) {
            video_->remaining -= realSeconds;
            if (video_->remaining <= 0) {
                video_->remaining = 0;
                // Leaving Playing means neither this countdown nor the close button can answer the
                // same video again.
                video_->phase = VideoPhase::Watched;
                video_->linger = kLinger;
                // The game only counts a non-empty answer as watched.
                answer("callMsg", video_->parameter.empty() ? "ok" : video_->parameter);
            }
        } else if ((video_->linger -= realSeconds) <= 0) {
            video_.reset();
        }
    }
    // The index stays put after an erase because the next entry has moved into that slot. With due
    // times 1, 5 and 2 at time 3, the first and third are sent and the second stays. Answers due
    // in the same update go out in the order they were queued, not by due time.
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].due <= now_) {
            // Moved out before the erase, which would destroy the entry along with the strings
            // still to be sent.
            Pending p = std::move(pending_[i]);
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            answer(std::move(p.message), std::move(p.argument));
        } else {
            ++i;
        }
    }
    // Looking at the front is enough: notices are added in time order with the same duration, so
    // the oldest expires first.
    while (!notices_.empty() && notices_.front().until <= now_)
        notices_.pop_front();
}

// Lengths are designed for a shorter side of 720 pixels and scaled by u. With y growing upwards,
// this is the upper right corner: at 1280x720 the button is 180 by 64 at (1076, 632). Both drawing
// and the press test call this.
PixelRect DesktopHost::closeButton(int width, int height) const {
    float u = static_cast<float>(std::min(width, height)) / 720.0f;
    float w = 180 * u, h = 64 * u, m = 24 * u;
    return {static_cast<float>(width) - w - m, static_cast<float>(height) - h - m, w, h};
}

const std::vector<DesktopHost::MenuEntry>& DesktopHost::menu() const {
    static const std::vector<MenuEntry> entries = {
        {"福袋雨 Lucky bag rain", "callAcceptOperate", "Lucky bag rain"},
        {"随机道具 Random props", "callAcceptOperate", "Random props"},
        {"原生广告 Native advert", "callNaviteData", ""},
        {"隐藏原生广告 Hide the advert", "hideNavite", ""},
    };
    return entries;
}

PixelRect DesktopHost::menuEntryRect(size_t entry, int width, int height) const {
    const float u = static_cast<float>(std::min(width, height)) / 720.0f;
    const float w = 420 * u, h = 56 * u, gap = 10 * u;
    // Centres the column vertically, with entry 0 at the top. At 1280x720 four entries of 56 + 10
    // put top at 360 + 132 = 492, so entry 0 starts at y 426 and entry 3 at 228.
    const float top = static_cast<float>(height) * 0.5f + (static_cast<float>(menu().size()) * (h + gap)) / 2;
    return {(static_cast<float>(width) - w) / 2, top - static_cast<float>(entry + 1) * (h + gap), w, h};
}

bool DesktopHost::pick(size_t entry) {
    if (entry >= menu().size()) return false;
    // Closed before the advert lookup, so the menu goes away even when no file is found and the
    // call returns false. An index out of range leaves it as it was.
    menuOpen_ = false;
    const MenuEntry& e = menu()[entry];
    eng::logInfo("desktop host: menu \"", e.label, "\"");
    // This message has no fixed argument in the menu table; its data is read from disk at each
    // pick. The general file comes first here, the reverse of a numbered request in builtIn().
    if (e.message == "callNaviteData") {
        std::optional<std::string> data = readHostFile("native.json", kMaxTextBytes);
        if (!data) data = readHostFile("native_101.json", kMaxTextBytes);
        if (!data) {
            notice("没有原生广告 No native advert file in content/host");
            return false;
        }
        answer(e.message, *data);
        return true;
    }
    answer(e.message, e.argument);
    return true;
}

std::optional<size_t> DesktopHost::findEntry(std::string_view name) const {
    auto lower = [](std::string_view s) {
        std::string out(s);
        // tolower needs a value in the unsigned char range; a UTF-8 byte passed as a negative char
        // would be undefined behaviour.
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string want = lower(name);
    // An empty name would be found in every label and so select the first entry.
    if (want.empty()) return std::nullopt;
    // A label matches on any part, an argument only as a whole, and the first hit in menu order
    // wins: "advert" gives entry 2, "hide" gives entry 3.
    for (size_t i = 0; i < menu().size(); ++i)
        if (lower(menu()[i].label).find(want) != std::string::npos || lower(menu()[i].argument) == want)
            return i;
    return std::nullopt;
}

// A video takes precedence over an open menu, as it does in appendOverlay(), so hidden entries
// can't be pressed. While a video is up, its result screen included, each press is taken whether
// or not it hits the button.
bool DesktopHost::pointerDown(eng::Vec2 position, int width, int height) {
    if (menuOpen_ && !video_) {
        for (size_t i = 0; i < menu().size(); ++i)
            if (menuEntryRect(i, width, height).contains(position)) {
                pick(i);
                return true;
            }
        // A press beside the menu closes it and reaches nothing else.
        menuOpen_ = false;
        return true;
    }
    if (!video_) return false;
    // Only a playing video can be closed; once watched it has already been answered. The remaining
    // time is left alone so that the bar can show where playback stopped.
    if (video_->phase == VideoPhase::Playing && closeButton(width, height).contains(position)) {
        video_->phase = VideoPhase::Closed;
        video_->linger = kLinger;
        answer("callFail", "closed before the end");
    }
    return true;
}

// Offset of up to 8 units on each axis, zero once the time is up. Strength is full until the last
// 0.3 seconds and then fades evenly: a 0.9 second shake holds for 0.6, and with 0.15 left the
// amplitude is 4. The different sine and cosine rates keep the motion from following a simple
// circle.
eng::Vec2 DesktopHost::shake() const {
    if (now_ >= shakeUntil_) return {};
    float t = static_cast<float>(shakeUntil_ - now_);
    float amp = 8 * std::min(1.0f, t / static_cast<float>(kShakeSeconds));
    return {amp * std::sin(static_cast<float>(now_) * 90), amp * std::cos(static_cast<float>(now_) * 70)};
}

// Adds the video or the menu, then the notices, with each background pushed ahead of its text. It
// changes no state of the host.
void DesktopHost::appendOverlay(DrawList& list, int width, int height) const {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float u = std::min(W, H) / 720.0f;
    // The font size is scaled by u in here, while the rectangle must arrive already in screen
    // pixels.
    auto text = [&](std::string s, float size, PixelRect r, eng::Color c, HAlign h = HAlign::Center) {
        UiText t;
        t.text = std::move(s);
        t.pixelSize = size * u;
        t.rect = r;
        t.color = c;
        t.halign = h;
        t.valign = VAlign::Middle;
        list.overlay.push_back(UiItem::of(std::move(t)));
    };
    auto quad = [&](PixelRect r, eng::Color c) {
        UiQuad q;
        q.rect = r;
        q.color = c;
        list.overlay.push_back(UiItem::of(q));
    };
    const eng::Color white{1, 1, 1, 1};
    if (video_) {
        quad({0, 0, W, H}, {0.05f, 0.05f, 0.08f, 0.96f});
        text("激励视频  Rewarded video", 40, {0, H * 0.66f, W, 60 * u}, white);
        text(eng::cat("“", video_->parameter, "”"), 28, {0, H * 0.66f - 48 * u, W, 40 * u},
             {0.7f, 0.75f, 0.8f, 1});
        const float barW = std::min(W * 0.7f, 800 * u), barH = 18 * u;
        const PixelRect bar{(W - barW) / 2, H * 0.34f, barW, barH};
        // The lower bound avoids a division by zero when the video length is set to 0. With 1.5 of
        // 5 seconds left, done is 0.7.
        const float total = static_cast<float>(std::max(0.001, config_.videoSeconds));
        const float done = 1 - static_cast<float>(video_->remaining) / total;
        switch (video_->phase) {
            case VideoPhase::Playing: {
                // Rounded up, so 0.4 seconds left still reads 1.
                int secs = static_cast<int>(std::ceil(video_->remaining));
                text(eng::cat(secs), 96, {0, H * 0.38f + 24 * u, W, 110 * u}, {1, 0.85f, 0.3f, 1});
                quad(bar, {1, 1, 1, 0.2f});
                quad({bar.x, bar.y, bar.w * done, bar.h}, {1, 0.85f, 0.3f, 1});
                text(eng::cat("看完视频可获得奖励  Watch to the end for the reward"), 26,
                     {0, bar.y - 60 * u, W, 40 * u}, {0.85f, 0.85f, 0.85f, 1});
                PixelRect c = closeButton(width, height);
                quad(c, {0.85f, 0.2f, 0.2f, 1});
                text("关闭 Close", 28, c, white);
                break;
            }
            case VideoPhase::Watched:
                quad(bar, {0.3f, 0.85f, 0.4f, 1});
                text("已看完，奖励已发放  Watched: reward granted", 36, {0, H * 0.38f + 24 * u, W, 110 * u},
                     {0.4f, 1, 0.5f, 1});
                break;
            case VideoPhase::Closed:
                quad(bar, {1, 1, 1, 0.2f});
                // update() reduces the remaining time only while playing, so the bar stays frozen
                // at the point of closing.
                quad({bar.x, bar.y, bar.w * done, bar.h}, {0.85f, 0.2f, 0.2f, 1});
                text("提前关闭，没有奖励  Closed early: no reward", 36, {0, H * 0.38f + 24 * u, W, 110 * u},
                     {1, 0.5f, 0.45f, 1});
                break;
        }
    }
    if (menuOpen_ && !video_) {
        const PixelRect first = menuEntryRect(0, width, height);
        const PixelRect last = menuEntryRect(menu().size() - 1, width, height);
        const float pad = 16 * u;
        quad({0, 0, W, H}, {0, 0, 0, 0.45f});
        // Entry 0 is the highest and the last entry the lowest, so the panel runs from below the
        // last to above the first, plus 48 units for the title. At a height of 720 that is from
        // 212 to 546.
        quad({first.x - pad, last.y - pad, first.w + 2 * pad, first.y + first.h - last.y + 2 * pad + 48 * u},
             {0.1f, 0.12f, 0.16f, 0.96f});
        text("宿主菜单 Host menu (F2)", 26, {first.x, first.y + first.h + 8 * u, first.w, 40 * u},
             {0.75f, 0.8f, 0.9f, 1});
        for (size_t i = 0; i < menu().size(); ++i) {
            const PixelRect r = menuEntryRect(i, width, height);
            quad(r, {0.18f, 0.45f, 0.85f, 1});
            text(menu()[i].label, 26, r, white);
        }
    }
    float y = H * 0.12f;
    // Newest first from the bottom, with older notices stacked above it.
    for (auto it = notices_.rbegin(); it != notices_.rend(); ++it) {
        // Long notices wrap: the box grows with a rough count of lines (CJK glyphs twice as wide).
        float ems = 0;
        // Counts UTF-8 characters by their lead bytes: continuation bytes add nothing, leads of
        // three- and four-byte characters add a full em, the rest about half. "Hi" comes to 1.04
        // ems.
        for (unsigned char c : it->text)
            ems += (c & 0xC0) == 0x80 ? 0.0f : c >= 0xE0 ? 1.0f : 0.52f;
        const float w = std::min(W * 0.9f, 900 * u);
        // At 1280x720 the box is 900 wide with 876 for text. A hundred Latin letters are 52 ems,
        // or 1352 pixels at size 26, which makes two lines and a box 80 high; a single line gets
        // the minimum of 56.
        const float lines = std::max(1.0f, std::ceil(ems * 26 * u / (w - 24 * u)));
        const float h = std::max(56 * u, lines * 30 * u + 20 * u);
        PixelRect r{(W - w) / 2, y, w, h};
        quad(r, {0, 0, 0, 0.75f});
        text(it->text, 26, r, white);
        y += h + 10 * u;
    }
}

}  // namespace shell::desk
