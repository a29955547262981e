#include "runtime/files/binary_files.h"

// No file access until the binary file services are built.
namespace tarnwick {
void OpenBinary(std::string_view, FileNumber, std::int16_t, std::uint16_t) {}
void PutBytes(FileNumber, std::int32_t, const std::string&, std::uint16_t) {}
void CloseAllFiles() {}
}  // namespace tarnwick
