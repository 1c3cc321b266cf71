// Writer of the sample speech scripts "SPEECH\<NAME>.TXT": sample/speech/<NAME>.txt as it is, with
// CR LF line ends (the game's text files end their lines so).
#include <cctype>
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

void step_speech(Builder& b) {
  for (const std::string& file : b.list_sources("speech", ".txt")) {
    std::istringstream in(b.read_source("speech/" + file));
    std::string out, line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out += line + "\r\n";
    }
    std::string name = file.substr(0, file.size() - 4);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Bytes bytes(out.begin(), out.end());
    b.seed("speech_script", name + ".TXT", bytes);
    b.write("SPEECH\\" + name + ".TXT", bytes);
  }
}

}  // namespace build_data
