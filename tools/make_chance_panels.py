#!/usr/bin/env python3
"""Writes the panel templates of the games of chance (content/UI/*.json): the
lucky wheel, the nine-cell draw, the two lucky bags, their odds panel and the
rain's button (content/UI/Btn/FDBtn.json). Same building blocks and limits as
tools/make_panels.py: anchored layouts for landscape and portrait, windows
within 720 x 620 units.

    tools/make_chance_panels.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_panels import (BLUE, GOLD, GREEN, GREY, INK, PAPER, RED, UI, button, label, panel, picture,  # noqa: E402
                         plain_label, rect, stretch, title, window, write)

PURPLE = "#7A5CD6"
ORANGE = "#E0653A"

# Ring order of the wheel's eight boxes: clockwise from the top-left corner.
RING = [(-150, 150), (0, 150), (150, 150), (150, 0), (150, -150), (0, -150), (-150, -150), (-150, 0)]
GRID = [(x, y) for y in (140, 0, -140) for x in (-140, 0, 140)]


# Every game of chance and the odds panel over it share one window, so the odds
# panel's close button lies exactly over the game's and only one shows.
CHANCE_W = 620


def corner_buttons(close_at=(-8, -8), odds_at=(16, -16)):
    return [button("CloseBtn", "", "", rect((1, 1), (1, 1), (0.5, 0.5), close_at, (56, 56)), RED, "Cross"),
            button("OddsBtn", "概率", "Odds", rect((0, 1), (0, 1), (0, 1), odds_at, (110, 48)), GREY, size=22)]


def caption_button(name, r, colour, size=28, active=True):
    """A button whose caption the code writes (a plain label: no language switch overrides it)."""
    o = {"name": name, "components": [r, {"type": "Picture", "color": colour}, {"type": "Button"}],
         "children": [plain_label("Text", rect((0, 0), (1, 1), size=(-12, 0)), "", size, "#FFFFFF")]}
    o["children"][0]["components"][1]["wrap"] = True
    if not active:
        o["active"] = False
    return o


def turn_panel():
    boxes = []
    for i, (x, y) in enumerate(RING):
        boxes.append({"name": "Box%d" % i, "components": [rect(pos=(x, y), size=(140, 140)),
                                                          {"type": "Picture", "color": "#FFF4D6"}],
                      "children": [picture("Icon", rect(pos=(0, 18), size=(64, 64)), "Pictures/UI/Coin"),
                                   plain_label("Amount", rect(pos=(0, -38), size=(130, 34)), "", 26, INK),
                                   dict(picture("Marker", rect((1, 1), (1, 1), (1, 1), (-4, -4), (32, 32)),
                                                "Pictures/UI/Cross", RED), active=False)]})
    ring = {"name": "Ring", "components": [rect(pos=(0, -40), size=(440, 440))],
            "children": boxes + [
                caption_button("DrawBtn", rect(size=(140, 140)), ORANGE, 30),
                dict(picture("Frame", rect(pos=RING[0], size=(156, 156)), "Pictures/UI/Frame"), active=False)]}
    kids = [title("幸运转盘", "Lucky Wheel", 600), *corner_buttons(), ring,
            # Under the title, clear of the host's notices along the bottom of the screen.
            plain_label("Times", rect((0.5, 1), (0.5, 1), (0.5, 0.5), (0, -88), (300, 32)), "", 24, INK)]
    obj = panel("TurnPanel_New", {
        "closeBtn": "@Form/CloseBtn", "oddsBtn": "@Form/OddsBtn", "button": "@Form/Ring/DrawBtn",
        "DrawText": "@Form/Ring/DrawBtn/Text", "DrawTimesText": "@Form/Times", "transparentBox": "@Form/Ring/Frame",
        "boxList": ["@Form/Ring/Box%d" % i for i in range(8)],
        "sprites": ["Pictures/UI/Coin", "Pictures/UI/Stamina"]}, window(CHANCE_W, 600, kids))
    write("TurnPanel_New", obj, "The lucky wheel: eight prize boxes round the draw button and the running highlight.")


def gird_panel():
    cells = []
    for i, (x, y) in enumerate(GRID):
        cells.append({"name": "Cell%d" % i, "components": [rect(pos=(x, y), size=(130, 130)),
                                                           {"type": "Picture", "color": "#FFF4D6"},
                                                           {"type": "GirdItem", "id": i,
                                                            "box": "@Form/Window/Board/Cell%d/Cover" % i}],
                      "children": [
                          {"name": "Prize", "components": [rect(pos=(0, 16), size=(80, 80)),
                                                           {"type": "Picture", "sprite": "Pictures/UI/Coin"},
                                                           {"type": "GirdImg", "id": i}],
                           "children": [plain_label("Amount", rect((0.5, 0), (0.5, 0), (0.5, 1), (0, 2), (124, 30)),
                                                    "", 24, INK)]},
                          picture("Cover", rect(size=(130, 130)), "Pictures/UI/Cover")]})
    board = {"name": "Board", "components": [rect(pos=(0, 14), size=(410, 410))], "children": cells}
    bottom = rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 20), (300, 60))
    kids = [title("九宫格抽奖", "Lucky Grid", 600), *corner_buttons(), board,
            button("FreeBtn", "免费抽奖", "Free draw", bottom, GREEN),
            button("OpenBtn", "看视频抽奖", "Watch a video to draw", dict(bottom), PURPLE, size=22, active=False)]
    obj = panel("GirdPanel", {
        "closeBtn": "@Form/CloseBtn", "oddsBtn": "@Form/OddsBtn", "freeBtn": "@Form/FreeBtn",
        "openBtn": "@Form/OpenBtn", "Items": ["@Form/Board/Cell%d" % i for i in range(9)],
        "imgs": ["@Form/Board/Cell%d/Prize" % i for i in range(9)],
        "sprites": ["Pictures/UI/Coin", "Pictures/UI/Stamina"]}, window(CHANCE_W, 600, kids))
    write("GirdPanel", obj, "The nine-cell draw: a 3 x 3 board of covered prizes, a free and a video draw button.")


def look(name, sprite):
    return {"name": name, "active": False, "components": [rect(pos=(0, 40), size=(220, 220))],
            "children": [picture("Art", rect(size=(200, 200)), "Pictures/UI/" + sprite)]}


def fd_panel():
    kids = [*corner_buttons(),
            plain_label("Context", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -80), (540, 70)), "", 28, INK),
            look("Bag", "Bag"), look("GiftBox", "GiftBox"), look("Balloon", "Balloon"), look("Shaker", "Shaker"),
            {"name": "Slider", "components": [rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 124), (420, 26)),
                                              {"type": "Picture", "color": "#00000030"},
                                              {"type": "Slider", "interactable": False,
                                               "fillArea": "@Form/Window/Slider/Fill"}],
             "children": [picture("Fill", stretch(), None, GOLD)]},
            caption_button("OpenBtn", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 24), (280, 80)), RED, 32)]
    kids[2]["components"][1]["wrap"] = True
    obj = panel("FDPanel", {
        "closeBtn": "@Form/CloseBtn", "oddsBtn": "@Form/OddsBtn", "openBtn": "@Form/OpenBtn",
        "fdBtnText": "@Form/OpenBtn/Text", "fdContext": "@Form/Context", "fdSlider": "@Form/Slider",
        "FdTypeObj": ["@Form/Bag", "@Form/GiftBox", "@Form/Balloon", "@Form/Shaker"]}, window(CHANCE_W, 600, kids))
    write("FDPanel", obj, "The lucky bag: tap the big button faster than the bar drains to open the prize.")


def fdy_panel():
    start = {"name": "OpenForm", "components": [rect(size=(560, 540)), {"type": "Picture", "color": PAPER}],
             "children": [
                 label("Title", "福袋雨", "Lucky Bag Rain", rect((0, 1), (1, 1), (0.5, 1), (0, -18), (-40, 52)), 34),
                 {"name": "Bag", "components": [rect(pos=(0, 30), size=(220, 220))],
                  "children": [{"name": "Art", "components": [rect(size=(200, 200)),
                                                              {"type": "Picture", "sprite": "Pictures/UI/Bag",
                                                               "keepAspect": True},
                                                              {"type": "Button"}]}]},
                 label("Hint", "点击开始,接住落下的红包!", "Tap start, then catch the falling red packets!",
                       rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 110), (500, 60)), 24),
                 button("OpenBtn", "开始", "Start", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 24), (240, 70)), RED,
                        size=30)]}
    spawns = [{"name": "Down%d" % i, "components": [rect((0.1 + 0.2 * i, 1), (0.1 + 0.2 * i, 1), pos=(0, -70),
                                                          size=(10, 10))]} for i in range(5)]
    slants = [{"name": "Italic%d" % i, "components": [rect((0.2 + 0.2 * i, 1), (0.2 + 0.2 * i, 1), pos=(0, -70),
                                                            size=(10, 10))]} for i in range(5)]
    rain = {"name": "FDYForm", "active": False, "components": [
        stretch(), {"type": "RainAnime", "downPostions": ["@Form/FDYForm/Down%d" % i for i in range(5)],
                    "italicPostions": ["@Form/FDYForm/Italic%d" % i for i in range(5)],
                    "timeText": "@Form/FDYForm/Time", "minDownSpeed": 2.5, "maxDownSpeed": 4.0,
                    "createSpeed": 0.35, "time": 10, "DownType": False}],
            "children": [plain_label("Time", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -16), (160, 60)), "10", 48,
                                     "#FFFFFF")] + spawns + slants}
    form = {"name": "Form", "components": [stretch()], "children": [
        start, rain,
        button("CloseBtn", "", "", rect((1, 1), (1, 1), (1, 1), (-16, -16), (56, 56)), RED, "Cross"),
        button("OddsBtn", "概率", "Odds", rect((0, 1), (0, 1), (0, 1), (16, -16), (110, 48)), GREY, size=22)]}
    obj = {"name": "FDYPanel", "components": [stretch(), {"type": "Picture", "color": "#000000B0"}, {
        "type": "FDYPanel", "formTransForm": "@Form", "rainAnime": "@Form/FDYForm", "fdItem": "@Form/OpenForm/Bag",
        "closeBtn": "@Form/CloseBtn", "oddsBtn": "@Form/OddsBtn", "openBtn": "@Form/OpenForm/OpenBtn",
        "formBtn": "@Form/OpenForm/Bag/Art", "OpenForm": "@Form/OpenForm", "FDYForm": "@Form/FDYForm"}],
        "children": [form]}
    write("FDYPanel", obj, "The lucky-bag rain: start, then tap the red packets that fall down the screen.")


def fd_button():
    path = os.path.join(UI, "Btn", "FDBtn.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    obj = {"name": "FDBtn", "components": [rect(pos=(0, 0), size=(84, 104)),
                                           {"type": "Picture", "sprite": "Pictures/UI/RedPacket", "keepAspect": True},
                                           {"type": "Button"}]}
    with open(path, "w", encoding="utf-8") as f:
        f.write("// A red packet of the lucky-bag rain; tapping it counts one tap.\n"
                "// Written by tools/make_chance_panels.py.\n")
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def odds_panel():
    rows = []
    for i in range(9):
        y = -84 - i * 42
        rows.append({"name": "Row%d" % i, "components": [rect((0, 1), (1, 1), (0.5, 1), (0, y), (-60, 40))],
                     "children": [plain_label("Prize", rect((0, 0), (0.6, 1), size=(0, 0)), "", 24, INK, "MiddleLeft"),
                                  plain_label("Chance", rect((0.6, 0), (1, 1), size=(0, 0)), "", 24, BLUE,
                                              "MiddleRight")]})
    note = plain_label("Note", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 16), (500, 84)), "", 20, GREY)
    note["components"][1]["wrap"] = True
    head = plain_label("Title", rect((0, 1), (1, 1), (0.5, 1), (0, -18), (-140, 52)), "", 32, INK)
    kids = [head, button("CloseBtn", "", "", rect((1, 1), (1, 1), (0.5, 0.5), (-8, -8), (56, 56)), RED, "Cross")]
    kids += rows + [note]
    obj = panel("OddsPanel", {"title": "@Form/Title", "note": "@Form/Note", "closeBtn": "@Form/CloseBtn",
                              "rows": ["@Form/Row%d" % i for i in range(9)]}, window(CHANCE_W, 600, kids))
    write("OddsPanel", obj, "The odds of a game of chance: every prize with its chance, and a note.")


def old_turn_panel():
    import math
    prizes = ["100", "1", "200", "2", "300", "3", "400", "4"]
    labels = []
    for d in range(1, 9):
        a = math.radians(90 - 45 * (d - 1))
        labels.append({"name": "Sector%d" % d, "rotation": [0, 0, -45 * (d - 1)],
                       "components": [rect(pos=(round(118 * math.cos(a)), round(118 * math.sin(a))), size=(90, 40)),
                                      {"type": "Label", "text": prizes[d - 1], "fontSize": 28,
                                       "alignment": "MiddleCenter", "color": INK, "takesPointer": False,
                                       "wrap": False}]})
    table = {"name": "Table", "components": [rect(pos=(0, 10), size=(340, 340)),
                                              {"type": "Picture", "sprite": "Pictures/UI/Wheel8"}],
             "children": labels}
    kids = [title("幸运转盘", "Lucky Wheel", 600), *corner_buttons(), table,
            picture("Pointer", rect(pos=(0, 178), size=(48, 48)), "Pictures/UI/Pointer"),
            plain_label("Price", rect((0.5, 0), (0.5, 0), (1, 0), (-10, 92), (240, 36)), "", 26, INK),
            button("CoinDrawBtn", "金币抽奖", "Spin for coins", rect((0.5, 0), (0.5, 0), (1, 0), (-10, 24), (240, 64)),
                   GOLD, "Coin", 22),
            button("AdDrawBtn", "看视频抽五次", "Video: 5 spins", rect((0.5, 0), (0.5, 0), (0, 0), (10, 24), (240, 64)),
                   PURPLE, size=22)]
    obj = panel("TurnPanel", {"turnTable": "@Form/Table", "closeBtn": "@Form/CloseBtn", "oddsBtn": "@Form/OddsBtn",
                              "price": "@Form/Price", "coinDrawBtn": "@Form/CoinDrawBtn",
                              "adDrawBtn": "@Form/AdDrawBtn"}, window(600, 600, kids))
    write("TurnPanel", obj, "The older rotating wheel: a spin for coins, or five after a video.")


def main():
    old_turn_panel()
    turn_panel()
    gird_panel()
    fd_panel()
    fdy_panel()
    fd_button()
    odds_panel()
    return 0


if __name__ == "__main__":
    sys.exit(main())
