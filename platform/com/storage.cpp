/*
 * Implements storages as a tree of shared nodes in memory, with COM objects as thin handles onto
 * it. A Storage handle looks up or adds child nodes and hands out further Storage or NodeStream
 * handles, so changes made through one handle show at once in the others on the same node. Nothing
 * reaches a disk file until Commit is called on the root handle that holds the path; it flattens
 * the whole tree with Write and replaces the file. Opening goes the other way: the bytes are
 * checked and rebuilt by Read, and the path is attached afterwards.
 */
#include "platform/com/storage.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include "platform/com/com.h"

namespace parvane::com {
namespace {

// Compared with std::string::size(), so it limits the bytes of the converted name. Element applies
// it to names from callers and Read to names from a file.
constexpr size_t kMaxName = 31;
// The eight bytes that open the file form. StorageFromBytes compares all eight, the two trailing
// zeros included, before it parses anything.
constexpr char kMagic[8] = {'P', 'V', 'S', 'T', 'G', '1', 0, 0};

// One element of the tree, either a storage or a stream. Handles hold it by shared_ptr, so a node
// removed from its parent lives on while a handle still uses it.
struct Node {
  bool is_storage = true;
  CLSID clsid = GUID_NULL;
  // Null for a storage. A stream node must have it set, because Write, Clone and NodeStream
  // dereference it without a test.
  std::shared_ptr<std::vector<unsigned char>> bytes;  // streams
  std::map<std::string, std::shared_ptr<Node>> children;  // lower-case name -> node
  // Must have the same keys as children: Write fetches the spelling with at(), which throws if a
  // key is missing. Code that adds, removes or renames a child has to update both maps.
  std::map<std::string, std::string> names;               // lower-case -> as given
};

// Folds a name to its lookup key, so "Data" and "DATA" meet in one entry. It works byte by byte,
// so letters that take several bytes are not folded as characters.
std::string Key(const std::string& n) {
  std::string k = n;
  for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// A stream over one node's bytes: several opened streams see the same bytes.
class NodeStream final : public Unknown<IStream, Also<ISequentialStream>> {
 public:
  // Shares the vector instead of copying it, which also keeps the data alive if the element is
  // later destroyed or replaced in its storage.
  explicit NodeStream(std::shared_ptr<std::vector<unsigned char>> b) : bytes_(std::move(b)) {}
  STDMETHODIMP Read(void* buf, ULONG size, ULONG* read) override {
    // Seek and SetSize can leave the position beyond the end, so that case is tested before the
    // unsigned subtraction, which would otherwise wrap. With 10 bytes, position 8 and a request
    // for 4, n is 2 and the result is S_FALSE.
    size_t n = pos_ < bytes_->size() ? std::min<size_t>(size, bytes_->size() - pos_) : 0;
    if (n) std::memcpy(buf, bytes_->data() + pos_, n);
    pos_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return n == size ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void* buf, ULONG size, ULONG* written) override {
    // Writing past the end grows the stream first, and resize fills any gap with zeros. With 10
    // bytes and position 15, writing 2 bytes gives a size of 17 with bytes 10 to 14 zero. If
    // memory runs out, the data and the position stay as they were.
    if (pos_ + size > bytes_->size()) {
      try {
        bytes_->resize(pos_ + size);
      } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
      }
    }
    if (size) std::memcpy(bytes_->data() + pos_, buf, size);
    pos_ += size;
    if (written) *written = size;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                                                                            : static_cast<int64_t>(bytes_->size());
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    // The move is signed, and a target beyond the end is accepted without growing the stream. From
    // the end of 10 bytes, a move of -3 gives position 7, while -11 is refused and leaves the
    // position alone.
    int64_t p = base + move.QuadPart;
    if (p < 0) return STG_E_SEEKERROR;
    pos_ = static_cast<size_t>(p);
    if (position) position->QuadPart = pos_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    // Sizes above 4 GiB are refused before resize tries to allocate them. The position is not
    // touched, so after shrinking it may lie past the end.
    if (size.QuadPart > (uint64_t{1} << 32)) return STG_E_INSUFFICIENTMEMORY;
    bytes_->resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
  }
  STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    // Limits the request to what is left after the position, so a caller can pass a huge size to
    // copy the rest of the stream.
    size_t n = pos_ < bytes_->size() ? std::min<uint64_t>(size.QuadPart, bytes_->size() - pos_) : 0;
    ULONG w = 0;
    HRESULT hr = target ? target->Write(bytes_->data() + pos_, static_cast<ULONG>(n), &w) : E_POINTER;
    pos_ += n;
    if (read) read->QuadPart = n;
    if (written) written->QuadPart = w;
    return hr;
  }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = bytes_->size();
    return S_OK;
  }
  STDMETHODIMP Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    // The clone shares the bytes but has its own position, starting at the current one. Writes
    // through either stream are seen by both.
    auto* c = new (std::nothrow) NodeStream(bytes_);
    if (!c) return E_OUTOFMEMORY;
    c->pos_ = pos_;
    *out = c;
    return S_OK;
  }

 private:
  std::shared_ptr<std::vector<unsigned char>> bytes_;
  size_t pos_ = 0;
};

