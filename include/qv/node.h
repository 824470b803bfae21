// The environment <-> component protocol: the node interface a component's
// control offers (ports, properties, execution, drawing) and the site the
// environment gives it, through which a step reports how it ended.
#pragma once
#include "platform/com/unknown.h"
#include "platform/gui/types.h"
#include "qv/qv.h"

struct IQVNodeSite : IUnknown {
  static constexpr IID iid = {0x7A3C1E10, 0x52D4, 0x4F0B, {0x9E, 0x21, 0x6B, 0x0C, 0x44, 0x81, 0x2D, 0x01}};
  // A step ended well.
  STDMETHOD(StepComplete)() = 0;
  // A step failed; text is the component's message (UTF-8).
  STDMETHOD(FatalError)(const char* text) = 0;

 protected:
  ~IQVNodeSite() = default;
};

struct IQVNode : IUnknown {
  static constexpr IID iid = {0x7A3C1E11, 0x52D4, 0x4F0B, {0x9E, 0x21, 0x6B, 0x0C, 0x44, 0x81, 0x2D, 0x01}};
  STDMETHOD(SetSite)(IQVNodeSite* site) = 0;
  STDMETHOD(GetNumPorts)(LONG* inputs, LONG* outputs) = 0;
  STDMETHOD(GetStyle)(LONG* style) = 0;
  // Joins port `index` to a queue of the environment's queue manager (the
  // manager keeps the queue's reference); null disconnects.
  // E_INVALIDARG for a port that does not exist.
  STDMETHOD(ConnectInput)(LONG index, IQVQueuePeek* queue) = 0;
  STDMETHOD(ConnectOutput)(LONG index, IQVQueuePeek* queue) = 0;
  // A persistent property by name, value as text (UTF-8). DISP_E_UNKNOWNNAME
  // for an unknown name, DISP_E_TYPEMISMATCH for a value that does not fit.
  STDMETHOD(SetProperty)(const char* name, const char* value) = 0;
  // Execution: Start/Stop around a run; StepEnabled answers S_OK or S_FALSE;
  // Step answers S_OK when the step ended well, S_FALSE when it failed.
  STDMETHOD(ExecStart)() = 0;
  STDMETHOD(ExecStop)() = 0;
  STDMETHOD(ExecStepEnabled)() = 0;
  STDMETHOD(ExecStep)() = 0;
  // Draws the control into dc within the rectangle (device units).
  STDMETHOD(Draw)(HDC dc, const RECT* bounds) = 0;

 protected:
  ~IQVNode() = default;
};

inline constexpr IID IID_IQVNodeSite = IQVNodeSite::iid;
inline constexpr IID IID_IQVNode = IQVNode::iid;

// SetQVObjectStyle: a component without inputs (a source).
constexpr LONG kQVStyleNoInputs = 8;
