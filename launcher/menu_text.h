// The texts of the menu screen; leading spaces are part of each text.
#pragma once
#include <string_view>

namespace tarnwick::menu {

inline constexpr std::string_view kEmptyLine = "";
inline constexpr std::string_view kTitle = "                            `Tarnwick for NASCAR'";
inline constexpr std::string_view kVersion = "                                 Version 1.2";
inline constexpr std::string_view kCredit = "                        Written by the Tarnwick crew.";
inline constexpr std::string_view kTeam = "                         #17 Quillon Motorworks Team";
inline constexpr std::string_view kChoice1 = "                             [1]  - Night racing";
inline constexpr std::string_view kChoice2 = "                             [2]  - Snow Racing.";
inline constexpr std::string_view kChoice3 = "                             [3]  - Normal Racing.";
inline constexpr std::string_view kChoiceQ = "                                 [Q]  - Quit";
// The 34 spaces put the answer in column 35, below the Q of kChoiceQ, which has 33 spaces and a
// bracket before that letter.
inline constexpr std::string_view kPrompt = "                                  ";
// A bare name without a directory, so the game file is looked for where the program is started.
inline constexpr std::string_view kGameExecutable = "nascar.exe";
inline constexpr std::string_view kClosingMessage =
    "                       Gentlemen,  Start Your Engines!";

// Leading spaces place the texts on the row and are easily changed unseen, so a length that
// differs stops the build. For kTitle, 28 leading spaces and 21 further characters make 49.
static_assert(kTitle.size() == 49 && kVersion.size() == 44 && kCredit.size() == 53 &&
              kTeam.size() == 52 && kChoice1.size() == 48 && kChoice2.size() == 48 &&
              kChoice3.size() == 50 && kChoiceQ.size() == 44 && kPrompt.size() == 34 &&
              kGameExecutable.size() == 10 && kClosingMessage.size() == 54);

}  // namespace tarnwick::menu
