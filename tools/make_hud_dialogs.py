#!/usr/bin/env python3
"""Writes the gameplay HUD's dialog templates, in Chinese and English, as content JSON.

    tools/make_hud_dialogs.py       # content/HUD/GameDialogs.json, HudButtons.json, StoryAnimations.json

Every button calls the director's object through HudCall, so the templates can
be placed into any gameplay scene without references out of the template.
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "HUD")

PANEL = "#101820E8"
GREEN = "#2E9E48"
RED = "#B03434"
BLUE = "#2F6FB8"
GOLD = "#D8A028"
GREY = "#3A4048"


def rect(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeOffset": list(size)}


def label(name, zh, en, pos=(0, 0), size=(400, 60), font=28, align="MiddleCenter", color="#FFFFFF", active=True):
    comps = [rect(pos, size), {"type": "Label", "text": en, "fontSize": font, "alignment": align, "color": color,
                               "takesPointer": False}]
    if zh is not None:
        comps.append({"type": "LanguageTextComponent", "ChineseText": zh, "EnglishText": en})
    o = {"name": name, "components": comps}
    if not active:
        o["active"] = False
    return o


def text(name, initial, pos=(0, 0), size=(400, 60), font=28, align="MiddleCenter", color="#FFFFFF"):
    """A label the code fills in (numbers, the offer's text): no fixed translation."""
    return {"name": name, "components": [rect(pos, size), {"type": "Label", "text": initial, "fontSize": font,
                                                           "alignment": align, "color": color,
                                                           "takesPointer": False}]}


def box(name, pos, size, color, children=None, active=True, pointer=False):
    o = {"name": name, "components": [rect(pos, size), {"type": "Picture", "color": color, "takesPointer": pointer}]}
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    return o


def button(name, zh, en, pos, size, color, call, args=None, font=26):
    hc = {"type": "HudCall", "call": call}
    if args:
        hc["args"] = args
    return {"name": name, "components": [rect(pos, size), {"type": "Picture", "color": color}, {"type": "Button"}, hc],
            "children": [label("Text", zh, en, (0, 0), (size[0] - 10, size[1] - 6), font)]}


def dialog(name, size, children, color=PANEL):
    """A dialog: hidden until the HUD shows it, and heard by the advert placements when it appears;
    while it is up, a desktop holding the mouse for looking lets it go."""
    return {"name": name, "active": False,
            "components": [rect((0, 0), size), {"type": "Picture", "color": color}, {"type": "AdShowOnE"},
                           {"type": "WantsPointer"}],
            "children": children}


def title(zh, en, y):
    return label("Title", zh, en, (0, y), (700, 60), 36, color="#FFE08A")


def mission_dialog():
    return dialog("MissionDailog", (640, 320), [
        text("MissionText", "", (0, 50), (580, 160), 28),
        button("Accept", "接受", "Accept", (-120, -100), (200, 70), GREEN, "GameManager1.AcceptMission"),
        button("Cancel", "取消", "Cancel", (120, -100), (200, 70), RED, "GameManager1.CancelMission"),
    ])


def installment_dialog():
    return dialog("InstallmentDialog", (640, 360), [
        title("车队任务", "The convoy mission", 130),
        text("Text", "Accept tasks and maintain peace", (0, 70), (580, 50), 28),
        label("Info", "每期支付 300000,付清五期即可开启车队任务。",
              "Pay 300000 five times to open the convoy mission.", (0, 5), (580, 70), 24, color="#D0D8E0"),
        button("Pay", "支付 300000", "Pay 300000", (-130, -110), (220, 70), GOLD, "UIManager.PayInstallment"),
        button("Close", "关闭", "Close", (130, -110), (220, 70), GREY, "UIManager.DisableInstallmentDialog"),
    ])


def pause_dialog():
    return dialog("PauseDailog", (520, 420), [
        title("暂停", "Paused", 150),
        button("Resume", "继续游戏", "Resume", (0, 60), (340, 70), GREEN, "UIManager.OnResume"),
        button("Restart", "重新开始", "Restart", (0, -30), (340, 70), BLUE, "UIManager.OnRestart"),
        button("MainMenu", "返回主菜单", "Main menu", (0, -120), (340, 70), GREY, "UIManager.MainMenu"),
    ])


def loading():
    return {"name": "Loading", "active": False,
            "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
                           {"type": "Picture", "color": "#05080CF0"}, {"type": "AdShowOnE"}],
            "children": [
                label("Text", "加载中...", "Loading...", (0, 40), (600, 60), 36),
                {"name": "LoadingBar", "components": [
                    rect((0, -40), (700, 28)), {"type": "Picture", "color": "#252A30"},
                    {"type": "Slider", "interactable": False, "fillArea": "@Loading/LoadingBar/Fill"}],
                 "children": [{"name": "Fill", "components": [
                     {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeOffset": [0, 0]},
                     {"type": "Picture", "color": GOLD, "takesPointer": False}]}]},
            ]}


STORY = [
    ("钢铁之城落入了帮派手中,警察寡不敌众。", "Steel City has fallen to the gangs. The police are outnumbered.", "#6A3030"),
    ("你是他们最后的希望。走进地图上的标记点即可接受任务。",
     "You are the last one they can call. Walk into a marked spot to take a mission.", "#2E4A6A"),
    ("完成任务赚取现金,在军械库购买弹药和升级。",
     "Win missions to earn cash. Spend it in the armoury on ammunition and upgrades.", "#3A5A2E"),
    ("分五期、每期支付 300000 即可开启车队任务。祝你好运!",
     "Pay 300000 five times to open the convoy mission. Good luck!", "#5A4A20"),
]


def story_dialog():
    texts, pictures = [], []
    for i, (zh, en, color) in enumerate(STORY):
        texts.append(label("Page%d" % i, zh, en, (140, 20), (440, 220), 28, "MiddleLeft", active=i == 0))
        pictures.append(box("Picture%d" % i, (-210, 20), (260, 220), color, [
            label("Number", None, "%d / 4" % (i + 1), (0, -85), (200, 40), 24)], active=i == 0))
    return dialog("StoryDailog", (800, 420), [
        title("故事", "The story", 170),
        {"name": "Texts", "children": texts},
        {"name": "Pictures", "children": pictures},
        button("Next", "继续", "Next", (0, -160), (240, 64), GREEN, "UIManager.CloseStoryDialog"),
    ])


def video_dialog(name, zh_title, en_title, zh, en, watch):
    return dialog(name, (600, 340), [
        title(zh_title, en_title, 120),
        label("Info", zh, en, (0, 30), (540, 90), 26, color="#D0D8E0"),
        button("Watch", "观看视频", "Watch a video", (-135, -100), (240, 70), GREEN, watch),
        button("No", "不用了", "No thanks", (135, -100), (240, 70), GREY, "UIManager.RewardedVideoNo"),
    ])


WEAPONS = [("步枪", "Rifle", 5000, "+50"), ("火箭筒", "Rocket launcher", 20000, "+20"),
           ("机枪", "Machine gun", 20000, "+200")]


def marks(name, x, y):
    slots = [box("Slot%d" % m, (x + m * 30, y), (22, 22), "#505860") for m in range(3)]
    lit = [box("Mark%d" % m, (m * 30, 0), (22, 22), "#50E070", active=False) for m in range(3)]
    return slots + [{"name": name, "components": [rect((x, y), (22, 22))], "children": lit}]


def inventory_dialog():
    rows = []
    for w, (zh, en, price, pack) in enumerate(WEAPONS):
        y = 140 - w * 95
        row = [
            box("Back", (0, 0), (880, 84), "#1E2A36"),
            label("Name", zh, en, (-330, 14), (200, 40), 26, "MiddleLeft"),
            text("Ammo", "Ammo: 0", (-330, -20), (200, 34), 22, "MiddleLeft", "#C8D0D8"),
            button("BuyAmmo", "弹药 %s  %d" % (pack, price), "Ammo %s  %d" % (pack, price), (0, 0), (250, 62),
                   BLUE, "UIManager.BuyAmmo", [w], 22),
            button("Upgrade", "升级  50000", "Upgrade  50000", (235, 0), (190, 62), GOLD, "UIManager.WeaponUpgrade",
                   [w], 22),
        ] + marks("Marks", 355, 0)
        if w > 0:
            row.append(label("Locked", "未解锁:看视频免费获得", "Locked: free for a video", (-215, -22), (170, 26), 15,
                             "MiddleLeft", color="#FF9080", active=False))
        rows.append({"name": "Weapon%d" % w, "components": [rect((0, y), (880, 84))], "children": row})
    health = {"name": "Health", "components": [rect((0, 140 - 3 * 95), (880, 84))], "children": [
        box("Back", (0, 0), (880, 84), "#1E2A36"),
        label("Name", "生命值", "Health", (-330, 14), (200, 40), 26, "MiddleLeft"),
        label("Info", "每级 +20", "+20 per level", (-330, -20), (200, 34), 22, "MiddleLeft", "#C8D0D8"),
        button("Upgrade", "升级  50000", "Upgrade  50000", (235, 0), (190, 62), GOLD, "UIManager.UpgradeHealth",
               None, 22),
    ] + marks("Marks", 355, 0)}
    return dialog("InventoryDailog", (940, 600), [
        title("军械库", "Armoury", 255),
        label("CashLabel", "现金:", "Cash:", (230, 255), (120, 40), 24, "MiddleRight", "#FFE08A"),
        text("Cash", "0", (375, 255), (150, 40), 26, "MiddleLeft", "#FFE08A"),
        {"name": "Rows", "components": [rect((0, 0), (880, 480))], "children": rows + [health]},
        button("FreeCash", "免费现金", "Free cash", (-150, -255), (240, 60), GREEN, "UIManager.ShowCashStoreDialog"),
        button("Back", "返回游戏", "Back to the game", (150, -255), (240, 60), GREY, "UIManager.BackToGameplay"),
        label("NoCashText", "现金不足!", "Not enough cash!", (0, -200), (400, 40), 28, color="#FF7060", active=False),
    ])


def cash_store_dialog():
    packs = []
    for p, amount in enumerate((10000, 20000, 30000)):
        packs.append({"name": "Package%d" % p, "components": [rect((-230 + p * 230, 10), (200, 200)),
                                                               {"type": "Picture", "color": "#1E2A36"}],
                      "children": [
                          text("Amount", "+%d" % amount, (0, 50), (190, 50), 32, color="#FFE08A"),
                          button("Buy", "观看视频", "Watch a video", (0, -50), (180, 60), GREEN,
                                 "UIManager.BuyCashPackage", [p], 22)]})
    # Opaque and the armoury's size: it opens over the armoury, whose rows and buttons must neither show
    # through nor stay within reach around its edges.
    return dialog("InAppStoreDialog", (940, 600), [
        title("免费现金", "Free cash", 180),
        text("Cash", "0", (0, 130), (300, 40), 26, color="#FFE08A"),
        {"name": "Packages", "components": [rect((0, 0), (700, 220))], "children": packs},
        button("Back", "返回军械库", "Back to the armoury", (0, -170), (300, 60), GREY, "UIManager.BackToInventory"),
    ], color=PANEL[:7])


def result_dialog(name, zh, en, color, children):
    return dialog(name, (560, 300), [title(zh, en, 80)] + children, color)


def game_dialogs():
    return {"name": "Dialogs",
            "components": [{"type": "Canvas", "sortOrder": 10}, {"type": "CanvasFit", "match": 1}],
            "children": [
                mission_dialog(),
                pause_dialog(),
                story_dialog(),
                video_dialog("MoreHealthDailog", "生命值不足", "Low health",
                             "观看一段视频,生命值恢复到 50。", "Watch a video to get your health back to 50.",
                             "UIManager.ShowRewardedVideoForHealth"),
                video_dialog("MoreTimeDailog", "时间不够了?", "Running out of time?",
                             "观看一段视频,倒计时重新从 60 秒开始。", "Watch a video to restart the countdown at 60 s.",
                             "UIManager.ShowRewardedVideoForTime"),
                inventory_dialog(),
                cash_store_dialog(),
                result_dialog("GameWinDailog", "任务完成", "Mission complete", "#123018E8", [
                    button("Continue", "继续", "Continue", (0, -70), (240, 64), GREEN,
                           "UIManager.ResumeAfterGameWin")]),
                result_dialog("GameOverDailog", "任务失败", "Mission failed", "#301212E8", []),
                # Last, so it is drawn over the offer; its own buttons always close it.
                installment_dialog(),
                loading(),
            ]}


def hud_buttons():
    """The buttons on the play screen that open the HUD's dialogs."""
    def corner(name, zh, en, pos, size, anchor, color, call):
        b = button(name, zh, en, pos, size, color, call, None, 22)
        b["components"][0] = rect(pos, size, anchor)
        return b
    return {"name": "HudButtons",
            "components": [{"type": "Canvas", "sortOrder": 5}, {"type": "CanvasFit", "match": 1},
                           {"type": "ShownInMission", "targets": ["@HealthButton", "@TimeButton"]}],
            "children": [
                corner("PauseButton", "暂停", "Pause", (-70, -110), (110, 60), (1, 1), GREY, "UIManager.OnPause"),
                corner("ArmouryButton", "军械库", "Armoury", (-200, -110), (130, 60), (1, 1), BLUE,
                       "UIManager.ShowInventoryDialog"),
                corner("HealthButton", "+生命", "+Health", (-200, -85), (120, 40), (0.5, 1), GREEN,
                       "UIManager.ShowHealthPopUp"),
                corner("TimeButton", "+时间", "+Time", (200, -85), (120, 40), (0.5, 1), GOLD,
                       "UIManager.ShowTimePopUp"),
            ]}


def story_animations():
    """The opening story and the reminder: a slow look over the city from their own cameras."""
    def anim(name, pos, rot, zh, en, seconds):
        return {"name": name, "active": False, "children": [
            # Tagged as the main camera: the screen shows it while the player's is off.
            {"name": "Camera", "tag": "MainCamera", "position": pos, "rotation": rot, "components": [{"type": "Camera"}]},
            {"name": "Caption", "components": [{"type": "Canvas", "sortOrder": 4}, {"type": "CanvasFit", "match": 1}],
             "children": [label("Text", zh, en, (0, 80), (1000, 80), 40, color="#FFE08A")]},
        ]}
    return {"name": "StoryAnimations", "children": [
        anim("Initial", [0, 40, -60], [30, 0, 0], "钢铁之城", "Steel City", 20),
        anim("Reminder", [30, 25, -30], [35, -40, 0], "别忘了:军械库里有更强的武器", "Remember: the armoury has better guns", 16),
    ]}


HEADER = "// Made by tools/make_hud_dialogs.py; change the script and run it again.\n"


def write(name, tree):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name + ".json"), "w", encoding="utf-8") as f:
        f.write(HEADER)
        json.dump(tree, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    write("GameDialogs", game_dialogs())
    write("HudButtons", hud_buttons())
    write("StoryAnimations", story_animations())


if __name__ == "__main__":
    main()
