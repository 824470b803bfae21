// PXSAMPLE: three small components on the framework, so that diagrams run
// before the real components exist and tests have a known chain:
//   Parvane.Sample.Source  no input, one output: a Rows x Columns value whose
//                          elements all hold Start + k * Step at its k-th step;
//                          Count values in all (0: no end).
//   Parvane.Sample.Scale   one input, one output: the value times Factor.
//   Parvane.Sample.Sink    one input: keeps the count and the element sum of
//                          what it took; fails (FatalErrorMsg) on the value
//                          after FailAfter values when that is not 0.
#include <cstdio>
#include <string>

#include "hosts/framework/qvfc.h"
#include "platform/base/modules.h"
#include "platform/com/com.h"
#include "platform/gui/gdi.h"
#include "platform/gui/text.h"

namespace {

// The three class ids differ only in their first number.
constexpr CLSID kSourceClsid = {0x5B7E2A01, 0x3C4D, 0x4E5F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x01}};
constexpr CLSID kScaleClsid = {0x5B7E2A02, 0x3C4D, 0x4E5F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x01}};
constexpr CLSID kSinkClsid = {0x5B7E2A03, 0x3C4D, 0x4E5F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x01}};

// Counts the module's live controls (see CQVOleControl).
class SampleControl : public CQVOleControl {
 public:
  // Every control holds a count on the module from construction to destruction; DllCanUnloadNow
  // reads that count, so the code stays loaded while a control lives.
  SampleControl() { parvane::com::ModuleAddRef(); }
  ~SampleControl() override { parvane::com::ModuleRelease(); }

 protected:
  // Draws the base control first and the text over it, centred on one line; in the other order the
  // base drawing could cover the text.
  void Caption(CDC* cdc, const CRect& r, const std::string& text) {
    CQVOleControl::OnDraw(cdc, r, r);
    HDC dc = *cdc;
    SetBkMode(dc, TRANSPARENT);
    RECT t = r;
    DrawText(dc, text.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  CQVDataFactory factory_;
};

// Makes its values from its properties and a counter. OnExecStepEnabled decides whether it can
// step, OnExecStep makes and sends one value, and sent_ links the two: it is the index of the next
// value and also the number sent so far.
class Source final : public SampleControl {
 public:
  Source() {
    SetNumInputs(0);
    SetNumOutputs(1);
    SetQVObjectStyle(kQVStyleNoInputs);
    factory_.Init();
  }
  // The names here are the ones a diagram's set statement uses, such as "set src Rows 2"; the last
  // argument is the default.
  void DoPropExchange(CPropExchange* px) override {
    CQVOleControl::DoPropExchange(px);
    PX_Long(px, "Rows", rows_, 1);
    PX_Long(px, "Columns", cols_, 1);
    PX_Double(px, "Start", start_, 0.0);
    PX_Double(px, "Step", step_, 1.0);
    PX_Long(px, "Count", count_, 0);
  }
  // Each run starts the sequence again from Start.
  void OnExecStart() override { sent_ = 0; }
  BOOL OnExecStepEnabled() override {
    // With Count 3 it may step while sent_ is 0, 1 or 2 and then no more, which lets a run go
    // idle. An output that is unconnected or not ready also holds it back, so OnExecStep can send
    // without asking again.
    return (count_ <= 0 || sent_ < count_) && m_outPorts.IsConnected(0) && m_outPorts.IsReady(0);
  }
  BOOL OnExecStep() override {
    CQVDataValue v;
    // Sizes are checked here and not when the property is set, so a Rows of 0 shows up as a fatal
    // error at the first step.
    if (rows_ < 1 || cols_ < 1 || !factory_.CreateRealMatrix(v, rows_, cols_)) {
      FatalErrorMsg("Source: the value cannot be made");
      return FALSE;
    }
    // sent_ is still the old count here, so the first value is Start itself: Start 1 and Step 1
    // give 1, 2, 3, 4.
    double x = start_ + sent_ * step_;
    double* d = v.Lock();
    // Widened before multiplying, since rows times columns may exceed 32 bits.
    for (int64_t i = 0; i < int64_t{rows_} * cols_; ++i) d[i] = x;
    v.Unlock();
    m_outPorts.Send(0, v);
    ++sent_;
    StepComplete();
    return TRUE;
  }
  void OnDraw(CDC* dc, const CRect& r, const CRect&) override { Caption(dc, r, "Source " + std::to_string(sent_)); }

 private:
  LONG rows_ = 1, cols_ = 1, count_ = 0, sent_ = 0;
  double start_ = 0, step_ = 1;
};

// Multiplies each value it receives by Factor in place, in held_, and passes it on.
class Scale final : public SampleControl {
 public:
  Scale() {
    SetNumInputs(1);
    SetNumOutputs(1);
  }
  void DoPropExchange(CPropExchange* px) override {
    CQVOleControl::DoPropExchange(px);
    PX_Double(px, "Factor", factor_, 1.0);
  }
  BOOL OnExecStep() override {
    if (!m_inPorts.Recv(0, held_)) return FALSE;
    LONG rows = 0, cols = 0;
    held_.GetRowCol(rows, cols);
    // A complex value has a second, imaginary part, and both are scaled; a real one goes through
    // the loop once.
    for (int part = 0; part < (held_.IsComplex() ? 2 : 1); ++part) {
      double* d = part ? held_.LockImaginary() : held_.Lock();
      // No pointer means the data cannot be locked for writing now. That ends the run, as sending
      // it on unscaled would give a wrong result.
      if (!d) {
        FatalErrorMsg("Scale: the value is in use");
        return FALSE;
      }
      for (int64_t i = 0; i < int64_t{rows} * cols; ++i) d[i] *= factor_;
      // Each part is unlocked by its own call, and before the value is sent.
      part ? held_.UnlockImaginary() : held_.Unlock();
    }
    // With nothing wired to the output the step still counts as complete.
    if (m_outPorts.IsConnected(0)) m_outPorts.Send(0, held_);
    StepComplete();
    return TRUE;
  }
  void OnDraw(CDC* dc, const CRect& r, const CRect&) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Scale x%g", factor_);
    Caption(dc, r, buf);
  }

 private:
  double factor_ = 1;
  CQVDataValue held_;
};

// Ends a chain: takes a value, keeps its element sum and counts it. The count drives both
// FailAfter and the drawn text.
class Sink final : public SampleControl {
 public:
  Sink() { SetNumInputs(1); }
  void DoPropExchange(CPropExchange* px) override {
    CQVOleControl::DoPropExchange(px);
    PX_Long(px, "FailAfter", fail_after_, 0);
  }
  void OnExecStart() override { taken_ = 0; }
  BOOL OnExecStep() override {
    CQVDataValue v;
    if (!m_inPorts.Recv(0, v)) return FALSE;
    // With FailAfter 2, taken_ is 0 and 1 for the first two values, which pass; the third is
    // received and then refused without being counted. 0 turns the limit off.
    if (fail_after_ > 0 && taken_ >= fail_after_) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "Sink: no more than %d values", fail_after_);
      FatalErrorMsg(buf);
      return FALSE;
    }
    LONG rows = 0, cols = 0;
    v.GetRowCol(rows, cols);
    double sum = 0;
    if (const double* d = v.Lock()) {
      // Adds up the elements Lock gives; the imaginary part of a complex value is not included.
      for (int64_t i = 0; i < int64_t{rows} * cols; ++i) sum += d[i];
      v.Unlock();
    }
    last_sum_ = sum;
    ++taken_;
    StepComplete();
    return TRUE;
  }
  void OnDraw(CDC* dc, const CRect& r, const CRect&) override {
    char buf[80];
    std::snprintf(buf, sizeof buf, "Sink %d: %g", taken_, last_sum_);
    Caption(dc, r, buf);
  }

 private:
  LONG fail_after_ = 0, taken_ = 0;
  double last_sum_ = 0;
};

