/*
 * Queues player notices in one process-wide list, which post() appends to and take() hands over
 * whole, leaving it empty.
 */
#include "platform/base/notices.h"

namespace eng {
namespace {
std::vector<std::string>& pending() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

void Notices::post(std::string text) {
    pending().push_back(std::move(text));
}

std::vector<std::string> Notices::take() {
    std::vector<std::string> out = std::move(pending());
    pending().clear();
    return out;
}

}  // namespace eng
