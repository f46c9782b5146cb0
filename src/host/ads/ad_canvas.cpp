/*
 * Draws the host's adverts on two canvases and sends the player's taps back as reports. Both show
 * paths reset the canvas first, stop unless the code is 200 and the list has an entry, then fill
 * texts, close area and pictures from the first entry, store adId and report the show. Each reset
 * raises generation_, which tells a download still under way that its advert is gone. The host
 * comes in through hooks bound in onStart and unbound in onRemove.
 */
#include "host/ads/ad_canvas.h"

#include <algorithm>

#include "host/bridge/client_ide_system.h"
#include "host/bridge/host_hooks.h"
#include "host/bridge/inbound.h"
#include "platform/base/log.h"
#include "platform/device/device.h"
#include "platform/pictures/web.h"
#include "platform/scene/world.h"

ENG_COMPONENT(ADCanvasInfo)
ENG_COMPONENT(ADCanvasIconInfo)

namespace {

// An unset or dead reference is skipped, so a canvas authored without some of its parts still
// works.
void setText(const eng::Ref<eng::Label>& label, const std::string& text) {
    if (eng::Label* l = label.get()) l->text = text;
}
void activate(const eng::Ref<eng::Entity>& e, bool on) {
    if (eng::Entity* x = e.get()) x->setActive(on);
}
void clearPicture(eng::Picture* p) {
    if (p) p->sprite = {};
}

// The host's data in the log: clipped, since it is outside text of up to a megabyte.
std::string forLog(const eng::Json& j) {
    // With the replace handler, bytes that are not valid UTF-8 become a replacement character; the
    // default handler would throw from what is only a log line.
    return clipForLog(j.dump(-1, ' ', false, eng::Json::error_handler_t::replace), 2000);
}

// Returns a reference into the advert, or to a static empty string when the list is empty, so the
// result must not outlive the advert.
const std::string& firstImage(const QelNaviteAdItem& ad) {
    static const std::string none;
    return ad.imgUrlList.empty() ? none : ad.imgUrlList.front();
}

}  // namespace

// Worked example: a 200 x 100 rectangle on a 1000 x 600 screen, "left" 20 and "top" 10, gets
// anchor (0, 1) and position (100 + 20, -(50 + 10)) = (120, -60). "right" mirrors x to -120 on
// anchor 1. Any other side name centres that axis, and the host's number is then a plain signed
// shift.
IconPlacement iconPlacement(eng::Vec2 rectSize, const QelIconAd& icon, eng::Vec2 screen) {
    float hw = rectSize.x / 2, hh = rectSize.y / 2;
    float h = static_cast<float>(icon.horizontal_num), v = static_cast<float>(icon.vertical_num);
    IconPlacement p;
    if (icon.horizontal == "left")
        p.anchor.x = 0, p.position.x = hw + h;
    else if (icon.horizontal == "right")
        p.anchor.x = 1, p.position.x = -(hw + h);
    else
        p.anchor.x = 0.5f, p.position.x = h;
    if (icon.vertical == "top")
        p.anchor.y = 1, p.position.y = -(hh + v);
    else if (icon.vertical == "bottom")
        p.anchor.y = 0, p.position.y = hh + v;
    else
        p.anchor.y = 0.5f, p.position.y = v;
    // Half a rectangle wider than the screen leaves no room either way: it sits on its anchor.
    float limitX = std::max(0.0f, screen.x - hw), limitY = std::max(0.0f, screen.y - hh);
    // For that example the limits are 900 and 550, so a host offset of 5000 from the left ends at
    // 900. std::clamp needs its low bound not above its high one, which the zero floor on the
    // limits guarantees.
    p.position.x = std::clamp(p.position.x, -limitX, limitX);
    p.position.y = std::clamp(p.position.y, -limitY, limitY);
    return p;
}

void positionAssay(eng::UiRect& rect, const QelIconAd& icon) {
    eng::ScreenSize s = rect.world().service<eng::Device>().screenSize();
    IconPlacement p =
        iconPlacement(rect.size(), icon, {static_cast<float>(s.width), static_cast<float>(s.height)});
    // The anchors go first, since the anchored position is measured from them.
    rect.setAnchors(p.anchor, p.anchor);
    rect.setAnchoredPosition(p.position);
}

