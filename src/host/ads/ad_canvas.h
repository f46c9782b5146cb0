#pragma once
// The two canvases that draw the host's native adverts: ADCanvasInfo for the
// full advert and ADCanvasIconInfo for the icon advert, whose authored fields
// carry the prefix "Icon_". Texts and layout come from the host's data; the
// pictures are downloaded through eng::WebImages, which holds the addresses
// (outside input) to its rules. A picture that does not arrive leaves its
// image empty; one that arrives after its advert was replaced or closed is
// dropped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/native_ad.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

struct IconPlacement {
    eng::Vec2 anchor;    // both anchor corners
    eng::Vec2 position;  // the anchored position
};

// Where the icon advert goes: at the side the host names, offset inwards by
// its numbers, and kept within ±(screen − half the rectangle) on each axis.
IconPlacement iconPlacement(eng::Vec2 rectSize, const QelIconAd& icon, eng::Vec2 screen);
// Places the rectangle as above for the device screen.
void positionAssay(eng::UiRect& rect, const QelIconAd& icon);

// The close area is drawn in test mode and invisible otherwise.
eng::Color closeAreaColor(bool isTest);

class NativeAdCanvas : public eng::Component {
  public:
    eng::Ref<eng::Entity> NativeAd;  // the advert's root
    eng::Ref<eng::Entity> AdImageGroup;
    eng::Ref<eng::Picture> AdImage;
    eng::Ref<eng::Entity> AdTextGroup;
    eng::Ref<eng::Entity> AdSmallGroup;
    eng::Ref<eng::Picture> AdSmallImage;
    eng::Ref<eng::Entity> AdThreeGroup;  // has a picture of its own
    std::vector<eng::Ref<eng::Picture>> AdThreeImages;
    eng::Ref<eng::Entity> AdVideoGroup;
    eng::Ref<eng::Picture> Advideo;
    eng::Ref<eng::Entity> AdCloseBtn;   // the close button
    eng::Ref<eng::Entity> AdCloseIcon;  // the close area the host lays out
    eng::Ref<eng::Entity> AdBtn;
    eng::Ref<eng::Label> AdBtnText;
    eng::Ref<eng::Label> AdSourceText;
    eng::Ref<eng::Label> AdTitle;
    bool AdTextGroupBtn = false;  // a tap on the text counts as an advert click
    bool AdCloseIconBtn = false;  // a tap on the close area counts as an advert click
    std::string adId;

    // Empties the advert: groups hidden, flags cleared, texts and pictures emptied.
    virtual void infoNative();

    void clickNativeBtn();
    void onNativeDownload();
    void clickNativeCloseBg();
    void clickNativeTextGroup();
    // The close button: hides the advert and reports it.
    void onNativeClose();
    // The host's hide: as the close button, without the log line and the report.
    bool hideFromHost();

  protected:
    // "" for the main canvas, "icon_" for the icon canvas.
    virtual std::string_view reportPrefix() const = 0;
    virtual void hideAdvert();
    void report(std::string_view what);
    void reportClick();
    void applyCloseArea(eng::Entity* area, const QelADConfig& config);
    // The pictures of the advert by its creative type.
    void showPictures(const QelNaviteAdItem& ad);
    void loadPicture(const std::string& url, eng::Picture* into);

    template <class T>
    static void describeParts(eng::Describe<T>& d, const std::string& prefix);

    uint64_t generation_ = 0;  // bumped on every reset; late pictures of an older advert are dropped
};

class ADCanvasInfo : public NativeAdCanvas {
  public:
    // Shows the advert of the host's data (the first of its list).
    void showNativeAD(const QelNaviteAdData& data);

    void onStart() override;
    void onRemove() override;

    static void describe(eng::Describe<ADCanvasInfo>& d) { describeParts(d, ""); }

  protected:
    std::string_view reportPrefix() const override { return ""; }

  private:
    bool showFromHost(const QelNaviteAdData& data);
};