// Low byte first, whatever the byte order of the host. Put32 and Put64 build on this, and the
// Reader methods U16, U32 and U64 undo it.
void Put16(std::vector<unsigned char>& o, uint32_t v) {
  o.push_back(static_cast<unsigned char>(v));
  o.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}
void Put64(std::vector<unsigned char>& o, uint64_t v) {
  Put32(o, static_cast<uint32_t>(v));
  Put32(o, static_cast<uint32_t>(v >> 32));
}

// Appends one storage and everything below it, depth first. An empty storage takes 20 bytes, 16
// for the class and 4 for the count. Any change to this layout has to be matched in Read.
void Write(const Node& n, std::vector<unsigned char>& o) {
  // A storage: its class, its child count, then each child: kind, name, body.
  o.insert(o.end(), reinterpret_cast<const unsigned char*>(&n.clsid), reinterpret_cast<const unsigned char*>(&n.clsid) + 16);
  Put32(o, static_cast<uint32_t>(n.children.size()));
  for (auto& [k, c] : n.children) {
    const std::string& name = n.names.at(k);
    o.push_back(c->is_storage ? 1 : 2);
    Put16(o, static_cast<uint32_t>(name.size()));
    o.insert(o.end(), name.begin(), name.end());
    if (c->is_storage) {
      Write(*c, o);
    } else {
      Put64(o, c->bytes->size());
      o.insert(o.end(), c->bytes->begin(), c->bytes->end());
    }
  }
}

// A bounds-checked cursor over bytes owned by the caller, which must outlive it. A failed call
// ends the whole parse, so callers do not try to resume from the cursor.
struct Reader {
  const std::vector<unsigned char>& b;
  size_t i = 0;
  // Relies on i never passing the end. Subtracting on this side, rather than adding n to i, keeps
  // a huge n taken from the file from wrapping around and passing the test.
  bool Need(size_t n) const { return n <= b.size() - i; }
  bool Get(void* out, size_t n) {
    if (!Need(n)) return false;
    std::memcpy(out, b.data() + i, n);
    i += n;
    return true;
  }
  bool U16(uint32_t* v) {
    unsigned char x[2];
    if (!Get(x, 2)) return false;
    *v = x[0] | (x[1] << 8);
    return true;
  }
  bool U32(uint32_t* v) {
    uint32_t lo, hi;
    if (!U16(&lo) || !U16(&hi)) return false;
    *v = lo | (hi << 16);
    return true;
  }
  bool U64(uint64_t* v) {
    uint32_t lo, hi;
    if (!U32(&lo) || !U32(&hi)) return false;
    *v = lo | (static_cast<uint64_t>(hi) << 32);
    return true;
  }
};

// Rebuilds what Write produced, filling a node supplied by the caller. On false the node may be
// partly filled, so the caller has to discard it.
bool Read(Reader& r, Node* n, int depth) {
  // Bounds the recursion for input that nests deeply. The root is depth 0, so 32 levels of
  // sub-storages below it are accepted.
  if (depth > 32) return false;
  if (!r.Get(&n->clsid, 16)) return false;
  uint32_t count;
  if (!r.U32(&count)) return false;
  // The count comes from the file but nothing is reserved for it. Each turn must consume bytes or
  // fail, so a count that is too large ends when the data runs out.
  for (uint32_t k = 0; k < count; ++k) {
    unsigned char kind;
    uint32_t len;
    if (!r.Get(&kind, 1) || (kind != 1 && kind != 2) || !r.U16(&len) || len == 0 || len > kMaxName || !r.Need(len))
      return false;
    std::string name(reinterpret_cast<const char*>(r.b.data() + r.i), len);
    r.i += len;
    auto c = std::make_shared<Node>();
    c->is_storage = kind == 1;
    if (c->is_storage) {
      if (!Read(r, c.get(), depth + 1)) return false;
    } else {
      uint64_t size;
      if (!r.U64(&size) || !r.Need(size)) return false;  // sizes checked before anything is allocated
      c->bytes = std::make_shared<std::vector<unsigned char>>(r.b.begin() + static_cast<long>(r.i),
                                                             r.b.begin() + static_cast<long>(r.i + size));
      r.i += size;
    }
    // Two names that differ only in case would share one key and the later would silently replace
    // the earlier, so such input is rejected.
    if (n->children.count(Key(name))) return false;
    n->children[Key(name)] = c;
    n->names[Key(name)] = name;
  }
  return true;
}