eng::Color closeAreaColor(bool isTest) {
    // Authored as (0, 255, 34, 120 or 0) on the 0..1 scale, where anything above 1 is 1.
    return {0, 1, 1, isTest ? 1.0f : 0.0f};
}

// ---- both canvases

void NativeAdCanvas::infoNative() {
    // Downloads started before this hold an older number and will be dropped when they arrive.
    // adId is left alone on purpose of the callers' order: onNativeClose resets first and still
    // reports the closed advert by its id.
    ++generation_;
    activate(AdImageGroup, false);
    activate(AdSmallGroup, false);
    activate(AdThreeGroup, false);
    activate(AdVideoGroup, false);
    AdTextGroupBtn = false;
    AdCloseIconBtn = false;
    setText(AdSourceText, "");
    setText(AdBtnText, "");
    setText(AdTitle, "");
    clearPicture(Advideo.get());
    clearPicture(AdImage.get());
    clearPicture(AdSmallImage.get());
    // This group carries a picture itself, besides the slots in AdThreeImages, and showPictures
    // fills both.
    if (eng::Entity* three = AdThreeGroup.get()) clearPicture(three->get<eng::Picture>());
    for (auto& p : AdThreeImages)
        clearPicture(p.get());
}

void NativeAdCanvas::report(std::string_view what) {
    // The prefix tells the host which canvas speaks: "reportAdShow" from the main one becomes
    // "icon_reportAdShow" from the icon one.
    ClientIdeSystem::Control(eng::cat(reportPrefix(), what), adId);
}

void NativeAdCanvas::reportClick() {
    // adId is empty until a first advert has been shown, and a click before that has nothing to
    // report.
    if (!adId.empty()) report("reportAdClick");
}

void NativeAdCanvas::clickNativeBtn() {
    eng::logInfo("点击广告");
    reportClick();
}

void NativeAdCanvas::onNativeDownload() {
    eng::logInfo("点击下载按钮");
    if (!adId.empty()) report("startDownload");
}

void NativeAdCanvas::clickNativeCloseBg() {
    eng::logInfo("点击关闭");
    // Closes nothing itself: the tap counts as an advert click if the host's closeBgBtn said so,
    // and is ignored otherwise.
    if (AdCloseIconBtn) reportClick();
}

void NativeAdCanvas::clickNativeTextGroup() {
    eng::logInfo("点击文字");
    if (AdTextGroupBtn) reportClick();
}

void NativeAdCanvas::hideAdvert() {
    activate(NativeAd, false);
}

void NativeAdCanvas::onNativeClose() {
    eng::logInfo("关闭广告");
    // Both calls are virtual, so on the icon canvas they cover the mini icon too.
    hideAdvert();
    infoNative();
    report("reportAdclose");
}

bool NativeAdCanvas::hideFromHost() {
    hideAdvert();
    infoNative();
    return true;
}

void NativeAdCanvas::applyCloseArea(eng::Entity* area, const QelADConfig& config) {
    // The flags are set before the null check, so the host's tap rules hold even on a canvas
    // without a close area. They must also come after the reset, which clears them.
    AdTextGroupBtn = config.isTextBtn;
    AdCloseIconBtn = config.closeBgBtn;
    if (!area) return;
    if (eng::UiRect* r = area->get<eng::UiRect>()) {
        // Negative sizes from the host become 0.
        r->setSize({static_cast<float>(std::max(0, config.closeBtnWidth)),
                    static_cast<float>(std::max(0, config.closeBtnHeight))});
        // The host measures y downwards.
        r->setAnchoredPosition({static_cast<float>(config.closePosX), -static_cast<float>(config.closePosY)});
    }
    if (eng::Picture* p = area->get<eng::Picture>()) p->color = closeAreaColor(config.isTest);
}

