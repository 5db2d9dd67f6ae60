// The page's side of what the shell calls back: event listeners and menu
// actions register a function here and hand its number to the shell, which
// later runs window.__vantrel_callbacks__.run(number, value) in the page.
(function () {
  "use strict";
  if (window.__vantrel_callbacks__) return;
  var next = 1;
  var table = new Map();

  function register(fn, once) {
    if (typeof fn !== "function") throw new TypeError("a callback must be a function");
    var id = next++;
    table.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregister(id) {
    return table.delete(id);
  }
  function run(id, value) {
    var entry = table.get(id);
    if (!entry) return;
    if (entry.once) table.delete(id);
    // A failing callback must not stop the shell's script; report it as the page would.
    try { entry.fn(value); } catch (e) { setTimeout(function () { throw e; }); }
  }

  Object.defineProperty(window, "__vantrel_callbacks__", {
    value: Object.freeze({ register: register, unregister: unregister, run: run }),
    writable: false, configurable: false, enumerable: false
  });
})();
