/*
 * Builds and tears down a small world in a temporary content folder for the host tests. The
 * constructor writes the content, opens the first scene, wakes a receiver and sets aside what it
 * sent and logged, so a test begins with both records empty. After that answer() drives messages
 * in, while sent() and logs() drain what came out.
 */
#include "host/host_fixture.h"

#include <fstream>
#include <random>

#include "platform/pictures/test_pictures.h"

HostTest::HostTest() {
    eng::Log::setEcho(false);
    // The random number and test name keep test processes running side by side out of each other's
    // files.
    content_ = std::filesystem::temp_directory_path() /
               ("sc-host-" + std::to_string(std::random_device{}()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(content_ / "scenes");
    // Order matters: Menu has build index 1, which is the scene the privacy entry opens.
    writeFile("scenes/build.json", R"({"scenes": ["Start", "Menu", "VoPrivacyPolicy"]})");
    for (const char* s : {"Start", "Menu", "VoPrivacyPolicy"})
        writeFile(std::string("scenes/") + s + ".json", R"({"objects": []})");
    auto p1 = testpics::png(3, 3), p2 = testpics::png(7, 5);
    writeFile("Pictures/Page1.png", std::string(p1.begin(), p1.end()));
    writeFile("Pictures/Page2.png", std::string(p2.begin(), p2.end()));

    world_ = std::make_unique<eng::World>(content_);
    world_->scenes().switchNow("Start");
    // A static outlives the world, so a size captured by an earlier test would leak into this one.
    ClientIdeMessage::OldorthographicSize = 0;
    eng::Entity* e = world_->create("ClientIdeMessage");
    // Authored fields are set before the object wakes, as a scene load would.
    e->setActive(false);
    receiver_ = e->add<ClientIdeMessage>();
    receiver_->customizeImgArr = {"Pictures/Page1", "Pictures/Page2", ""};
    receiver_->width = 1280;
    receiver_->height = 720;
    e->setActive(true);
    world_->runFrame(eng::World::kHeadlessStep);
    wakeSent_ = sent();
    wakeLogs_ = logs();
}

HostTest::~HostTest() {
    // The world goes first, while its content folder still exists.
    world_.reset();
    std::error_code ec;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(content_, ec);
    // Drops lines left by the test or by the world's teardown before the next test reads the
    // shared log.
    eng::Log::take();
    eng::Log::setEcho(true);
}

void HostTest::answer(const std::string& message, const std::string& argument) {
    // Posting only queues the message; the frame delivers it, so its effects are visible on
    // return.
    world_->service<eng::HostLink>().post(message, argument);
    world_->runFrame(eng::World::kHeadlessStep);
}

std::vector<std::pair<std::string, std::string>> HostTest::sent() {
    return world_->service<eng::HostLink>().recording()->take();
}

bool HostTest::logged(const std::vector<std::string>& lines, const std::string& text) {
    for (auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void HostTest::writeFile(const std::string& relative, const std::string& content) {
    auto path = content_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the picture bytes unchanged, and the temporary stream closes at the end of
    // the statement, so the file is complete for the next reader.
    std::ofstream(path, std::ios::binary) << content;
}
