#pragma once
// Picture downloads across frames. Addresses come from outside the game (the
// host's native advert data), so a download is held to http and https (also
// after redirects), a redirect limit, timeouts, certificate checks, a size
// limit counted as the bytes arrive, no private or loopback addresses unless
// allowed, and the picture decoder's limits. Transfers advance at the end of
// each frame without waiting on the network.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/pictures/image_decode.h"
#include "platform/scene/world.h"

namespace eng {

struct WebOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    // A transfer slower than this many bytes a second for lowSpeedSeconds is dropped.
    long lowSpeedBytes = 256;
    long lowSpeedSeconds = 10;
    long maxRedirects = 4;
    ImageLimits limits;  // limits.maxBytes also caps the downloaded body
    size_t maxTransfers = 32;
    // Loopback, private and link-local addresses are refused unless this is set (tests).
    bool allowPrivateAddresses = false;
};

class WebImages : public Service {
  public:
    using Done = std::function<void(ImagePtr)>;

    explicit WebImages(World& world);
    ~WebImages() override;

    // Starts a download. `done` runs at the end of a later frame with the
    // picture, or with null on any failure; never once owner (when given) is gone.
    void fetch(std::string url, const std::shared_ptr<Lifeline>& owner, Done done);
    size_t inFlight() const { return transfers_.size() + failed_.size(); }

    void setOptions(const WebOptions& o) { options_ = o; }
    const WebOptions& options() const { return options_; }

    // Advances every transfer and delivers the finished ones.
    void pump();
    void onStage(Stage s) override {
        if (s == Stage::EndOfFrame) pump();
    }
    void onShutdown() override;

  private:
    struct Transfer;

    struct Finished {
        std::weak_ptr<Lifeline> owner;
        bool owned = false;
        Done done;
        ImagePtr image;
    };
    void finish(Transfer& t, int curlCode);
    void deliver(std::vector<Finished>& batch);
    // Why a download may not start ("" when it may): the checks both kinds of transfer make.
    std::string_view refusal(std::string_view url) const;
    void abortAll();

    WebOptions options_;
    void* multi_ = nullptr;                                 // CURLM*, kept out of this header
    std::map<void*, std::unique_ptr<Transfer>> transfers_;  // by easy handle
    std::vector<Finished> failed_;  // refused before starting; reported at the next pump
};

// "https://host/path" without its query and cut to a readable length, for logs.
std::string shortUrl(std::string_view url);

}  // namespace eng
