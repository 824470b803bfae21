// Reading, checking, building and running a diagram.
#include "hosts/environment/diagram.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "platform/com/com.h"

namespace plexora {

using parvane::com::ComPtr;

std::string DiagramError::Text(const std::string& file) const {
  if (line <= 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ": " + message;
}

const char* RunEndText(RunEnd end) {
  switch (end) {
    case RunEnd::kStepLimit: return "step limit reached";
    case RunEnd::kIdle: return "no component can step";
    case RunEnd::kFatal: return "a component failed";
  }
  return "";
}

namespace {

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Blanks are what the standard streams take as white space, so that words
// and trimming agree.
constexpr const char* kBlanks = " \t\r\n\v\f";

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

// A digit or a hyphen may follow but not lead, so "mix-2" passes while "2mix" and "->" do not. The
// casts matter because the ctype functions are undefined for negative char values.
bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

// Four characters at most keep the number within 9999, so the parse cannot overflow. The end
// pointer must reach the end of the text, which refuses "1x"; the sign test refuses "-1".
bool PortNumber(const std::string& s, int* out) {
  if (s.empty() || s.size() > 4) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *out >= 0;
}

// After the keyword and the component name: the property's name, then its
// value, the rest of the line (surrounding double quotes taken off).
bool SplitProperty(const std::string& rest, std::string* name, std::string* value) {
  std::string r = Trim(rest);
  size_t sp = r.find_first_of(kBlanks);
  if (sp == std::string::npos) return false;
  *name = r.substr(0, sp);
  // The value keeps its inner blanks: from `title "two  words"` the name is title and the value is
  // two  words, both spaces kept. Quotes are the way to give an empty value or one with blanks at
  // its ends; a single lone quote stays as it is.
  std::string v = Trim(r.substr(sp));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  *value = v;
  return IsName(*name);
}

}  // namespace

std::optional<DiagramError> ParseDiagram(const std::string& text, Diagram* out) {
  Diagram d;
  // Maps a name to its position in d.components. It is filled as lines are read, so a component
  // must be declared above the set and wire lines that use it.
  std::map<std::string, size_t> index;
  std::set<std::pair<std::string, int>> wired_inputs;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    // Names and values are handed on later through c_str(), where a NUL would silently cut them
    // short.
    if (raw.find('\0') != std::string::npos) return DiagramError{line, "the line holds a NUL byte"};
    std::string s = Trim(raw);
    // Only a # that starts the line makes a comment; one further on belongs to the statement, for
    // instance to a property value.
    if (s.empty() || s[0] == '#') continue;
    auto w = Words(s);
    if (w.empty()) continue;
    const std::string& kw = w[0];
    if (kw == "component") {
      if (w.size() != 3) return DiagramError{line, "expected: component NAME PROGID"};
      if (!IsName(w[1])) return DiagramError{line, "'" + w[1] + "' is not a component name"};
      if (index.count(w[1])) return DiagramError{line, "component '" + w[1] + "' is named twice"};
      index[w[1]] = d.components.size();
      d.components.push_back(ComponentLine{w[1], w[2], line, {}});
    } else if (kw == "set") {
      if (w.size() < 4) return DiagramError{line, "expected: set NAME PROPERTY VALUE"};
      auto it = index.find(w[1]);
      if (it == index.end()) return DiagramError{line, "no component named '" + w[1] + "'"};
      // The value is cut from the line itself, not joined from the words, since splitting loses
      // the width of inner blanks. First the three letters of the keyword go, then the component
      // name.
      std::string rest = Trim(s.substr(3));
      rest = Trim(rest.substr(w[1].size()));
      PropertyLine p;
      p.line = line;
      if (!SplitProperty(rest, &p.name, &p.value)) return DiagramError{line, "expected: set NAME PROPERTY VALUE"};
      d.components[it->second].properties.push_back(p);
    } else if (kw == "wire") {
      WireLine wl;
      wl.line = line;
      if (w.size() != 6 || w[3] != "->") return DiagramError{line, "expected: wire NAME OUTPUT -> NAME INPUT"};
      wl.from = w[1];
      wl.to = w[4];
      for (const std::string* n : {&wl.from, &wl.to})
        if (!index.count(*n)) return DiagramError{line, "no component named '" + *n + "'"};
      if (!PortNumber(w[2], &wl.output)) return DiagramError{line, "'" + w[2] + "' is not a port number"};
      if (!PortNumber(w[5], &wl.input)) return DiagramError{line, "'" + w[5] + "' is not a port number"};
      // The key holds the parsed number, not its spelling, so inputs "1" and "01" of one component
      // count as the same. An output may feed several wires and has no such check.
      if (!wired_inputs.insert({wl.to, wl.input}).second)
        return DiagramError{line, "input " + w[5] + " of '" + wl.to + "' is wired twice"};
      d.wires.push_back(wl);
    } else {
      return DiagramError{line, "unknown statement '" + kw + "'"};
    }
  }
  if (d.components.empty()) return DiagramError{0, "the diagram has no components"};

  // Wires taken in the file's order: the first one whose source can
  // already be reached from its target closes a cycle, and no order of
  // steps lets a value travel round it.
  size_t n = d.components.size();
  std::vector<std::vector<size_t>> next(n);
  for (const auto& wl : d.wires) {
    // Depth-first search from the target along the wires accepted so far. With a -> b accepted, b
    // -> a starts at a, reaches b, which is its own source, and is refused. A component wired to
    // itself is caught at the first node popped.
    size_t from = index[wl.from], to = index[wl.to];
    std::vector<char> seen(n, 0);
    std::vector<size_t> stack{to};
    bool cycle = false;
    while (!stack.empty() && !cycle) {
      size_t k = stack.back();
      stack.pop_back();
      if (k == from) cycle = true;
      if (seen[k]) continue;
      seen[k] = 1;
      for (size_t m : next[k]) stack.push_back(m);
    }
    if (cycle) return DiagramError{wl.line, "the wire from '" + wl.from + "' to '" + wl.to + "' closes a cycle"};
    next[from].push_back(to);
  }
  *out = std::move(d);
  return std::nullopt;
}

// ---- building and running ----

namespace {

// Each component's site: records what its steps said into the current step.
class Site final : public parvane::com::Unknown<IQVNodeSite> {
 public:
  // The site holds the address of the network's current pointer, not a report, so one site serves
  // all steps. While that pointer is null, as during ExecStart and ExecStop, what a component says
  // is dropped.
  Site(std::string name, StepReport** current) : name_(std::move(name)), current_(current) {}
  STDMETHODIMP StepComplete() override {
    if (*current_) (*current_)->completed.push_back(name_);
    return S_OK;
  }
  STDMETHODIMP FatalError(const char* text) override {
    if (*current_) (*current_)->fatal.emplace_back(name_, text ? text : "");
    return S_OK;
  }