void NativeAdCanvas::showPictures(const QelNaviteAdItem& ad) {
    // Types 100 to 199 are drawn like the type 100 lower: 103 as 3, 108 as 8. A type such as 203
    // is left as it is and falls to the default.
    int type = ad.creativeType >= 100 && ad.creativeType < 200 ? ad.creativeType - 100 : ad.creativeType;
    const std::string& first = firstImage(ad);
    switch (type) {
        case 2:
        case 3:
        case 4:
            // Leaving here keeps the group hidden, as the reset left it. With an address, the
            // group is shown at once and its image stays empty until the download ends.
            if (first.empty()) return;
            loadPicture(first, AdImage.get());
            activate(AdImageGroup, true);
            return;
        case 6:
        case 9:
            if (first.empty()) return;
            loadPicture(first, Advideo.get());
            activate(AdVideoGroup, true);
            return;
        case 7:
            if (first.empty()) return;
            eng::logInfo("small-picture advert");
            loadPicture(first, AdSmallImage.get());
            activate(AdSmallGroup, true);
            return;
        case 8: {
            // Tests the list, not the first address: a blank first entry is skipped by loadPicture
            // while the other slots still load.
            if (ad.imgUrlList.empty()) return;
            eng::Entity* group = AdThreeGroup.get();
            // The first address is used twice, for the group's own picture and for slot 0.
            loadPicture(first, group ? group->get<eng::Picture>() : nullptr);
            // One picture per slot; addresses beyond the slots have nowhere to go.
            size_t slots = std::min(ad.imgUrlList.size(), AdThreeImages.size());
            if (ad.imgUrlList.size() > slots)
                eng::logWarning("three-picture advert with ", ad.imgUrlList.size(), " pictures for ",
                                AdThreeImages.size(), " places; the rest are not shown");
            for (size_t i = 0; i < slots; ++i)
                loadPicture(ad.imgUrlList[i], AdThreeImages[i].get());
            activate(AdThreeGroup, true);
            return;
        }
        default:
            return;  // 5 and anything else: text only
    }
}

void NativeAdCanvas::loadPicture(const std::string& url, eng::Picture* into) {
    // Callers pass addresses and pictures unchecked; a blank address or a missing picture ends
    // here without a download.
    if (url.empty() || !into) return;
    eng::logInfo("开始加载图片 ", eng::shortUrl(url));
    eng::logInfo("请求中");
    // The callback compares this copy with the current value. If advert A loads at 5 and advert
    // B's reset makes it 6, A's late picture finds 5 against 6 and is dropped rather than drawn in
    // B.
    uint64_t shownWith = generation_;
    // The picture may be destroyed while the download runs, so the callback holds a handle and
    // checks it again instead of keeping the raw pointer.
    eng::Handle<eng::Picture> target(into);
    // Not called once this canvas is gone (its lifeline owns the download).
    world().service<eng::WebImages>().fetch(url, lifeline(), [this, shownWith, target](eng::ImagePtr image) {
        eng::logInfo("请求完毕 true");
        if (!image) {
            eng::logWarning("advert picture not loaded-----------------");
            return;
        }
        eng::Picture* p = target.get();
        if (shownWith != generation_ || !p) {
            eng::logInfo("advert picture arrived after its advert was replaced; dropped");
            return;
        }
        p->sprite = eng::Sprite::fromDecoded(*image, {0, 0});
        eng::logInfo("图片加载完成");
    });
}

// ---- the full advert

void ADCanvasInfo::showNativeAD(const QelNaviteAdData& data) {
    // Runs before the checks, so an answer with another code or an empty list also clears the
    // previous advert's contents.
    infoNative();
    eng::logInfo(forLog(toJson(data)), "=================>>>>>>>>>>>");
    if (data.code != 200) return;
    if (data.adList.empty()) {
        eng::logWarning("native advert data without an advert; nothing shown");
        return;
    }
    const QelNaviteAdItem& ad = data.adList.front();
    setText(AdSourceText, ad.source);
    setText(AdBtnText, ad.clickBtnTxt);
    setText(AdTitle, ad.title);
    eng::logInfo(forLog(toJson(data.config)), "============>希纳是");
    applyCloseArea(AdCloseIcon.get(), data.config);
    showPictures(ad);
    activate(NativeAd, true);
    // Must precede the report, which sends the member and would otherwise name the previous
    // advert.
    adId = ad.adId;
    report("reportAdShow");
}

bool ADCanvasInfo::showFromHost(const QelNaviteAdData& data) {
    showNativeAD(data);
    return true;
}

