/*
 * Runs the picture downloader against a local HTTP server whose replies are chosen by path. The
 * fixture owns the server, a world that supplies the downloader, and an owner object passed along
 * with requests. Tests start a fetch and then run world frames until the callback arrives or a
 * time limit passes. They check the image, the log line, the server's request count and the number
 * of downloads still in flight.
 */
#include "platform/pictures/web.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/log.h"
#include "platform/pictures/loopback_http.h"
#include "platform/pictures/test_pictures.h"

namespace {

// Built from a range rather than a C string, so zero bytes inside the picture survive.
std::string text(const std::vector<uint8_t>& b) {
    return {b.begin(), b.end()};
}

// The port is needed only for the FTP redirect, which must spell out a full address.
LoopbackHttp::Reply route(const std::string& path, int port) {
    LoopbackHttp::Reply r;
    if (path == "/good.png") {
        r.headers = {{"Content-Type", "image/png"}};
        r.body = text(testpics::png(6, 4));
    } else if (path == "/hop") {
        r.status = 302;
        r.headers = {{"Location", "/good.png"}};
    } else if (path == "/loop") {
        r.status = 302;
        r.headers = {{"Location", "/loop"}};
    } else if (path == "/to-ftp") {
        r.status = 302;
        r.headers = {{"Location", "ftp://127.0.0.1:" + std::to_string(port) + "/good.png"}};
    } else if (path == "/big-unannounced") {
        r.body = text(testpics::png(6, 4));
        // Without a length header the client can notice the excess only while the 3 MiB arrive.
        // The next path sends as much but announces it up front.
        r.announceLength = false;
        r.streamBytes = 3u << 20;
    } else if (path == "/big-announced") {
        r.body = text(testpics::png(6, 4));
        r.streamBytes = 3u << 20;
    } else if (path == "/slow") {
        r.body = text(testpics::png(6, 4));
        // Far longer than the fixture's total timeout; the server cuts the stall short when it is
        // destroyed.
        r.stallSeconds = 20;
    } else if (path == "/text") {
        r.body = "hello";
    } else {
        r.status = 404;
        r.body = "not here";
    }
    return r;
}

class WebImagesTest : public ::testing::Test {
  protected:
    // The handler asks for the port when a request arrives, not while the server is being built,
    // so the value is set by then.
    WebImagesTest()
        : server_([this](const std::string& p) { return route(p, server_.port()); }),
          owner_(std::make_shared<eng::Lifeline>()) {
        eng::Log::setEcho(false);
        eng::WebOptions o;
        o.allowPrivateAddresses = true;  // the test server is on loopback
        o.connectTimeoutMs = 2000;
        o.totalTimeoutMs = 1500;
        // 1 MiB, the 1048576 bytes that the expected log text names. The good picture fits easily,
        // while the two big replies exceed it threefold.
        o.limits.maxBytes = 1u << 20;
        web().setOptions(o);
    }
    ~WebImagesTest() override { eng::Log::setEcho(true); }

    eng::WebImages& web() { return world_.service<eng::WebImages>(); }

    // The called flag tells a callback with an empty image, the normal form of failure, from no
    // callback at all.
    struct Result {
        bool called = false;
        eng::ImagePtr image;
        double seconds = 0;
    };

    // Runs frames until the callback arrives (or 10 s pass); the result and how long it took.
    Result fetch(const std::string& url) {
        // Shared with the callback, so one that comes after the wait has given up still writes to
        // live memory.
        auto r = std::make_shared<Result>();
        auto start = std::chrono::steady_clock::now();
        web().fetch(url, owner_, [r](eng::ImagePtr img) {
            r->called = true;
            r->image = std::move(img);
        });
        runUntil([&] { return r->called; });
        r->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return *r;
    }

