// The browser's side of web_fetch.cpp: one fetch per picture, answered through
// steelcity_fetch_done(id, ok, status, body, length, why).
mergeInto(LibraryManager.library, {
  scFetchStart__deps: ['malloc', 'free'],
  scFetchStart: function (id, url, timeoutMs, cap, maxRedirects, allowPrivate) {
    const address = UTF8ToString(url);
    const finish = (ok, status, bytes, why) => {
        let ptr = 0;
        if (bytes && bytes.length) {
            ptr = _malloc(bytes.length);
            HEAPU8.set(bytes, ptr);
        }
        const w = allocateUTF8(why || '');
        Module._steelcity_fetch_done(id, ok ? 1 : 0, status, ptr, bytes ? bytes.length : 0, w);
    };
    const privateHost = (host) => {
        host = host.replace(/^\[|\]$/g, '').toLowerCase();
        if (host === 'localhost' || host.endsWith('.localhost')) return true;
        const v4 = host.match(/^(\d+)\.(\d+)\.(\d+)\.(\d+)$/);
        if (v4) {
            const a = +v4[1], b = +v4[2];
            return a === 0 || a === 10 || a === 127 || (a === 169 && b === 254) || (a === 172 && (b & 0xf0) === 16) ||
                   (a === 192 && b === 168) || (a === 100 && (b & 0xc0) === 64) || a >= 224;
        }
        if (host.includes(':')) return host === '::' || host === '::1' || /^f[cd]/.test(host) || /^fe[89ab]/.test(host) ||
                                       /^ff/.test(host) || host.startsWith('::ffff:');
        return false;
    };
    const plain = (u) => (u.protocol === 'http:' || u.protocol === 'https:') && (allowPrivate || !privateHost(u.hostname));
    let u;
    try {
        u = new URL(address);
    } catch (e) {
        return finish(false, 0, null, 'not an address');
    }
    if (!plain(u)) return finish(false, 0, null, 'not a public http or https address');
    const control = new AbortController();
    const timer = setTimeout(() => control.abort(), timeoutMs);
    (async () => {
        // Redirects are followed by hand so that each hop is checked and counted.
        let r;
        for (let hop = 0;; ++hop) {
            r = await fetch(u.href, {credentials: 'omit', redirect: 'manual', signal: control.signal, referrerPolicy: 'no-referrer'});
            if (r.type === 'opaqueredirect') throw new Error('a redirect the page may not read');
            if (r.status < 300 || r.status >= 400) break;
            if (hop >= maxRedirects) throw new Error('more than ' + maxRedirects + ' redirects');
            u = new URL(r.headers.get('location') || '', u);
            if (!plain(u)) throw new Error('redirected to a refused address');
        }
        if (!r.ok) return finish(false, r.status, null, 'HTTP status ' + r.status);
        const reader = r.body.getReader();
        const parts = [];
        let size = 0;
        for (;;) {
            const {done, value} = await reader.read();
            if (done) break;
            size += value.length;
            if (size > cap) {
                control.abort();
                return finish(false, r.status, null, 'larger than ' + cap + ' bytes');
            }
            parts.push(value);
        }
        const body = new Uint8Array(size);
        let at = 0;
        for (const p of parts) {
            body.set(p, at);
            at += p.length;
        }
        finish(true, r.status, body, '');
    })().catch((e) => finish(false, 0, null, control.signal.aborted ? 'timed out' : String(e && e.message || e)))
        .finally(() => clearTimeout(timer));
  },
});
