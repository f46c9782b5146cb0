#pragma once
// The host's channel answer: a JSON object whose keys, read in a fixed order,
// overwrite the stored channel parameters (absent keys with their defaults).
// A fault aborts the answer: keys read before it keep their new values, the
// rest keep their old ones, and no channel listener is served.
#include <string_view>
#include <vector>

#include "host/bridge/client_ide.h"

// True when the answer was applied in full.
bool applyChannelAnswer(ChannelObj& stored, std::string_view text);

// "true_false_TRUE": every piece a boolean word (any case, spaces allowed); a
// piece that is not one is logged and read as false. "" is an empty list.
std::vector<bool> parseEntrance(std::string_view text);
