// Reading a failure report out of standard output.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace files_test {

// The report line (between its two line breaks) that starts with `text`,
// or empty when there is none.
inline std::string ReportLine(const std::string& out, std::string_view text) {
  const std::string start = "\r\n" + std::string(text) + " in ";
  const std::size_t at = out.find(start);
  if (at == std::string::npos) return {};
  const std::size_t end = out.find("\r\n", at + 2);
  return out.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
}

// The report names the error's text and the line of the failing call (0:
// a call before every numbered line, so no "line N of").
inline ::testing::AssertionResult HasReport(const std::string& out, std::string_view text,
                                            int line) {
  const std::string report = ReportLine(out, text);
  if (report.empty()) {
    return ::testing::AssertionFailure() << "no report \"" << text << " in ...\" in output:\n"
                                         << out;
  }
  if (report.find("module TRN-WICK at address ") == std::string::npos) {
    return ::testing::AssertionFailure() << "no module and address in \"" << report << "\"";
  }
  const bool names_line = report.find(" of module") != std::string::npos;
  if (line == 0 && names_line) {
    return ::testing::AssertionFailure() << "a line named in \"" << report << "\"";
  }
  if (line != 0 &&
      report.find("line " + std::to_string(line) + " of module") == std::string::npos) {
    return ::testing::AssertionFailure() << "not line " << line << " in \"" << report << "\"";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace files_test
