#include "launcher/main_sequence.h"

#include <array>
#include <string>

#include "launcher/engine_start_sound.h"
#include "launcher/menu_text.h"
#include "launcher/patch_sites.h"
#include "runtime/console/line_input.h"
#include "runtime/console/text_console.h"
#include "runtime/files/binary_files.h"
#include "runtime/frame/program_frame.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/run_time_error.h"

namespace tarnwick {
namespace {

// Every call of a service has a location of its own; the line is that of
// the block holding it (0: before the first labelled step).
constexpr std::uint16_t kNoLine = 0;
constexpr StepSite kClearScreen{kNoLine, 0x0019};
constexpr StepSite kStartBeeps{kNoLine, 0x001E};
// Row i sits at 0x28 + 5 * i: row 0 at 0x28, row 1 at 0x2D and the last, row 16, at 0x78.
constexpr std::uint16_t kMenuFirst = 0x0028;  // the 17 menu calls, 5 apart
constexpr StepSite kPromptColour{kNoLine, 0x0083};
constexpr StepSite kReadAnswer{kNoLine, 0x0090};
constexpr StepSite kOpenGameFile{kNoLine, 0x00A5};
constexpr StepSite kNight1{10, 0x00E7}, kNight2{10, 0x00F9}, kNight3{10, 0x010B};
constexpr StepSite kSnow1{20, 0x0120}, kSnow2{20, 0x0132}, kSnow3{20, 0x0144};
constexpr StepSite kNormal1{30, 0x0159}, kNormal2{30, 0x016B}, kNormal3{30, 0x017D};
constexpr StepSite kCloseAfterPatch{100, 0x0187};
constexpr StepSite kEngineStart{100, 0x018C};
constexpr StepSite kEmptyRow{100, 0x0196};
constexpr StepSite kClosingColour{100, 0x019E};
constexpr StepSite kClosingMessage{100, 0x01A8};
constexpr StepSite kFinalClose{200, 0x01B2};
constexpr StepSite kEnd{200, 0x01B7};

// BreakCheck runs before every step; then the step's call is named.
void Step(StepSite site) {
  BreakCheck();
  EnterStep(site);
}

struct MenuRow {
  int colour;  // -1: a PrintLine row
  std::string_view text;
};

// Rows stand in call order, and a colour row comes before the text it applies to: 14 serves the
// title block, 1 the first choice. The size must match the list, because one initialiser too few
// would leave a zeroed row, which sets colour 0.
constexpr std::array<MenuRow, 17> kMenuScreen{{
    {-1, menu::kEmptyLine},
    {14, {}},
    {-1, menu::kTitle},
    {-1, menu::kVersion},
    {-1, menu::kCredit},
    {-1, menu::kTeam},
    {-1, menu::kEmptyLine},
    {1, {}},
    {-1, menu::kChoice1},
    {15, {}},
    {-1, menu::kChoice2},
    {7, {}},
    {-1, menu::kChoice3},
    {-1, menu::kEmptyLine},
    {12, {}},
    {-1, menu::kChoiceQ},
    {-1, menu::kEmptyLine},
}};

enum class Branch { kNight, kSnow, kNormal, kQuit };

// Exact comparisons, in this order; no match is the night branch.
Branch Dispatch(const std::string& answer) {
  // Each comparison has a BreakCheck of its own, so "1" passes one and "q" passes five. An answer
  // such as "1 " with a trailing space equals none of them.
  BreakCheck();
  if (answer == "1") return Branch::kNight;
  BreakCheck();
  if (answer == "2") return Branch::kSnow;
  BreakCheck();
  if (answer == "3") return Branch::kNormal;
  BreakCheck();
  if (answer == "Q") return Branch::kQuit;
  BreakCheck();
  if (answer == "q") return Branch::kQuit;
  return Branch::kNight;
}

// All three picture names are nine bytes long, so a new choice covers exactly the bytes of an
// earlier one; a shorter name would leave a tail behind.
void WriteSites(const std::string& at1, const std::string& at2, const std::string& at3,
                const std::array<StepSite, 3>& sites) {
  Step(sites[0]);
  PutBytes(patch::kGameFileNumber, patch::kSite1, at1);
  Step(sites[1]);
  PutBytes(patch::kGameFileNumber, patch::kSite2, at2);
  Step(sites[2]);
  PutBytes(patch::kGameFileNumber, patch::kSite3, at3);
  BreakCheck();  // the jump to the common tail
}

}  // namespace

const ModuleInfo kLauncherModule{"TRN-WICK", 0x1F3A};

void RunLauncher() {
  // The launcher's variables, its own for the run: the answer and the three
  // picture names. The run never returns here: they go as it unwinds.
  std::string menu_answer;
  std::string night, snowy, sunny;
  Step(kClearScreen);
  ClearScreen();
  Step(kStartBeeps);
  PlayStartBeeps();

  for (std::size_t i = 0; i < kMenuScreen.size(); ++i) {
    Step(StepSite{kNoLine, static_cast<std::uint16_t>(kMenuFirst + 5 * i)});
    if (kMenuScreen[i].colour >= 0) {
      SetTextColour(kMenuScreen[i].colour);
    } else {
      PrintLine(kMenuScreen[i].text);
    }
  }

  Step(kPromptColour);
  SetTextColour(30);
  Step(kReadAnswer);
  ReadLine(menu::kPrompt, menu_answer);

  Step(kOpenGameFile);
  OpenBinary(menu::kGameExecutable, patch::kGameFileNumber, patch::kNoRecordLength,
             patch::kWriteOnlyBinary);

  BreakCheck();
  night = patch::kNight;
  BreakCheck();
  snowy = patch::kSnowy;
  BreakCheck();
  sunny = patch::kSunny;

  const Branch branch = Dispatch(menu_answer);
  if (branch != Branch::kQuit) {
    if (branch == Branch::kSnow) {
      WriteSites(snowy, snowy, snowy, {kSnow1, kSnow2, kSnow3});
    } else if (branch == Branch::kNormal) {
      WriteSites(night, sunny, sunny, {kNormal1, kNormal2, kNormal3});
    } else {
      WriteSites(night, night, night, {kNight1, kNight2, kNight3});
    }
    Step(kCloseAfterPatch);
    CloseAllFiles();
    Step(kEngineStart);
    PlayEngineStartEffect();
    Step(kEmptyRow);
    PrintLine(menu::kEmptyLine);
    Step(kClosingColour);
    SetTextColour(26);
    Step(kClosingMessage);
    PrintLine(menu::kClosingMessage);
  }

  Step(kFinalClose);
  CloseAllFiles();
  Step(kEnd);
  EndProgram();
}

}  // namespace tarnwick
