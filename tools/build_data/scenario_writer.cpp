// Writer of the sample scenarios: "SCENARIO\scenario_NN.SCR" from sample/scenario/*.SCR with CR LF
// line ends (the word reader ends lines at carriage returns; the last line ends too), and the part
// and description scripts "SCRIPT\SCENARIO\<name>.SCE" from sample/scenario/scripts/ as they are.
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {
namespace {

// The text with every line ended by CR LF.
std::string crlf_lines(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
  }
  return out;
}

}  // namespace

void step_scenarios(Builder& b) {
  for (const std::string& file : b.list_sources("scenario", ".SCR")) {
    const std::string text = crlf_lines(b.read_source("scenario/" + file));
    const Bytes bytes(text.begin(), text.end());
    b.write("SCENARIO\\" + file, bytes);
  }
  for (const std::string& file : b.list_sources("scenario/scripts", ".SCE")) {
    const std::string text = b.read_source("scenario/scripts/" + file);
    b.write("SCRIPT\\SCENARIO\\" + file, Bytes(text.begin(), text.end()));
    b.seed("script", file, Bytes(text.begin(), text.end()));
  }
}

}  // namespace build_data