// One factory per class, living as long as the module; DllGetClassObject hands out interfaces on
// them.
parvane::com::ClassFactory<Source> g_source;
parvane::com::ClassFactory<Scale> g_scale;
parvane::com::ClassFactory<Sink> g_sink;

struct Entry {
  CLSID clsid;
  const char* progid;
  const char* description;
  UINT palette_string;
};
// Registration and unregistration both walk this table. A new class needs a row here, a factory
// above and a branch in DllGetClassObject.
constexpr Entry kClasses[] = {
    {kSourceClsid, "Parvane.Sample.Source", "Sample source", 1},
    {kScaleClsid, "Parvane.Sample.Scale", "Sample scale", 2},
    {kSinkClsid, "Parvane.Sample.Sink", "Sample sink", 3},
};

}  // namespace

PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  // out is cleared before the class is looked up, so a caller that gets an error finds null there.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == kSourceClsid) return g_source.QueryInterface(riid, out);
  if (clsid == kScaleClsid) return g_scale.QueryInterface(riid, out);
  if (clsid == kSinkClsid) return g_sink.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Registers each class with COM, then writes its palette and control flag entries under its
// ProgID. It stops at the first class that fails; the ones before it stay registered.
PARVANE_EXPORT HRESULT DllRegisterServer() {
  for (const Entry& e : kClasses) {
    parvane::com::ClassRegistration reg{e.clsid, e.description, e.progid, nullptr, nullptr};
    if (FAILED(parvane::com::RegisterServerClass(ThisModule(), reg))) return SELFREG_E_CLASS;
    PxrAddPxrKey(ThisModule(), e.progid, e.palette_string);
    PxrAddCtrlFlagsKey(e.progid, 0);
  }
  return S_OK;
}

PARVANE_EXPORT HRESULT DllUnregisterServer() {
  for (const Entry& e : kClasses) {
    // The same record as at registration, so each class is removed under the ids it was entered
    // with.
    parvane::com::ClassRegistration reg{e.clsid, e.description, e.progid, nullptr, nullptr};
    if (FAILED(parvane::com::UnregisterServerClass(reg))) return SELFREG_E_CLASS;
  }
  return S_OK;
}