// A handle onto one storage node. Handles for sub-storages get an empty path and the same root.
class Storage final : public Unknown<IStorage> {
 public:
  Storage(std::shared_ptr<Node> node, std::string path, std::shared_ptr<Node> root)
      : node_(std::move(node)), path_(std::move(path)), root_(std::move(root)) {}
  // Checks a caller's name and yields both its lookup key and its spelling as given. Methods that
  // take an element name go through here first, so a bad name is refused before the tree changes.
  HRESULT Element(LPCOLESTR name, std::string* key, std::string* given) {
    if (!name) return STG_E_INVALIDPOINTER;
    *given = Utf8(name);
    if (given->empty() || given->size() > kMaxName || given->find_first_of("\\/:!") != std::string::npos)
      return STG_E_INVALIDNAME;
    *key = Key(*given);
    return S_OK;
  }
  STDMETHODIMP CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::string key, given;
    if (HRESULT hr = Element(name, &key, &given); FAILED(hr)) return hr;
    auto it = node_->children.find(key);
    if (it != node_->children.end()) {
      // With STGM_CREATE an existing element of this name is replaced, be it a stream or a whole
      // sub-storage. Streams already open on the old one keep its bytes and no longer affect the
      // tree.
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      node_->children.erase(it);
    }
    auto n = std::make_shared<Node>();
    n->is_storage = false;
    n->bytes = std::make_shared<std::vector<unsigned char>>();
    node_->children[key] = n;
    node_->names[key] = given;
    *out = new NodeStream(n->bytes);
    return S_OK;
  }
  STDMETHODIMP OpenStream(LPCOLESTR name, void*, DWORD, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::string key, given;
    if (HRESULT hr = Element(name, &key, &given); FAILED(hr)) return hr;
    auto it = node_->children.find(key);
    // A sub-storage of that name counts as not found, just as OpenStorage does not find a stream.
    if (it == node_->children.end() || it->second->is_storage) return STG_E_FILENOTFOUND;
    *out = new NodeStream(it->second->bytes);
    return S_OK;
  }
  STDMETHODIMP CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStorage** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::string key, given;
    if (HRESULT hr = Element(name, &key, &given); FAILED(hr)) return hr;
    if (node_->children.count(key) && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    auto n = std::make_shared<Node>();
    node_->children[key] = n;
    node_->names[key] = given;
    *out = new Storage(n, "", root_);
    return S_OK;
  }
  STDMETHODIMP OpenStorage(LPCOLESTR name, IStorage*, DWORD, void*, DWORD, IStorage** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::string key, given;
    if (HRESULT hr = Element(name, &key, &given); FAILED(hr)) return hr;
    auto it = node_->children.find(key);
    if (it == node_->children.end() || !it->second->is_storage) return STG_E_FILENOTFOUND;
    *out = new Storage(it->second, "", root_);
    return S_OK;
  }
  STDMETHODIMP CopyTo(DWORD, const IID*, void*, IStorage* dest) override {
    // The copy reaches into the target's node directly, so only this class will do as a target. A
    // null pointer and another implementation of IStorage both end in the error below.
    auto* d = dynamic_cast<Storage*>(dest);
    if (!d) return STG_E_INVALIDPOINTER;
    for (auto& [k, c] : node_->children) {
      // Merges into the target: a child with the same key is replaced and the target's other
      // children stay. The deep copy keeps later writes on one side from showing on the other.
      d->node_->children[k] = Clone(*c);
      d->node_->names[k] = node_->names[k];
    }
    d->node_->clsid = node_->clsid;
    return S_OK;
  }
  STDMETHODIMP DestroyElement(LPCOLESTR name) override {
    std::string key, given;
    if (HRESULT hr = Element(name, &key, &given); FAILED(hr)) return hr;
    if (!node_->children.erase(key)) return STG_E_FILENOTFOUND;
    node_->names.erase(key);
    return S_OK;
  }
  STDMETHODIMP RenameElement(LPCOLESTR old_name, LPCOLESTR new_name) override {
    std::string ok, og, nk, ng;
    if (HRESULT hr = Element(old_name, &ok, &og); FAILED(hr)) return hr;
    if (HRESULT hr = Element(new_name, &nk, &ng); FAILED(hr)) return hr;
    auto it = node_->children.find(ok);
    if (it == node_->children.end()) return STG_E_FILENOTFOUND;
    // When both names have the same key the entry found is the element itself, so changing "data"
    // to "Data" is allowed and only alters the stored spelling.
    if (nk != ok && node_->children.count(nk)) return STG_E_FILEALREADYEXISTS;
    // Holds the node while its map entry is erased; the iterator is no longer valid after that.
    auto n = it->second;
    node_->children.erase(it);
    node_->names.erase(ok);
    node_->children[nk] = n;
    node_->names[nk] = ng;
    return S_OK;
  }
  STDMETHODIMP Commit(DWORD) override {
    if (path_.empty()) return S_OK;  // sub-storages and memory storages live in their root
    std::vector<unsigned char> bytes(kMagic, kMagic + 8);
    Write(*root_, bytes);
    // Written beside the target and renamed over it only when complete, so a failed write leaves
    // the previous file as it was.
    std::string tmp = path_ + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return STG_E_ACCESSDENIED;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may only be written out by fclose, so its result counts too. It stands first
    // in the condition so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0) {
      std::remove(tmp.c_str());
      return STG_E_WRITEFAULT;
    }
    return S_OK;
  }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP SetClass(REFCLSID clsid) override {
    node_->clsid = clsid;
    return S_OK;
  }
  STDMETHODIMP Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_STORAGE;
    st->clsid = node_->clsid;
    return S_OK;
  }
  // Copying the node copies only pointers to its bytes and children, so both are then replaced by
  // copies of their own, down the whole subtree.
  static std::shared_ptr<Node> Clone(const Node& n) {
    auto c = std::make_shared<Node>(n);
    if (!n.is_storage) c->bytes = std::make_shared<std::vector<unsigned char>>(*n.bytes);
    for (auto& [k, ch] : c->children) ch = Clone(*ch);
    return c;
  }
  std::shared_ptr<Node> node_;
  // Set only on the handle of a file's root; when it is empty, Commit succeeds without writing
  // anything.
  std::string path_;
  std::shared_ptr<Node> root_;
};

}  // namespace

