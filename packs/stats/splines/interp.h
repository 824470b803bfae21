// interp: evaluates a model vector of the pack at a point, by the kind in
// its element 0.
#pragma once
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/common/own_messages.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// One interp call as the bridge hands it over (arguments: 1 the vector,
// 2 Mx, 3 My, 4 x), with the own messages of regress for its evaluator.
struct InterpCall {
  double* result;
  const RealVector* v;
  const PackArray* mx;
  const PackArray* my;
  const PackAnyValue* x;
  OwnMessages regress;
};

PackErrorCode Interpolate(const InterpCall& call);

}  // namespace vornp1
