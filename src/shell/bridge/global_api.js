// The global script object of the page: window.vantrel.core.invoke(command, args).
(function () {
  "use strict";
  if (window.vantrel) return;
  var ipc = window.__vantrel_ipc__;
  function invoke(command, args) {
    return ipc(command, args === undefined ? {} : args);
  }
  Object.defineProperty(window, "vantrel", {
    value: Object.freeze({ core: Object.freeze({ invoke: invoke }) }),
    writable: false, configurable: false, enumerable: true
  });
})();