HRESULT CreateMemoryStorage(IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  auto root = std::make_shared<Node>();
  *out = new (std::nothrow) Storage(root, "", root);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Starts from the handle's own node, not its root, so a sub-storage yields just its subtree as a
// complete image. An empty storage gives 28 bytes: 8 of magic, 16 of class and 4 of count.
HRESULT StorageBytes(IStorage* storage, std::vector<unsigned char>* out) {
  auto* s = dynamic_cast<Storage*>(storage);
  if (!s || !out) return E_INVALIDARG;
  out->assign(kMagic, kMagic + 8);
  Write(*s->node_, *out);
  return S_OK;
}

HRESULT StorageFromBytes(const std::vector<unsigned char>& bytes, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 8) != 0) return E_FAIL;
  auto root = std::make_shared<Node>();
  Reader r{bytes, 8};
  // The tree must end exactly at the last byte, so trailing data is rejected as well as truncated
  // data.
  if (!Read(r, root.get(), 0) || r.i != bytes.size()) return E_FAIL;
  *out = new (std::nothrow) Storage(root, "", root);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace parvane::com

using namespace parvane::com;

HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD, IStorage** out) {
  if (!out || !path) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  std::string p = Utf8(path);
  if (!(mode & STGM_CREATE)) {
    // Without STGM_CREATE a file that can be opened for reading is left alone and reported as
    // existing.
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
      std::fclose(f);
      return STG_E_FILEALREADYEXISTS;
    }
  }
  auto root = std::make_shared<Node>();
  auto* s = new (std::nothrow) Storage(root, p, root);
  if (!s) return E_OUTOFMEMORY;
  // Writes the empty tree straight away, so a path that cannot be written fails here and not at
  // the caller's first Commit.
  HRESULT hr = s->Commit(0);  // the file exists from now on
  if (FAILED(hr)) {
    s->Release();
    return hr;
  }
  *out = s;
  return S_OK;
}

HRESULT StgOpenStorage(LPCOLESTR path, IStorage*, DWORD, void*, DWORD, IStorage** out) {
  if (!out || !path) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  std::string p = Utf8(path);
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return STG_E_FILENOTFOUND;
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  IStorage* mem = nullptr;
  HRESULT hr = StorageFromBytes(bytes, &mem);
  // Any failure to rebuild the tree is reported as a bad header, a lack of memory included.
  if (FAILED(hr)) return STG_E_INVALIDHEADER;
  // The static cast holds because StorageFromBytes creates nothing but Storage objects. The path
  // is added only now, which makes Commit on this handle write back to the file.
  auto* s = static_cast<Storage*>(mem);
  s->path_ = p;
  *out = s;
  return S_OK;
}

HRESULT ReadClassStg(IStorage* storage, CLSID* out) {
  if (!storage || !out) return E_INVALIDARG;
  STATSTG st;
  // Asks for no name, so there is no name string to free afterwards. The caller's CLSID is written
  // only on success.
  HRESULT hr = storage->Stat(&st, STATFLAG_NONAME);
  if (SUCCEEDED(hr)) *out = st.clsid;
  return hr;
}
HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid) { return storage ? storage->SetClass(clsid) : E_INVALIDARG; }
