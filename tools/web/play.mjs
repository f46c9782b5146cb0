// A new player's session on a phone, driven by touch in Debian's chromium, headless: the menus'
// doors one by one, PLAY, the first mission, the stick, the weapons, a car. It asserts nothing;
// it takes a screenshot at each step, notes what a finger cannot reach (controls under 40 px or
// off the screen) and prints the page's console errors, for an engineer to look at.
//
//   node tools/web/play.mjs [--dir build-web] [--out DIR] [--orient portrait,landscape]
//                           [--lang en|zh] [--play SECONDS] [--menus-only]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { arg, chromium, serve } from './page_kit.mjs';

const dir = path.resolve(arg('dir', 'build-web'));
const out = path.resolve(arg('out', path.join(dir, 'play-screens')));
const orients = arg('orient', 'portrait,landscape').split(',');
const lang = arg('lang', '');
const playSeconds = Number(arg('play', '120'));
const finger = 40;  // CSS px: about 7 mm, the least a thumb hits reliably
fs.mkdirSync(out, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const note = (s) => console.log('play: ' + s);


class Phone {
  static async open(width, height) {
    const phone = new Phone();
    phone.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'steelcity-play-'));
    const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
                  '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist'];
    if (lang === 'zh') args.push('--accept-lang=zh-CN');
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    phone.browser = await puppeteer.launch({ executablePath: chromium(), headless: true, userDataDir: phone.profile,
                                             args, protocolTimeout: 600000 });
    phone.page = await phone.browser.newPage();
    phone.size = { width, height };
    phone.errors = [];
    phone.page.on('console', (m) => {
      if (m.type() === 'error' && !/^Ignored attempt to cancel a touch/.test(m.text())) phone.errors.push(m.text());
      if (m.type() === 'warning') note('console warning: ' + m.text());
    });
    phone.page.on('pageerror', (e) => phone.errors.push('page error: ' + e.message));
    await phone.page.setViewport({ width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
                                   isLandscape: width > height });
    // Every Web Audio context the page makes, to tell whether sound ever started.
    await phone.page.evaluateOnNewDocument(() => {
      window.playAudioContexts = [];
      const Base = window.AudioContext;
      if (Base) window.AudioContext = class extends Base {
        constructor(...a) {
          super(...a);
          window.playAudioContexts.push(this);
        }
      };
    });
    phone.cdp = await phone.page.createCDPSession();
    return phone;
  }
  async close() {
    await this.browser.close();
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
  async ask(line) {
    const a = await this.page.evaluate((l) => window.steelcityConsole(l), line);
    if (a === 'ok') return null;
    if (!a.startsWith('ok ')) throw new Error(line + ' -> ' + a);
    return JSON.parse(a.slice(3));
  }
  async until(what, check, seconds) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      try {
        if (await check()) return true;
      } catch (e) { /* not yet */ }
      await sleep(200);
    }
    note('waited ' + seconds + ' s for ' + what + ' in vain');
    return false;
  }
  async shown() {
    const p = await this.ask('panels');
    return Object.keys(p).filter((k) => p[k] === 'shown');
  }
  async active(objectPath) {
    try {
      return (await this.ask('find ' + JSON.stringify(objectPath))).activeInHierarchy;
    } catch (e) {
      return false;
    }
  }
  async touch(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }
  async tap(objectPath) {
    const r = await this.ask('rect ' + objectPath);
    const at = { x: r.x + r.w / 2, y: r.y + r.h / 2, id: 1 };
    await this.touch('touchStart', [at]);
    await sleep(80);
    await this.touch('touchEnd', []);
    return r;
  }
  async shot(name) {
    await this.page.screenshot({ path: path.join(out, name + '.png') });
    note('screenshot ' + name + '.png');
  }
  // Every active button a finger should hit, under `under`: too small or off the screen is noted.
  async survey(under, tag) {
    const all = await this.ask('objects Button');
    // The native advert's canvas lies over every panel: what it covers, a tap misses.
    const advert = (await this.active('ADCanvasInfo/NativeAd')) ? await this.ask('rect ADCanvasInfo/NativeAd') : null;
    for (const p of all.filter((p) => p.startsWith(under))) {
      if (!(await this.active(p))) continue;
      let r;
      try {
        r = await this.ask('rect ' + p);
      } catch (e) {
        continue;
      }
      const off = r.x < -1 || r.y < -1 || r.x + r.w > this.size.width + 1 || r.y + r.h > this.size.height + 1;
      if (off || Math.min(r.w, r.h) < finger)
        note(`${tag}: ${p} ${off ? 'off the screen' : 'small'} at ${JSON.stringify(r)}`);
      const a = advert;
      if (a && !p.startsWith('ADCanvasInfo') && r.x < a.x + a.w && a.x < r.x + r.w && r.y < a.y + a.h && a.y < r.y + r.h)
        note(`${tag}: ${p} lies under the native advert`);
    }
  }
}

