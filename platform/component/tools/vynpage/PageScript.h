#pragma once
// The script that vynpage puts into every page: it reports each <object classid="clsid:{…}">
// (its id, its <param> pairs and its box in device pixels) on load, scroll and resize, and gives
// page scripts vynControl(id).put(name, value, callback) and .get(name, callback).
//
// Messages to the program are lines of fields separated by spaces, each field percent-encoded:
//   layout <viewWidth> <viewHeight>
//   object <index> <clsid> <id> <x> <y> <width> <height> <param name> <param value> ...
//   put <call> <id> <name> <value>
//   get <call> <id> <name>
// The program answers a call with __vynReply(call, ok, value).
namespace vynpage {

extern const char *const kPageScript;

} // namespace vynpage
