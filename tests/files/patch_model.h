// What "nascar.exe" must hold after a run, worked out from the patch table
// alone, and small helpers the file tests share.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files_test {

// 0-based offsets of the three sites; each takes 9 bytes.
inline constexpr std::array<std::size_t, 3> kSiteOffsets{994440, 994452, 996280};
inline constexpr std::size_t kPatchedSize = 996289;

inline constexpr std::string_view kNight = "night.pcx";
inline constexpr std::string_view kSnowy = "snowy.pcx";
inline constexpr std::string_view kSunny = "sunny.pcx";

// The names an answer writes at sites 1, 2, 3; none for Q and q.
struct AnswerNames {
  std::string answer;
  std::optional<std::array<std::string_view, 3>> names;
};

inline const std::vector<AnswerNames>& AllAnswers() {
  static const std::vector<AnswerNames> answers{
      {"1", {{kNight, kNight, kNight}}},
      {"2", {{kSnowy, kSnowy, kSnowy}}},
      {"3", {{kNight, kSunny, kSunny}}},
      {"Q", std::nullopt},
      {"q", std::nullopt},
      {"", {{kNight, kNight, kNight}}},
      {"4", {{kNight, kNight, kNight}}},
      {"x", {{kNight, kNight, kNight}}},
      {"12", {{kNight, kNight, kNight}}},
      {"Q1", {{kNight, kNight, kNight}}},
      {"Night", {{kNight, kNight, kNight}}},
  };
  return answers;
}

// Positioned writes of the names into `before` (nullopt: no file, which the
// open creates empty). A write past the end leaves zero bytes in the gap.
inline std::string Expected(const std::optional<std::string>& before, const AnswerNames& a) {
  std::string file = before.value_or(std::string());
  if (!a.names) return file;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = kSiteOffsets[i];
    const std::string_view name = (*a.names)[i];
    if (file.size() < at + name.size()) file.resize(at + name.size(), '\0');
    file.replace(at, name.size(), name);
  }
  return file;
}

// Bytes that differ between a and b (a length difference counts each byte).
inline std::vector<std::size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<std::size_t> at;
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
  }
  return at;
}

inline bool InsideSites(std::size_t offset) {
  for (std::size_t s : kSiteOffsets) {
    if (offset >= s && offset < s + 9) return true;
  }
  return false;
}

// A recognisable filler, so a changed byte shows.
inline std::string Filler(std::size_t size, char seed = 'A') {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
  return s;
}

}  // namespace files_test
