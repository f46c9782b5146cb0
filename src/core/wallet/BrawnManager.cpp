#include "core/wallet/BrawnManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/base/log.h"
#include "platform/scene/world.h"

BrawnManager& BrawnManager::Instance() {
    // Never destroyed: its copies outlive every scene.
    static BrawnManager* instance = new BrawnManager();
    return *instance;
}

void BrawnManager::flush() {
    // Off the game loop; a failed write keeps the change pending for the next flush and is
    // logged and told by the store.
    (void)store().flushInBackground();
}

int BrawnManager::Coins() {
    coins = store().getInt(CoinsPPName);
    return coins;
}

void BrawnManager::Coins(int value) {
    coins = value;
    store().setInt(CoinsPPName, coins);
    flush();
}

void BrawnManager::AddCoins(int coinsNum) {
    Coins(game::addCash(Coins(), coinsNum));
}

void BrawnManager::DelCoins(int coinsNum) {
    Coins(game::addCash(Coins(), -static_cast<int64_t>(coinsNum)));
}

int BrawnManager::Brawns() {
    if (brawns == -1) brawns = store().getInt(kBrawnsKey);
    return brawns;
}

void BrawnManager::Brawns(int value) {
    brawns = value;
    store().setInt(kBrawnsKey, brawns);
    flush();
}

// A hand-edited count near INT_MAX must not wrap round: sums stop at the ends of the range.
void BrawnManager::AddBrawns(int brawnNum) {
    Brawns(game::addCash(Brawns(), brawnNum));
}

void BrawnManager::AddBrawnByTime(int brawnNum) {
    // Never lowers stamina a reward lifted past the cap.
    if (brawnNum <= 0 || Brawns() >= BrawnsMax) return;
    Brawns(static_cast<int>(std::min<int64_t>(int64_t{Brawns()} + brawnNum, BrawnsMax)));
}

const std::string& BrawnManager::GetBrawnsTime() {
    if (getBrawnsTime.empty()) getBrawnsTime = store().getString(kBrawnsTimeKey);
    return getBrawnsTime;
}

void BrawnManager::GetBrawnsTime(std::string stamp) {
    getBrawnsTime = std::move(stamp);
    store().setString(kBrawnsTimeKey, getBrawnsTime);
    flush();
}

float BrawnManager::MusicValue() {
    musicValue = store().getFloat(MusicPPName);
    return musicValue;
}

void BrawnManager::MusicValue(float value) {
    musicValue = value;
    store().setFloat(MusicPPName, musicValue);
    flush();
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
    flush();
}

void BrawnManager::ChangeSoundValue(int value) {
    SoundValue(SoundValue() + static_cast<float>(value));
}

int BrawnManager::Levels() {
    if (levels == 1) levels = store().getInt(levelSaveName);
    return levels;
}

void BrawnManager::Levels(int value) {
    levels = value;
    store().setInt(levelSaveName, levels);
    flush();
}

void BrawnManager::NextLevel() {
    Levels(Levels() + 1);
}

bool BrawnManager::RefillBrawnsByTime() {
    eng::World* w = eng::World::current();
    return RefillBrawnsByTime(w ? w->wallClock().now() : std::chrono::system_clock::now());
}

bool BrawnManager::RefillBrawnsByTime(eng::WallClock::time_point now) {
    const std::string& stamp = GetBrawnsTime();  // read before the setter below replaces it
    std::optional<eng::WallClock::time_point> last = eng::WallClock::parse(stamp);
    if (!last) {
        // Only a store that skipped the first-run set-up (or a damaged key)
        // gets here; starting the clock now loses nothing and lets refills run.
        eng::logWarning("wallet: the refill time stamp \"", stamp, "\" cannot be read; the clock starts now");
        GetBrawnsTime(eng::WallClock::format(now));
        return false;
    }
    if (*last > now) {
        // A clock set back would hold every refill until it caught up with the stamp.
        eng::logWarning("wallet: the refill time stamp \"", stamp,
                        "\" lies in the future; the clock starts now");
        GetBrawnsTime(eng::WallClock::format(now));
        return false;
    }
    std::chrono::duration<double> elapsed = now - *last;
    if (elapsed.count() < 0) {
        // A stamp ahead of the clock (the clock was set back) would hold refills off
        // until the clock caught up: it counts as now.
        GetBrawnsTime(eng::WallClock::format(now));
        nextGetBrawnsTime = std::chrono::duration<double>{0};
        return false;
    }
    if (elapsed.count() <= BrawnsTime) {
        nextGetBrawnsTime = elapsed;
        return false;
    }
    // A clock set years ahead must not overflow the step count.
    double whole = std::min(std::trunc(elapsed.count()), 1e9);
    int steps = static_cast<int>(whole) / BrawnsTime;
    AddBrawnByTime(steps);
    GetBrawnsTime(eng::WallClock::format(now));
    return true;
}