    void runUntil(const std::function<bool()>& done, double limitSeconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        // The condition is tested first, so no frame runs if it already holds. Reaching the limit
        // is not reported; callers have to check the outcome themselves.
        while (!done() && std::chrono::steady_clock::now() < until) {
            world_.runFrame(eng::World::kHeadlessStep);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Declared before the world and therefore destroyed after it, so the server outlives the
    // downloader that talks to it.
    LoopbackHttp server_;
    eng::World world_{std::filesystem::temp_directory_path()};
    std::shared_ptr<eng::Lifeline> owner_;
};

}  // namespace

TEST_F(WebImagesTest, GoodImageArrivesDecoded) {
    // The second path answers with a relative redirect to the first, so both must give the same
    // picture.
    for (const char* path : {"/good.png", "/hop"}) {
        Result r = fetch(server_.url(path));
        ASSERT_TRUE(r.called) << path;
        ASSERT_TRUE(r.image) << path;
        EXPECT_EQ(r.image->width, 6);
        EXPECT_EQ(r.image->height, 4);
    }
    EXPECT_EQ(web().inFlight(), 0u);
}

TEST_F(WebImagesTest, FailuresLeaveTheImageEmpty) {
    struct Case {
        const char* path;
        const char* reason;  // in the log line
    };
    const Case cases[] = {
        {"/missing", "404"},
        {"/loop", "redirects"},
        {"/to-ftp", "ftp"},
        {"/big-unannounced", "larger than 1048576 bytes"},  // counted as it arrives
        {"/big-announced", "size"},                         // refused from the announced length
        {"/text", "neither PNG nor JPEG"},
    };
    for (const Case& c : cases) {
        // Empties the log, so the single line expected below belongs to this download.
        eng::Log::take();
        Result r = fetch(server_.url(c.path));
        EXPECT_TRUE(r.called) << c.path;
        EXPECT_FALSE(r.image) << c.path;
        auto lines = eng::Log::take();
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
    EXPECT_EQ(web().inFlight(), 0u);
}

TEST_F(WebImagesTest, SlowServerRunsIntoTheTimeout) {
    Result r = fetch(server_.url("/slow"));
    EXPECT_TRUE(r.called);
    EXPECT_FALSE(r.image);
    // The server stalls for 20 s; the 1.5 s total timeout ends it well before.
    EXPECT_LT(r.seconds, 8.0);
}

TEST_F(WebImagesTest, OnlyHttpAddressesAreTried) {
    int before = server_.requests();
    // The last address leads to the test server and holds a line break that would add a header
    // line if sent as it stands. The unchanged request count shows that it was not.
    for (std::string url : {std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x.png"),
                            std::string("gopher://127.0.0.1/"), std::string(""),
                            std::string("127.0.0.1/good.png"), server_.url("/good.png\r\nX-Injected: 1")}) {
        Result r = fetch(url);
        // A refused address still gets its callback, with an empty image.
        EXPECT_TRUE(r.called) << url;
        EXPECT_FALSE(r.image) << url;
    }
    EXPECT_EQ(server_.requests(), before);
}

TEST_F(WebImagesTest, PrivateAddressesAreRefusedByDefault) {
    // Starting from the current options changes this one setting and keeps the fixture's limits.
    // The address is one that loads in the first test, so the setting alone accounts for the
    // refusal.
    eng::WebOptions o = web().options();
    o.allowPrivateAddresses = false;
    web().setOptions(o);
    Result r = fetch(server_.url("/good.png"));
    EXPECT_TRUE(r.called);
    EXPECT_FALSE(r.image);
    EXPECT_EQ(server_.requests(), 0);
}

TEST_F(WebImagesTest, GoneRequesterGetsNothing) {
    bool called = false;
    // A separate owner, so that ending it leaves the fixture's own untouched.
    auto owner = std::make_shared<eng::Lifeline>();
    web().fetch(server_.url("/good.png"), owner, [&](eng::ImagePtr) { called = true; });
    world_.runFrame(eng::World::kHeadlessStep);
    // The pointer is still held here, so it is the flag and not the object's destruction that
    // marks the requester as gone.
    owner->alive = false;
    // No callback is expected, so the wait ends when the download is no longer in flight. This
    // also keeps the captured local valid for as long as a callback could come.
    runUntil([&] { return web().inFlight() == 0; });
    EXPECT_EQ(web().inFlight(), 0u);
    EXPECT_FALSE(called);
}

TEST_F(WebImagesTest, CallbackMayStartAnotherDownload) {
    std::vector<eng::ImagePtr> got;
    web().fetch(server_.url("/good.png"), owner_, [&](eng::ImagePtr a) {
        got.push_back(a);
        // Starts a download from inside a callback, which the downloader must allow while it is
        // delivering results.
        web().fetch(server_.url("/hop"), owner_, [&](eng::ImagePtr b) { got.push_back(b); });
    });
    runUntil([&] { return got.size() == 2; });
    ASSERT_EQ(got.size(), 2u);
    // Failed downloads would be added as empty pointers too, so the count alone does not prove
    // success.
    EXPECT_TRUE(got[0] && got[1]);
}
