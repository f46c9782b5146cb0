#pragma once
// The host's native advert data, filled from its JSON by field name. Absent
// keys and nulls keep the defaults; a value of the wrong type rejects the whole
// document. The picture addresses in it come from outside: they go to
// eng::WebImages, which holds them to http and https and its limits.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/serialize.h"

struct QelADConfig {
    bool closeBgBtn = false;  // a tap on the close area counts as an advert click
    bool isTest = false;      // the close area is drawn visibly
    bool isTextBtn = false;   // a tap on the text group counts as a click
    int closeBtnWidth = 0, closeBtnHeight = 0;
    int closePosX = 0, closePosY = 0;  // y grows downward
};

struct QelNaviteAdItem {
    std::string adId;  // echoed in the reports
    std::string title, desc, source;
    std::string icon;  // picture address
    std::vector<std::string> imgUrlList, videoUrlList, videoRatio;
    std::string logoUrl, clickBtnTxt;
    int creativeType = 0, interactionType = 0;
};

struct QelIconAd {
    int type = 0;  // 2: the small "mini" icon
    std::string horizontal, vertical;
    int horizontal_num = 0, vertical_num = 0;
};

struct QelNaviteAdData {
    std::vector<QelNaviteAdItem> adList;  // only the first is shown
    int code = 0;                         // 200: data present
    QelADConfig config;
    QelIconAd icon;
};

std::optional<QelNaviteAdData> parseNativeAdData(std::string_view text, std::string* why = nullptr);
eng::Json toJson(const QelNaviteAdData& d);
eng::Json toJson(const QelADConfig& c);
