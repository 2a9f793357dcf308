/*
 * Builds the page-side script that connects a page to the host's web channel and exposes an invoke
 * function that returns a Promise. Each call gets an increasing id and waits in a map until
 * commandFinished with the same id resolves or rejects it. Calls made before the channel exists
 * are queued and sent once it connects. The script is a raw string whose %1 to %4 markers are
 * filled from the host's identity constants.
 */
#include "bridge/bridge_script.h"

#include "app/host_identity.h"

namespace zelta::bridge {

// The script returns at once when __ZELTA_HOST__ is already defined, so a second injection does
// nothing. It also returns on a page whose protocol is not the asset scheme. Until QWebChannel and
// qt.webChannelTransport appear, it polls every 5 ms. A reply with an unknown id is ignored, and a
// payload that is not valid JSON rejects the call.
QString bridge_bootstrap_script() {
    // QString::arg with several arguments fills %1, %2, %3 and %4 in order: the asset scheme, the
    // bridge object name, the version and the origin.
    return QStringLiteral(R"JS((function () {
  "use strict";
  if (window.__ZELTA_HOST__ || location.protocol !== "%1:") {
    return;
  }
  var pending = new Map();
  var queued = [];
  var host = null;
  var nextId = 1;

  function send(call) {
    host.invoke(call.id, call.command, call.argsJson);
  }

  function connect() {
    if (typeof QWebChannel === "undefined" || typeof qt === "undefined" || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects["%2"];
      host.commandFinished.connect(function (id, ok, payloadJson) {
        var call = pending.get(id);
        if (!call) {
          return;
        }
        pending.delete(id);
        var payload;
        try {
          payload = JSON.parse(payloadJson);
        } catch (e) {
          call.reject("invalid reply from host");
          return;
        }
        if (ok) {
          call.resolve(payload);
        } else {
          call.reject(payload);
        }
      });
      queued.splice(0).forEach(send);
    });
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var argsJson;
      try {
        argsJson = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        reject("invalid args for command " + command + ": " + e.message);
        return;
      }
      var call = { id: nextId++, command: String(command), argsJson: argsJson,
                   resolve: resolve, reject: reject };
      pending.set(call.id, call);
      if (host) {
        send(call);
      } else {
        queued.push(call);
      }
    });
  }

  Object.defineProperty(window, "__ZELTA_HOST__", {
    value: Object.freeze({
      invoke: invoke,
      runtime: "desktop",
      version: "%3",
      origin: "%4"
    }),
    enumerable: false, configurable: false, writable: false
  });
  Object.defineProperty(window, "__ZELTA_DESKTOP__", {
    value: true, enumerable: false, configurable: false, writable: false
  });
  connect();
})();
)JS")
        .arg(QString::fromLatin1(kAssetScheme), QString::fromLatin1(kBridgeObjectName),
             QString::fromLatin1(kProductVersion), QString::fromLatin1(kAssetOrigin));
}

}  // namespace zelta::bridge
