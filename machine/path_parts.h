// A path's directory and last component, split at its last slash.
#pragma once
#include <string>
#include <string_view>

namespace machine {

struct PathParts {
  std::string_view directory;  // "/" for a name in the root, empty with no slash at all
  std::string_view leaf;
};

constexpr PathParts SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// The path of `leaf` in `directory`, with one slash between.
inline std::string JoinPath(std::string_view directory, std::string_view leaf) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += leaf;
  return path;
}

}  // namespace machine
