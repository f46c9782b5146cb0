// A stand-in for the publisher's host app, as the desktop program has one: a rewarded video
// is a full-screen overlay with a countdown ("callMsg" at its end) and a close button
// ("callFail" before it); channel parameters come from ?channel=<JSON> or a default; pictures,
// the privacy text and native advert data come from host/; notices show as toasts; vibration
// shakes the picture; quitting ends the game. A host app that puts its own SteelCityHost on
// the page before it loads keeps it.
'use strict';
(function () {
  if (window.SteelCityHost) return;
  const videoSeconds = 5;
  const lingerSeconds = 1;
  const noticeSeconds = 2.5;
  const params = new URLSearchParams(location.search);

  const defaultChannel = {
    channelName: 'test', platform: 'WebGL', mail: 'support@steelcity.example', moreGames: true,
    ysclBtn: true, showMail: true, showAdIcon: true, showLogout: true, showExit: true, showSideCard: false,
    safeSize: 0, entrance: 'true_true_true', SCIauthor: '', SCInumber: '', AGE: 12,
  };
  function channelJson() {
    const given = params.get('channel');
    if (given === null) return JSON.stringify(defaultChannel);
    try {
      const j = JSON.parse(given);
      if (j && typeof j === 'object' && !Array.isArray(j)) return JSON.stringify(j);
    } catch (e) { /* told below */ }
    console.warn('stand-in host: ?channel= is not one JSON object; the default answers');
    return JSON.stringify(defaultChannel);
  }

  function answer(message, argument) {
    const short = argument.length > 80 ? argument.slice(0, 80) + '...' : argument;
    console.log('stand-in host: answers ' + message + ' "' + short + '"');
    // As from a phone's host: later, never inside the request.
    setTimeout(() => window.steelcityHostMessage(message, argument), 0);
  }

  // Only plain small numbers become parts of file names, so a parameter never picks a path.
  function smallNumber(s) {
    return /^\d{1,4}$/.test(s) ? Number(s) : null;
  }
  // The build lists what host/ holds: a missing file is not asked for (no failed loads).
  let listing = null;
  async function hostFile(name, kind) {
    try {
      if (!listing) listing = fetch('host/files.json').then((r) => (r.ok ? r.json() : [])).catch(() => []);
      if (!(await listing).includes(name)) return null;
      const r = await fetch('host/' + name);
      if (!r.ok) return null;
      return kind === 'bytes' ? new Uint8Array(await r.arrayBuffer()) : await r.text();
    } catch (e) {
      return null;
    }
  }
  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  let toasts = null;
  function notice(text) {
    if (!toasts) {
      toasts = document.createElement('div');
      toasts.className = 'host-toasts';
      document.body.appendChild(toasts);
    }
    const d = document.createElement('div');
    d.textContent = text;
    toasts.appendChild(d);
    while (toasts.children.length > 3) toasts.firstChild.remove();
    setTimeout(() => d.remove(), noticeSeconds * 1000);
  }

  let video = null;
  function startVideo(parameter) {
    // A newer request takes the game's single video slot: the older one goes unanswered.
    if (video) video.end(false, true);
    const el = document.createElement('div');
    el.className = 'host-overlay';
    el.setAttribute('data-host', 'video');
    const line = document.createElement('div');
    const close = document.createElement('button');
    close.textContent = '✕';
    close.setAttribute('aria-label', 'close');
    el.append(line, close);
    document.body.appendChild(el);
    let remaining = videoSeconds;
    const v = { el, parameter };
    const show = () => { line.textContent = '广告 Video ' + Math.ceil(remaining) + ' s'; };
    show();
    const timer = setInterval(() => {
      remaining -= 0.25;
      if (remaining > 0) return show();
      v.end(true);
    }, 250);
    v.end = (watched, silent) => {
      clearInterval(timer);
      if (video === v) video = null;
      if (silent) return el.remove();
      line.textContent = watched ? '奖励已发放 Reward granted' : '未看完 Video closed';
      close.remove();
      setTimeout(() => el.remove(), lingerSeconds * 1000);
      // The game only counts a non-empty answer as watched.
      if (watched) answer('callMsg', parameter || 'ok');
      else answer('callFail', 'closed');
    };
    const shut = (e) => { e.preventDefault(); e.stopPropagation(); v.end(false); };
    close.addEventListener('click', shut);
    close.addEventListener('touchend', shut);
    // The overlay covers the game: touches stop here.
    for (const t of ['touchstart', 'touchmove', 'mousedown']) el.addEventListener(t, (e) => e.stopPropagation());
    video = v;
  }

  function shake(seconds) {
    if (navigator.vibrate) navigator.vibrate(Math.round(seconds * 1000));
    const c = document.getElementById('canvas');
    c.classList.remove('host-shake');
    void c.offsetWidth;
    c.classList.add('host-shake');
  }

  async function call(method, parameter) {
    const short = parameter.length > 80 ? parameter.slice(0, 80) + '...' : parameter;
    console.log('stand-in host: request ' + method + ' "' + short + '"');
    switch (method) {
      case 'ADShowVideo':
      case 'TestADShowVideo':
        return startVideo(parameter);
      case 'onChannelInfo':
        return answer('callChannel', channelJson());
      case 'CustomizeImg': {
        const page = smallNumber(parameter);
        if (page === null) return answer('callImgArr', short + '_QEL_');
        let bytes = null;
        for (const ext of ['.png', '.jpg']) if (!bytes) bytes = await hostFile('CustomizeImg' + page + ext, 'bytes');
        // No picture: the empty image makes the game use its built-in one.
        return answer('callImgArr', page + '_QEL_' + (bytes ? base64(bytes) : ''));
      }
      case 'YinSiZhengCeVal':
        return answer('callYSVal', (await hostFile('privacy.txt', 'text')) || '');
      case 'ADShowNative':
      case 'TestADShowNative':
      case 'showIconNavtive': {
        const icon = method === 'showIconNavtive';
        const n = smallNumber(parameter);
        let data = n === null ? null : await hostFile((icon ? 'icon_native_' : 'native_') + n + '.json', 'text');
        if (!data) data = await hostFile(icon ? 'icon_native.json' : 'native.json', 'text');
        if (data) answer(icon ? 'callIconNaviteData' : 'callNaviteData', data);
        return;
      }
      case 'ADShowAlert':
      case 'ADShowTost':
        return notice(parameter);
      case 'ADShowQuit':
        if (window.Module && Module.pauseMainLoop) Module.pauseMainLoop();
        if (window.steelcityPage) window.steelcityPage.said('ended', '');
        return;
      case 'onVibrateShort':
        return shake(0.3);
      case 'onVibrateLong':
        return shake(0.9);
      case 'onHasShortcutInstalled':
      case 'onInstallShortcut':
      case 'isStartupByShortcut':
        return answer('callBool', 'false');  // the page makes no home-screen shortcut itself
      case 'YinSiZhengCe':
        return notice('隐私政策 Privacy policy');
      case 'ADShowMoreExciting':
        return notice('更多游戏 More games');
      case 'onLogout':
        return notice('已退出登录 Logged out');
    }
    // Everything else (reports, operation requests, host sounds, interstitials) needs no answer.
  }

  window.SteelCityHost = {
    standIn: true,
    call(method, parameter) {
      call(String(method), String(parameter)).catch((e) => console.warn('stand-in host: ' + e));
    },
    // For tests and screens: what the overlay shows.
    video: () => (video ? { parameter: video.parameter } : null),
  };
})();
