// A text of at most 400 characters kept wholly inside the object; longer texts are cut.
#pragma once

class String {
 public:
  static constexpr int MAX_LEN = 400;

  String() { text_[0] = 0; }
  String(const char* text) { assign(text); }  // NOLINT(google-explicit-constructor)
  String(const String& other) { assign(other.text_); }

  String& operator=(const char* text);
  String& operator=(const String& other);
  // Numbers as Misc::format_number writes them: "1,234", negatives in brackets.
  String& operator=(int value);
  String& operator+=(const char* text);
  String& operator+=(const String& other);
  String& operator+=(int value);
  String& operator+=(char c);

  const char* c_str() const { return text_; }
  int length() const;

  // These answer texts in one scratch shared by every String, valid until the next such call.
  // mid answers a pointer into the string itself when count reaches past its end.
  const char* mid(int start, int count) const;
  const char* upper() const;
  const char* lower() const;

  int find(const char* text) const;
  void repeat(int n);

 private:
  void assign(const char* text);

  char text_[MAX_LEN + 1];
};

static_assert(sizeof(String) == String::MAX_LEN + 1);