 private:
  ~Site() = default;
  std::string name_;
  StepReport** current_;
};

std::string Hex(HRESULT hr) {
  char buf[16];
  // "0x", eight digits and the terminator take 11 of the 16 bytes. The cast is there because %X
  // expects an unsigned value.
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace

struct Network::Impl {
  struct Member {
    std::string name;
    ComPtr<IQVNode> node;
    Site* site = nullptr;
  };
  std::vector<Member> members;  // in step order
  ComPtr<IQVFifoKeep> fifo;
  std::vector<IQVQueuePeek*> queues;  // the manager keeps their references
  // The report being filled, set only while a step runs. The sites keep this member's address, so
  // the Impl must stay where it was allocated for as long as they live.
  StepReport* current = nullptr;
};

Network::Network() : impl_(std::make_unique<Impl>()) {}

// Also clears up after a Build that failed halfway, so the site, the queues and the manager may
// each be absent. Components let go of their ports and site first, and only then are the queues
// deleted, so that no component is left holding a deleted queue. The manager goes last because
// DeleteQueue needs it.
Network::~Network() {
  for (auto& m : impl_->members) {
    LONG ins = 0, outs = 0;
    if (SUCCEEDED(m.node->GetNumPorts(&ins, &outs))) {
      for (LONG i = 0; i < ins; ++i) m.node->ConnectInput(i, nullptr);
      for (LONG i = 0; i < outs; ++i) m.node->ConnectOutput(i, nullptr);
    }
    m.node->SetSite(nullptr);
    if (m.site) m.site->Release();
    m.node.Reset();
  }
  // The manager's end destroys no queue: each goes by DeleteQueue.
  if (impl_->fifo)
    for (IQVQueuePeek* q : impl_->queues) impl_->fifo->DeleteQueue(q);
  impl_->fifo.Reset();
}

size_t Network::Size() const { return impl_->members.size(); }
const std::string& Network::Name(size_t i) const { return impl_->members.at(i).name; }
IQVNode* Network::Node(size_t i) const { return impl_->members.at(i).node.get(); }

std::unique_ptr<Network> Network::Build(const Diagram& d, DiagramError* error) {
  auto fail = [&](int line, std::string msg) -> std::unique_ptr<Network> {
    if (error) *error = DiagramError{line, std::move(msg)};
    return nullptr;
  };
  // The constructor is private, so make_unique cannot reach it. From here on every failing return
  // destroys net, whose destructor undoes what was built so far.
  std::unique_ptr<Network> net(new Network());
  Impl& impl = *net->impl_;

  // Step order: every component after those that feed it, else in the
  // order of the file (the parser refused cycles).
  size_t n = d.components.size();
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < n; ++i) index[d.components[i].name] = i;
  std::vector<int> indegree(n, 0);
  // Counted per wire, not per feeding component: two wires from a to b give b a count of 2, and
  // placing a takes both off again.
  for (const auto& w : d.wires) ++indegree[index[w.to]];
  std::vector<size_t> order;
  std::vector<char> placed(n, 0);
  // Each round restarts at the top of the file and takes the first unplaced component with nothing
  // left to wait for. With c, a, b in the file and a wire b -> c, the order becomes a, b, c.
  while (order.size() < n) {
    size_t k = n;
    for (size_t i = 0; i < n && k == n; ++i)
      if (!placed[i] && indegree[i] == 0) k = i;
    // A Diagram can be filled in without the parser, so the cycle is tested here too; without this
    // exit the loop would never end.
    if (k == n) return fail(0, "the wires form a cycle");
    placed[k] = 1;
    order.push_back(k);
    for (const auto& w : d.wires)
      if (index[w.from] == k) --indegree[index[w.to]];
  }

  // Created in the file's order, so that the first wrong line is the one
  // reported; put in step order at the end.
  std::vector<size_t> slot(n);  // component index -> member index
  for (size_t k = 0; k < n; ++k) {
    const ComponentLine& c = d.components[k];
    CLSID clsid;
    if (FAILED(parvane::com::ClsidFromProgId(c.progid, &clsid)))
      return fail(c.line, "unknown ProgID '" + c.progid + "'");
    ComPtr<IUnknown> unk;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.OutVoid());
    if (FAILED(hr)) return fail(c.line, "'" + c.progid + "' cannot be created (" + Hex(hr) + ")");
    Impl::Member m;
    m.name = c.name;
    m.node = unk.As<IQVNode>();
    if (!m.node) return fail(c.line, "'" + c.progid + "' is not a diagram component");
    for (const auto& p : c.properties) {
      // Properties are set before the site exists, so a refused value leaves nothing but the
      // component itself to release. An unknown name is told apart from a bad value to give each
      // its own message.
      hr = m.node->SetProperty(p.name.c_str(), p.value.c_str());
      if (hr == DISP_E_UNKNOWNNAME)
        return fail(p.line, "'" + c.name + "' has no property '" + p.name + "'");
      if (FAILED(hr)) return fail(p.line, "'" + p.value + "' is no value for property '" + p.name + "' of '" + c.name + "'");
    }
    // The reference from new is kept in m.site and released in the network's destructor, after the
    // component has been told to drop its site.
    m.site = new Site(c.name, &impl.current);
    m.node->SetSite(m.site);
    slot[k] = impl.members.size();
    impl.members.push_back(std::move(m));
  }

