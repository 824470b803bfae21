// A strict check of JSON syntax (RFC 8259, bytes >= 0x80 taken as they
// come), for targets whose readers print JSON.
#pragma once
#include <cstddef>
#include <string_view>

namespace fuzz {

// Recursive descent over one cursor, at_, which only moves forward. A parser that returns false
// leaves the cursor where it stopped, so the failure must go straight up to Valid.
class JsonSyntax {
 public:
  // True when `text` is exactly one JSON value, blanks around it allowed.
  static bool Valid(std::string_view text) {
    JsonSyntax j(text);
    j.Blank();
    if (!j.Value(0)) return false;
    j.Blank();
    return j.at_ == text.size();
  }

 private:
  explicit JsonSyntax(std::string_view t) : t_(t) {}
  // Bounds the recursion, so deeply nested input cannot exhaust the stack. The outermost value has
  // depth 0, so 513 nested empty arrays pass and 514 fail.
  static constexpr int kMaxDepth = 512;

  bool More() const { return at_ < t_.size(); }
  // The end of the text and a real NUL byte look alike here; neither can start a value, so Value
  // refuses both.
  char Peek() const { return More() ? t_[at_] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c || !More()) return false;
    ++at_;
    return true;
  }
  void Blank() {
    while (More() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
  }
  // Does not look at what follows the word: "truex" passes here and fails in the caller, which
  // finds the 'x'.
  bool Word(std::string_view w) {
    if (t_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool Hex(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  bool Value(int depth) {
    if (depth > kMaxDepth) return false;
    switch (Peek()) {
      case '{': return Object(depth);
      case '[': return Array(depth);
      case '"': return String();
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }
  bool Object(int depth) {
    Eat('{');
    Blank();
    if (Eat('}')) return true;
    for (;;) {
      Blank();
      if (!String()) return false;
      Blank();
      if (!Eat(':')) return false;
      Blank();
      if (!Value(depth + 1)) return false;
      Blank();
      if (Eat('}')) return true;
      // After a comma the loop demands another key, so {"a":1,} fails.
      if (!Eat(',')) return false;
    }
  }
  bool Array(int depth) {
    Eat('[');
    Blank();
    if (Eat(']')) return true;
    for (;;) {
      Blank();
      if (!Value(depth + 1)) return false;
      Blank();
      if (Eat(']')) return true;
      if (!Eat(',')) return false;
    }
  }
  bool String() {
    if (!Eat('"')) return false;
    while (More()) {
      // Unsigned, so that bytes from 0x80 up do not turn negative and fail the control character
      // test.
      unsigned char c = static_cast<unsigned char>(t_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (!More()) return false;
      char e = t_[at_++];
      if (e == 'u') {
        for (int i = 0; i < 4; ++i)
          if (!More() || !Hex(t_[at_++])) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool Number() {
    Eat('-');
    // A leading zero ends the integer part: "01" stops at the 1, which the caller then refuses.
    if (Eat('0')) {
    } else if (Digit(Peek())) {
      while (Digit(Peek())) ++at_;
    } else {
      return false;
    }
    if (Eat('.')) {
      if (!Digit(Peek())) return false;
      while (Digit(Peek())) ++at_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digit(Peek())) return false;
      while (Digit(Peek())) ++at_;
    }
    return true;
  }

  std::string_view t_;
  size_t at_ = 0;
};

}  // namespace fuzz
