#pragma once
// Checks for text that arrives from the host app, which is outside input: it
// may be huge, nested without end or not UTF-8 at all. Nothing here throws.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/scene/serialize.h"

struct JsonLimits {
    size_t maxBytes = 1u << 20;
    int maxDepth = 64;
    size_t maxValues = 100000;
};

bool validUtf8(std::string_view text);

// At most maxBytes of the text, cut on a character boundary, with "..." when cut; for log lines.
std::string clipForLog(std::string_view text, size_t maxBytes = 200);

// Parses JSON from outside. The depth, size and value count are checked in a
// first pass that builds nothing, so a hostile document never becomes a tree
// that a copy or a dump() could recurse through. Null on any fault, with the
// reason in `why`.
std::optional<eng::Json> parseLimitedJson(std::string_view text, const JsonLimits& limits = {},
                                          std::string* why = nullptr);
