// Paradox tables through pxlib.
extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "hosts/filetrans/table.h"

namespace statrn {
namespace {

// Copies tables to and from Paradox files, converting each field according to its type code. The
// handler below swallows pxlib's messages, so return values are the only sign of failure and each
// call that can fail is tested by its result. Both functions hold the document in a Doc, which
// releases it on every return. Records pass through one flat buffer in which the fields lie end to
// end.
void Quiet(pxdoc_t*, int, const char*, void*) {}  // failures are answered by value

// Owns a pxlib document. `open` must be set only once a file has been opened or created, because
// the destructor uses it to decide whether to close before deleting.
struct Doc {
  pxdoc_t* px = PX_new2(Quiet, nullptr, nullptr, nullptr);
  bool open = false;
  ~Doc() {
    if (!px) return;
    if (open) PX_close(px);
    PX_delete(px);
  }
};

}  // namespace

std::string ReadParadox(const std::string& path, Table& out) {
  out = Table{};
  Doc d;
  if (!d.px || PX_open_file(d.px, path.c_str()) < 0) return "The file is not a Paradox table.";
  d.open = true;
  int fields = PX_get_num_fields(d.px), records = PX_get_num_records(d.px), size = PX_get_recordsize(d.px);
  pxfield_t* f = PX_get_fields(d.px);
  // At most 2^28 cells (268435456) are accepted. A positive record size is needed for the buffer
  // below.
  if (fields < 0 || records < 0 || size <= 0 || !f ||
      static_cast<uint64_t>(fields) * static_cast<uint64_t>(records) > (uint64_t{1} << 28))
    return "The Paradox table is damaged.";
  out.columns = fields;
  for (int i = 0; i < fields; ++i) out.names.emplace_back(f[i].px_fname ? f[i].px_fname : "");
  std::vector<char> buf(static_cast<size_t>(size));
  out.Resize(static_cast<size_t>(records));
  for (int r = 0; r < records; ++r) {
    if (!PX_get_record(d.px, r, buf.data())) return "A record of the Paradox table cannot be read.";
    // Fields have no stored positions; each starts where the one before ended. An 8-byte number
    // followed by a 4-byte long puts them at 0 and 8, and the next field at 12.
    int offset = 0;
    for (int i = 0; i < fields; ++i) {
      int len = f[i].px_flen;
      // Tested before the pointer is formed, since the lengths come from the file and may not add
      // up to its record size.
      if (len < 0 || offset + len > size) return "The Paradox table is damaged.";
      char* at = buf.data() + offset;
      // Advanced before the type is looked at, so a field of a type not handled below is stepped
      // over and its cell stays unset.
      offset += len;
      if (f[i].px_ftype == pxfNumber || f[i].px_ftype == 0x05 /* currency */) {
        double v;
        // Only a positive result means that a value is there. A null field leaves `v` unset, so it
        // must not be stored.
        if (PX_get_data_double(d.px, at, len, &v) > 0) out.SetNumber(r, i, v);
      } else if (f[i].px_ftype == pxfLong || f[i].px_ftype == 0x16 /* autoincrement */) {
        long v;
        if (PX_get_data_long(d.px, at, len, &v) > 0) out.SetNumber(r, i, static_cast<double>(v));
      } else if (f[i].px_ftype == pxfShort) {
        short v;
        if (PX_get_data_short(d.px, at, len, &v) > 0) out.SetNumber(r, i, v);
      } else if (f[i].px_ftype == pxfAlpha) {
        char* s = nullptr;
        if (PX_get_data_alpha(d.px, at, len, &s) > 0 && s) {
          out.SetText(r, i, s);
          // The string was allocated by pxlib for this call, so it goes back through the
          // document's own allocator.
          d.px->free(d.px, s);
        }
      }
    }
  }
  return {};
}

std::string WriteParadox(const std::string& path, const Table& table) {
  Doc d;
  if (!d.px) return "The Paradox table could not be made.";
  // pxlib takes over the field list and frees it with the document.
  auto* f = static_cast<pxfield_t*>(d.px->malloc(d.px, sizeof(pxfield_t) * table.columns, "fields"));
  if (!f) return "The Paradox table could not be made.";
  for (int32_t c = 0; c < table.columns; ++c) {
    std::string name = "V" + std::to_string(c + 1);
    f[c].px_fname = static_cast<char*>(d.px->malloc(d.px, name.size() + 1, "name"));
    std::memcpy(f[c].px_fname, name.c_str(), name.size() + 1);
    f[c].px_ftype = pxfNumber;
    f[c].px_flen = 8;
    f[c].px_fdc = 0;
  }
  if (PX_create_file(d.px, f, table.columns, path.c_str(), pxfFileTypNonIndexDB) < 0)
    return "The Paradox table could not be created.";
  d.open = true;
  // Every field is an 8-byte number, so column c starts at 8 * c: the third column (c = 2) takes
  // bytes 16 to 23.
  std::vector<char> buf(static_cast<size_t>(table.columns) * 8);
  for (size_t r = 0; r < table.Rows(); ++r) {
    std::memset(buf.data(), 0, buf.size());  // zero bytes: an empty field
    for (int32_t c = 0; c < table.columns; ++c)
      if (table.Kind(r, c) == Cell::kNumber) PX_put_data_double(d.px, buf.data() + 8 * c, 8, table.Re(r, c));
    if (PX_put_record(d.px, buf.data()) < 0) return "A record of the Paradox table could not be written.";
  }
  return {};
}

}  // namespace statrn
