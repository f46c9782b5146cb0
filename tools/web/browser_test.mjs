// The web build in Debian's chromium, headless, with touch: what a phone's player does, read
// back through the page's console (?console=1), at 390x844 portrait and 844x390 landscape,
// each from a fresh browser profile. Prints one line per check and "N passed, N failed".
//
//   node tools/web/browser_test.mjs [--dir build-web] [--group portrait,landscape,language,offline,store,bot]
//                                   [--only PART-OF-A-CHECK'S-NAME] [--screens DIR]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

import { arg, chromium, serve } from './page_kit.mjs';

const dir = path.resolve(arg('dir', 'build-web'));
const only = arg('only', '');
const screens = path.resolve(arg('screens', path.join(dir, 'test-screens')));
fs.mkdirSync(screens, { recursive: true });


async function launch(extra = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'steelcity-profile-'));
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
                '--disable-quic', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
                '--autoplay-policy=no-user-gesture-required', ...extra];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // chromium refuses to start as root otherwise
  const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, userDataDir: profile, args,
                                           protocolTimeout: 600000 });
  return { browser, close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); } };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class Phone {
  constructor(page, width, height) {
    this.page = page;
    this.size = { width, height };
    this.errors = [];
    this.lines = [];
    page.on('console', (m) => {
      this.lines.push(m.text());
      // The touches this browser makes up for a test arrive uncancelable, and it reports the
      // canvas's usual cancel of each as an error; a phone's own touches can be cancelled.
      if (m.type() === 'error' && !/^Ignored attempt to cancel a touch\w+ event with cancelable=false/.test(m.text()))
        this.errors.push(m.text());
    });
    page.on('pageerror', (e) => this.errors.push('page error: ' + e.message));
  }
  static async open(browser, width, height) {
    const page = await browser.newPage();
    const phone = new Phone(page, width, height);
    await phone.viewport(width, height);
    phone.cdp = await page.createCDPSession();
    return phone;
  }
  async viewport(width, height) {
    this.size = { width, height };
    await this.page.setViewport({ width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
                                  isLandscape: width > height });
  }
  async ask(line) {
    const a = await this.page.evaluate((l) => window.steelcityConsole(l), line);
    if (a === 'ok') return null;
    if (!a.startsWith('ok ')) throw new Error(line + ' -> ' + a);
    return JSON.parse(a.slice(3));
  }
  async until(what, check, seconds = 60) {
    const end = Date.now() + seconds * 1000;
    let last;
    while (Date.now() < end) {
      try {
        last = await check();
        if (last) return last;
      } catch (e) {
        last = e.message;
      }
      await sleep(200);
    }
    throw new Error('waited ' + seconds + ' s for ' + what + ' (last: ' + JSON.stringify(last) + ')');
  }
  async started() {
    await this.until('the game to start', () => this.page.evaluate(() =>
      !!window.steelcityPage && window.steelcityPage.events.some((e) => e.what === 'started')), 120);
  }
  async centre(objectPath) {
    const r = await this.ask('rect ' + objectPath);
    return { x: r.x + r.w / 2, y: r.y + r.h / 2, r };
  }
  // Touches as the browser gets them from a phone's screen: each finger its own id.
  async touch(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }
  async tap(objectPath) {
    const c = await this.centre(objectPath);
    await this.touch('touchStart', [{ ...c, id: 1 }]);
    await sleep(80);
    await this.touch('touchEnd', []);
    return c;
  }
  async position(objectPath) {
    return this.ask('get ' + objectPath + ' transform.position');
  }
  async screenshot(name) {
    const file = path.join(screens, name + '.png');
    await this.page.screenshot({ path: file });
    return file;
  }
}

