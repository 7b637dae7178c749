/*
 * Holds the settings dialog's controls as one constant table, with the arithmetic that fits them
 * to a screen's DPI. The table gives places at 96 DPI relative to each parent; ConfigControls
 * hands it out whole, and FindConfigControl looks up one entry by id. CaptionWidth builds on both:
 * it finds the parent by id, scans the table for neighbours and does its sums in pixels that
 * ScaleToDpi has scaled. The table is fixed at compile time, so the functions can be called in any
 * order.
 */
#include "config/SaverConfigLayout.h"

#include <algorithm>

namespace sv {

namespace {

using namespace ConfigId;

constexpr int kPageFont = 12;   // inside the page control and on the buttons
constexpr int kSmallFont = 11;  // check boxes, radio buttons, spin and combo box, explanations

// Code finds entries by id, yet their order matters: a parent must stand before its children, and
// the effect boxes must run from k = 0 to 15, which is their keyboard order. Visible also affects
// layout, since CaptionWidth lets a caption grow over a sibling that is not shown.
constexpr TControlLayout kControls[] = {
    // The form's own children: the page control, its two pages, the line and the buttons.
    {PageControl1, "PageControl1", ckPageControl, kForm, 8, 8, 441, 286, "", kPageFont, true, true},
    {TabSheet1, "TabSheet1", ckTabSheet, kForm, 0, 0, 0, 0, "Settings", kPageFont, true, true},
    {TabSheet2, "TabSheet2", ckTabSheet, kForm, 0, 0, 0, 0, "License Info", kPageFont, false, true},
    {Bevel1, "Bevel1", ckBevel, kForm, 8, 301, 440, 8, "", kPageFont, true, true},
    {OKBtn, "OKBtn", ckButton, kForm, 202, 309, 81, 28, "OK", kPageFont, true, true},
    {CancelBtn, "CancelBtn", ckButton, kForm, 285, 309, 81, 28, "Cancel", kPageFont, true, true},
    {ApplyBtn, "ApplyBtn", ckButton, kForm, 368, 309, 81, 28, "Apply", kPageFont, true, false},

    // The first page; its groups in keyboard order: interval and size, effects, sequence, sound.
    {GroupBox1, "GroupBox1", ckGroupBox, TabSheet1, 8, 8, 417, 49, " Images time interval && Size ",
     kPageFont, true, true},
    {GroupBox2, "GroupBox2", ckGroupBox, TabSheet1, 8, 108, 417, 97, " Effects ", kPageFont, true, true},
    {GroupBox3, "GroupBox3", ckGroupBox, TabSheet1, 7, 60, 418, 42, "   Sequence  ", kPageFont, true, true},
    {GroupBox4, "GroupBox4", ckGroupBox, TabSheet1, 7, 210, 418, 42, "   Sound  ", kPageFont, true, true},

    {Label7, "Label7", ckLabel, GroupBox1, 16, 22, 46, 15, "Intervals", kPageFont, true, true},
    {SpIntervals, "SpIntervals", ckSpinEdit, GroupBox1, 72, 19, 41, 23, "5", kSmallFont, true, true},
    {Label8, "Label8", ckLabel, GroupBox1, 120, 22, 49, 15, "Seconds", kPageFont, true, true},
    {Label9, "Label9", ckLabel, GroupBox1, 184, 22, 68, 15, "Images Size", kPageFont, true, true},
    {ImageSizeComboBox, "ImageSizeComboBox", ckComboBox, GroupBox1, 264, 19, 145, 22, "Original", kSmallFont,
     true, true},

    // Effect check box k is FirstEffect + k; the right-hand column is hidden and disabled.
    {FirstEffect + 0, "BlindHorizental", ckCheckBox, GroupBox2, 310, 55, 100, 17, " Blind Horizental",
     kSmallFont, false, false},
    {FirstEffect + 1, "BlindVertical", ckCheckBox, GroupBox2, 310, 73, 100, 15, " Blind Vertical", kSmallFont,
     false, false},
    {FirstEffect + 2, "DissolveLarge", ckCheckBox, GroupBox2, 194, 55, 100, 17, " Bias Left Up", kSmallFont,
     true, true},
    {FirstEffect + 3, "DissolveSmall", ckCheckBox, GroupBox2, 194, 73, 100, 15, " Bias Right Up", kSmallFont,
     true, true},
    {FirstEffect + 4, "LinesHorizental", ckCheckBox, GroupBox2, 194, 20, 100, 17, " Bias Left Down",
     kSmallFont, true, true},
    {FirstEffect + 5, "LinesVertical", ckCheckBox, GroupBox2, 194, 39, 100, 15, " Bias Right Down",
     kSmallFont, true, true},
    {FirstEffect + 6, "ZoomIn", ckCheckBox, GroupBox2, 310, 21, 100, 17, " Zoom In", kSmallFont, false,
     false},
    {FirstEffect + 7, "ZoomOut", ckCheckBox, GroupBox2, 310, 39, 100, 15, " Zoom Out", kSmallFont, false,
     false},
    {FirstEffect + 8, "SlideDown", ckCheckBox, GroupBox2, 104, 72, 84, 17, " Slide Down", kSmallFont, true,
     true},
    {FirstEffect + 9, "SlideUp", ckCheckBox, GroupBox2, 104, 55, 84, 15, " Slide Up", kSmallFont, true, true},
    {FirstEffect + 10, "SlideLeft", ckCheckBox, GroupBox2, 104, 20, 84, 17, " Slide Left", kSmallFont, true,
     true},
    {FirstEffect + 11, "SlideRight", ckCheckBox, GroupBox2, 104, 39, 84, 15, " Slide Right", kSmallFont, true,
     true},
    {FirstEffect + 12, "WipeDown", ckCheckBox, GroupBox2, 13, 72, 84, 17, " Wipe Down", kSmallFont, true,
     true},
    {FirstEffect + 13, "WipeUp", ckCheckBox, GroupBox2, 13, 55, 84, 15, " Wipe Up", kSmallFont, true, true},
    {FirstEffect + 14, "WipeLeft", ckCheckBox, GroupBox2, 13, 20, 84, 17, " Wipe Left", kSmallFont, true,
     true},
    {FirstEffect + 15, "WipeRight", ckCheckBox, GroupBox2, 13, 38, 84, 15, " Wipe Right", kSmallFont, true,
     true},

    {StaticText4, "StaticText4", ckStaticText, GroupBox3, 15, 17, 174, 18,
     "Check order to your screen saver. ", kSmallFont, true, true},
    {rbNormalize, "rbNormalize", ckRadioButton, GroupBox3, 232, 16, 73, 17, "Normalize", kSmallFont, true,
     true},
    {rbRandomize, "rbRandomize", ckRadioButton, GroupBox3, 317, 16, 73, 17, "Randomize", kSmallFont, true,
     true},

    {StaticText1, "StaticText1", ckStaticText, GroupBox4, 15, 17, 211, 18,
     "Check Sound on/off to your screen saver. ", kSmallFont, true, true},
    {rbSoundOn, "rbSoundOn", ckRadioButton, GroupBox4, 232, 16, 73, 17, "On", kSmallFont, true, true},
    {rbSoundOff, "rbSoundOff", ckRadioButton, GroupBox4, 317, 16, 73, 17, "Off", kSmallFont, true, true},

    // The second page: the author texts, read-only, and four empty lines.
    {GroupBox5, "GroupBox5", ckGroupBox, TabSheet2, 7, 10, 418, 101, "   Author Information  ", kPageFont,
     true, true},
    {Label1, "Label1", ckLabel, TabSheet2, 16, 128, 380, 15, "", kPageFont, true, true},
    {Label2, "Label2", ckLabel, TabSheet2, 16, 141, 395, 15, "", kPageFont, true, true},
    {Label3, "Label3", ckLabel, TabSheet2, 16, 154, 372, 15, "", kPageFont, true, true},
    {Label4, "Label4", ckLabel, TabSheet2, 16, 168, 336, 15, "", kPageFont, true, true},
    {StaticText2, "StaticText2", ckStaticText, GroupBox5, 15, 21, 29, 19, "URL", kPageFont, true, true},
    {StaticText3, "StaticText3", ckStaticText, GroupBox5, 15, 45, 94, 19, "Company Name", kPageFont, true,
     true},
    {StaticText5, "StaticText5", ckStaticText, GroupBox5, 15, 68, 56, 19, "Copyright", kPageFont, true, true},
    {EDUrl, "EDUrl", ckEdit, GroupBox5, 128, 19, 273, 23, "", kPageFont, true, false},
    {EDCompanyName, "EDCompanyName", ckEdit, GroupBox5, 128, 43, 273, 23, "", kPageFont, true, false},
    {EDCopyright, "EDCopyright", ckEdit, GroupBox5, 128, 67, 273, 23, "", kPageFont, true, false},
};

}  // namespace

// The span points into the static table, so the addresses of its entries stay valid and can be
// compared with those from FindConfigControl.
std::span<const TControlLayout> ConfigControls() {
  return kControls;
}

// Searches linearly and returns the first match, so a reused id would hide the later entry. kForm
// is not in the table and gives nullptr, which CaptionWidth takes to mean that the form is the
// parent.
const TControlLayout* FindConfigControl(int id) {
  for (const TControlLayout& c : kControls)
    if (c.Id == id) return &c;
  return nullptr;
}

int ScaleToDpi(int pixels, int dpi) {
  // Multiplying in 64 bits keeps a large pixel count times the DPI from overflowing an int.
  const long long scaled = static_cast<long long>(pixels) * dpi;
  // Adding half of 96 before the truncating division rounds to nearest; negative values are
  // mirrored, so halves go away from zero on both sides. 15 at 144 DPI is 2160, plus 48 is 2208,
  // and 2208 / 96 gives 23; -15 gives -23.
  return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96));
}

