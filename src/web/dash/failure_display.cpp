/*
 * Keeps the CSS and JavaScript text that the index page inlines to show failed callbacks. Both are
 * function-local statics, built on first call and returned by reference, so a caller may hold the
 * reference for the rest of the program.
 */
#include "web/dash/failure_display.h"

namespace kalvora::web {

const std::string& failure_styles() {
  // .kalvora-notice comes after .kalvora-message with the same specificity, so an element with
  // both classes takes the amber colors and keeps the padding and radius; the panel is fixed to
  // the bottom right, 420px wide but never wider than the viewport less its 12px margins.
  static const std::string css = R"(.kalvora-message { color: #8b0000; background: #fdecea; padding: 4px 8px; border-radius: 3px; }
.kalvora-notice { color: #6b4500; background: #fff4dc; }
#kalvora-errors { position: fixed; right: 12px; bottom: 12px; z-index: 10000; width: 420px; max-width: calc(100vw - 24px);
  font-family: sans-serif; font-size: 13px; }
#kalvora-errors .kalvora-error { position: relative; margin-top: 6px; padding: 8px 28px 8px 10px; color: #8b0000;
  background: #fdecea; border: 1px solid #e6a5a0; border-radius: 4px; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.15); }
#kalvora-errors .kalvora-error-title { font-weight: bold; margin-bottom: 2px; }
#kalvora-errors .kalvora-error-text { white-space: pre-wrap; overflow-wrap: anywhere; max-height: 12em; overflow: auto; }
#kalvora-errors .kalvora-error-close { position: absolute; top: 4px; right: 6px; border: none; background: none;
  color: inherit; font-size: 16px; line-height: 1; cursor: pointer; })";
  return css;
}

const std::string& error_list_script() {
  // The wrapper returns the promise of the real fetch untouched and reads only a clone of a failed
  // response, so the renderer still gets the whole body. Requests are matched by the substring
  // _dash-update-component anywhere in the URL. A body that is not a JSON string, or has neither
  // outputs nor output, leaves the title reading "the page". Network failures are swallowed on the
  // wrapper's branch only; the renderer still sees them on its own promise.
  static const std::string script = R"((function () {
  'use strict';
  var realFetch = window.fetch;
  if (typeof realFetch !== 'function') return;
  var kept = 5;

  // "a.children, b.figure": the outputs the request names (a list, or one object).
  function outputsOf(init) {
    try {
      var body = JSON.parse(init && typeof init.body === 'string' ? init.body : '{}');
      var named = [].concat(body.outputs || []).map(function (o) { return o.id + '.' + o.property; });
      return named.join(', ') || String(body.output || '');
    } catch (e) { return ''; }
  }

  // The message of an error page: the text of its <pre>, else all of its text.
  function messageOf(text) {
    try {
      var page = new DOMParser().parseFromString(text, 'text/html');
      var pre = page.querySelector('pre');
      return ((pre || page.body).textContent || '').trim();
    } catch (e) { return text; }
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function show(outputs, status, message) {
    var list = document.getElementById('kalvora-errors');
    if (!list) {
      list = document.createElement('div');
      list.id = 'kalvora-errors';
      list.setAttribute('aria-live', 'polite');
      document.body.appendChild(list);
    }
    var entry = element('div', 'kalvora-error');
    entry.setAttribute('role', 'alert');
    var close = element('button', 'kalvora-error-close', '\u00d7');
    close.type = 'button';
    close.title = 'Close';
    close.addEventListener('click', function () { entry.remove(); });
    entry.appendChild(close);
    entry.appendChild(element('div', 'kalvora-error-title',
      'Error updating ' + (outputs || 'the page') + ' (' + status + ')'));
    if (message) entry.appendChild(element('div', 'kalvora-error-text', message));
    list.insertBefore(entry, list.firstChild);
    while (list.children.length > kept) list.removeChild(list.lastChild);
  }

  window.fetch = function (input, init) {
    var answer = realFetch.apply(window, arguments);
    try {
      var url = typeof input === 'string' ? input : (input && input.url) || '';
      if (String(url).indexOf('_dash-update-component') !== -1) {
        var outputs = outputsOf(init);
        answer.then(function (res) {
          if (res.status < 400) return;
          return res.clone().text().then(function (text) { show(outputs, res.status, messageOf(text)); });
        }).catch(function () {});
      }
    } catch (e) {}
    return answer;
  };
})();)";
  return script;
}

}  // namespace kalvora::web