// A PNG's pixels, to tell a drawn frame from an empty one.
function pngColours(file) {
  const b = fs.readFileSync(file);
  let at = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (at < b.length) {
    const len = b.readUInt32BE(at), kind = b.toString('latin1', at + 4, at + 8), data = b.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') { w = data.readUInt32BE(0); h = data.readUInt32BE(4); type = data[9]; }
    if (kind === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = w * bpp, raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(h * stride);
  for (let y = 0; y < h; ++y) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0, up = y ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y ? px[(y - 1) * stride + x - bpp] : 0;
      const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
      const pred = [0, a, up, (a + up) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? up : c][f];
      px[y * stride + x] = (line[x] + pred) & 255;
    }
  }
  const counts = new Map();
  for (let i = 0; i < px.length; i += bpp * 7) {
    const k = (px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | px[i + 2] >> 3;
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  const top = Math.max(...counts.values()), total = [...counts.values()].reduce((s, v) => s + v, 0);
  return { colours: counts.size, mostShare: top / total };
}

// The HUD's place on a turned phone must be the one a start in that orientation gives.
const fresh = {}, turned = {};
const layoutParts = ['CombatHUD/MoveStick', 'HUD/Canvas2/HealthBar'];
async function layout(phone) {
  const out = {};
  for (const p of layoutParts) out[p] = await phone.ask('rect ' + p);
  return out;
}
function sameLayout(a, b) {
  return layoutParts.every((p) => ['x', 'y', 'w', 'h'].every((k) => Math.abs(a[p][k] - b[p][k]) <= 1.5));
}

const results = [];
async function check(name, fn) {
  if (only && !name.includes(only)) return;
  const t0 = Date.now();
  try {
    await fn();
    results.push(true);
    console.log(`web test: ${name} ... ok (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push(false);
    console.log(`web test: ${name} ... FAILED: ${e.message}`);
  }
}
function expect(ok, what) {
  if (!ok) throw new Error(what);
}
const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

async function playThrough(url, width, height) {
  const tag = width < height ? 'portrait' : 'landscape';
  const { browser, close } = await launch();
  try {
    const phone = await Phone.open(browser, width, height);
    await phone.page.goto(url + 'index.html?console=1');

    await check(`${tag}: boots to the main menu`, async () => {
      await phone.started();
      await phone.until('the main menu', async () => (await phone.ask('panels')).MainPanel === 'shown', 90);
      expect(await phone.ask('get UICanvas/MainPanel/Form/PlayBtn/Text Label.text') === 'PLAY', 'PLAY label');
      // A thumb needs about 44 CSS px; an upright phone once drew PLAY at 29.
      const play = await phone.ask('rect UICanvas/MainPanel/Form/PlayBtn');
      expect(Math.min(play.w, play.h) >= 44, 'PLAY is smaller than a thumb: ' + JSON.stringify(play));
      // The wallet's + buttons were 24 CSS px: no smaller than a panel's close button (30) now.
      for (const plus of ['CoinBox/CoinsBtn', 'BrawnBox/BrawnBtn']) {
        const r = await phone.ask('rect UICanvas/MainPanel/Form/' + plus);
        expect(Math.min(r.w, r.h) >= 28, plus + ' is under a fingertip: ' + JSON.stringify(r));
      }
      await phone.screenshot(`${tag}-menu`);
    });

    await check(`${tag}: a tap on PLAY spends a stamina point and opens the city`, async () => {
      expect(await phone.ask('pref get Brawns').then((v) => v.value) === 10, 'ten stamina points at first');
      await phone.tap('UICanvas/MainPanel/Form/PlayBtn');
      await phone.until('the city', async () => (await phone.ask('scene')) === 'GamePlay', 60);
      await phone.until('the HUD', async () => (await phone.ask('panels')).GamePanel === 'shown', 30);
      expect((await phone.ask('pref get Brawns')).value === 9, 'one stamina point spent');
      // The first tap asked for full screen, and play keeps the screen awake.
      await phone.until('full screen and the wake lock', async () => {
        const s = await phone.page.evaluate(() => window.steelcityPage.phone());
        return s.fullScreen && s.wantAwake && s.awake;
      }, 10);
    });

    await check(`${tag}: the city renders`, async () => {
      await sleep(1500);
      const file = await phone.screenshot(`${tag}-city`);
      const c = pngColours(file);
      expect(c.colours > 60 && c.mostShare < 0.6, `a flat picture (${c.colours} colours, ${(c.mostShare * 100).toFixed(0)} % one colour)`);
    });

    let stick;
    await check(`${tag}: the stand-in host's rewarded video: closed early it pays nothing, watched it does`, async () => {
      // +Health is offered only while a mission runs: walk into the first spot and take it, as a player does.
      await phone.ask('input axis Vertical 1');
      await phone.until('the mission offer', async () => (await phone.ask('find HUD/Dialogs/MissionDailog')).activeInHierarchy, 15);
      await phone.ask('input axis Vertical 0');
      await phone.tap('HUD/Dialogs/MissionDailog/Accept');
      await phone.until('the health button', async () => (await phone.ask('find HUD/HudButtons/HealthButton')).activeInHierarchy, 5);
      const dialog = 'HUD/Dialogs/MoreHealthDailog';
      await phone.tap('HUD/HudButtons/HealthButton');
      await phone.until('the health pop-up', async () => (await phone.ask('find ' + dialog)).activeInHierarchy, 5);
      await phone.tap(dialog + '/Watch');
      const close = await phone.until('the video overlay', () => phone.page.$('.host-overlay button'), 5);
      await phone.screenshot(`${tag}-video`);
      const box = await close.boundingBox();
      const at = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 9 };
      await phone.touch('touchStart', [at]);
      await phone.touch('touchEnd', []);
      await sleep(1500);
      expect(await phone.ask('get Director GameManager1.playerHealth') === 100, 'a closed video paid');
      expect((await phone.ask('find ' + dialog)).activeInHierarchy, 'the pop-up closed on a failed video');
      await phone.tap(dialog + '/Watch');
      await phone.until('the video watched', async () => (await phone.ask('get Director GameManager1.playerHealth')) === 50, 12);
      await phone.until('the pop-up closed', async () => !(await phone.ask('find ' + dialog)).activeInHierarchy, 5);
      await phone.until('the overlay gone', async () => !(await phone.page.$('.host-overlay')), 5);
    });

    await check(`${tag}: a drag on the move stick moves the player`, async () => {
      stick = await phone.centre('CombatHUD/MoveStick');
      const before = await phone.position('Player');
      await phone.touch('touchStart', [{ ...stick, id: 7 }]);
      for (let i = 1; i <= 5; ++i) {
        await phone.touch('touchMove', [{ x: stick.x, y: stick.y - stick.r.h * 0.08 * i, id: 7 }]);
        await sleep(50);
      }
      await sleep(1500);
      await phone.touch('touchEnd', []);
      const after = await phone.position('Player');
      expect(dist(before, after) > 1, `the player stayed at ${before} (now ${after})`);
    });

    await check(`${tag}: two fingers, one moving, one firing, both act`, async () => {
      await phone.tap('CombatHUD/Weapon0');  // the rifle drawn: the fire button shows
      await phone.until('the fire button', async () => (await phone.ask('find HUD/Canvas0/FireButton')).activeInHierarchy, 5);
      const fire = await phone.centre('HUD/Canvas0/FireButton');
      await phone.ask('audio');
      const before = await phone.position('Player');
      const ammo = (await phone.ask('pref get RiffleAmmo')).value;
      await phone.touch('touchStart', [{ ...stick, id: 3 }]);
      await phone.touch('touchMove', [{ x: stick.x + stick.r.w * 0.35, y: stick.y, id: 3 }]);
      await sleep(100);
      await phone.touch('touchStart', [{ x: stick.x + stick.r.w * 0.35, y: stick.y, id: 3 }, { ...fire, id: 4 }]);
      await sleep(1500);
      const sounds = await phone.ask('audio');
      await phone.touch('touchEnd', [{ ...fire, id: 4 }]);
      await phone.touch('touchEnd', []);
      const after = await phone.position('Player');
      expect(dist(before, after) > 0.5, `the move finger did nothing (${before} -> ${after})`);
      expect(sounds.some((s) => s.clip === 'Sounds/RifleShot'), 'no shot heard: ' + JSON.stringify(sounds.map((s) => s.clip)));
      expect((await phone.ask('pref get RiffleAmmo')).value < ammo, 'no round spent');
    });

    await check(`${tag}: three fingers at once: move, look and fire`, async () => {
      const aim = await phone.centre('CombatHUD/AimStick');
      const fire = await phone.centre('HUD/Canvas0/FireButton');
      const before = { at: await phone.position('Player'), look: await phone.ask('get MainCamera transform.eulerAngles'),
                       ammo: (await phone.ask('pref get RiffleAmmo')).value };
      const move = { x: stick.x, y: stick.y - stick.r.h * 0.35, id: 1 };
      await phone.touch('touchStart', [{ ...stick, id: 1 }]);
      await phone.touch('touchMove', [move]);
      await phone.touch('touchStart', [move, { ...aim, id: 2 }]);
      await phone.touch('touchStart', [move, { ...aim, id: 2 }, { ...fire, id: 3 }]);
      for (let i = 1; i <= 10; ++i) {
        await phone.touch('touchMove', [move, { x: aim.x + i * aim.r.w * 0.05, y: aim.y, id: 2 }, { ...fire, id: 3 }]);
        await sleep(60);
      }
      await sleep(800);
      await phone.touch('touchEnd', []);
      const look = await phone.ask('get MainCamera transform.eulerAngles');
      expect(dist(before.at, await phone.position('Player')) > 0.5, 'the move finger did nothing');
      expect(Math.abs(look[1] - before.look[1]) > 2, `the look finger did not turn the camera (${before.look} -> ${look})`);
      expect((await phone.ask('pref get RiffleAmmo')).value < before.ammo, 'the fire finger spent no round');
    });

    await check(`${tag}: turning the phone relayouts and keeps the game`, async () => {
      fresh[tag] = await layout(phone);
      const before = { scene: await phone.ask('scene'), player: await phone.position('Player') };
      await phone.viewport(height, width);
      await phone.until('the canvas to follow', async () => {
        const c = await phone.page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
        return c[0] === height * 2 && c[1] === width * 2;
      }, 20);
      // The turned layout is compared later with a start in that orientation: take it once it has
      // left the start's and two reads a moment apart agree, not after a fixed pause.
      let seen = await layout(phone);
      turned[tag === 'portrait' ? 'landscape' : 'portrait'] = await phone.until('the turned HUD to settle', async () => {
        await sleep(400);
        const now = await layout(phone);
        const settled = sameLayout(now, seen) && !sameLayout(now, fresh[tag]);
        seen = now;
        return settled ? now : false;
      }, 20);
      const stick = await phone.ask('rect CombatHUD/MoveStick');
      expect(stick.x + stick.w <= height + 1 && stick.y + stick.h <= width + 1,
             'the move stick lies off the turned screen: ' + JSON.stringify(stick));
      expect(await phone.ask('scene') === before.scene, 'the scene changed');
      expect(dist(before.player, await phone.position('Player')) < 1, 'the player moved on the turn');
      await phone.screenshot(`${tag}-turned`);
      await phone.viewport(width, height);
      // A busy machine can take longer than any fixed pause to relayout: wait for the
      // start's layout to come back, and fail with the last one seen if it never does.
      let back;
      try {
        await phone.until('the HUD to lay out as at the start', async () => {
          back = await layout(phone);
          return sameLayout(back, fresh[tag]);
        }, 20);
      } catch (e) {
        throw new Error('turned back, the HUD differs from the start: ' + JSON.stringify([back, fresh[tag]]));
      }
    });

    await check(`${tag}: the page hidden pauses the game`, async () => {
      const other = await browser.newPage();
      await other.bringToFront();
      await phone.until('the page to be hidden', () => phone.page.evaluate(() => document.hidden), 10);
      const t = await phone.ask('time');
      await phone.page.bringToFront();
      await phone.until('the page to be shown', () => phone.page.evaluate(() => !document.hidden), 10);
      await sleep(300);
      expect(t.timeScale === 0, 'time ran on behind a hidden page: ' + JSON.stringify(t));
      expect((await phone.ask('panels')).PausePanel === 'shown', 'no pause panel on return');
      await other.close();
    });

    await check(`${tag}: a reload keeps the wallet`, async () => {
      await phone.until('the store in the browser', () => phone.page.evaluate(() => {
        const s = window.steelcityStore();
        return s.persistent && s.commits > 0 && s.durable === s.commits;
      }), 20);
      await phone.page.reload();
      await phone.started();
      await phone.until('the main menu', async () => (await phone.ask('panels')).MainPanel === 'shown', 90);
      expect((await phone.ask('pref get Brawns')).value === 9, 'the spent stamina point came back');
      expect(await phone.ask('get UICanvas/MainPanel/Form/BrawnBox/Brawns Label.text') === '9/10', 'the menu shows it');
    });

    await check(`${tag}: no errors in the page's console`, async () => {
      expect(phone.errors.length === 0, phone.errors.slice(0, 5).join(' | '));
    });
  } finally {
    await close();
  }
}

