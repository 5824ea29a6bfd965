"use strict";

// Tells the extension which app links (links in a desktop app's own scheme) this page's links
// open; the browser's navigation events never show them.

const api = globalThis.browser ?? globalThis.chrome;

addEventListener("click", (event) => {
  const anchor = event.target instanceof Element ? event.target.closest("a[href]") : null;
  if (!anchor || anchor.protocol === "http:" || anchor.protocol === "https:")
    return;
  const link = anchor.href;
  // After the page's own handlers, which may have cancelled the link.
  setTimeout(() => {
    if (!event.defaultPrevented)
      api.runtime.sendMessage({ opened: link }).catch(() => {});
  });
}, true);
