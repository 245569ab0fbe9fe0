// Command lines (see os/command_line.h).
#include "os/command_line.h"

#include <utility>

namespace pelorin::os {

// Turns an argument list into one command line and back, by opposite quoting rules: spaces and
// tabs part arguments outside quotes, and backslashes are special only in front of a quote.
// Splitting also records where in the line each character of an argument came from, and where the
// argument begins and ends.
std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& arg : arguments) {
    if (!out.empty()) out += ' ';
    // An empty argument takes the quoted path too and becomes a pair of quotes; written bare it
    // would vanish on splitting.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      out += arg;
      continue;
    }
    out += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped.
      out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      out += c;
    }
    out.append(2 * backslashes, '\\');  // they stand before the closing quote
    out += '"';
  }
  return out;
}

std::vector<CommandLineArgument> SplitCommandLine(std::string_view line) {
  std::vector<CommandLineArgument> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    CommandLineArgument arg;
    arg.begin = i;
    auto put = [&](char c, std::size_t at) {
      arg.text += c;
      arg.from.push_back(at);
    };
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        std::size_t run = i;
        while (i < line.size() && line[i] == '\\') ++i;
        std::size_t n = i - run;
        if (i < line.size() && line[i] == '"') {
          // Three backslashes and a quote give one backslash and a literal quote; two give one
          // backslash, and the quote is left for the next turn to open or close quoting.
          for (std::size_t k = 0; k < n / 2; ++k) put('\\', run + 2 * k + 1);
          if (n % 2) put('"', i++);
        } else {
          for (std::size_t k = 0; k < n; ++k) put('\\', run + k);
        }
      } else if (line[i] == '"') {
        // Inside quotes a doubled quote stands for one literal quote, and the quoting goes on.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          put('"', i + 1);
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        put(line[i], i);
        ++i;
      }
    }
    arg.end = i;
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace pelorin::os
