"use strict";

// Asks the Brevanto app, through the browser's native messaging, where each link followed in
// this profile belongs. A link the app opened in another profile leaves this tab; a link that
// stays shows the app's reason as the toolbar button's title in its tab.

const api = globalThis.browser ?? globalThis.chrome;

const hostName = "com.quorvel.brevanto";
const tokenKey = "helloToken";
// How long the app may take to decide, in milliseconds; the link loads meanwhile.
const wait = 1500;
// Requests remembered for a later "close" or "reopen"; older ones are forgotten.
const remembered = 200;

// Schemes of the web and of the browsers themselves; a link in any other scheme opens an app.
const browserSchemes = new Set([
  "http:", "https:", "file:", "ftp:", "about:", "data:", "blob:", "javascript:", "filesystem:",
  "view-source:", "ws:", "wss:", "chrome:", "chrome-extension:", "chrome-untrusted:", "chrome-search:",
  "chrome-error:", "devtools:", "edge:", "brave:", "opera:", "vivaldi:", "moz-extension:", "resource:",
  "mailto:", "tel:", "sms:",
]);

function schemeOf(link) {
  try {
    return new URL(link).protocol;
  } catch {
    return null;
  }
}

function isWebLink(link) {
  const scheme = schemeOf(link);
  return scheme === "http:" || scheme === "https:";
}

function isAppLink(link) {
  const scheme = schemeOf(link);
  return scheme !== null && !browserSchemes.has(scheme);
}

// The token the app finds in this profile's extension storage: made once, kept for good.
async function helloToken() {
  const stored = await api.storage.local.get(tokenKey);
  const kept = stored[tokenKey];
  if (typeof kept === "string" && /^[A-Za-z0-9-]{20,}$/.test(kept))
    return kept;
  const token = crypto.randomUUID();
  await api.storage.local.set({ [tokenKey]: token });
  return token;
}

// Firefox names each installed add-on by an identifier of its own, the host of its pages.
function firefoxInstance() {
  const base = new URL(api.runtime.getURL("/"));
  return base.protocol === "moz-extension:" ? base.host : null;
}

async function hello() {
  const message = { hello: await helloToken(), version: api.runtime.getManifest().version };
  const firefox = firefoxInstance();
  if (firefox)
    message.firefox = firefox;
  return message;
}

// One port at a time; the host it starts lives as long as the port. Every message goes after
// the hello, so the app knows the profile before the first question.
let connection = null;

function connected() {
  if (connection)
    return connection;
  const current = { port: api.runtime.connectNative(hostName), ready: null };
  current.port.onMessage.addListener(answer);
  current.port.onDisconnect.addListener(() => {
    void api.runtime.lastError;
    if (connection === current)
      connection = null;
  });
  current.ready = hello().then((message) => post(current, message));
  connection = current;
  return current;
}

function post(current, message) {
  if (connection !== current)
    return;
  try {
    current.port.postMessage(message);
  } catch {
    connection = null;
  }
}

function send(message) {
  const current = connected();
  current.ready.then(() => post(current, message));
}

// Asked links by request id, oldest first; an entry says where the link was followed and where
// it loads.
let nextId = 1;
const requests = new Map();
// The page each tab shows, for the "from" of its next link.
const pages = new Map();
// Tabs whose next page is not asked about: a new tab already asked on its click, and a link
// loaded again on the app's request.
const unasked = new Set();

async function containerOf(tabId) {
  try {
    const tab = await api.tabs.get(tabId);
    const match = /^firefox-container-(\d+)$/.exec(tab.cookieStoreId ?? "");
    return match ? Number(match[1]) : null;
  } catch {
    return null;
  }
}

async function ask(request, via) {
  const id = nextId++;
  requests.set(id, request);
  if (requests.size > remembered)
    requests.delete(requests.keys().next().value);
  const message = { id, route: request.link, wait, via };
  if (request.page)
    message.from = request.page;
  const container = await containerOf(request.tabId);
  if (container !== null)
    message.container = container;
  send(message);
}

// The link no longer belongs here: a tab opened for it closes; a tab that loaded it goes back
// to the page it came from, or closes when there is none.
function leave(request) {
  if (request.newTab || !request.page)
    api.tabs.remove(request.tabId).catch(() => {});
  else
    api.tabs.goBack(request.tabId).catch(() => {});
}

// Why a link stayed, by tab. The browser resets a tab's button when a page finishes loading in
// it, so the reason is set again once the link's own page has loaded or failed to.
const notes = new Map();