async function languageFromBrowser(url) {
  const { browser, close } = await launch(['--accept-lang=zh-CN']);
  try {
    const phone = await Phone.open(browser, 390, 844);
    await phone.page.goto(url + 'index.html?console=1');
    await check('a browser in Chinese shows the game in Chinese', async () => {
      await phone.started();
      await phone.until('the main menu', async () => (await phone.ask('panels')).MainPanel === 'shown', 90);
      const label = await phone.ask('get UICanvas/MainPanel/Form/PlayBtn/Text Label.text');
      expect(/[\u4e00-\u9fff]/.test(label), 'the PLAY button reads ' + label);
      await phone.screenshot('chinese-menu');
    });
  } finally {
    await close();
  }
}

async function offline(url) {
  const { browser, close } = await launch();
  try {
    const phone = await Phone.open(browser, 390, 844);
    await check('installed once, the game starts with no network', async () => {
      await phone.page.goto(url + 'index.html?console=1');
      await phone.started();
      await phone.until('the offline copy', () => phone.page.evaluate(async () => {
        const r = await navigator.serviceWorker.ready;
        const c = await caches.open('steelcity-v1');
        return !!r.active && (await c.keys()).length >= 10;
      }), 60);
      await phone.page.setOfflineMode(true);
      await phone.page.reload();
      await phone.started();
      await phone.until('the main menu', async () => (await phone.ask('panels')).MainPanel === 'shown', 90);
      // Loads the network refused are the browser's lines, not the game's: only the game's count here.
      const own = phone.errors.filter((e) => !/ERR_INTERNET_DISCONNECTED|Failed to load resource/.test(e));
      expect(own.length === 0, own.slice(0, 3).join(' | '));
    });
  } finally {
    await close();
  }
}

