/*
 * Holds the coins, stamina, volumes, level count and refill clock, each a field backed by a key in
 * the preference store. The overload taking a value sets the field, writes the store and flushes;
 * the add, delete and step methods build on these pairs, so each change is flushed by itself.
 * Coins and volumes are read from the store on every get, while stamina and the time stamp are
 * cached once loaded. RefillBrawnsByTime turns elapsed time into stamina.
 */
#include "gameplay/BrawnManager.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

BrawnManager& BrawnManager::Instance() {
    // Never destroyed: its copies outlive every scene.
    static BrawnManager* instance = new BrawnManager();
    return *instance;
}

void BrawnManager::flush(const char* after) {
    // A failed write is only logged: the field keeps the new value and the caller isn't told.
    eng::FlushResult r = store().flush();
    if (!r.ok)
        eng::logError("wallet: the preference store could not be written after ", after, ": ", r.error);
}

int BrawnManager::Coins() {
    // Read afresh each time, so a balance that other code wrote straight to the store is picked
    // up.
    coins = store().getInt(CoinsPPName);
    return coins;
}

void BrawnManager::Coins(int value) {
    coins = value;
    store().setInt(CoinsPPName, coins);
    flush("a cash change");
}

void BrawnManager::AddCoins(int coinsNum) {
    Coins(Coins() + coinsNum);
}

void BrawnManager::DelCoins(int coinsNum) {
    Coins(Coins() - coinsNum);
}

int BrawnManager::Brawns() {
    // -1 marks stamina not loaded yet. Once it is loaded, a direct write to the key goes unseen
    // here, so changes must go through the setter.
    if (brawns == -1) brawns = store().getInt(kBrawnsKey);
    return brawns;
}

void BrawnManager::Brawns(int value) {
    brawns = value;
    store().setInt(kBrawnsKey, brawns);
    flush("a stamina change");
}

void BrawnManager::AddBrawns(int brawnNum) {
    Brawns(Brawns() + brawnNum);
}

void BrawnManager::AddBrawnByTime(int brawnNum) {
    // A grant that would pass BrawnsMax is dropped whole, not trimmed: with a maximum of 10, 9
    // plus 1 is added but 9 plus 2 leaves 9.
    if (Brawns() + brawnNum > BrawnsMax) return;
    Brawns(Brawns() + brawnNum);
}

std::string BrawnManager::GetBrawnsTime() {
    if (getBrawnsTime.empty()) getBrawnsTime = store().getString(kBrawnsTimeKey);
    return getBrawnsTime;
}

void BrawnManager::GetBrawnsTime(std::string stamp) {
    getBrawnsTime = std::move(stamp);
    store().setString(kBrawnsTimeKey, getBrawnsTime);
    flush("a refill time stamp");
}

float BrawnManager::MusicValue() {
    musicValue = store().getFloat(MusicPPName);
    return musicValue;
}

void BrawnManager::MusicValue(float value) {
    musicValue = value;
    store().setFloat(MusicPPName, musicValue);
    flush("a music volume change");
}

void BrawnManager::ChangeMusicValue(int value) {
    MusicValue(MusicValue() + static_cast<float>(value));
}

float BrawnManager::SoundValue() {
    soundValue = store().getFloat(SoundPPName);
    return soundValue;
}

void BrawnManager::SoundValue(float value) {
    soundValue = value;
    store().setFloat(SoundPPName, soundValue);
    flush("a sound volume change");
}

void BrawnManager::ChangeSoundValue(int value) {
    SoundValue(SoundValue() + static_cast<float>(value));
}

int BrawnManager::Levels() {
    // 1 doubles as the not-loaded mark, so a real count of 1 is simply read from the store again
    // on each call.
    if (levels == 1) levels = store().getInt(levelSaveName);
    return levels;
}

void BrawnManager::Levels(int value) {
    levels = value;
    store().setInt(levelSaveName, levels);
    flush("a level count change");
}

void BrawnManager::NextLevel() {
    Levels(Levels() + 1);
}

bool BrawnManager::RefillBrawnsByTime(game::WallTime now) {
    std::string stamp = GetBrawnsTime();
    std::optional<game::WallTime> last = game::parseWallTime(stamp);
    if (!last) {
        // Only a store that skipped the first-run set-up (or a damaged key)
        // gets here; starting the clock now loses nothing and lets refills run.
        eng::logWarning("wallet: the refill time stamp \"", stamp, "\" cannot be read; the clock starts now");
        GetBrawnsTime(game::formatWallTime(now));
        return false;
    }
    std::chrono::duration<double> elapsed = now - *last;
    // Exactly BrawnsTime seconds is still too early. nextGetBrawnsTime then holds the time already
    // passed, not the time left.
    if (elapsed.count() <= BrawnsTime) {
        nextGetBrawnsTime = elapsed;
        return false;
    }
    // A clock set years ahead must not overflow the step count.
    double whole = std::min(std::trunc(elapsed.count()), 1e9);
    // Whole steps only: if BrawnsTime were 300, 750 seconds would give 2. The stamp then moves to
    // now, so the other 150 seconds don't count towards the next step.
    int steps = static_cast<int>(whole) / BrawnsTime;
    AddBrawnByTime(steps);
    GetBrawnsTime(game::formatWallTime(now));
    return true;
}