int CaptionWidth(const TControlLayout& control, int needed, int dpi) {
  const int own = ScaleToDpi(control.Width, dpi);
  if (needed <= own) return own;
  // A group box's frame and a page's edge, and a gap before a neighbour.
  constexpr int kParentEdge = 4;
  constexpr int kNeighbourGap = 4;
  const TControlLayout* parent = FindConfigControl(control.ParentId);
  int parentWidth = kConfigClientWidth;
  // A tab sheet's width is 0 in the table, so the page control's 441 is used for it.
  if (parent && parent->Kind == ckTabSheet)
    parentWidth = FindConfigControl(ConfigId::PageControl1)->Width;
  else if (parent)
    parentWidth = parent->Width;
  // The limit is a right edge in the parent's coordinates, already scaled. For rbRandomize in
  // GroupBox3 it is 418 - 4 = 414, or 621 at 144 DPI.
  int limit = ScaleToDpi(parentWidth - kParentEdge, dpi);
  for (const TControlLayout& other : kControls) {
    // A hidden control shows nothing that a caption could cover.
    if (&other == &control || other.ParentId != control.ParentId || !other.Visible ||
        other.Left < control.Left + control.Width)
      continue;
    // Rows are half-open ranges, so controls that only touch do not count. StaticText4 covers 17
    // up to 35 and rbNormalize 16 up to 33, so those two stand side by side.
    const bool sharesARow =
        other.Top < control.Top + control.Height && control.Top < other.Top + other.Height;
    // Taking the minimum lets the nearest neighbour win in whatever order they come: for
    // StaticText4, rbNormalize gives 232 - 4 = 228, and rbRandomize's 313 then changes nothing.
    if (sharesARow) limit = std::min(limit, ScaleToDpi(other.Left - kNeighbourGap, dpi));
  }
  // Left is scaled by itself so that the right edge lands exactly on the limit. For rbRandomize at
  // 144 DPI this is 621 - 476 = 145, while scaling the room of 97 would give 146, one pixel too
  // far.
  const int room = limit - ScaleToDpi(control.Left, dpi);
  // The outer maximum covers a neighbour closer than the gap: OKBtn has room for 281 - 202 = 79
  // but keeps its 81. The result may be less than `needed` when a neighbour or the edge stops the
  // growth.
  return std::max(own, std::min(needed, room));
}

int EffectIndexOfId(int id) {
  // Ids 121 to 136 become 0 to 15. GroupBox2's 120 becomes -1 and 137 becomes 16, and both are
  // answered with -1.
  int k = id - ConfigId::FirstEffect;
  return k >= 0 && k < kEffectBoxCount ? k : -1;
}

}  // namespace sv
