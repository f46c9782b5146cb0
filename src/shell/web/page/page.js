// The page around the game: its options from the address, its log in the console, sound
// resumed and full screen asked on the first touch, the screen kept awake while the game
// wants it, and the one function a host calls with its answers.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  // Only these reach the game, each checked before it becomes an option.
  const allowed = {
    autoplay: /^\d{1,2}$/,
    lang: /^(en|zh)$/,
    scene: /^[A-Za-z0-9_]{1,40}$/,
    seed: /^\d{1,10}$/,
  };
  const args = [];
  for (const [name, pattern] of Object.entries(allowed)) {
    const v = params.get(name);
    if (v === null) continue;
    if (pattern.test(v)) args.push('--' + name, v);
    else console.warn('steelcity: ignoring ?' + name + '=' + v);
  }
  // The automation console, for tests: steelcityConsole('panels').
  if (params.get('console') === '1') args.push('--console');

  // Web Audio starts suspended until a gesture; every context the game makes is resumed then.
  const contexts = [];
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Base = window[name];
    if (!Base) continue;
    window[name] = class extends Base {
      constructor(...a) {
        super(...a);
        contexts.push(this);
      }
    };
  }

  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const events = [];
  let wakeLock = null;
  let wantAwake = false;

  async function keepAwake() {
    if (!wantAwake || wakeLock || document.hidden || !navigator.wakeLock) return;
    try {
      wakeLock = await navigator.wakeLock.request('screen');
      wakeLock.addEventListener('release', () => { wakeLock = null; });
    } catch (e) {
      console.info('steelcity: the screen may sleep (' + e.message + ')');
    }
  }
  document.addEventListener('visibilitychange', keepAwake);

  // A wake lock the browser dropped (the page was hidden, the battery ran low) is asked for again
  // at the next touch.
  window.addEventListener('touchstart', () => keepAwake(), { passive: true, capture: true });

  let firstTap = true;
  function gesture() {
    for (const c of contexts) if (c.state === 'suspended') c.resume().catch(() => {});
    keepAwake();
    if (!firstTap) return;
    firstTap = false;
    const el = document.documentElement;
    if (document.fullscreenEnabled && !document.fullscreenElement && el.requestFullscreen)
      el.requestFullscreen({ navigationUI: 'hide' }).catch((e) => console.info('steelcity: no full screen (' + e.message + ')'));
  }
  for (const t of ['touchend', 'mouseup', 'keydown']) window.addEventListener(t, gesture, { passive: true });

  // A turned phone gives the canvas a new size (SDL follows the page); the game fits its canvases
  // to a new screen when the host says so, as a phone's host does on every turn.
  let fitAsked = false;
  function fitCanvases() {
    if (fitAsked || !started) return;
    fitAsked = true;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      fitAsked = false;
      window.steelcityHostMessage('AdjustCanvasScalers', canvas.width + '_' + canvas.height);
    }));
  }
  let started = false;
  window.addEventListener('resize', fitCanvases);
  if (screen.orientation) screen.orientation.addEventListener('change', fitCanvases);

  window.steelcityPage = {
    events,
    // What the page holds for the phone now, for tests and hosts.
    phone: () => ({ awake: !!wakeLock, wantAwake, fullScreen: !!document.fullscreenElement }),
    said(what, detail) {
      events.push({ what, detail, at: performance.now() });
      if (what === 'started') {
        status.style.display = 'none';
        started = true;
      }
      if (what === 'failed') { status.style.display = 'flex'; status.textContent = 'The game could not start: ' + detail; }
      if (what === 'ended') { status.style.display = 'flex'; status.textContent = '已退出 The game has closed'; }
      if (what === 'neverSleep') {
        wantAwake = detail === 'on';
        if (wantAwake) keepAwake();
        else if (wakeLock) wakeLock.release().catch(() => {});
      }
    },
  };

  // The host's answers: steelcityHostMessage("callMsg", "FreeHP").
  window.steelcityHostMessage = function (message, argument) {
    Module.ccall('steelcity_host_message', null, ['string', 'string'], [String(message), String(argument ?? '')]);
  };
  window.steelcityConsole = function (line) {
    return Module.UTF8ToString(Module.ccall('steelcity_console', 'number', ['string'], [String(line)]));
  };
  // How many of the game's saves the browser holds.
  window.steelcityStore = function () {
    return JSON.parse(Module.UTF8ToString(Module._steelcity_store_state()));
  };

  window.Module = {
    arguments: args,
    canvas,
    print: (line) => console.log(line),
    printErr: (line) => {
      if (line.startsWith('error: ')) console.error(line);
      else if (line.startsWith('warning: ')) console.warn(line);
      else console.log(line);
    },
    setStatus: (text) => { if (text) status.textContent = text; },
    monitorRunDependencies: () => {},
    onAbort: (what) => { status.style.display = 'flex'; status.textContent = 'The game stopped: ' + what; },
  };

  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  if ('serviceWorker' in navigator && window.isSecureContext && params.get('sw') !== '0')
    navigator.serviceWorker.register('sw.js').catch((e) => console.info('steelcity: no offline copy (' + e.message + ')'));
})();
