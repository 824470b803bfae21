// Shared by the file-translation targets: what every table a reader gives
// back must hold, whatever bytes it read.
#pragma once
#include <cstddef>

#include "fuzz/fuzz_check.h"
#include "hosts/filetrans/table.h"

namespace fuzz {

// Every row has every column, and every text cell points at a text.
inline void CheckTable(const statrn::Table& t) {
  FUZZ_CHECK(t.kinds.size() == t.Rows() * static_cast<size_t>(t.columns) &&
                 t.values.size() == t.kinds.size() * t.Stride(),
             "ragged rows");
  for (size_t r = 0; r < t.Rows(); ++r)
    for (size_t c = 0; c < static_cast<size_t>(t.columns); ++c)
      FUZZ_CHECK(t.Kind(r, c) != statrn::Cell::kText || t.Re(r, c) < t.texts.size(), "text index");
}

}  // namespace fuzz
