// The control classes drive their controls through messages.
#include <gtest/gtest.h>

#include "platform/mfc/ctrls.h"

namespace {

TEST(ControlClassesTest, WrapTheirControls) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 100, 40), &host, 1));
  edit.SetWindowText("abc");
  // Selects from character 1 up to, not including, 3: the "bc" that ReplaceSel then turns into
  // "Z", which leaves "aZ".
  edit.SetSel(1, 3);
  int a, b;
  edit.GetSel(a, b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  edit.ReplaceSel("Z");
  EXPECT_EQ(edit.GetWindowText(), "aZ");
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 50, 100, 70), &host, 2));
  // The style has no CBS_SORT, so the strings keep the order in which they were added and index 1
  // is "two".
  combo.AddString("one");
  combo.AddString("two");
  combo.SetCurSel(1);
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "two");
  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(110, 0, 290, 90), &host, 3));
  tabs.InsertItem(0, "First");
  tabs.InsertItem(1, "Second");
  EXPECT_EQ(tabs.GetItemCount(), 2);
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS, CRect(110, 100, 290, 190), &host, 4));
  HTREEITEM root = tree.InsertItem("Root");
  HTREEITEM leaf = tree.InsertItem("Leaf", root);
  EXPECT_EQ(tree.GetChildItem(root), leaf);
  EXPECT_EQ(tree.GetItemText(leaf), "Leaf");
  tree.SelectItem(leaf);
  EXPECT_EQ(tree.GetSelectedItem(), leaf);
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_MASK, 0, 1));
  // Add returns the index of the new image, or -1 on failure.
  EXPECT_EQ(images.Add(LoadIcon(nullptr, IDI_APPLICATION)), 0);
  EXPECT_EQ(images.GetImageCount(), 1);
  tabs.SetImageList(&images);
  // Destroys the controls' windows with the host while their objects and the image list that tabs
  // refers to still exist.
  host.DestroyWindow();
}

}  // namespace
