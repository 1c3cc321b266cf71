// A recording function table for script tests: the chosen ids are replaced by a recorder that writes
// "name arg arg ..." for every call (each parameter read as its shape gives it), answers a set value
// and counts as finished when the test says so.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/script_calls.h"
#include "script/script_function.h"
#include "script/script_function_table.h"

class RecordingFunctions {
 public:
  RecordingFunctions(std::initializer_list<int32_t> ids) {
    current() = this;
    for (int32_t id : ids) {
      ScriptFunctionEntry old = replace_script_function({id, record, finished});
      old.id = id;  // an empty slot comes back without its id, which the restore needs
      saved_.push_back(old);
    }
  }
  ~RecordingFunctions() {
    for (const ScriptFunctionEntry& e : saved_) replace_script_function(e);
    // Ids no family serves come back empty.
    current() = nullptr;
  }
  RecordingFunctions(const RecordingFunctions&) = delete;
  RecordingFunctions& operator=(const RecordingFunctions&) = delete;

  // "name arg ..." per call, in call order; taken and cleared.
  std::vector<std::string> take() { return std::exchange(calls_, {}); }
  // The answer of every recorded call of that id (0 unless set).
  void answer(int32_t id, int32_t value) { answers_[id] = value; }
  // Whether polls of that id answer finished (true unless set).
  void set_finished(int32_t id, bool done) { finished_[id] = done; }
  int polls = 0;

 private:
  static RecordingFunctions*& current() {
    static RecordingFunctions* r = nullptr;
    return r;
  }
  static void record(ScriptCall& call) {
    RecordingFunctions* r = current();
    const int32_t id = call.node().function_id;
    const char* form = call.node().form();
    std::string line = script_function_name(id);
    for (int n = 0; n < call.count(); ++n) {
      const char m = form[0] && n < int(std::char_traits<char>::length(form)) ? form[n] : 'i';
      char buffer[64];
      if (m == 't' || (m != 'f' && call.type(n) == ScriptValueType::string)) {
        line += " \"" + call.text(n) + "\"";
        continue;
      }
      if (m == 'f')
        std::snprintf(buffer, sizeof buffer, " %g", double(call.real(n)));
      else
        std::snprintf(buffer, sizeof buffer, " %d", int(call.integer(n)));
      line += buffer;
    }
    r->calls_.push_back(line);
    auto it = r->answers_.find(id);
    call.answer(it == r->answers_.end() ? 0 : it->second);
  }
  static int finished(ScriptCall& call) {
    RecordingFunctions* r = current();
    ++r->polls;
    auto it = r->finished_.find(call.node().function_id);
    return it == r->finished_.end() || it->second ? 1 : 0;
  }

  std::vector<ScriptFunctionEntry> saved_;
  std::vector<std::string> calls_;
  std::map<int32_t, int32_t> answers_;
  std::map<int32_t, bool> finished_;
};
