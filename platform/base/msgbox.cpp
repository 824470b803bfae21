/*
 * Answers each message box at once and keeps a record of it. MessageBox works out the buttons from
 * the type bits, then takes an answer from the scripted queue or, when that is empty, from the
 * environment variable; an answer the box has no button for gives way to the default. g_mutex
 * covers both choosing the answer and adding it to the in-memory log, so the log's order matches
 * the order in which answers were used up. The log file is written after the mutex is released.
 */
#include "platform/base/msgbox.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace parvane {
namespace {

std::mutex g_mutex;
std::vector<MessageBoxRecord> g_log;
// Answers still to be given; each box takes one from the front, even one that turns out not to fit
// its buttons.
std::deque<int> g_scripted;
// Position in $PARVANE_MSGBOX_ANSWERS; starts over when the variable changes.
std::string g_env_script;
size_t g_env_next = 0;

struct AnswerName {
  const char* name;
  int id;
};
constexpr AnswerName kNames[] = {{"IDOK", IDOK},         {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
                                 {"IDRETRY", IDRETRY},   {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
                                 {"IDNO", IDNO}};

const char* NameOf(int id) {
  for (const auto& n : kNames)
    if (n.id == id) return n.name;
  return nullptr;
}

// The buttons of a box type, left to right.
std::vector<int> Buttons(UINT type) {
  // The low four bits select the button set, so icon and default-button flags play no part:
  // MB_YESNO | MB_ICONQUESTION is 0x24 and masks to 4.
  switch (type & 0xFu) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

// MB_YESNO | MB_DEFBUTTON2 is 0x104, which gives index 1 and so IDNO. With MB_OK the same flag
// points past the only button and falls back to the first; Buttons never returns an empty list, so
// buttons[0] exists.
int DefaultAnswer(const std::vector<int>& buttons, UINT type) {
  size_t index = (type >> 8) & 0xFu;  // MB_DEFBUTTON2 = 1, MB_DEFBUTTON3 = 2
  return index < buttons.size() ? buttons[index] : buttons[0];
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// 0 when the token is neither an answer's name nor a number.
int ParseAnswer(const std::string& token) {
  std::string t = Trim(token);
  for (const auto& n : kNames)
    if (strcasecmp(t.c_str(), n.name) == 0) return n.id;
  if (t.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  // The *end test catches trailing text, so "6x" is refused; zero is refused because it stands for
  // no answer.
  if (errno != 0 || *end != 0 || v <= 0 || v > 0x7FFF) return 0;
  return static_cast<int>(v);
}

// The next answer of the environment's script, 0 when it has run out.
// Called with g_mutex held.
int NextFromEnvironment() {
  const char* env = std::getenv("PARVANE_MSGBOX_ANSWERS");
  std::string script = env ? env : "";
  if (script != g_env_script) {
    g_env_script = script;
    g_env_next = 0;
  }
  if (g_env_next < g_env_script.size()) {
    size_t comma = g_env_script.find(',', g_env_next);
    if (comma == std::string::npos) comma = g_env_script.size();
    std::string token = g_env_script.substr(g_env_next, comma - g_env_next);
    // The token is used up even when it is blank or unreadable: with "IDYES,,IDNO" the second box
    // gets its default and the third is offered IDNO.
    g_env_next = comma + 1;
    int answer = ParseAnswer(token);
    if (answer) return answer;
    if (!Trim(token).empty())
      std::fprintf(stderr, "PARVANE_MSGBOX_ANSWERS: \"%s\" is not an answer; the default is used\n",
                   Trim(token).c_str());
    return 0;
  }
  return 0;
}

// Tabs, line breaks and backslashes escaped, so each box is one line.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Without this, a backslash followed by n in the text would look the same as an escaped line
      // break.
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

void AppendToFile(const MessageBoxRecord& r) {
  const char* path = std::getenv("PARVANE_MSGBOX_LOG");
  if (!path || !*path) return;
  const char* name = NameOf(r.answer);
  std::string line = Escape(r.caption) + "\t" + Escape(r.text) + "\t" +
                     (name ? std::string(name) : std::to_string(r.answer)) + "\n";
  // O_NONBLOCK keeps a box from hanging here, for instance on a FIFO with no reader, where open
  // fails at once. A failed log write does not change the answer.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return;
  // One write per line keeps lines whole when several processes append.
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

const std::vector<MessageBoxRecord>& MessageBoxLog() { return g_log; }

void ClearMessageBoxLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
}

void ScriptMessageBoxAnswers(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_scripted.assign(answers.begin(), answers.end());
}

}  // namespace parvane

int MessageBox(HWND, const char* text, const char* caption, UINT type) {
  using namespace parvane;
  MessageBoxRecord record;
  record.caption = caption ? caption : "Error";  // the platform's caption when none is given
  record.text = text ? text : "";
  record.type = type;
  std::vector<int> buttons = Buttons(type);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    int answer = 0;
    if (!g_scripted.empty()) {
      answer = g_scripted.front();
      g_scripted.pop_front();
    } else {
      answer = NextFromEnvironment();
    }
    // A box can only be answered with one of its own buttons.
    bool valid = false;
    for (int b : buttons) valid = valid || b == answer;
    // An answer of 0 means none was given, so the default is taken without a message.
    if (answer && !valid)
      std::fprintf(stderr, "message box \"%s\": answer %d is not one of its buttons; the default is used\n",
                   record.caption.c_str(), answer);
    record.answer = valid ? answer : DefaultAnswer(buttons, type);
    g_log.push_back(record);
  }
  AppendToFile(record);
  return record.answer;
}
