/*
 * Dispatches an interp call to the evaluator whose kind equals element 0 of the model vector,
 * trying the table's rows in order and handing back that evaluator's code unchanged.
 */
#include "packs/stats/splines/interp.h"

#include "packs/stats/common/messages.h"
#include "packs/stats/loess/loess.h"
#include "packs/stats/regression/regression.h"
#include "packs/stats/splines/splines.h"

namespace vornp1 {

namespace {

PackErrorCode SplineKind(const InterpCall& c) { return SplineInterpolate(c.result, c.v, c.mx, c.my, c.x); }
PackErrorCode LoessKind(const InterpCall& c) { return LoessInterpolate(c.result, c.v, c.mx, c.my, c.x); }
PackErrorCode RegressionKind(const InterpCall& c) {
  return RegressInterpolate(c.result, c.v, c.mx, c.my, c.x, c.regress);
}

// The evaluator of each kind of model vector. A new kind is one more row.
struct Evaluator {
  double kind;
  PackErrorCode (*evaluate)(const InterpCall& call);
};
constexpr Evaluator kEvaluators[] = {
    {kSplineKind, &SplineKind},
    {kLoessKind, &LoessKind},
    {kRegressionKind, &RegressionKind},
};

}  // namespace

PackErrorCode Interpolate(const InterpCall& call) {
  // An empty vector has no element 0 to read, so it falls through to the same argument 1 error as
  // an unknown kind.
  if (call.v->length > 0)
    for (const Evaluator& e : kEvaluators)
      if (call.v->data[0] == e.kind) return e.evaluate(call);
  return PackError(1, kMsgInvalidFormat);
}

}  // namespace vornp1