function note(tabId, link, reason) {
  notes.set(tabId, { link, reason });
  api.action.setTitle({ tabId, title: reason }).catch(() => {});
}

function renote(details) {
  const kept = notes.get(details.tabId);
  if (!kept || details.frameId !== 0)
    return;
  if (details.url === kept.link)
    api.action.setTitle({ tabId: details.tabId, title: kept.reason }).catch(() => {});
  else
    notes.delete(details.tabId);
}

async function reopen(link) {
  const request = [...requests.values()].reverse().find((each) => each.link === link);
  if (!request)
    return;
  if (!request.newTab) {
    try {
      unasked.add(request.tabId);
      await api.tabs.update(request.tabId, { url: link });
      return;
    } catch {
      unasked.delete(request.tabId);
    }
  }
  const options = { url: link };
  if (request.sourceTabId !== undefined)
    options.openerTabId = request.sourceTabId;
  const tab = await api.tabs.create(options).catch(() => api.tabs.create({ url: link }));
  unasked.add(tab.id);
}

function answer(message) {
  if (!message || typeof message !== "object")
    return;
  if ("close" in message) {
    const request = requests.get(message.close);
    if (request)
      leave(request);
    return;
  }
  if (typeof message.reopen === "string") {
    reopen(message.reopen).catch(() => {});
    return;
  }
  const request = requests.get(message.id);
  if (!request || request.answered || typeof message.moved !== "boolean")
    return;
  request.answered = true;
  if (message.moved)
    leave(request);
  else if (typeof message.why === "string")
    note(request.tabId, request.link, message.why);
}

// A link that opens a new tab or window: asked at once, while it loads.
api.webNavigation.onCreatedNavigationTarget.addListener(async (details) => {
  unasked.add(details.tabId);
  if (!isWebLink(details.url))
    return;
  let page = null;
  try {
    const frame = await api.webNavigation.getFrame({ tabId: details.sourceTabId, frameId: details.sourceFrameId });
    page = frame?.url ?? null;
  } catch {
    // The page is gone already; ask without it.
  }
  ask({ link: details.url, page, tabId: details.tabId, sourceTabId: details.sourceTabId, newTab: true }, "click");
});

// A link followed in the same tab: asked once it has loaded.
api.webNavigation.onCommitted.addListener((details) => {
  renote(details);
  if (details.frameId !== 0)
    return;
  const page = pages.get(details.tabId) ?? null;
  pages.set(details.tabId, details.url);
  if (unasked.delete(details.tabId))
    return;
  const qualifiers = details.transitionQualifiers ?? [];
  if (details.transitionType !== "link" || qualifiers.includes("forward_back")
      || qualifiers.includes("client_redirect") || !isWebLink(details.url))
    return;
  ask({ link: details.url, page, tabId: details.tabId, newTab: false }, "tab");
});

// A page that opens a desktop app's link hands it to the app, which may learn from it. Only the
// page's script sees such a link.
api.runtime.onMessage.addListener((message, sender) => {
  if (sender.id === api.runtime.id && typeof message?.opened === "string" && isAppLink(message.opened)
      && typeof sender.url === "string" && isWebLink(sender.url))
    send({ handoff: message.opened, page: sender.url });
});

api.webNavigation.onCompleted.addListener(renote);
api.webNavigation.onErrorOccurred.addListener(renote);
// An error page ends its load after the error is reported.
api.tabs.onUpdated.addListener((tabId, change) => {
  const kept = notes.get(tabId);
  if (kept && change.status === "complete")
    api.action.setTitle({ tabId, title: kept.reason }).catch(() => {});
});

api.tabs.onRemoved.addListener((tabId) => {
  pages.delete(tabId);
  unasked.delete(tabId);
  notes.delete(tabId);
});

// Tabs that loaded before the extension started (at the browser's start, or a service worker
// started again): their pages, for the "from" of their next link, and so that a link that
// leaves such a tab goes back instead of closing it. A page seen since is newer.
async function learnOpenPages() {
  for (const tab of await api.tabs.query({})) {
    try {
      const frame = await api.webNavigation.getFrame({ tabId: tab.id, frameId: 0 });
      if (frame && !pages.has(tab.id))
        pages.set(tab.id, frame.url);
    } catch {
      // The tab closed, or shows nothing yet.
    }
  }
}

connected();
learnOpenPages().catch(() => {});