async function damagedStore(url) {
  const { browser, close } = await launch();
  try {
    const phone = await Phone.open(browser, 390, 844);
    await check('a store the browser gives back damaged is set aside and the game starts', async () => {
      await phone.page.goto(url + 'index.html?console=1');
      await phone.started();
      await phone.until('the main menu', async () => (await phone.ask('panels')).MainPanel === 'shown', 90);
      // What a broken disk or a half-written copy leaves: the store's file as noise, in the browser.
      await phone.page.evaluate(() => new Promise((resolve, reject) => {
        Module.FS.writeFile('/data/prefs.sqlite', new Uint8Array(8192).map((_, i) => (i * 131) & 255));
        Module.FS.syncfs(false, (e) => (e ? reject(e) : resolve()));
      }));
      await phone.page.reload();
      await phone.started();
      await phone.until('the main menu', async () => (await phone.ask('panels')).MainPanel === 'shown', 90);
      const notices = await phone.ask('pref notices');
      expect(notices.length > 0, 'nothing told the player');
      const files = await phone.page.evaluate(() => Module.FS.readdir('/data'));
      expect(files.some((f) => f.startsWith('prefs.sqlite.') || f.includes('damaged') || f.includes('corrupt')),
             'the damaged file is gone, not set aside: ' + files.join(' '));
      expect((await phone.ask('pref get Brawns')).value === 10, 'the stamina did not start afresh from the backup');
    });
  } finally {
    await close();
  }
}

