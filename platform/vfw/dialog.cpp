// The compressor dialog, answered by a script, and the version query.
#include <deque>
#include "platform/vfw/vfw.h"

namespace {
std::deque<std::optional<parvane::vfw::CompressorAnswer>> g_answers;
std::vector<parvane::vfw::ShownCompressorDialog> g_shown;
DWORD g_version = 0x010A0000u | 0x0000u;
}  // namespace

namespace parvane::vfw {
void ScriptCompressorChoices(std::vector<std::optional<CompressorAnswer>> answers) {
  g_answers.assign(answers.begin(), answers.end());
}
const std::vector<ShownCompressorDialog>& ShownCompressorDialogs() { return g_shown; }
void ClearShownCompressorDialogs() { g_shown.clear(); }
void SetVideoVersion(DWORD version) { g_version = version; }
}  // namespace parvane::vfw

DWORD VideoForWindowsVersion() { return g_version; }

// OK with an installed compressor fills the record and opens the
// compressor; OK with one that cannot be opened leaves the record marked
// invalid; Cancel leaves the record as it was.
BOOL ICCompressorChoose(HWND parent, UINT flags, const void*, void*, COMPVARS* vars, const char* title) {
  std::optional<parvane::vfw::CompressorAnswer> answer;
  if (!g_answers.empty()) {
    answer = g_answers.front();
    g_answers.pop_front();
  }
  g_shown.push_back({title ? title : "", parent, answer.has_value()});
  if (!vars || !answer) return FALSE;
  vars->fccType = ICTYPE_VIDEO;
  vars->fccHandler = answer->handler;
  vars->lQ = answer->quality;
  if (flags & ICMF_CHOOSE_KEYFRAME) vars->lKey = answer->key_every;
  vars->hic = ICOpen(ICTYPE_VIDEO, answer->handler, ICMODE_COMPRESS);
  if (vars->hic)
    vars->dwFlags |= ICMF_COMPVARS_VALID;
  else
    vars->dwFlags &= ~ICMF_COMPVARS_VALID;
  return vars->hic != nullptr;
}

void ICCompressorFree(COMPVARS* vars) {
  if (!vars) return;
  if (vars->hic) ICClose(vars->hic);
  vars->hic = nullptr;
}
