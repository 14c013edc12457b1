// Handles and flags of tree-control items, and the data an item may carry.
#pragma once

#include "base/WinTypes.h"

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

// Insertion places: as the first or the last child, or sorted by text.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))

// Expand actions.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
#define TVE_ACTIONMASK 0x0003
#define TVE_COLLAPSERESET 0x8000

// Item states: bold, expanded, expanded at least once (until a collapse that drops the
// children), and the state image in the four bits from 12 on.
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040
#define TVIS_STATEIMAGEMASK 0xF000
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)

// Messages a tree's window answers, so that a script can walk it as a user would: TVM_GETNEXTITEM
// (wParam TVGN_*, lParam the item), TVM_GETITEMA (lParam a TVITEMA: text and state of hItem),
// TVM_EXPAND (wParam TVE_*, lParam the item), TVM_SELECTITEM (wParam TVGN_CARET, lParam the item)
// and WM_KEYDOWN (wParam the key).
#define TV_FIRST 0x1100
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMA (TV_FIRST + 12)
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_CARET 0x0009
#define TVIF_TEXT 0x0001
#define TVIF_STATE 0x0008

struct TVITEMA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
};

// What an item carries for its owner; the tree deletes it with the item.
class CTreeItemData {
public:
    virtual ~CTreeItemData() = default;
};
