#pragma once
// The process-wide wallet store of the front end: cash, stamina ("brawns")
// with its time-based refill, the unlocked level count and the two volumes.
// Every change is written under its key and flushed at once.
//
// Only keys this store alone writes are served from its copies (stamina, the
// refill stamp, the level count). Cash is also written directly by the
// gameplay scene, so every cash operation starts from the stored value.
#include <chrono>
#include <string>

#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "platform/base/wall_clock.h"

class BrawnManager {
  public:
    static BrawnManager& Instance();
    // A store of its own over `store` (tests); null means the gameplay store.
    explicit BrawnManager(eng::PrefStore* store = nullptr) : store_(store) {}
    BrawnManager(const BrawnManager&) = delete;
    BrawnManager& operator=(const BrawnManager&) = delete;

    int Coins();
    void Coins(int value);
    void AddCoins(int coinsNum);
    // No lower bound: callers test Coins() against the price first.
    void DelCoins(int coinsNum);

    int Brawns();
    void Brawns(int value);
    // No cap: rewards may lift the count above BrawnsMax.
    void AddBrawns(int brawnNum);
    // Stops at BrawnsMax; a count already at or past it is left as it is.
    void AddBrawnByTime(int brawnNum);

    const std::string& GetBrawnsTime();  // the cached copy: no string made each frame
    void GetBrawnsTime(std::string stamp);

    float MusicValue();
    void MusicValue(float value);
    void ChangeMusicValue(int value);
    float SoundValue();
    void SoundValue(float value);
    void ChangeSoundValue(int value);

    int Levels();
    void Levels(int value);
    void NextLevel();

    // The main panel's per-frame refill: one step per whole BrawnsTime seconds
    // since the stamp (more than BrawnsTime must have passed), up to the cap;
    // then the clock restarts. A stamp in the future counts as now. True when a
    // step was due, so the caller refreshes its display.
    bool RefillBrawnsByTime(eng::WallClock::time_point now);
    // Now by the world's device clock.
    bool RefillBrawnsByTime();

    int coins = 0;
    std::string CoinsPPName{game::keys::Cash.name};
    int brawns = -1;  // -1: not read yet
    const int BrawnsMax = 10;
    const int BrawnsTime = 300;
    // Time since the last refill step, as last measured while no step was due.
    std::chrono::duration<double> nextGetBrawnsTime{0};
    std::string getBrawnsTime;  // empty: not read yet
    float musicValue = 1.0f;
    std::string MusicPPName{game::keys::MusicVolume.name};
    float soundValue = 1.0f;
    std::string SoundPPName{game::keys::SoundVolume.name};
    std::string levelSaveName{game::keys::Levels.name};
    int levels = 1;  // 1: read again at the next access
    // The level chosen in the level list for the next gameplay scene; not stored.
    int tempLevelId = 0;

    static constexpr std::string_view kBrawnsKey = game::keys::Brawns.name;
    static constexpr std::string_view kBrawnsTimeKey = game::keys::BrawnsTime.name;

  private:
    eng::PrefStore& store() { return store_ ? *store_ : game::prefs(); }
    void flush();
    eng::PrefStore* store_;
};
