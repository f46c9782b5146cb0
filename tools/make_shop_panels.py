#!/usr/bin/env python3
"""Writes the templates of the level list, the unlock offer, the four shops and
the four reward panels (content/UI/*.json). The shops' items come from the
catalogues in content/Shops/*.json: edit a catalogue, then run this again.

Windows stay within 720 x 620 units so they fit the smallest canvas of the
screens we check, in landscape and in portrait.

    tools/make_shop_panels.py
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_panels import (BLUE, GOLD, GREEN, GREY, INK, PAPER, RED, button, label, panel, picture,  # noqa: E402
                         plain_label, rect, stretch, title, window)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PURPLE = "#7A5CD6"
CARD = "#E2E6EE"


UI = os.path.join(ROOT, "content", "UI")


def write(name, obj, comment):
    with open(os.path.join(UI, name + ".json"), "w", encoding="utf-8") as f:
        f.write("// " + comment + "\n// Written by tools/make_shop_panels.py.\n")
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def catalogue(name):
    with open(os.path.join(ROOT, "content", "Shops", name + ".json"), encoding="utf-8") as f:
        text = "\n".join(line for line in f if not line.lstrip().startswith("//"))
    return json.loads(text)["items"]


def close_button(name="CloseBtn"):
    return button(name, "", "", rect((1, 1), (1, 1), (0.5, 0.5), (-8, -8), (56, 56)), RED, "Cross")


def refs(item, fields):
    """References of an item's component: paths from the panel's root."""
    return {k: "@Form/Window/%s/%s" % (item, v) for k, v in fields.items()}


def bound(obj, target, call, *args):
    """Binds a button of the template to an operation of the panel."""
    for c in obj["components"]:
        if c["type"] == "Button":
            c["onClick"] = [{"target": target, "call": call, "args": list(args)}]
    return obj


def coin_box(name="CoinBox", plus="GetCoinsBtn", pos=(24, -18)):
    # The + fills the box's height: at 42 units it was under 23 CSS px on a phone.
    return {"name": name, "components": [rect((0, 1), (0, 1), (0, 1), pos, (200, 52)),
                                         {"type": "Picture", "color": "#00000090"}],
            "children": [picture("Icon", rect((0, 0.5), (0, 0.5), (0, 0.5), (8, 0), (36, 36)), "Pictures/UI/Coin"),
                         plain_label("Coins", rect((0, 0), (1, 1), pos=(4, 0), size=(-100, 0)), "0", 26, "#FFFFFF",
                                     "MiddleLeft"),
                         button(plus, "", "", rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (52, 52)), GOLD, "Plus")]}


# Reward panels

def offer_panel(name, zh_title, en_title, icon, zh, en, zh_free, en_free, comment):
    kids = [title(zh_title, en_title, 360),
            picture("Icon", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -80), (90, 90)), "Pictures/UI/" + icon),
            label("Message", zh, en, rect((0, 0), (1, 1), pos=(0, -10), size=(-60, -230)), 26),
            button("NoBtn", "不用了", "No, thanks", rect((0.5, 0), (0.5, 0), (1, 0), (-40, 28), (180, 60)), GREY),
            button("FreeBtn", "免费领取", "Get it free", rect((0.5, 0), (0.5, 0), (0, 0), (-20, 28), (240, 60)), GREEN,
                   "Video")]
    kids[-1]["children"][0]["components"][1]["sprite"] = "Pictures/Shop/Video"
    obj = panel(name, {"noBtn": "@Form/NoBtn", "freeBtn": "@Form/FreeBtn"}, window(520, 380, kids))
    write(name, obj, comment)


def gift_panel():
    reward = button("RewardBtn", "", "", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 28), (260, 64)), GREEN)
    reward["children"] = [
        plain_label("Text", rect((0, 0), (1, 1), pos=(18, 0), size=(-60, 0)), "", 28, "#FFFFFF"),
        picture("VideoIcon", rect((0, 0.5), (0, 0.5), (0, 0.5), (14, 0), (40, 40)), "Pictures/Shop/Video")]
    kids = [title("超值大礼包", "Big gift", 420),
            close_button(),
            picture("Icon", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -78), (120, 120)),
                    "Pictures/Shop/AmmoMachineGun"),
            label("Message", "观看视频,领取200发机枪子弹(仅限一次)", "Watch a video for 200 machine-gun rounds (once only)",
                  rect((0, 0), (1, 1), pos=(0, -20), size=(-60, -270)), 26),
            reward]
    obj = panel("SummaGiftPanel", {"closeBtn": "@Form/CloseBtn", "rewardBtn": "@Form/RewardBtn",
                                   "rewardText": "@Form/RewardBtn/Text"}, window(540, 420, kids))
    write("SummaGiftPanel", obj, "The one-time big gift: machine-gun rounds for a video.")


def sign_day(i, reward):
    n = i + 1
    w, h = 144, 176
    col, row = (i, 0) if i < 4 else (i - 4, 1)
    x = -(3 * (w + 12)) / 2 + col * (w + 12) if row == 0 else -(2 * (w + 12)) / 2 + col * (w + 12)
    y = 92 if row == 0 else -102
    area = lambda: rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 10), (w - 20, 48))
    kids = [
        label("Day", "第%d天" % n, "Day %d" % n, rect((0, 1), (1, 1), (0.5, 1), (0, -8), (-8, 34)), 24),
        {"name": "Reward", "components": [rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 14), (w - 10, 44))],
         "children": [picture("Coin", rect((0, 0.5), (0, 0.5), (0, 0.5), (6, 0), (32, 32)), "Pictures/UI/Coin"),
                      plain_label("Amount", rect((0, 0), (1, 1), pos=(18, 0), size=(-44, 0)), str(reward), 24, INK)]},
        bound(button("BuSignBtn", "补签", "Make up", area(), PURPLE, size=22), "@.", "SignPanel.BuSign", n),
        dict(picture("Future", area(), None, GREY, True), children=[
            label("Text", "未到", "Soon", rect((0, 0), (1, 1), size=(0, 0)), 22, "#FFFFFF")]),
        bound(button("Today", "签到", "Sign in", area(), GREEN, size=22), "@.", "SignPanel.Sign", n),
        dict(picture("Signed", area(), None, "#4A5468", True), children=[
            picture("Tick", rect((0, 0.5), (0, 0.5), (0, 0.5), (10, 0), (30, 30)), "Pictures/Shop/Tick"),
            label("Text", "已签到", "Signed", rect((0, 0), (1, 1), pos=(16, 0), size=(-40, 0)), 22, "#FFFFFF")]),
    ]
    for k in kids[3:]:
        k["active"] = False
    colour = "#FFF3D0" if i == 6 else CARD
    return {"name": "Day%d" % n, "components": [rect(pos=(x, y), size=(w, h)), {"type": "Picture", "color": colour}],
            "children": kids}


def sign_panel():
    rewards = [2000, 4000, 6000, 7000, 9000, 10000, 30000]
    days = [sign_day(i, r) for i, r in enumerate(rewards)]
    kids = [title("七日签到", "7-day sign-in", 560), close_button()] + days + [
        bound(button("NewCycleBtn", "开始新一轮签到", "Start a new week",
                     rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 16), (300, 52)), GREEN, size=24, active=False),
              "@.", "SignPanel.Sign", 1)]
    comp = {"closeBtn": "@Form/CloseBtn", "newCycleBtn": "@Form/NewCycleBtn",
            "checkInButtons": ["@Form/Day%d" % (i + 1) for i in range(7)]}
    obj = panel("SignPanel", comp, window(650, 560, kids))
    write("SignPanel", obj, "The seven-day sign-in calendar; each day's child 2 is its make-up button and its "
                            "children 3, 4, 5 its future, today and signed markers.")


# Level list and unlock offer

LEVELS_PER_PAGE = 4
PAGES = 3


def level_button(n, k):
    col, row = k % 2, k // 2
    b = button("Level%d" % n, "第%d关" % n, "Level %d" % n,
               rect(pos=(-115 + col * 230, 70 - row * 140), size=(210, 120)), BLUE, size=30)
    b["children"].append(dict(picture("Lock", rect((0, 0), (1, 1), size=(0, 0)), None, "#1E2430C0", True), children=[
        picture("Icon", rect(size=(56, 56)), "Pictures/Shop/Lock")]))
    return bound(b, "@.", "LevelPanel.GetClickLevelID", n)


def level_panel():
    pages = []
    for p in range(PAGES):
        levels = [level_button(p * LEVELS_PER_PAGE + k + 1, k) for k in range(LEVELS_PER_PAGE)]
        page = {"name": "Page%d" % (p + 1), "components": [rect(pos=(0, 10), size=(460, 300))], "children": levels}
        if p:
            page["active"] = False
        pages.append(page)
    arrows = [bound(button("PrevBtn", "<", "<", rect((0, 0.5), (0, 0.5), (0, 0.5), (24, 10), (64, 120)), GREY,
                           size=40), "@.", "LevelPanel.PagePrev"),
              bound(button("NextBtn", ">", ">", rect((1, 0.5), (1, 0.5), (1, 0.5), (-24, 10), (64, 120)), GREY,
                           size=40), "@.", "LevelPanel.PageNext")]
    unlock = bound(button("UnlockBtn", "解锁下一关", "Unlock next level",
                          rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 24), (300, 60)), GOLD, size=26),
                   "@.", "LevelPanel.UnLocked")
    kids = [title("选择关卡", "Choose a level", 520), close_button()] + pages + arrows + [unlock]
    comp = {"CloseBtn": "@Form/CloseBtn", "pages": ["@Form/Page%d" % (p + 1) for p in range(PAGES)],
            "levelButtons": ["@Form/Page%d/Level%d" % (p + 1, p * LEVELS_PER_PAGE + k + 1)
                             for p in range(PAGES) for k in range(LEVELS_PER_PAGE)]}
    obj = panel("LevelPanel", comp, window(660, 520, kids))
    write("LevelPanel", obj, "The level list: three pages of four levels; a locked level shows its lock.")


def unlock_panel():
    kids = [title("解锁", "Unlock", 360), close_button(),
            picture("Icon", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -80), (80, 80)), "Pictures/Shop/Lock", GOLD),
            plain_label("Message", rect((0, 0), (1, 1), pos=(0, -20), size=(-60, -230)), "", 26),
            button("UnLockBtn", "观看视频", "Watch video", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 28), (260, 64)),
                   GREEN, "Video")]
    kids[3]["components"][1]["wrap"] = True
    kids[4]["children"][0]["components"][1]["sprite"] = "Pictures/Shop/Video"
    obj = panel("UnlockPanel", {"unLockBtn": "@Form/UnLockBtn", "closeBtn": "@Form/CloseBtn",
                                "message": "@Form/Message"}, window(520, 380, kids))
    write("UnlockPanel", obj, "The unlock offer: the next level (or a video skin) for a video.")


# Shops

def row_state_buttons(prefix_rect, w, name_size=22):
    return [button("BuyBtn", "购买", "Buy", prefix_rect(), GREEN, size=name_size),
            button("UseBtn", "使用", "Use", prefix_rect(), BLUE, size=name_size, active=False),
            button("UsedBtn", "使用中", "In use", prefix_rect(), GREY, size=name_size, active=False)]


def price_block(r, price):
    return {"name": "PriceObj", "components": [r], "children": [
        picture("Coin", rect((0, 0.5), (0, 0.5), (0, 0.5), (0, 0), (30, 30)), "Pictures/UI/Coin"),
        plain_label("PriceText", rect((0, 0), (1, 1), pos=(18, 0), size=(-36, 0)), "X%d" % price, 24, INK,
                    "MiddleLeft")]}


def ammo_row(item, i):
    y = 130 - i * 112
    r = lambda: rect((1, 0.5), (1, 0.5), (1, 0.5), (-18, 0), (130, 56))
    kids = [picture("Picture", rect((0, 0.5), (0, 0.5), (0, 0.5), (12, 0), (84, 84)), item["picture"]),
            label("Name", item["nameCh"], item["name"], rect((0, 1), (1, 1), (0, 1), (110, -10), (-380, 40)), 24,
                  INK, "MiddleLeft"),
            plain_label("Num", rect((0, 0), (1, 0), (0, 0), (110, 12), (-380, 34)), "", 22, GREY, "MiddleLeft"),
            price_block(rect((1, 0.5), (1, 0.5), (1, 0.5), (-160, 0), (120, 40)), item["price"])]
    kids += row_state_buttons(r, 130)
    return {"name": "Row%d" % item["id"], "components": [
        rect(pos=(0, y), size=(612, 100)), {"type": "Picture", "color": CARD},
        {"type": "SkinItem", "id": item["id"], "price": item["price"], **refs("Row%d" % item["id"], {
            "num": "Num", "priceObj": "PriceObj", "priceText": "PriceObj/PriceText", "buyBtn": "BuyBtn",
            "UseBtn": "UseBtn", "UsedBtn": "UsedBtn"})}],
        "children": kids}


# The catalogues open over the ammunition shop in one window size, so theirs
# hides its close button and coin box instead of showing two of each.
SHOP_W, SHOP_H = 660, 600


def shop_panel():
    items = catalogue("Ammo")
    rows = [ammo_row(it, i) for i, it in enumerate(items)]
    doors = [button(n, zh, en, rect((0.5, 0), (0.5, 0), (0.5, 0), (x, 20), (196, 56)), c, size=24)
             for n, zh, en, x, c in [("SkinShopBtn", "皮肤", "Skins", -206, PURPLE),
                                     ("GunShopBtn", "枪械", "Guns", 0, "#E0653A"),
                                     ("VideoSkinShopBtn", "视频皮肤", "Video skins", 206, RED)]]
    kids = [title("弹药商店", "Ammo shop", 600), close_button(), coin_box()] + rows + doors
    comp = {"coins": "@Form/CoinBox/Coins", "CloseBtn": "@Form/CloseBtn", "GetCoinsBtn": "@Form/CoinBox/GetCoinsBtn",
            "skinItems": ["@Form/Row%d" % it["id"] for it in items], "skinShopBtn": "@Form/SkinShopBtn",
            "gunShopBtn": "@Form/GunShopBtn", "videoSkinShopBtn": "@Form/VideoSkinShopBtn"}
    obj = panel("ShopPanel", comp, window(SHOP_W, SHOP_H, kids))
    write("ShopPanel", obj, "The ammunition shop, rows from content/Shops/Ammo.json, and the doors to the other "
                            "catalogues.")


def card(item, i, n, w, h, component, state_buttons, price=True):
    x = -((n - 1) * (w + 12)) / 2 + i * (w + 12)
    bottom = lambda: rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 12), (w - 24, 52))
    kids = [picture("Picture", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -10), (120, 120)), item["picture"]),
            label("Name", item["nameCh"], item["name"], rect((0, 1), (1, 1), (0.5, 1), (0, -136), (-10, 36)), 24)]
    if price:
        kids.append(price_block(rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 74), (136, 36)), item["price"]))
    kids += state_buttons(bottom)
    return {"name": "Item%d" % item["id"], "components": [rect(pos=(x, -10), size=(w, h)),
                                                          {"type": "Picture", "color": CARD}, component],
            "children": kids}


def skin_shop_panel():
    items = catalogue("Skins")
    n = len(items)
    cards = [card(it, i, n, 144, 300, {"type": "SkinItem", "id": it["id"], "price": it["price"],
                                       **refs("Item%d" % it["id"], {
                                           "priceObj": "PriceObj", "priceText": "PriceObj/PriceText",
                                           "buyBtn": "BuyBtn", "UseBtn": "UseBtn", "UsedBtn": "UsedBtn"})},
                  lambda r: row_state_buttons(r, 150)) for i, it in enumerate(items)]
    kids = [title("皮肤商店", "Skin shop", 480), close_button(), coin_box()] + cards
    comp = {"coins": "@Form/CoinBox/Coins", "CloseBtn": "@Form/CloseBtn", "GetCoinsBtn": "@Form/CoinBox/GetCoinsBtn",
            "skinItems": ["@Form/Item%d" % it["id"] for it in items]}
    obj = panel("SkinShopPanel", comp, window(SHOP_W, SHOP_H, kids))
    write("SkinShopPanel", obj, "The skin shop, skins from content/Shops/Skins.json.")


def video_skin_shop_panel():
    items = catalogue("VideoSkins")
    n = len(items)

    def buttons(r):
        return [button("UnlockBtn", "看视频解锁", "Watch to unlock", r(), RED, size=20, active=False),
                button("UnlockedBtn", "穿上", "Put on", r(), BLUE, size=22, active=False),
                button("UsedBtn", "使用中", "In use", r(), GREY, size=22)]

    cards = [card(it, i, n, 180, 260, {"type": "UnlockSkinItem", "id": it["id"], **refs(
        "Item%d" % it["id"], {"unlockBtn": "UnlockBtn", "unlockedBtn": "UnlockedBtn", "usedBtn": "UsedBtn"})},
        buttons, price=False)
             for i, it in enumerate(items)]
    kids = [title("视频皮肤", "Video skins", 420), close_button()] + cards
    comp = {"CloseBtn": "@Form/CloseBtn", "skinItems": ["@Form/Item%d" % it["id"] for it in items]}
    obj = panel("UnlockSkinShopPanel", comp, window(SHOP_W, SHOP_H, kids))
    write("UnlockSkinShopPanel", obj, "The video-skin shop, skins from content/Shops/VideoSkins.json.")


STATS = [("Damage", "damageBar", "伤害", "Damage"), ("Accuracy", "accuracyBar", "精准", "Accuracy"),
         ("FireRate", "fireRateBar", "射速", "Fire rate"), ("Portablity", "portablityBar", "便携", "Handling"),
         ("Bullets", "bulletsBar", "弹量", "Rounds")]


def gun_shop_panel():
    items = catalogue("Guns")
    guns = []
    for it in items:
        g = picture("Gun%d" % it["id"], rect((0, 1), (0, 1), (0.5, 1), (170, -84), (220, 220)), it["picture"])
        g["components"].append(dict({"type": "GunsItem"}, **{k: it[k] for k in (
            "id", "name", "nameCh", "price", "Damage", "Accuracy", "FireRate", "Portablity", "Bullets")}))
        if it["id"]:
            g["active"] = False
        guns.append(g)
    tabs = [bound(button("Tab%d" % it["id"], str(it["id"] + 1), str(it["id"] + 1),
                         rect((0, 0), (0, 0), (0, 0), (36 + k * 70, 96), (60, 52)), GREY, size=26),
                  "@.", "GunShopPanel.GetGun", it["id"]) for k, it in enumerate(items)]
    bars = []
    for k, (_, field, zh, en) in enumerate(STATS):
        y = -110 - k * 52
        bars.append(label("%sLabel" % field, zh, en, rect((0.5, 1), (0.5, 1), (0, 0.5), (10, y), (110, 40)), 22,
                          INK, "MiddleLeft"))
        bars.append({"name": "%sBack" % field, "components": [
            rect((0.5, 1), (0.5, 1), (0, 0.5), (124, y), (176, 22)), {"type": "Picture", "color": CARD}],
            "children": [{"name": "Fill", "components": [stretch(), {"type": "Picture", "color": GOLD,
                                                                      "fill": "Horizontal"}]}]})
    kids = [title("枪械商店", "Gun shop", 560), close_button(), coin_box(plus="CoinsBtn"),
            plain_label("GunName", rect((0, 1), (0, 1), (0.5, 0.5), (170, -330), (300, 40)), "", 28, INK),
            # The gun in hand is the rifle of every mission.
            label("Note", "使用中的枪械即任务中的步枪", "The gun in use is your rifle in missions.",
                  rect((0, 1), (0, 1), (0.5, 0.5), (170, -382), (300, 50)), 18, GREY)] + guns + tabs + bars + [
        plain_label("GunPrice", rect((0.5, 0), (0.5, 0), (0, 0), (10, 96), (290, 52)), "", 26, INK, "MiddleLeft"),
        button("BuyBtn", "购买", "Buy", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 24), (260, 60)), GREEN, size=28),
        button("UseBtn", "使用", "Use", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 24), (260, 60)), BLUE, size=28,
               active=False),
        button("UsedBtn", "使用中", "In use", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 24), (260, 60)), GREY, size=28,
               active=False)]
    comp = {"gunsItems": ["@Form/Gun%d" % it["id"] for it in items], "buyBtn": "@Form/BuyBtn",
            "UseBtn": "@Form/UseBtn", "UsedBtn": "@Form/UsedBtn",
            "GunName": "@Form/GunName", "GunPrice": "@Form/GunPrice", "coins": "@Form/CoinBox/Coins",
            "coinsBtn": "@Form/CoinBox/CoinsBtn", "closeBtn": "@Form/CloseBtn"}
    for _, field, _, _ in STATS:
        comp[field] = "@Form/%sBack/Fill" % field
    obj = panel("GunShopPanel", comp, window(SHOP_W, SHOP_H, kids))
    write("GunShopPanel", obj, "The gun shop, guns from content/Shops/Guns.json, with their five stat bars.")


def main():
    offer_panel("BrawnPanel", "免费体力", "Free stamina", "Stamina", "观看一段视频,即可获得10点体力!",
                "Watch a video to get 10 stamina!", "免费领取", "Get it free", "Free stamina for a video.")
    offer_panel("GetCoinsPanel", "免费金币", "Free coins", "Coin", "观看一段视频,即可获得20000金币!",
                "Watch a video to get 20000 coins!", "免费领取", "Get it free", "Free coins for a video.")
    gift_panel()
    sign_panel()
    level_panel()
    unlock_panel()
    shop_panel()
    skin_shop_panel()
    video_skin_shop_panel()
    gun_shop_panel()
    return 0


if __name__ == "__main__":
    sys.exit(main())
