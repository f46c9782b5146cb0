/*
 * Passes outbound calls straight to the bridge, while inbound messages wait in a locked list until
 * deliver() hands them to the receiver.
 */
#include "platform/device/host_bridge.h"

#include "platform/base/log.h"

namespace eng {

void HostLink::send(std::string_view method, std::string_view parameter) {
    logInfo("host <- ", method, " \"", clipText(parameter, 200), "\"");
    bridge_->call(method, parameter);
}

void HostLink::post(std::string message, std::string argument) {
    std::lock_guard lock(inboxLock_);
    inbox_.emplace_back(std::move(message), std::move(argument));
}

void HostLink::deliver() {
    std::vector<std::pair<std::string, std::string>> batch;
    {
        std::lock_guard lock(inboxLock_);
        // The receiver runs after the lock is released, so it may call post() itself; that message
        // waits for the next delivery.
        batch.swap(inbox_);
    }
    for (auto& [m, a] : batch) {
        if (receiver_)
            receiver_(m, a);
        else
            logWarning("host message \"", clipText(m, 64), "\" arrived with no receiver; dropped");
    }
}

}  // namespace eng
