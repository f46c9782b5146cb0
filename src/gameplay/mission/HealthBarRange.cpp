#include "gameplay/mission/HealthBarRange.h"

#include "core/wallet/keys.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"

void HealthBarRange::onCreate() {
    auto* slider = entity().get<eng::Slider>();
    if (!slider) return;
    // The director stores 100 at its start when nothing is stored yet.
    float full = world().prefs().getFloat(game::keys::UpgradedHealth);
    slider->setMaxValue(full > 0 ? full : 100);
}

void HealthBarRange::describe(eng::Describe<HealthBarRange>&) {}

ENG_COMPONENT(HealthBarRange)
