#include "cli/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/model_table.h"

namespace mvmodal {
namespace {

// The last line of the usage text is the model table, in its order.
TEST(usage_text, ListsTheKeywordsOfTheModelTable) {
    std::string line = "           ";
    for (const model& row : model_table) {
        if (&row != &model_table.front()) {
            line += ", ";
        }
        line += row.keyword;
    }
    line += "\n";
    ASSERT_GE(usage_text.size(), line.size());
    EXPECT_EQ(usage_text.substr(usage_text.size() - line.size()), line);
    EXPECT_EQ(line.size(), 56u);
}

} // namespace
} // namespace mvmodal
