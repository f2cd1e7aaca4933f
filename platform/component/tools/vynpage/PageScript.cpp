/*
 * Holds the page's half of the message exchange as one JavaScript text. report() builds a snapshot
 * of the view and its clsid objects and sends it only when it differs from the last one sent, so
 * the 100 ms timer posts nothing while nothing changes. For property calls, call() files the
 * callback under a fresh number, and __vynReply takes it out by that number and runs it.
 */
#include "PageScript.h"

namespace vynpage {

// The __vyn guard ends a second run in the same page before it adds another timer. The index
// counts plain objects too: a plain object followed by a control gives the control index 1. Boxes
// are scaled by the pixel ratio, so a left edge of 10 at ratio 1.5 goes out as 15.
const char *const kPageScript = R"JS(
(function () {
  if (window.__vyn) return;
  var handler = (window.webkit && window.webkit.messageHandlers &&
                 window.webkit.messageHandlers.vyn) || window.vyn;
  var calls = {}, next = 1, last = '';
  function send(text) { handler.postMessage(text); }
  function enc(v) { return encodeURIComponent(String(v)); }
  function report() {
    var ratio = window.devicePixelRatio || 1;
    var lines = ['layout ' + Math.round(window.innerWidth * ratio) + ' ' +
                 Math.round(window.innerHeight * ratio)];
    var objects = document.getElementsByTagName('object');
    for (var i = 0; i < objects.length; i++) {
      var o = objects[i];
      var classid = o.getAttribute('classid') || '';
      if (!/^clsid:/i.test(classid)) continue;
      var r = o.getBoundingClientRect();
      var fields = ['object', i, enc(classid.substring(6)), enc(o.id || ''),
                    Math.round(r.left * ratio), Math.round(r.top * ratio),
                    Math.round(r.width * ratio), Math.round(r.height * ratio)];
      var params = o.getElementsByTagName('param');
      for (var p = 0; p < params.length; p++) {
        if (params[p].parentNode !== o) continue;
        fields.push(enc(params[p].getAttribute('name') || ''));
        fields.push(enc(params[p].getAttribute('value') || ''));
      }
      lines.push(fields.join(' '));
    }
    var text = lines.join('\n');
    if (text !== last) { last = text; send(text); }
  }
  function call(kind, id, name, value, callback) {
    var k = next++;
    calls[k] = callback;
    send(kind + ' ' + k + ' ' + enc(id) + ' ' + enc(name) +
         (kind === 'put' ? ' ' + enc(value) : ''));
  }
  window.__vyn = true;
  window.__vynReply = function (k, ok, value) {
    var f = calls[k];
    delete calls[k];
    if (typeof f === 'function') f(ok, decodeURIComponent(value));
  };
  window.vynControl = function (id) {
    return {
      put: function (name, value, callback) { call('put', id, name, value, callback); },
      get: function (name, callback) { call('get', id, name, '', callback); }
    };
  };
  window.addEventListener('scroll', report, true);
  window.addEventListener('resize', report);
  // Boxes also move without an event (layout, fonts, scripts): look again now and then.
  setInterval(report, 100);
  report();
})();
)JS";

} // namespace vynpage
