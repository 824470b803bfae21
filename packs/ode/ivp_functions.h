// Handlers of the initial-value functions. Each runs inside the call frame
// with its arguments fetched and checked into g_args, and fills `result`.
#pragma once
#include "packs/ode/efi_glue.h"

namespace ode {

void HandleRkadapt(EfiValue& result);
void HandleStiffr(EfiValue& result);
void HandleStiffb(EfiValue& result);
void HandleBulstoer(EfiValue& result);
void HandleRkfixed(EfiValue& result);
void HandleRkadaptLower(EfiValue& result);
void HandleStiffrLower(EfiValue& result);
void HandleStiffbLower(EfiValue& result);
void HandleBulstoerLower(EfiValue& result);

}  // namespace ode