const closers = /(^|\/)(Close|CloseBtn|Back|BackBtn|Exit|Cancel|No|Return|ReturnBtn|Continue|OK|OkBtn|Claim|ClaimBtn|GetBtn)$/i;

async function menus(phone, tag) {
  await phone.survey('UICanvas/MainPanel', tag);
  const doors = (await phone.ask('objects Button')).filter((p) => /^UICanvas\/MainPanel\/Form\/(\w+Box\/)?\w+Btn$/.test(p) &&
                                                              !/PlayBtn|DebugBtn/.test(p));
  for (const door of doors) {
    if (!(await phone.active(door))) continue;
    const name = door.split('/').pop();
    const before = await phone.shown();
    await phone.tap(door);
    await sleep(1500);
    const now = await phone.shown();
    const opened = now.filter((p) => !before.includes(p));
    note(`${tag}: ${name} opens ${JSON.stringify(opened)}; the host overlay: ${!!(await phone.page.$('.host-overlay'))}`);
    await phone.shot(`${tag}-door-${name}`);
    for (const panel of opened) await phone.survey('UICanvas/' + panel, tag);
    // The panel's free offer or draw: a rewarded video through the stand-in host, watched to its end.
    for (const panel of opened) {
      const offers = (await phone.ask('objects Button')).filter((p) => p.startsWith(`UICanvas/${panel}/`) &&
                                                                     /\/(FreeBtn|DrawBtn)$/.test(p));
      for (const p of offers) {
        const b = p.split('/').pop();
        if (!(await phone.active(p))) continue;
        const wallet = async () => [(await phone.ask('pref get Real_Cash').catch(() => ({}))).value,
                                    (await phone.ask('pref get Brawns')).value];
        const was = await wallet();
        await phone.tap(p);
        await sleep(1000);
        const video = !!(await phone.page.$('.host-overlay'));
        if (video) await phone.shot(`${tag}-video-${panel}`);
        await sleep(video ? 6500 : 3000);
        await phone.shot(`${tag}-after-${panel}-${b}`);
        note(`${tag}: ${panel} ${b}: video ${video}, coins and stamina ${JSON.stringify(was)} -> ${JSON.stringify(await wallet())}, panels ${JSON.stringify(await phone.shown())}`);
        break;
      }
    }
    if (await phone.page.$('.host-overlay button')) {
      const b = await (await phone.page.$('.host-overlay button')).boundingBox();
      await phone.touch('touchStart', [{ x: b.x + b.width / 2, y: b.y + b.height / 2, id: 2 }]);
      await phone.touch('touchEnd', []);
      await sleep(1500);
    }
    // Back to the menu the way a player would: each panel's own close button, the top one first.
    const stack = (await phone.shown()).filter((p) => !before.includes(p)).reverse();
    for (const panel of stack) {
      const buttons = (await phone.ask('objects Button')).filter((p) => p.startsWith('UICanvas/' + panel + '/') && closers.test(p));
      for (const b of buttons) {
        if (!(await phone.active(b))) continue;
        await phone.tap(b);
        await sleep(800);
        break;
      }
    }
    const left = (await phone.shown()).filter((p) => !before.includes(p));
    if (left.length) note(`${tag}: after ${name}, still shown: ${JSON.stringify(left)}`);
    if (!(await phone.shown()).includes('MainPanel')) {
      note(`${tag}: no way back to the menu from ${name}; reloading`);
      await phone.page.reload();
      await phone.until('the game', () => phone.page.evaluate(() => window.steelcityPage?.events.some((e) => e.what === 'started')), 120);
      await phone.until('the main menu', async () => (await phone.shown()).includes('MainPanel'), 90);
    }
  }
}