  // All ports are checked before the first queue is made, and after the properties, in case a port
  // count depends on one. Numbers start at 0: a component with two inputs takes 0 and 1, and input
  // 2 is refused.
  for (const auto& w : d.wires) {
    LONG ins = 0, outs = 0;
    IQVNode* from = impl.members[slot[index[w.from]]].node.get();
    IQVNode* to = impl.members[slot[index[w.to]]].node.get();
    from->GetNumPorts(&ins, &outs);
    if (w.output >= outs)
      return fail(w.line, "'" + w.from + "' has no output " + std::to_string(w.output) + " (it has " +
                              std::to_string(outs) + ")");
    to->GetNumPorts(&ins, &outs);
    if (w.input >= ins)
      return fail(w.line, "'" + w.to + "' has no input " + std::to_string(w.input) + " (it has " +
                              std::to_string(ins) + ")");
  }

  if (!d.wires.empty()) {
    HRESULT hr = parvane::com::CreateByProgId(kProgIdFifoKeep, IID_IQVFifoKeep, impl.fifo.OutVoid());
    if (FAILED(hr)) return fail(0, "the queue manager cannot be created (" + Hex(hr) + ")");
  }
  // One queue per wire; the wires of one output form one group, whose
  // first queue the output puts into.
  std::map<std::pair<std::string, int>, IQVQueuePeek*> heads;
  for (const auto& w : d.wires) {
    IQVQueuePeek* q = nullptr;
    if (FAILED(impl.fifo->CreateQueue(&q)) || !q) return fail(w.line, "a queue cannot be created");
    impl.queues.push_back(q);
    // If output 0 of a feeds both b and c, the first wire's queue q1 goes to the output and
    // becomes the head. The second wire's q2 is only joined to q1, and the output is not connected
    // again. Each input still reads from a queue of its own.
    auto key = std::make_pair(w.from, w.output);
    auto it = heads.find(key);
    if (it == heads.end()) {
      heads[key] = q;
      impl.members[slot[index[w.from]]].node->ConnectOutput(w.output, q);
    } else if (FAILED(impl.fifo->Connect(q, it->second))) {
      return fail(w.line, "the queues cannot be joined");
    }
    impl.members[slot[index[w.to]]].node->ConnectInput(w.input, q);
  }
  // The slots index the members in file order, so the reordering has to come after all wiring;
  // once the members are moved, slot no longer applies.
  std::vector<Impl::Member> stepping;
  for (size_t k : order) stepping.push_back(std::move(impl.members[slot[k]]));
  impl.members = std::move(stepping);
  return net;
}

// ExecStart and ExecStop run for the components even if max_steps is 0 or less, which returns
// kStepLimit without a step. If nothing can step in step 3, the callback has seen steps 1 and 2
// and the result is kIdle, but with a limit of 2 it is kStepLimit.
RunEnd Network::Run(int max_steps, const std::function<void(const StepReport&)>& each) {
  Impl& impl = *impl_;
  for (auto& m : impl.members) m.node->ExecStart();
  RunEnd end = RunEnd::kStepLimit;
  for (int step = 1; step <= max_steps; ++step) {
    StepReport report;
    report.step = step;
    impl.current = &report;
    bool any = false;
    for (auto& m : impl.members) {
      // Compared with S_OK itself, since S_FALSE is a success code too and would pass SUCCEEDED.
      // The question is put just before the component's own turn, after those ahead of it have
      // stepped.
      if (m.node->ExecStepEnabled() != S_OK) continue;
      any = true;
      m.node->ExecStep();
    }
    // Cleared before the callback runs and before the report goes out of scope, so that a site
    // never writes through a dangling pointer.
    impl.current = nullptr;
    if (!any) {
      end = RunEnd::kIdle;
      break;
    }
    if (each) each(report);
    // Tested after the callback, so the failing step is reported as well. A fatal error does not
    // cut its step short: the components after the failing one still get their turn.
    if (!report.fatal.empty()) {
      end = RunEnd::kFatal;
      break;
    }
  }
  for (auto& m : impl.members) m.node->ExecStop();
  return end;
}

namespace {
std::string JsonString(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}
}  // namespace

std::string StepJson(const StepReport& r) {
  std::string o = "{\"step\":" + std::to_string(r.step) + ",\"completed\":[";
  // The comma goes before each entry but the first, so an empty list stays []. Step 2 with a and b
  // completed gives {"step":2,"completed":["a","b"],"fatal":[]}.
  for (size_t i = 0; i < r.completed.size(); ++i) o += (i ? "," : "") + JsonString(r.completed[i]);
  o += "],\"fatal\":[";
  for (size_t i = 0; i < r.fatal.size(); ++i)
    o += std::string(i ? "," : "") + "{\"component\":" + JsonString(r.fatal[i].first) +
         ",\"message\":" + JsonString(r.fatal[i].second) + "}";
  return o + "]}";
}

}  // namespace plexora