class ADCanvasIconInfo : public NativeAdCanvas {
  public:
    eng::Ref<eng::Entity> Icon_NativeGroup;  // the whole icon advert
    eng::Ref<eng::Entity> Icon_miniAD;       // the small icon, for icon type 2
    eng::Ref<eng::Picture> Icon_miniAdImage;
    eng::Ref<eng::Entity> Icon_miniAdCloseBtn;
    eng::Ref<eng::Entity> Icon_miniAdCloseIcon;

    void showIconNativeAD(const QelNaviteAdData& data);
    void infoNative() override;

    void onStart() override;
    void onRemove() override;

    static void describe(eng::Describe<ADCanvasIconInfo>& d) {
        describeParts(d, "Icon_");
        d.field("Icon_NativeGroup", &ADCanvasIconInfo::Icon_NativeGroup);
        d.field("Icon_miniAD", &ADCanvasIconInfo::Icon_miniAD);
        d.field("Icon_miniAdImage", &ADCanvasIconInfo::Icon_miniAdImage);
        d.field("Icon_miniAdCloseBtn", &ADCanvasIconInfo::Icon_miniAdCloseBtn);
        d.field("Icon_miniAdCloseIcon", &ADCanvasIconInfo::Icon_miniAdCloseIcon);
    }

  protected:
    std::string_view reportPrefix() const override { return "icon_"; }
    void hideAdvert() override;

  private:
    bool showFromHost(const QelNaviteAdData& data);
    bool showGroup(bool shown);
};

namespace detail {
template <class M>
struct MemberValue;
template <class V, class C>
struct MemberValue<V C::*> {
    using type = V;
};
}  // namespace detail

template <class T>
void NativeAdCanvas::describeParts(eng::Describe<T>& d, const std::string& prefix) {
    // The members live in this base; the table is the derived type's.
    auto field = [&](const char* name, auto member) {
        using V = typename detail::MemberValue<decltype(member)>::type;
        d.field(prefix + name, static_cast<V T::*>(member));
    };
    field("NativeAd", &NativeAdCanvas::NativeAd);
    field("AdImageGroup", &NativeAdCanvas::AdImageGroup);
    field("AdImage", &NativeAdCanvas::AdImage);
    field("AdTextGroup", &NativeAdCanvas::AdTextGroup);
    field("AdSmallGroup", &NativeAdCanvas::AdSmallGroup);
    field("AdSmallImage", &NativeAdCanvas::AdSmallImage);
    field("AdThreeGroup", &NativeAdCanvas::AdThreeGroup);
    field("AdThreeImages", &NativeAdCanvas::AdThreeImages);
    field("AdVideoGroup", &NativeAdCanvas::AdVideoGroup);
    field("Advideo", &NativeAdCanvas::Advideo);
    field("AdCloseBtn", &NativeAdCanvas::AdCloseBtn);
    field("AdCloseIcon", &NativeAdCanvas::AdCloseIcon);
    field("AdBtn", &NativeAdCanvas::AdBtn);
    field("AdBtnText", &NativeAdCanvas::AdBtnText);
    field("AdSourceText", &NativeAdCanvas::AdSourceText);
    field("AdTitle", &NativeAdCanvas::AdTitle);
    field("AdTextGroupBtn", &NativeAdCanvas::AdTextGroupBtn);
    field("AdCloseIconBtn", &NativeAdCanvas::AdCloseIconBtn);
    field("adId", &NativeAdCanvas::adId);
    using Op = void (T::*)();
    d.op("clickNativeBtn", static_cast<Op>(&NativeAdCanvas::clickNativeBtn));
    d.op("onNativeDownload", static_cast<Op>(&NativeAdCanvas::onNativeDownload));
    d.op("clickNativeCloseBg", static_cast<Op>(&NativeAdCanvas::clickNativeCloseBg));
    d.op("clickNativeTextGroup", static_cast<Op>(&NativeAdCanvas::clickNativeTextGroup));
    d.op("onNativeClose", static_cast<Op>(&NativeAdCanvas::onNativeClose));
}
