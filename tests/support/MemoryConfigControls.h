// The dialog's controls as plain values, with the start values of the real
// dialog, for running the dialog's logic without a window layer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/SaverConfig.h"

namespace sv {

class TMemoryConfigControls : public ISaverConfigControls {
 public:
  TMemoryConfigControls() { FEffectChecked.fill(true); }

  bool EffectChecked(int k) const override { return FEffectChecked.at(static_cast<std::size_t>(k)); }
  void SetEffectChecked(int k, bool checked) override {
    FEffectChecked.at(static_cast<std::size_t>(k)) = checked;
  }
  std::string ImageSizeText() const override { return FImageSizeText; }
  void SetImageSizeText(const std::string& text) override { FImageSizeText = text; }
  std::string SpIntervalsText() const override { return FSpIntervalsText; }
  void SetSpIntervalsText(const std::string& text) override { FSpIntervalsText = text; }
  bool RadioChecked(TConfigRadio radio) const override {
    return FRadioChecked.at(static_cast<std::size_t>(radio));
  }
  void CheckRadio(TConfigRadio radio) override {
    std::size_t pair = static_cast<std::size_t>(radio) & ~std::size_t{1};
    FRadioChecked[pair] = FRadioChecked[pair + 1] = false;
    FRadioChecked.at(static_cast<std::size_t>(radio)) = true;
  }
  std::string AuthorText(TAuthorEdit edit) const override {
    return FAuthorText.at(static_cast<std::size_t>(edit));
  }
  void SetAuthorText(TAuthorEdit edit, const std::string& text) override {
    FAuthorText.at(static_cast<std::size_t>(edit)) = text;
  }
  bool ApplyBtnEnabled() const override { return FApplyBtnEnabled; }
  void SetApplyBtnEnabled(bool enabled) override {
    FApplyBtnEnabled = enabled;
    FApplyBtnHistory.push_back(enabled);
  }
  void Close() override { ++FCloseCount; }

  std::array<bool, kEffectFlagCount> FEffectChecked{};
  std::string FImageSizeText{kImageSizeOriginal};
  std::string FSpIntervalsText = std::to_string(kSpIntervalsStart);
  std::array<bool, 4> FRadioChecked{true, false, true, false};  // Normalize, sound on
  std::array<std::string, 3> FAuthorText;
  bool FApplyBtnEnabled = false;
  // Every state that Apply was given, in order, for checking what loading did.
  std::vector<bool> FApplyBtnHistory;
  int FCloseCount = 0;
};

}  // namespace sv
