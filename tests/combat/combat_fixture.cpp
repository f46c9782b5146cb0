/*
 * Registers the two test components that the fixture adds to objects.
 */
#include "tests/combat/combat_fixture.h"

ENG_COMPONENT(test::DamageLog)
ENG_COMPONENT(test::FakeWeaponStats)