void ADCanvasInfo::onStart() {
    eng::ScreenSize s = world().service<eng::Device>().screenSize();
    if (eng::CanvasFit* fit = entity().getInParent<eng::CanvasFit>()) {
        // A square screen counts as portrait.
        bool landscape = s.width > s.height;
        fit->referenceResolution = landscape ? eng::Vec2{1024, 576} : eng::Vec2{576, 1024};
        fit->match = landscape ? 1.0f : 0.0f;
    } else {
        eng::logWarning("the native advert canvas ", entity().path(), " has no canvas fit to set");
    }
    auto& hooks = world().service<HostHooks>();
    bindHook(hooks.showNativeAd, this, &ADCanvasInfo::showFromHost);
    // hideFromHost belongs to the base class, so the hook is bound with the base pointer; onRemove
    // must unbind with the same one.
    bindHook(hooks.hideNativeAd, static_cast<NativeAdCanvas*>(this), &NativeAdCanvas::hideFromHost);
}

void ADCanvasInfo::onRemove() {
    // The hooks service may already be gone when the canvas is removed, hence the lookup that can
    // give null.
    if (auto* hooks = world().findService<HostHooks>()) {
        unbindHook(hooks->showNativeAd, this);
        unbindHook(hooks->hideNativeAd, static_cast<NativeAdCanvas*>(this));
    }
}

// ---- the icon advert

void ADCanvasIconInfo::infoNative() {
    NativeAdCanvas::infoNative();
    // Only one of the two forms shows at a time; the next data picks it.
    activate(NativeAd, false);
    // The base reset knows nothing of the mini icon, so its root and picture are cleared here.
    // Icon_NativeGroup keeps its state.
    activate(Icon_miniAD, false);
    clearPicture(Icon_miniAdImage.get());
}

void ADCanvasIconInfo::hideAdvert() {
    activate(NativeAd, false);
    activate(Icon_miniAD, false);
}

void ADCanvasIconInfo::showIconNativeAD(const QelNaviteAdData& data) {
    infoNative();
    if (data.code != 200) return;
    if (data.adList.empty()) {
        eng::logWarning("icon advert data without an advert; nothing shown");
        return;
    }
    const QelNaviteAdItem& ad = data.adList.front();
    setText(AdSourceText, ad.source);
    setText(AdTitle, ad.title);
    // Both forms are placed, each by its own size, before the type decides which one is shown.
    for (eng::Entity* e : {NativeAd.get(), Icon_miniAD.get()})
        if (eng::UiRect* r = e ? e->get<eng::UiRect>() : nullptr) positionAssay(*r, data.icon);
    eng::logInfo(forLog(toJson(data)), "=================>>>>>>>>>>>");
    if (data.icon.type == 2) {
        applyCloseArea(Icon_miniAdCloseIcon.get(), data.config);
        // The mini icon prefers the advert's icon address and falls back to the first picture;
        // creativeType plays no part in this form.
        loadPicture(ad.icon.empty() ? firstImage(ad) : ad.icon, Icon_miniAdImage.get());
        activate(Icon_miniAD, true);
    } else {
        applyCloseArea(AdCloseIcon.get(), data.config);
        showPictures(ad);
        activate(NativeAd, true);
    }
    // showGroup may have hidden the whole group earlier; a new advert brings it back.
    activate(Icon_NativeGroup, true);
    adId = ad.adId;
    report("reportAdShow");
}

bool ADCanvasIconInfo::showFromHost(const QelNaviteAdData& data) {
    showIconNativeAD(data);
    return true;
}

bool ADCanvasIconInfo::showGroup(bool shown) {
    // Only visibility changes: adId and generation_ stay, so showing the group again brings back
    // the same advert, and a picture still loading is kept.
    activate(Icon_NativeGroup, shown);
    return true;
}

void ADCanvasIconInfo::onStart() {
    auto& hooks = world().service<HostHooks>();
    bindHook(hooks.showIconAd, this, &ADCanvasIconInfo::showFromHost);
    bindHook(hooks.setIconAdShown, this, &ADCanvasIconInfo::showGroup);
    bindHook(hooks.hideIconAd, static_cast<NativeAdCanvas*>(this), &NativeAdCanvas::hideFromHost);
}

void ADCanvasIconInfo::onRemove() {
    if (auto* hooks = world().findService<HostHooks>()) {
        unbindHook(hooks->showIconAd, this);
        unbindHook(hooks->setIconAdShown, this);
        unbindHook(hooks->hideIconAd, static_cast<NativeAdCanvas*>(this));
    }
}
