// Whether a text begins with another: a row of the screen whose first
// characters are a message, the first line of a file, a header line's time.
//
//   EXPECT_STARTS_WITH(con.row_bytes(14), "ERROR: Unable to open: trelko.ini.");
//
// The expected text is as long as it is, blanks at its end included: no
// count of characters to keep in step with it. A failure shows both texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace trelko::testing {

// A predicate-formatter for EXPECT_PRED_FORMAT2.
inline ::testing::AssertionResult begins_with(const char* text_expression, const char* start_expression,
                                              std::string_view text, std::string_view start) {
    if (text.starts_with(start)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text_expression << "\n    which is: " << ::testing::PrintToString(text)
                                         << "\ndoes not begin with " << start_expression
                                         << "\n    which is: " << ::testing::PrintToString(start);
}

}  // namespace trelko::testing

#define EXPECT_STARTS_WITH(text, start) EXPECT_PRED_FORMAT2(::trelko::testing::begins_with, text, start)
#define ASSERT_STARTS_WITH(text, start) ASSERT_PRED_FORMAT2(::trelko::testing::begins_with, text, start)
