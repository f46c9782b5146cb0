#pragma once
// The publisher's hooks in the scene: the operation hook that opens the
// lucky-bag screens when the host asks, and the advert mask the host hides.
#include <string>
#include <string_view>

#include "platform/scene/types.h"

// The operations the host may request, and the video parameters of the lucky-bag panels.
struct VoOperate {
    static constexpr std::string_view LBR = "Lucky bag rain";
    static constexpr std::string_view RP = "Random props";
};

class VoOperateFunction : public eng::Component {
  public:
    eng::TemplateRef LBR;  // the lucky-bag rain screen
    eng::TemplateRef RP;   // the random-props screen

    // Opens the screen of the operation under this object; other operations do nothing.
    void AcceptOperate(const std::string& type);

    void onStart() override;
    void onRemove() override;

    static void describe(eng::Describe<VoOperateFunction>& d) {
        d.field("LBR", &VoOperateFunction::LBR);
        d.field("RP", &VoOperateFunction::RP);
        d.op("AcceptOperate", &VoOperateFunction::AcceptOperate);
    }

  private:
    bool fromHost(const std::string& type);
    void open(const eng::TemplateRef& screen);
};

class VoADMask : public eng::Component {
  public:
    eng::Ref<eng::Entity> View;

    void onStart() override;
    void onRemove() override;

    static void describe(eng::Describe<VoADMask>& d) { d.field("View", &VoADMask::View); }

  private:
    bool hide();
};
