// The settings dialog's controls: name, kind, parent, place, caption and font
// of each, in the order in which the window layer creates them. Within one
// parent that order is also the keyboard (Tab) order.
#pragma once

#include <span>
#include <string_view>

namespace sv {

enum TControlKind : int {
  ckPageControl,  // tab strip with the page frame
  ckTabSheet,     // one page, laid over the page control's display area
  ckGroupBox,     // framed, captioned container of other controls
  ckLabel,        // plain text
  ckStaticText,   // plain text
  ckSpinEdit,     // integer edit with up and down buttons inside its right edge
  ckComboBox,     // drop-down list with an edit field
  ckRadioButton,
  ckCheckBox,
  ckEdit,
  ckBevel,  // etched line along its top edge
  ckButton,
};

// Control identifiers; kForm stands for the form itself as a parent.
namespace ConfigId {
inline constexpr int kForm = 0;
inline constexpr int PageControl1 = 101;
inline constexpr int TabSheet1 = 102;
inline constexpr int TabSheet2 = 103;
inline constexpr int Bevel1 = 104;
inline constexpr int OKBtn = 105;
inline constexpr int CancelBtn = 106;
inline constexpr int ApplyBtn = 107;
inline constexpr int GroupBox1 = 110;
inline constexpr int Label7 = 111;
inline constexpr int SpIntervals = 112;
inline constexpr int Label8 = 113;
inline constexpr int Label9 = 114;
inline constexpr int ImageSizeComboBox = 115;
inline constexpr int GroupBox2 = 120;
inline constexpr int FirstEffect = 121;  // check box k has FirstEffect + k
inline constexpr int GroupBox3 = 140;
inline constexpr int StaticText4 = 141;
inline constexpr int rbNormalize = 142;
inline constexpr int rbRandomize = 143;
inline constexpr int GroupBox4 = 150;
inline constexpr int StaticText1 = 151;
inline constexpr int rbSoundOn = 152;
inline constexpr int rbSoundOff = 153;
inline constexpr int GroupBox5 = 160;
inline constexpr int StaticText2 = 161;
inline constexpr int StaticText3 = 162;
inline constexpr int StaticText5 = 163;
inline constexpr int EDUrl = 164;
inline constexpr int EDCompanyName = 165;
inline constexpr int EDCopyright = 166;
inline constexpr int Label1 = 167;
inline constexpr int Label2 = 168;
inline constexpr int Label3 = 169;
inline constexpr int Label4 = 170;
inline constexpr int SpIntervalsButtons = 180;  // the up-down part of SpIntervals
}  // namespace ConfigId

struct TControlLayout {
  int Id;
  std::string_view Name;
  TControlKind Kind;
  int ParentId;
  // Pixels at 96 DPI, relative to the parent's client area; a tab sheet's
  // place comes from its page control instead.
  int Left, Top, Width, Height;
  // The window text: "&&" shows as one ampersand.
  std::string_view Caption;
  int FontPixels;  // Arial, character height in pixels at 96 DPI
  bool Visible;
  bool Enabled;
};

// The form: caption, client size at 96 DPI.
inline constexpr std::string_view kConfigFormCaption = "Screen Saver Settings";
inline constexpr int kConfigClientWidth = 456;
inline constexpr int kConfigClientHeight = 341;
// Width of the up and down buttons inside the spin box, at 96 DPI.
inline constexpr int kSpinButtonsWidth = 15;

// Every control, parents before their children.
std::span<const TControlLayout> ConfigControls();
// The entry of `id`, or nullptr.
const TControlLayout* FindConfigControl(int id);
// Effect check box k's id; the effect index of an id, or -1.
inline constexpr int kEffectBoxCount = 16;
constexpr int EffectCheckBoxId(int k) {
  return ConfigId::FirstEffect + k;
}
int EffectIndexOfId(int id);

// `pixels` at 96 DPI scaled to `dpi`, rounded to nearest as MulDiv does.
int ScaleToDpi(int pixels, int dpi);
// Room at 96 DPI that a check box or radio button keeps for its mark, the gap
// before its caption and the theme's margins around the caption.
inline constexpr int kCheckMarkSpace = 30;
// The width at `dpi` of `control` when its caption needs `needed` pixels: its
// own scaled width when that is enough; else grown to the right as far as
// needed, but never over a shown sibling beside it (one that shares any of its
// rows) nor past its parent's inner edge.
int CaptionWidth(const TControlLayout& control, int needed, int dpi);

}  // namespace sv
