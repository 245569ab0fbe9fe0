// Command lines as the platform writes and reads them: arguments joined
// into one text and split back, byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::os {
// Arguments joined by blanks as the platform's command lines are written:
// an argument that is empty or holds a blank, a tab or a quote is put in
// quotes, a quote in it is written \", and backslashes are doubled where
// they stand before a quote (its own or the closing one). Others stay as
// they are. SplitCommandLine reads every argument back byte for byte.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// One argument of a command line: the span it takes in the line and what it
// says, each of its bytes with the position in the line it came from.
struct CommandLineArgument {
  std::size_t begin = 0, end = 0;  // [begin, end) in the line
  std::string text;
  std::vector<std::size_t> from;  // from[i]: where text[i] stands in the line
};
// The arguments of a command line by the platform's rules: blanks and tabs
// outside quotes separate them; a quote starts or ends a quoted part ("" in
// one is a quote); 2n backslashes before a quote are n backslashes and the
// quote does its work, 2n+1 are n backslashes and a quote; other
// backslashes are themselves.
std::vector<CommandLineArgument> SplitCommandLine(std::string_view line);
}  // namespace pelorin::os
