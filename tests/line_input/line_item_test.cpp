// Lines and the item each gives, or its refusal.
#include "runtime/console/line_item.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ItemCase {
  std::string line;
  std::optional<std::string> item;  // nullopt: "Redo from start"
};

TEST(TakeItem, LinesAndTheirItems) {
  const ItemCase cases[] = {
      {"", ""},
      {"     ", ""},
      {"2", "2"},
      {"  q  ", "q"},
      {"1 ", "1"},  // Right at the end of "1" typed a space
      {"Night", "Night"},
      {"Q1", "Q1"},
      {"a b  c  ", "a b  c"},  // inner spaces stay
      {"a\"b\"", "a\"b\""},    // quotes inside an unquoted item stay
      {"\"q\"", "q"},
      {"  \"q\"  ", "q"},
      {"\"2 \"", "2 "},          // spaces between quotes stay
      {"\" x, y \"", " x, y "},  // a comma between quotes is part of it
      {"\"open to the end ", "open to the end "},
      {"\"", ""},
      {"\"\"", ""},
      {std::string("\x01\x7f\xe0", 3), std::string("\x01\x7f\xe0", 3)},
      {"1,2", std::nullopt},
      {",", std::nullopt},
      {"1,", std::nullopt},
      {" ,1", std::nullopt},
      {"\"a\"b", std::nullopt},  // text after the closing quote
      {"\"a\" ,", std::nullopt},
      {"\"a\",b", std::nullopt},
      {"\"a\"   ", "a"},
      {"\"a\"\"", std::nullopt},
  };
  for (const ItemCase& c : cases) {
    EXPECT_EQ(tarnwick::TakeItem(c.line), c.item) << "line [" << c.line << "]";
  }
}

}  // namespace
