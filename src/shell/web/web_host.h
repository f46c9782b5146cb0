#pragma once
// The host bridge of the page: the game's requests go to the one JavaScript object the
// host puts on the page (SteelCityHost.call(method, parameter)), and the host answers
// through the exported steelcityHostMessage(message, argument). A host app's WebView
// injects the object; the served page brings a stand-in doing what the desktop host does.
#include "shell/desktop/desktop_host.h"

namespace eng {
class World;
}

namespace shell::web {

class WebHost : public desk::DesktopHost {
  public:
    explicit WebHost(eng::HostLink& link) : desk::DesktopHost(link, {}) {}
    void call(std::string_view method, std::string_view parameter) override;
};

// The world whose host link receives the page's messages; null before the game starts.
void setMessageTarget(eng::World* world);

}  // namespace shell::web