async function botWins(url) {
  const { browser, close } = await launch();
  try {
    const phone = await Phone.open(browser, 844, 390);
    await check('?autoplay=0: the bot wins mission 0 in the browser', async () => {
      // A new player's store, booted once through the menus as a player's first start does: 50 rifle rounds,
      // 10 rockets, 30 machine-gun rounds, nothing bought.
      await phone.page.goto(url + 'index.html?console=1');
      await phone.started();
      await phone.until('the main menu', async () => (await phone.ask('panels')).MainPanel === 'shown', 60);
      const rounds = [];
      for (const key of ['RiffleAmmo', 'MissileAmmo', 'MachineGunAmmo']) rounds.push((await phone.ask('pref get ' + key)).value);
      expect(JSON.stringify(rounds) === '[50,10,30]', 'a new player\'s rounds: ' + JSON.stringify(rounds));
      await phone.until('the store in the browser', () => phone.page.evaluate(() => {
        const s = window.steelcityStore();
        return s.commits > 0 && s.durable === s.commits;
      }), 20);
      await phone.page.goto(url + 'index.html?autoplay=0');
      await phone.started();
      const line = await phone.until('the bot\'s result line',
        () => phone.lines.find((l) => l.startsWith('steelcity: autoplay of mission 0')), 900);
      console.log('web test: ' + line);
      expect(/: won after/.test(line), line);
      expect(phone.errors.length === 0, phone.errors.slice(0, 5).join(' | '));
    });
  } finally {
    await close();
  }
}

const server = await serve(dir);
try {
  const groups = arg('group', '').split(',').filter(Boolean);
  const want = (g) => !groups.length || groups.includes(g);
  if (want('portrait')) await playThrough(server.url, 390, 844);
  if (want('landscape')) await playThrough(server.url, 844, 390);
  for (const tag of Object.keys(turned).filter((t) => fresh[t])) {
    await check(`a phone turned to ${tag} lays the HUD out as a start in ${tag} does`, async () => {
      expect(sameLayout(turned[tag], fresh[tag]), JSON.stringify([turned[tag], fresh[tag]]));
    });
  }
  if (want('language')) await languageFromBrowser(server.url);
  if (want('offline')) await offline(server.url);
  if (want('store')) await damagedStore(server.url);
  if (want('bot')) await botWins(server.url);
} finally {
  server.stop();
}
const passed = results.filter((r) => r).length;
console.log(`${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length && results.length > 0 ? 0 : 1);
