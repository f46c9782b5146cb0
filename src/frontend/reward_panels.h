#pragma once
// The panels that hand out free currency: stamina and coins for a video, the
// one-time big gift, and the seven-day sign-in calendar.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "frontend/BasePanel.h"

class BrawnPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> noBtn, freeBtn;

    // A video for 10 stamina, above the cap if need be.
    void GetBrawn();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<BrawnPanel>& d);

  protected:
    void Init() override;
};

class GetCoinsPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> noBtn, freeBtn;

    // A video for 20000 coins.
    void GetCoins();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<GetCoinsPanel>& d);

  protected:
    void Init() override;
};

class SummaGiftPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> closeBtn, rewardBtn;
    eng::Ref<eng::Label> rewardText;

    // A video for 200 machine-gun rounds, once per installation.
    void RewardBtn();
    void Refresh();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<SummaGiftPanel>& d);

  protected:
    void Init() override;
};

// Seven days from the first sign-in. Each day object carries its make-up button
// as child 2 and its future, today and signed markers as children 3, 4 and 5;
// a missed day shows its make-up button and no marker. From day index 7 on a new week starts at the
// next sign-in (the new-week button stands for today's).
class SignPanel : public BasePanel {
  public:
    enum DayState { Open = 0, Future = 1, Signed = 2 };

    eng::Ref<eng::Button> closeBtn;
    eng::Ref<eng::Button> newCycleBtn;  // shown only when the week is over
    std::vector<eng::Ref<eng::Entity>> checkInButtons;
    std::vector<int> checkInRecords = std::vector<int>(7, 0);
    int diffDay = 0;
    int signId = 0;
    int rewardDay = 7;

    // Today's button; `id` is the day number, 1-based.
    void Sign(int id);
    // A missed day's make-up button: a video, then that day's coins.
    void BuSign(int id);
    // Pays the coins of day index `today` (200 outside the week).
    void GetReward(int today);
    static int RewardOf(int dayIndex);
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<SignPanel>& d);

    // "checkDay" text of a local time: its date, "YYYY-MM-DD".
    static std::string dayText(std::chrono::system_clock::time_point t);
    static std::optional<std::chrono::system_clock::time_point> parseDay(std::string_view text);

  protected:
    void Init() override;

  private:
    // Reads the calendar and draws the days; wires the close button the first time.
    void load(bool wireClose);
    int dayIndex();
    void storeRecords();
    std::chrono::system_clock::time_point now();
};
