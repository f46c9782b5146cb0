/*
 * Hands out rewarded videos and tells panels that the wallet changed. Both refreshes go through
 * one helper that calls an operation by name, so this code needs no panel's type.
 */
#include "frontend/wallet_ops.h"

#include <string>

#include "frontend/UIManager1.h"
#include "host/bridge/client_ide_system.h"
#include "platform/base/log.h"

namespace front {

void rewardVideo(std::string_view reward, std::function<void()> paid, std::function<void()> failed) {
    ClientIdeSystem::Control("ADShowVideo", reward, true,
                             [paid = std::move(paid), failed = std::move(failed)](bool watched) {
                                 if (watched) {
                                     if (paid) paid();
                                 } else if (failed) {
                                     failed();
                                 }
                             });
}

namespace {
// Registered panels that do not exist yet are skipped, and so are those without the operation or
// whose version takes arguments, because the call passes none.
void callOnEveryPanel(std::string_view op) {
    UIManager1& ui = UIManager1::Instance();
    for (const std::string& key : ui.registered())
        if (BasePanel* p = ui.find(key))
            if (const eng::OpInfo* o = p->typeInfo() ? p->typeInfo()->findOp(op) : nullptr;
                o && o->arity == 0)
                o->call(*p, {});
}
}  // namespace

void refreshCoins() {
    callOnEveryPanel("ChangeCoins");
}

void refreshBrawn() {
    callOnEveryPanel("ChangeBrawn");
}

// The id is not padded: prefix "Item" with id 7 gives "Item7".
std::string itemKey(std::string_view prefix, int id) {
    return std::string(prefix) + std::to_string(id);
}

}  // namespace front
