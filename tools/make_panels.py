#!/usr/bin/env python3
"""Writes the front-end panel templates (content/UI/*.json) and the template of
the process-wide services (content/Boot/Services.json).

Every panel is anchored to the screen's edges or centre so one layout serves
landscape and portrait; the UI root scales by the blend of width and height,
so a 1280x720 screen and a 720x1280 one both get one unit per pixel. Windows
stay within 720 x 620 units, the smallest canvas of the screens we check.

    tools/make_panels.py
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UI = os.path.join(ROOT, "content", "UI")

INK = "#1E2430"
PAPER = "#F4F5F8"
BLUE = "#2F7DF6"
GREEN = "#2FA65A"
RED = "#D0483C"
GREY = "#8A93A6"
GOLD = "#E8A317"
DIM = "#000000A0"


def rect(amin=(0.5, 0.5), amax=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    amax = amax or amin
    return {"type": "UiRect", "anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeOffset": list(size)}


def stretch():
    return rect((0, 0), (1, 1), size=(0, 0))


def text(zh, en, size=26, colour=INK, align="MiddleCenter"):
    return [{"type": "Label", "fontSize": size, "alignment": align, "color": colour, "takesPointer": False,
             "wrap": True},
            {"type": "LanguageTextComponent", "ChineseText": zh, "EnglishText": en}]


def label(name, zh, en, r, size=26, colour=INK, align="MiddleCenter", active=True):
    o = {"name": name, "components": [r] + text(zh, en, size, colour, align)}
    if not active:
        o["active"] = False
    return o


def plain_label(name, r, value="", size=26, colour=INK, align="MiddleCenter"):
    return {"name": name, "components": [r, {"type": "Label", "text": value, "fontSize": size, "alignment": align,
                                             "color": colour, "takesPointer": False, "wrap": False}]}


def picture(name, r, sprite=None, colour="#FFFFFF", touch=False):
    p = {"type": "Picture", "color": colour, "takesPointer": touch}
    if sprite:
        p["sprite"] = sprite
        p["keepAspect"] = True
    return {"name": name, "components": [r, p]}


def button(name, zh, en, r, colour=BLUE, icon=None, size=26, active=True, text_colour="#FFFFFF"):
    children = []
    w = r["sizeOffset"][0]
    h = r["sizeOffset"][1]
    if icon:
        s = min(h - 16, 56)
        if zh or en:
            children.append(picture("Icon", rect((0, 0.5), (0, 0.5), (0, 0.5), (12, 0), (s, s)),
                                    "Pictures/UI/" + icon))
            children.append(label("Text", zh, en, rect((0, 0), (1, 1), pos=(s / 2 + 6, 0), size=(-s - 24, 0)),
                                  size, text_colour))
        else:
            children.append(picture("Icon", rect(size=(s, s)), "Pictures/UI/" + icon))
    else:
        children.append(label("Text", zh, en, rect((0, 0), (1, 1), size=(-12, 0)), size, text_colour))
    o = {"name": name, "components": [r, {"type": "Picture", "color": colour}, {"type": "Button"}],
         "children": children}
    if not active:
        o["active"] = False
    return o


def window(w, h, children, colour=PAPER, lift=0):
    # The form covers the screen so the host's safe-area offsets inset it; the window sits in its middle.
    return {"name": "Form", "components": [stretch()], "children": [
        {"name": "Window", "components": [rect(pos=(0, lift), size=(w, h)), {"type": "Picture", "color": colour}],
         "children": children}]}


def in_window(value):
    if isinstance(value, str) and value.startswith("@Form/"):
        return "@Form/Window/" + value[len("@Form/"):]
    if isinstance(value, list):
        return [in_window(v) for v in value]
    return value


def panel(name, component, form, dim=True, extra_children=()):
    comps = [stretch()]
    if dim:
        comps.append({"type": "Picture", "color": DIM})
    comp = {"type": name, "formTransForm": "@Form"}
    comp.update({k: in_window(v) for k, v in component.items()})
    comps.append(comp)
    return {"name": name, "components": comps, "children": [form] + list(extra_children)}


def title(zh, en, h, size=34):
    return label("Title", zh, en, rect((0, 1), (1, 1), (0.5, 1), (0, -18), (-40, 52)), size)


def write(name, obj, comment):
    os.makedirs(UI, exist_ok=True)
    path = os.path.join(UI, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        f.write("// " + comment + "\n// Written by tools/make_panels.py.\n")
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def canvas():
    write("Canvas", {"name": "UICanvas", "components": [
        {"type": "Canvas", "sortOrder": 50},
        {"type": "CanvasFit", "referenceResolution": [1280, 720], "match": 0.5}]},
        "The UI root: every panel is made under it; it is kept across scene loads.")


# The page pictures keep their shape; on a taller screen these bands continue
# their sky and their street above and below them.
SKY = {"StartPage": "#1E2850", "LoadPage": "#141E3C", "MenuPage": "#0F1937"}


def bands(page):
    return [picture("SkyBand", rect((0, 0.5), (1, 1), size=(0, 0)), None, SKY[page]),
            picture("StreetBand", rect((0, 0), (1, 0.5), size=(0, 0)), None, "#161A28")]


def cover(pic):
    # The page picture fills the whole screen at any shape, cropped rather than boxed.
    pic["components"].append({"type": "CoverFit"})
    return pic


def progress_panel(name, zh, en, page, comment):
    # The background takes every tap: while the bar runs, the scene change is all there is.
    kids = bands(page) + [
        cover(picture("Bg", stretch(), "Pictures/UI/" + page, "#000000", touch=True)),
        {"name": "Form", "components": [stretch()], "children": [
            label("LoadText", zh, en, rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 118), (600, 40)), 28, "#FFFFFF"),
            {"name": "Slider", "components": [
                rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 80), (600, 22)),
                {"type": "Picture", "color": "#00000080"},
                {"type": "Slider", "interactable": False, "fillArea": "@Form/Slider/Fill"}],
             "children": [picture("Fill", stretch(), None, "#FFFFFF")]}]}]
    # The background is the first child here: the bar and its text sit on it.
    obj = {"name": name, "components": [stretch(), {"type": name, "formTransForm": "@Form",
                                                    "slider": "@Form/Slider", "bgImg": "@Bg",
                                                    "fillImg": "@Form/Slider/Fill",
                                                    "loadText": "@Form/LoadText", "loadSpeed": 1.0}],
           "children": kids}
    write(name, obj, comment)


def main_panel():
    top = [
        # Wallet along the top-left edge; each + fills its box's height, the most a thumb gets there.
        {"name": "CoinBox", "components": [rect((0, 1), (0, 1), (0, 1), (16, -16), (200, 56)),
                                           {"type": "Picture", "color": "#00000090"}],
         "children": [picture("Icon", rect((0, 0.5), (0, 0.5), (0, 0.5), (8, 0), (40, 40)), "Pictures/UI/Coin"),
                      plain_label("Coins", rect((0, 0), (1, 1), pos=(4, 0), size=(-104, 0)), "0", 28, "#FFFFFF",
                                  "MiddleLeft"),
                      button("CoinsBtn", "", "", rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (56, 56)), GOLD,
                             "Plus")]},
        {"name": "BrawnBox", "components": [rect((0, 1), (0, 1), (0, 1), (232, -16), (250, 56)),
                                            {"type": "Picture", "color": "#00000090"}],
         "children": [picture("Icon", rect((0, 0.5), (0, 0.5), (0, 0.5), (8, 0), (40, 40)),
                              "Pictures/UI/Stamina"),
                      plain_label("Brawns", rect((0, 0), (0, 1), (0, 0.5), (54, 0), (90, 0)), "10/10", 28,
                                  "#FFFFFF", "MiddleLeft"),
                      plain_label("BrawnsTime", rect((0, 0), (0, 1), (0, 0.5), (140, 0), (56, 0)), "0:0", 22,
                                  "#B8F0C0", "MiddleLeft"),
                      button("BrawnBtn", "", "", rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (56, 56)), GREEN,
                             "Plus")]},
        button("SettingBtn", "", "", rect((1, 1), (1, 1), (1, 1), (-16, -16), (64, 64)), "#00000090", "Gear"),
    ]
    left = [button(n, zh, en, rect((0, 0.5), (0, 0.5), (0, 0.5), (16, y), (190, 64)), c, size=24)
            for n, zh, en, y, c in [("SignBtn", "每日签到", "Sign in", 80, "#7A5CD6"),
                                    ("BiggiftBtn", "超值大礼包", "Big gift", 0, RED),
                                    ("GirdBtn", "九宫格抽奖", "Lucky grid", -80, "#C25BB0")]]
    right = [button(n, zh, en, rect((1, 0.5), (1, 0.5), (1, 0.5), (-16, y), (190, 64)), c, size=24, active=a)
             for n, zh, en, y, c, a in [("ShopBtn", "商店", "Shop", 120, GOLD, True),
                                        ("TurnBtn", "幸运转盘", "Lucky wheel", 40, "#E0653A", True),
                                        ("PrivacyBtn", "隐私政策", "Privacy", -40, GREY, True),
                                        ("MoveBtn", "更多游戏", "More games", -120, GREY, True)]]
    # The channel decides these two: the wheel is hidden on the oppo channels, and the
    # advert entrance shows when the channel has icon adverts (it asks the host for one).
    right[1]["components"].append({"type": "AdShowTurn"})
    ad = button("AdIconBtn", "广告", "AD", rect((1, 1), (1, 1), (1, 1), (-96, -16), (64, 64)), "#00000090", size=22)
    ad["components"][2]["onClick"] = [{"target": "@Form/AdIconBtn", "call": "AdShowBtn.show_01"}]
    ad["components"] += [{"type": "AdShowBtn"}, {"type": "AdShowIcon"}]
    top.append(ad)
    centre = [
        label("Title", "钢铁之城", "STEEL CITY", rect((0.5, 0.7), (0.5, 0.7), size=(600, 96)), 72, "#FFFFFF"),
        button("PlayBtn", "开始游戏", "PLAY", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 60), (320, 96)), GREEN,
               "Play", 40),
        button("DebugBtn", "调试", "Debug", rect((0, 0), (0, 0), (0, 0), (16, 16), (120, 48)), GREY, active=False),
    ]
    obj = {"name": "MainPanel", "components": [stretch(), {
        "type": "MainPanel", "formTransForm": "@Form", "bgImg": "@Bg",
        "coins": "@Form/CoinBox/Coins", "brawns": "@Form/BrawnBox/Brawns", "brawnsTime": "@Form/BrawnBox/BrawnsTime",
        "coinsBtn": "@Form/CoinBox/CoinsBtn", "brawnBtn": "@Form/BrawnBox/BrawnBtn",
        "settingBtn": "@Form/SettingBtn", "playBtn": "@Form/PlayBtn", "privacyBtn": "@Form/PrivacyBtn",
        "moveBtn": "@Form/MoveBtn", "signBtn": "@Form/SignBtn", "shopBtn": "@Form/ShopBtn",
        "turnBtn": "@Form/TurnBtn", "girdBtn": "@Form/GirdBtn", "biggiftBtn": "@Form/BiggiftBtn",
        "debugBtn": "@Form/DebugBtn"}],
        "children": bands("MenuPage") + [cover(picture("Bg", stretch(), "Pictures/UI/MenuPage", "#000000")),
                     {"name": "Form", "components": [stretch()], "children": top + left + right + centre}]}
    write("MainPanel", obj, "The main menu: wallet, stamina and its clock, play, and the doors to every screen.")


def setting_panel():
    row = lambda name, zh, en, y: label(name, zh, en, rect((0, 1), (0, 1), (0, 0.5), (40, y), (200, 56)), 28,
                                        INK, "MiddleLeft")
    toggle = lambda name, zh, en, y, colour, active: button(
        name, zh, en, rect((1, 1), (1, 1), (1, 0.5), (-40, y), (200, 56)), colour, active=active)
    kids = [
        title("设置", "Settings", 420),
        button("CloseBtn", "", "", rect((1, 1), (1, 1), (0.5, 0.5), (-8, -8), (56, 56)), RED, "Cross"),
        row("MusicLabel", "音乐", "Music", -110), toggle("MusicCloseBtn", "已开启", "On", -110, GREEN, True),
        toggle("MusicOpenBtn", "已关闭", "Off", -110, GREY, False),
        row("SoundLabel", "音效", "Sound", -180), toggle("SoundCloseBtn", "已开启", "On", -180, GREEN, True),
        toggle("SoundOpenBtn", "已关闭", "Off", -180, GREY, False),
        plain_label("Email", rect((0, 0), (1, 0), (0.5, 0), (0, 100), (-60, 36)), "", 22, GREY),
        button("ExitBtn", "退出游戏", "Quit game", rect((0.5, 0), (0.5, 0), (1, 0), (-10, 28), (220, 60)), RED),
        button("LogoutBtn", "注销账号", "Log out", rect((0.5, 0), (0.5, 0), (0, 0), (10, 28), (220, 60)), GREY,
               active=False),
    ]
    kids[7]["active"] = False
    obj = panel("SettingPanel", {
        "closeBtn": "@Form/CloseBtn", "musicOpenBtn": "@Form/MusicOpenBtn", "musicCloseBtn": "@Form/MusicCloseBtn",
        "soundOpenBtn": "@Form/SoundOpenBtn", "soundCloseBtn": "@Form/SoundCloseBtn", "exitBtn": "@Form/ExitBtn",
        "logoutBtn": "@Form/LogoutBtn", "email": "@Form/Email"}, window(560, 420, kids))
    write("SettingPanel", obj, "Settings: the sound switch, quitting and logging out.")


def confirm(name, zh_title, en_title, zh, en, comment, extra=None):
    kids = [title(zh_title, en_title, 300),
            label("Message", zh, en, rect((0, 0), (1, 1), pos=(0, 16), size=(-60, -170)), 26),
            button("NoBtn", "取消", "Cancel", rect((0.5, 0), (0.5, 0), (1, 0), (-10, 28), (200, 60)), GREY),
            button("YesBtn", "确定", "OK", rect((0.5, 0), (0.5, 0), (0, 0), (10, 28), (200, 60)), RED)]
    obj = panel(name, {"noBtn": "@Form/NoBtn", "yesBtn": "@Form/YesBtn"}, window(520, 320, kids))
    write(name, obj, comment)


def sidebar_panel():
    kids = [title("侧边栏", "Sidebar", 340),
            button("CloseBtn", "", "", rect((1, 1), (1, 1), (0.5, 0.5), (-8, -8), (56, 56)), RED, "Cross"),
            label("Message", "从侧边栏进入游戏,即可领取奖励!", "Open the game from the sidebar to get a reward!",
                  rect((0, 0), (1, 1), pos=(0, 16), size=(-60, -170)), 26),
            button("OkBtm", "去看看", "Take me there", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 28), (240, 60)),
                   GREEN)]
    obj = panel("SidebarPanel", {"okBtm": "@Form/OkBtm", "closeBtn": "@Form/CloseBtn"}, window(520, 340, kids))
    write("SidebarPanel", obj, "The sidebar card: how to open the game from the host's sidebar.")


def msg_panel():
    kids = [plain_label("Message", rect((0, 0), (1, 1), pos=(0, 40), size=(-60, -120)), "", 28),
            button("OkBtm", "确定", "OK", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 28), (200, 60)), BLUE)]
    kids[0]["components"][1]["wrap"] = True
    obj = panel("MsgPanel", {"message": "@Form/Message", "okBtm": "@Form/OkBtm"}, window(520, 280, kids))
    write("MsgPanel", obj, "A message box; the caller fills the message after showing it.")


def tips_panel():
    kids = [title("恭喜获得", "You got", 360),
            # The picture grows leftwards from the middle to its native size, the amount rightwards.
            picture("Image", rect(pivot=(1, 0.5), pos=(-8, 10), size=(96, 96)), "Pictures/UI/Coin"),
            plain_label("Count", rect(pivot=(0, 0.5), pos=(8, 10), size=(200, 60)), "0", 44, INK, "MiddleLeft"),
            button("GetBtn", "领取", "Claim", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 28), (220, 64)), GREEN)]
    obj = panel("TipsPanel", {"image": "@Form/Image", "countText": "@Form/Count", "getBtn": "@Form/GetBtn",
                              "sprites": ["Pictures/UI/Coin", "Pictures/UI/Stamina"]}, window(480, 340, kids))
    write("TipsPanel", obj, "The prize popup: coins (picture 0) or stamina (picture 1) and the amount.")


def game_panel():
    form = {"name": "Form", "components": [stretch()], "children": [
        button("PauseBtn", "", "", rect((1, 1), (1, 1), (1, 1), (-16, -16), (72, 72)), "#00000090", "Pause"),
        button("SettingBtn", "", "", rect((1, 1), (1, 1), (1, 1), (-16, -100), (72, 72)), "#00000090", "Gear")]}
    obj = {"name": "GamePanel", "components": [stretch(), {"type": "GamePanel", "formTransForm": "@Form",
                                                           "pauseBtn": "@Form/PauseBtn",
                                                           "settingBtn": "@Form/SettingBtn"}],
           "children": [form]}
    write("GamePanel", obj, "The in-game overlay: pause and settings along the top-right edge.")


def result_panel(name, zh, en, icon, colour, buttons, comment):
    kids = [title(zh, en, 400, 38),
            picture("Badge", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -84), (110, 110)), "Pictures/UI/" + icon,
                    colour)]
    fields = {}
    n = len(buttons)
    for i, (field, bname, bzh, ben, bicon, bcolour) in enumerate(buttons):
        y = 40 + (n - 1 - i) * 76
        kids.append(button(bname, bzh, ben, rect((0.5, 0), (0.5, 0), (0.5, 0), (0, y - 18), (300, 64)), bcolour,
                           bicon, 28))
        fields[field] = "@Form/" + bname
    h = 230 + n * 76
    # These panels come with an advert placement, and the host's card stands along the bottom
    # edge, 220 units high on a 720-unit screen (UI/ADCanvasInfo): the window keeps above it, or
    # the card would take the taps meant for its lowest button.
    obj = panel(name, fields, window(520, h, kids, lift=100))
    write(name, obj, comment)


def services():
    path = os.path.join(ROOT, "content", "Boot", "Services.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    obj = {"name": "Services", "components": [
        {"type": "ClientIdeMessage",
         "customizeImgArr": ["Pictures/UI/StartPage", "Pictures/UI/LoadPage", "Pictures/UI/MenuPage"],
         "width": 1280, "height": 720},
        {"type": "LanguageManager"},
        {"type": "BKMusic", "bgmSource": "@Music", "BtnSources": ["@ButtonSound"], "talkVoiceRes": []}],
        "children": [
            {"name": "Music", "components": [{"type": "AudioSource", "loop": True}]},
            {"name": "ButtonSound", "components": [{"type": "AudioSource", "clip": "Sounds/Button"}]}]}
    with open(path, "w", encoding="utf-8") as f:
        f.write("// The process-wide services, made once by the first scene of a run and kept across loads:\n"
                "// the host receiver, the language, and the music player.\n// Written by tools/make_panels.py.\n")
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    canvas()
    progress_panel("StartPanel", "正在进入钢铁之城...", "Entering Steel City...", "StartPage",
                   "The start panel: the host's start picture and a progress bar, then the main menu.")
    progress_panel("LoadPanel", "加载中...", "Loading...", "LoadPage",
                   "The loading panel shown before a scene change.")
    main_panel()
    setting_panel()
    confirm("ExitPanel", "退出游戏", "Quit the game", "确定要退出游戏吗?", "Do you really want to quit?",
            "The exit confirmation.")
    confirm("LogoutPanel", "注销账号", "Log out", "注销后将清除账号信息,确定吗?",
            "Logging out removes your account from this device. Go on?", "The logout confirmation.")
    sidebar_panel()
    msg_panel()
    tips_panel()
    game_panel()
    result_panel("PausePanel", "游戏暂停", "Paused", "Pause", GREY, [
        ("resumeBtn", "ResumeBtn", "继续游戏", "Resume", "Play", GREEN),
        ("restartBtn", "RestartBtn", "重新开始", "Restart", "Replay", BLUE),
        ("homeBtn", "HomeBtn", "返回主页", "Home", "Home", GREY)],
        "The pause panel: play stands still behind it.")
    result_panel("WinPanel", "任务完成!", "Mission complete!", "Star", "#FFFFFF", [
        ("nextBtn", "NextBtn", "下一关", "Next", "Play", GREEN),
        ("restartBtn", "RestartBtn", "再玩一次", "Replay", "Replay", BLUE),
        ("homeBtn", "HomeBtn", "返回主页", "Home", "Home", GREY)],
        "The win panel: next mission or replay for one stamina point, or home.")
    result_panel("LostPanel", "任务失败", "Mission failed", "Cross", RED, [
        ("restartBtn", "RestartBtn", "再试一次", "Try again", "Replay", BLUE),
        ("homeBtn", "HomeBtn", "返回主页", "Home", "Home", GREY)],
        "The loss panel: try again for one stamina point, or home.")
    services()
    return 0


if __name__ == "__main__":
    sys.exit(main())
