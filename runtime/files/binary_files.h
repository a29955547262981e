// Binary file access: open under a file number, positioned writes, close.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

using FileNumber = std::int16_t;

// mode: bits 0-7 file mode (0x20 binary), 8-11 access, 12-15 sharing.
void OpenBinary(std::string_view name, FileNumber number, std::int16_t record_length,
                std::uint16_t mode);
// Writes the string's bytes at the 1-based byte position (size 0: a string).
void PutBytes(FileNumber number, std::int32_t position, const std::string& data,
              std::uint16_t size = 0);
// Closes every open file.
void CloseAllFiles();

}  // namespace tarnwick