async function play(phone, tag) {
  const brawns = (await phone.ask('pref get Brawns')).value;
  // A native advert over PLAY takes the tap: close it as a player would, and say so.
  for (const p of (await phone.ask('objects Button')).filter((p) => p.endsWith('/AdCloseBtn'))) {
    if (!(await phone.active(p))) continue;
    const a = await phone.ask('rect ' + p.replace(/\/AdCloseBtn$/, ''));
    const b = await phone.ask('rect UICanvas/MainPanel/Form/PlayBtn');
    const over = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    note(`${tag}: a native advert ${p} is shown${over ? ', over PLAY' : ''}; closing it`);
    await phone.shot(`${tag}-advert`);
    await phone.tap(p);
    await sleep(800);
  }
  await phone.tap('UICanvas/MainPanel/Form/PlayBtn');
  await phone.until('the city', async () => (await phone.ask('scene')) === 'GamePlay', 60);
  await phone.until('the HUD', async () => (await phone.shown()).includes('GamePanel'), 30);
  note(`${tag}: sound: ${JSON.stringify(await phone.page.evaluate(() => window.playAudioContexts.map((c) => c.state)))}`);
  note(`${tag}: stamina ${brawns} -> ${(await phone.ask('pref get Brawns')).value}`);
  await sleep(1500);
  await phone.shot(`${tag}-city`);
  await phone.survey('HUD', tag);
  await phone.survey('CombatHUD', tag);

  const stickRect = await phone.ask('rect CombatHUD/MoveStick');
  const stick = { x: stickRect.x + stickRect.w / 2, y: stickRect.y + stickRect.h / 2 };
  const hold = async (dx, dy, ms, id = 5) => {
    await phone.touch('touchStart', [{ ...stick, id }]);
    await phone.touch('touchMove', [{ x: stick.x + dx * stickRect.w * 0.4, y: stick.y + dy * stickRect.h * 0.4, id }]);
    await sleep(ms);
    await phone.touch('touchEnd', []);
  };
  // Walk ahead until the first mission's spot offers it.
  for (let i = 0; i < 20 && !(await phone.active('HUD/Dialogs/MissionDailog')); ++i) await hold(0, -1, 500);
  await phone.shot(`${tag}-mission-offer`);
  if (await phone.active('HUD/Dialogs/MissionDailog')) await phone.tap('HUD/Dialogs/MissionDailog/Accept');
  await sleep(1500);
  await phone.shot(`${tag}-mission-0`);

  // Walk to the nearest car with the stick, steering by the camera's heading, and take it.
  // A parked car: the traffic and the convoys drive off faster than a man walks.
  const all = await phone.ask('objects CarController').catch(() => []);
  const parked = all.filter((c) => !/Traffic|Convoy/.test(c));
  const cars = parked.length ? parked : all;
  if (cars.length) {
    const nearest = async () => {
      const me = await phone.ask('get Player transform.position');
      let best = null;
      for (const c of cars) {
        const at = await phone.ask('get ' + c + ' transform.position');
        const d = Math.hypot(at[0] - me[0], at[2] - me[2]);
        if (!best || d < best.d) best = { c, at, d };
      }
      return { me, ...best };
    };
    const start = await nearest();
    note(`${tag}: walking to ${start.c}, ${start.d.toFixed(1)} m away`);
    for (let i = 0; i < 40; ++i) {
      if (await phone.active('HUD/Canvas0/CarEnterButton')) break;
      if (await phone.active('HUD/Dialogs/MissionDailog')) {
        note(`${tag}: the mission offered on the way`);
        await phone.tap('HUD/Dialogs/MissionDailog/Accept');
      }
      const n = await nearest();
      if (i % 8 === 0) note(`${tag}: ${n.d.toFixed(1)} m from ${n.c}, at ${n.me.map((v) => v.toFixed(1))}`);
      const yaw = (await phone.ask('get MainCamera transform.eulerAngles'))[1] * Math.PI / 180;
      const dx = n.at[0] - n.me[0], dz = n.at[2] - n.me[2];
      const fwd = dx * Math.sin(yaw) + dz * Math.cos(yaw), right = dx * Math.cos(yaw) - dz * Math.sin(yaw);
      const len = Math.hypot(fwd, right) || 1;
      await hold(right / len, -fwd / len, Math.min(1200, 150 * n.d + 200));
    }
    await phone.shot(`${tag}-at-the-car`);
    if (await phone.active('HUD/Canvas0/CarEnterButton')) {
      await phone.tap('HUD/Canvas0/CarEnterButton');
      await phone.until('the car controls', () => phone.active('HUD/CarControls/Throttle'), 10);
      await sleep(1000);
      await phone.shot(`${tag}-in-the-car`);
      await phone.survey('HUD/CarControls', tag);
      const press = async (b, ms, id) => {
        const r = await phone.ask('rect HUD/CarControls/' + b);
        const at = { x: r.x + r.w / 2, y: r.y + r.h / 2, id };
        await phone.touch('touchStart', [at]);
        await sleep(ms);
        return at;
      };
      const before = await phone.ask('get Player transform.position');
      const gas = await press('Throttle', 2500, 11);
      await phone.touch('touchStart', [gas, { ...(await phone.ask('rect HUD/CarControls/SteerLeft').then((r) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 }))), id: 12 }]);
      await sleep(1500);
      await phone.touch('touchEnd', []);
      await sleep(300);
      await phone.shot(`${tag}-driving`);
      note(`${tag}: driven from ${before} to ${await phone.ask('get Player transform.position')}`);
      await phone.ask('audio');
      await sleep(500);
      await phone.tap('HUD/CarControls/CarExitButton');
      await sleep(2500);
      await phone.shot(`${tag}-out-of-the-car`);
    } else note(`${tag}: never offered the car`);
  }

  const end = Date.now() + playSeconds * 1000;
  let n = 0;
  while (Date.now() < end) {
    ++n;
    for (const w of ['CombatHUD/Weapon0', 'CombatHUD/Weapon1', 'CombatHUD/Weapon2']) {
      if (!(await phone.active(w))) continue;
      await phone.tap(w);
      await sleep(300);
      if (await phone.active('HUD/Canvas0/FireButton')) {
        const f = await phone.ask('rect HUD/Canvas0/FireButton');
        const at = { x: f.x + f.w / 2, y: f.y + f.h / 2, id: 6 };
        await phone.touch('touchStart', [at]);
        await sleep(700);
        await phone.touch('touchEnd', []);
      }
    }
    await hold(Math.sin(n), -Math.cos(n), 1500);
    for (const b of ['CarEnterButton', 'HeliEnterButton']) {
      const hits = (await phone.ask('objects Button')).filter((p) => p.endsWith('/' + b));
      for (const p of hits) {
        if (!(await phone.active(p))) continue;
        note(`${tag}: ${b} offered`);
        await phone.tap(p);
        await sleep(1500);
        await phone.shot(`${tag}-entered-${b}-${n}`);
        await phone.survey('CombatHUD', tag);
        await phone.survey('HUD', tag);
        await hold(0, -1, 3000);
        await phone.shot(`${tag}-driving-${n}`);
      }
    }
    for (const d of ['GameOverDailog', 'GameWinDailog', 'StoryDailog']) {
      if (await phone.active('HUD/Dialogs/' + d)) {
        note(`${tag}: ${d} shown`);
        await phone.shot(`${tag}-${d}-${n}`);
        for (const b of ['Continue', 'Next', 'Restart', 'Close']) {
          if (await phone.active(`HUD/Dialogs/${d}/${b}`)) {
            await phone.tap(`HUD/Dialogs/${d}/${b}`);
            break;
          }
        }
      }
    }
    if (n % 6 === 0) {
      await phone.shot(`${tag}-play-${n}`);
      note(`${tag}: ${(await phone.ask('time')).time.toFixed(0)} s of game time, panels ${JSON.stringify(await phone.shown())}`);
    }
  }
  await phone.shot(`${tag}-end`);
}

const server = await serve(dir);
try {
  for (const tag of orients) {
    const [w, h] = tag === 'landscape' ? [844, 390] : [390, 844];
    const phone = await Phone.open(w, h);
    try {
      await phone.page.goto(server.url + 'index.html?console=1' + (lang ? '&lang=' + lang : ''));
      await phone.until('the game', () => phone.page.evaluate(() => window.steelcityPage?.events.some((e) => e.what === 'started')), 120);
      await phone.until('the main menu', async () => (await phone.shown()).includes('MainPanel'), 90);
      await sleep(1000);
      await phone.shot(`${tag}-menu`);
      await menus(phone, tag);
      if (!process.argv.includes('--menus-only')) await play(phone, tag);
    } catch (e) {
      note(`${tag}: stopped: ${e.message}`);
      await phone.shot(`${tag}-stopped`).catch(() => {});
    } finally {
      for (const e of phone.errors) note(`${tag}: console error: ${e}`);
      await phone.close();
    }
  }
} finally {
  server.stop();
}
