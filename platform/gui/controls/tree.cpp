/*
 * Keeps a tree of text items, draws its open part as rows of equal height and turns messages,
 * clicks and keys into changes of it. The nodes map owns the items under made-up handles, while
 * parent and children are plain pointers between them; root is a hidden member that is never in
 * the map. Rows() flattens the expanded part into a list, and painting, hit testing and key
 * movement rely on its order. User selection and TVM_SELECTITEM meet in Select, and opening or
 * closing by message, mouse or key in Expand; both notify the parent.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

// children does not own: a node lives as long as its entry in Tree::nodes, so whoever erases that
// entry must first unlink the node from its parent.
struct Node {
  HTREEITEM handle = nullptr;
  Node* parent = nullptr;
  std::vector<Node*> children;
  std::string text;
  // children_flag lets an item show a button before it has children, so that they can be added
  // when it is opened.
  int image = 0, selected_image = 0, children_flag = 0;
  LPARAM param = 0;
  UINT state = 0;
};

struct Tree : Control {
  Node root;
  std::map<uintptr_t, std::unique_ptr<Node>> nodes;
  // Handles count up by 16, so 0x1000 is followed by 0x1010, and deletion does not give them back.
  // A stale handle is therefore just not found in the map, where a raw pointer would be dangling.
  uintptr_t next = 0x1000;
  // Must point to a live node or be null; Remove clears it when its node goes.
  Node* caret = nullptr;
  HIMAGELIST images = nullptr;
  int indent = 19, top_index = 0;

  // Null and TVI_ROOT both give the hidden root, and only an unknown handle gives nullptr. Callers
  // that need a real item have to rule out &root themselves.
  Node* Get(HTREEITEM h) {
    if (h == TVI_ROOT || !h) return &root;
    auto it = nodes.find(reinterpret_cast<uintptr_t>(h));
    return it == nodes.end() ? nullptr : it->second.get();
  }
  int ItemHeight() {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(hwnd, dc);
    int iw = 0, ih = 0;
    if (images) ImageList_GetIconSize(images, &iw, &ih);
    // Cannot be zero, since the image part alone is at least 1; HitAt divides by it.
    return std::max<int>(tm.tmHeight + 2, ih + 1);
  }
  // Visible rows in order, with their depth.
  void Rows(Node* n, int depth, std::vector<std::pair<Node*, int>>& out) {
    for (Node* c : n->children) {
      out.push_back({c, depth});
      // Children of a closed node are left out, even if they are marked expanded themselves, and
      // that mark returns to use when the parent is reopened.
      if (c->state & TVIS_EXPANDED) Rows(c, depth + 1, out);
    }
  }
  std::vector<std::pair<Node*, int>> Rows() {
    std::vector<std::pair<Node*, int>> v;
    Rows(&root, 0, v);
    return v;
  }
  // With TVS_LINESATROOT top-level items move one step in, which makes room for their line and
  // button. At an indent of 19, depth 0 gives 19 with the style and 0 without it.
  int Indent(int depth) const { return (depth + ((Style() & TVS_LINESATROOT) ? 1 : 0)) * indent; }
  void Fill(Node* n, const TVITEM& it) {
    if ((it.mask & TVIF_TEXT) && it.pszText && it.pszText != LPSTR_TEXTCALLBACK) n->text = it.pszText;
    if (it.mask & TVIF_IMAGE) n->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) n->selected_image = it.iSelectedImage;
    if (it.mask & TVIF_PARAM) n->param = it.lParam;
    if (it.mask & TVIF_CHILDREN) n->children_flag = it.cChildren;
    // Only the bits in stateMask change: a mask of TVIS_EXPANDED with state 0 closes the item and
    // leaves its TVIS_SELECTED alone.
    if (it.mask & TVIF_STATE) n->state = (n->state & ~it.stateMask) | (it.state & it.stateMask);
  }
  // Takes out n and everything below it. It must not be called with the root, which has no parent
  // to be unlinked from.
  void Remove(Node* n) {
    // Loops over a copy because each call erases its node from n->children, which would invalidate
    // the iterators.
    for (Node* c : std::vector<Node*>(n->children)) Remove(c);
    if (caret == n) caret = nullptr;
    auto& sib = n->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
    // This destroys n, so it has to be the last step.
    nodes.erase(reinterpret_cast<uintptr_t>(n->handle));
  }
  // A null n clears the selection. caret and the TVIS_SELECTED bits change before the
  // notification, so the parent's handler already sees the new state; n is not used after it, as
  // the handler may delete items.
  void Select(Node* n, UINT action) {
    if (n == caret) return;
    NMTREEVIEW nm{};
    nm.action = action;
    nm.itemOld.hItem = caret ? caret->handle : nullptr;
    nm.itemOld.lParam = caret ? caret->param : 0;
    nm.itemNew.hItem = n ? n->handle : nullptr;
    nm.itemNew.lParam = n ? n->param : 0;
    if (caret) caret->state &= ~TVIS_SELECTED;
    caret = n;
    if (n) n->state |= TVIS_SELECTED;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(&nm.hdr, TVN_SELCHANGED);
  }
  // Returns true only when the state really changed, and only then notifies. Children are not
  // required: the parent can add them while handling TVN_ITEMEXPANDED, and the repaint after it
  // shows them.
  bool Expand(Node* n, UINT code) {
    if (!n || n == &root) return false;
    bool open = n->state & TVIS_EXPANDED;
    // Any code other than expand or collapse toggles.
    bool want = code == TVE_EXPAND ? true : code == TVE_COLLAPSE ? false : !open;
    if (want == open) return false;
    if (want) n->state |= TVIS_EXPANDED;
    else n->state &= ~TVIS_EXPANDED;
    NMTREEVIEW nm{};
    nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
    nm.itemNew.hItem = n->handle;
    nm.itemNew.lParam = n->param;
    Notify(&nm.hdr, TVN_ITEMEXPANDED);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r = Client();
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    SelectObject(dc, Font());
    int h = ItemHeight();
    auto rows = Rows();
    // Without TVS_SHOWSELALWAYS the highlight goes when the focus goes, which is why both focus
    // messages repaint.
    bool show_sel = GetFocus() == hwnd || (Style() & TVS_SHOWSELALWAYS);
    for (size_t i = static_cast<size_t>(top_index); i < rows.size(); ++i) {
      int y = static_cast<int>(i - top_index) * h;
      if (y >= r.bottom) break;
      Node* n = rows[i].first;
      int x = Indent(rows[i].second);
      bool has_kids = !n->children.empty() || n->children_flag;
      // x is 0 for top-level items without TVS_LINESATROOT, so there is no room at their left for
      // a line or button.
      if ((Style() & TVS_HASLINES) && x > 0) {
        HPEN dot = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ op = SelectObject(dc, dot);
        MoveToEx(dc, x - indent / 2, y + h / 2, nullptr);
        LineTo(dc, x, y + h / 2);
        // The pen must be out of the DC before it is deleted.
        SelectObject(dc, op);
        DeleteObject(dot);
      }
      if ((Style() & TVS_HASBUTTONS) && has_kids && x > 0) {
        // A square of 9 by 9 centred half an indent left of the item: with x = 19 and indent 19 it
        // runs from 6 to 15.
        RECT b{x - indent / 2 - 4, y + h / 2 - 4, x - indent / 2 + 5, y + h / 2 + 5};
        FillRect(dc, &b, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT minus{b.left + 2, y + h / 2, b.right - 2, y + h / 2 + 1};
        FillRect(dc, &minus, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The horizontal bar is there in both states; the upright one turns it into a plus for a
        // closed item.
        if (!(n->state & TVIS_EXPANDED)) {
          RECT plus{x - indent / 2, b.top + 2, x - indent / 2 + 1, b.bottom - 2};
          FillRect(dc, &plus, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
      }
      if (images) {
        int iw, ih;
        ImageList_GetIconSize(images, &iw, &ih);
        ImageList_Draw(images, n == caret ? n->selected_image : n->image, dc, x + 1, y + (h - ih) / 2, ILD_TRANSPARENT);
        x += iw + 3;
      }
      SIZE sz = TextSize(dc, n->text);
      RECT tr{x, y, x + sz.cx + 4, y + h};
      bool sel = n == caret && show_sel;
      if (sel) FillRect(dc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      TextOut(dc, x + 2, y + (h - sz.cy) / 2, n->text.c_str(), static_cast<int>(n->text.size()));
    }
    EndPaint(hwnd, &ps);
  }
  // Finds the row by division and the part of it by x. With indent 19 and x = 38, 19 to 37 is the
  // button column, 38 onwards counts as label even past the end of the text, and anything below 19
  // is indent. The column counts as button whether or not one is drawn.
  Node* HitAt(POINT p, UINT* flags) {
    int h = ItemHeight();
    auto rows = Rows();
    int i = top_index + p.y / h;
    *flags = TVHT_NOWHERE;
    // Integer division rounds towards zero, so a point slightly above the window would land in the
    // top row without the p.y test.
    if (p.y < 0 || i < 0 || i >= static_cast<int>(rows.size())) return nullptr;
    Node* n = rows[i].first;
    int x = Indent(rows[i].second);
    if (p.x < x && p.x >= x - indent) *flags = TVHT_ONITEMBUTTON;
    else if (p.x >= x) *flags = TVHT_ONITEMLABEL;
    else *flags = 0x0008;  // TVHT_ONITEMINDENT
    return n;
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_PAINT: Paint(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_GETDLGCODE: return 0x0001 | 0x0080;
      case TVM_INSERTITEM: {
        auto* is = reinterpret_cast<const TVINSERTSTRUCT*>(l);
        if (!is) return 0;
        Node* parent = Get(is->hParent);
        if (!parent) return 0;
        auto n = std::make_unique<Node>();
        n->handle = reinterpret_cast<HTREEITEM>(next);
        next += 16;
        n->parent = parent;
        Fill(n.get(), is->item);
        auto& sib = parent->children;
        auto at = sib.end();
        if (is->hInsertAfter == TVI_FIRST) {
          at = sib.begin();
        } else if (is->hInsertAfter == TVI_SORT) {
          // Goes before the first sibling that sorts after it, ignoring case, so equal texts keep
          // the order of insertion. The result is sorted only if the siblings already were.
          at = std::find_if(sib.begin(), sib.end(), [&](Node* o) { return strcasecmp(o->text.c_str(), n->text.c_str()) > 0; });
        } else if (is->hInsertAfter != TVI_LAST) {
          auto f = std::find_if(sib.begin(), sib.end(), [&](Node* o) { return o->handle == is->hInsertAfter; });
          // If the named sibling is not under this parent, at stays at the end and the item is
          // appended.
          if (f != sib.end()) at = f + 1;
        }
        // Taken before the move into the map, after which n is empty.
        Node* raw = n.get();
        sib.insert(at, raw);
        nodes[reinterpret_cast<uintptr_t>(raw->handle)] = std::move(n);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(raw->handle);
      }
      case TVM_DELETEITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(l);
        // Null and TVI_ROOT clear the whole tree; the root itself stays, so only its children are
        // removed.
        if (h == TVI_ROOT || !h) {
          for (Node* c : std::vector<Node*>(root.children)) Remove(c);
        } else {
          Node* n = Get(h);
          if (!n) return FALSE;
          Remove(n);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      // The mask keeps the expand, collapse or toggle code and drops higher flag bits. An unknown
      // handle arrives as null, which Expand turns down.
      case TVM_EXPAND: return Expand(Get(reinterpret_cast<HTREEITEM>(l)), static_cast<UINT>(w) & 3);
      case TVM_GETCOUNT: return static_cast<LRESULT>(nodes.size());
      case TVM_GETINDENT: return indent;
      case TVM_SETINDENT: indent = std::max(1, static_cast<int>(w)); InvalidateRect(hwnd, nullptr, TRUE); return 0;
      case TVM_SETIMAGELIST: {
        HIMAGELIST old = images;
        images = reinterpret_cast<HIMAGELIST>(l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
      }
      case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images);
      case TVM_GETNEXTITEM: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(l));
        auto handle = [](Node* x) { return reinterpret_cast<LRESULT>(x ? x->handle : nullptr); };
        switch (w) {
          case TVGN_ROOT: return handle(root.children.empty() ? nullptr : root.children.front());
          case TVGN_CARET: return handle(caret);
          case TVGN_CHILD: return n && !n->children.empty() ? handle(n->children.front()) : 0;
          // A top-level item reports no parent, so the hidden root does not show through.
          case TVGN_PARENT: return n && n->parent && n->parent != &root ? handle(n->parent) : 0;
          case TVGN_NEXT:
          case TVGN_PREVIOUS: {
            if (!n || !n->parent) return 0;
            auto& sib = n->parent->children;
            auto it = std::find(sib.begin(), sib.end(), n);
            if (w == TVGN_NEXT) return (it + 1 < sib.end()) ? handle(*(it + 1)) : 0;
            return it > sib.begin() ? handle(*(it - 1)) : 0;
          }
          case TVGN_FIRSTVISIBLE: {
            auto rows = Rows();
            return top_index < static_cast<int>(rows.size()) ? handle(rows[top_index].first) : 0;
          }
          case TVGN_NEXTVISIBLE: {
            auto rows = Rows();
            // Written as i + 1 < size because size - 1 would wrap around for an empty list.
            for (size_t i = 0; i + 1 < rows.size(); ++i)
              if (rows[i].first == n) return handle(rows[i + 1].first);
            return 0;
          }
        }
        return 0;
      }
      case TVM_SELECTITEM:
        if (w == TVGN_CARET) {
          HTREEITEM h = reinterpret_cast<HTREEITEM>(l);
          // Null means no selection here, whereas Get would map it to the root, so it is tested
          // first.
          Node* n = h ? Get(h) : nullptr;
          if (h && !n) return FALSE;
          Select(n == &root ? nullptr : n, 0);
          return TRUE;
        }
        return FALSE;
      case TVM_GETITEM:
      case TVM_SETITEM: {
        auto* it = reinterpret_cast<TVITEM*>(l);
        if (!it) return FALSE;
        Node* n = Get(it->hItem);
        if (!n || n == &root) return FALSE;
        if (m == TVM_SETITEM) {
          Fill(n, *it);
          InvalidateRect(hwnd, nullptr, TRUE);
          return TRUE;
        }
        if ((it->mask & TVIF_TEXT) && it->pszText && it->cchTextMax > 0) {
          size_t k = std::min<size_t>(n->text.size(), static_cast<size_t>(it->cchTextMax - 1));
          std::memcpy(it->pszText, n->text.data(), k);
          it->pszText[k] = 0;
        }
        if (it->mask & TVIF_IMAGE) it->iImage = n->image;
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selected_image;
        if (it->mask & TVIF_PARAM) it->lParam = n->param;
        // Real children win over the flag set by the caller.
        if (it->mask & TVIF_CHILDREN) it->cChildren = n->children.empty() ? n->children_flag : 1;
        // An empty stateMask returns all state bits.
        if (it->mask & TVIF_STATE) it->state = n->state & (it->stateMask ? it->stateMask : ~0u);
        return TRUE;
      }
      case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r) return FALSE;
        HTREEITEM h;
        // The caller passes the item handle in the first bytes of the rectangle that receives the
        // answer, so it must be copied out before *r is written. Items under a closed parent have
        // no row and give FALSE.
        std::memcpy(&h, r, sizeof h);
        auto rows = Rows();
        int ih = ItemHeight();
        for (size_t i = 0; i < rows.size(); ++i)
          if (rows[i].first->handle == h) {
            int y = static_cast<int>(i) - top_index;
            RECT c = Client();
            *r = {w ? Indent(rows[i].second) : 0, y * ih, c.right, (y + 1) * ih};
            return TRUE;
          }
        return FALSE;
      }
      case TVM_HITTEST: {
        auto* ht = reinterpret_cast<TVHITTESTINFO*>(l);
        if (!ht) return 0;
        Node* n = HitAt(ht->pt, &ht->flags);
        ht->hItem = n ? n->handle : nullptr;
        return reinterpret_cast<LRESULT>(ht->hItem);
      }
      case TVM_ENSUREVISIBLE: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(l));
        // Sets the bit directly, so unlike Expand it sends no TVN_ITEMEXPANDED for the ancestors
        // it opens.
        for (Node* p = n ? n->parent : nullptr; p && p != &root; p = p->parent) p->state |= TVIS_EXPANDED;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      case TVM_SORTCHILDREN: {
        Node* n = Get(reinterpret_cast<HTREEITEM>(l));
        if (!n) return FALSE;
        // Sorts one level only, ignoring case; the stable sort keeps equal texts in their present
        // order.
        std::stable_sort(n->children.begin(), n->children.end(),
                         [](Node* a, Node* b) { return strcasecmp(a->text.c_str(), b->text.c_str()) < 0; });
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        UINT flags;
        Node* n = HitAt({GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &flags);
        if (n && flags == TVHT_ONITEMBUTTON) {
          Expand(n, TVE_TOGGLE);
        } else if (n) {
          Select(n, 1);  // TVC_BYMOUSE
          if (m == WM_LBUTTONDBLCLK) {
            NMHDR nm{};
            // A nonzero answer to NM_DBLCLK means the parent dealt with it, and the item is not
            // toggled.
            if (!Notify(&nm, NM_DBLCLK)) Expand(n, TVE_TOGGLE);
          }
        }
        return 0;
      }
      case WM_LBUTTONUP: {
        NMHDR nm{};
        Notify(&nm, NM_CLICK);
        return 0;
      }
      case WM_RBUTTONDOWN: return 0;
      case WM_RBUTTONUP: {
        NMHDR nm{};
        if (!Notify(&nm, NM_RCLICK)) return DefWindowProc(hwnd, m, w, l);
        return 0;
      }
      case WM_KEYDOWN: {
        auto rows = Rows();
        // Stays -1 when there is no caret or it lies under a closed parent. Down then selects row
        // 0 and Up does nothing.
        int i = -1;
        for (size_t k = 0; k < rows.size(); ++k)
          if (rows[k].first == caret) i = static_cast<int>(k);
        if (w == VK_DOWN && i + 1 < static_cast<int>(rows.size())) Select(rows[i + 1].first, 2);
        if (w == VK_UP && i > 0) Select(rows[i - 1].first, 2);
        if (w == VK_RIGHT && caret) Expand(caret, TVE_EXPAND);
        if (w == VK_LEFT && caret) Expand(caret, TVE_COLLAPSE);
        return 0;
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT TreeProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Tree>(h, m, w, l); }

}  // namespace parvane::gui::detail
