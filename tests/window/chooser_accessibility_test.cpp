// What assistive technology is told about the record chooser: on GTK it reads the toolkit's
// accessibility objects (ATK), which the screen reader gets over the accessibility bus.

#include <string>
#include <vector>

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/odcombo.h>

#include "support/window_test_support.h"

namespace VordaTest {
namespace {

using ChooserAccessibilityTest = WindowTest;

// The names of the accessible objects of this role below `object`, in their order.
void CollectNames(AtkObject* object, AtkRole role, std::vector<std::string>& names) {
  const int count = atk_object_get_n_accessible_children(object);
  for (int i = 0; i < count; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(object, i);
    if (child == nullptr) continue;
    if (atk_object_get_role(child) == role) {
      const char* name = atk_object_get_name(child);
      names.emplace_back(name != nullptr ? name : "");
    }
    CollectNames(child, role, names);
    g_object_unref(child);
  }
}

TEST_F(ChooserAccessibilityTest, TheChooserIsAComboBoxWhoseItemsAreTheRecords) {
  for (const char* file : {"data/log10.log", "data/sub/log3.log", "data/log2.log", "data/log1.log"})
    workspace.PutWorkFile(file, "x\n");
  Press(FindButton(MainPanel(), "Update List"));

  AtkObject* chooser = gtk_widget_get_accessible(RecordChooser()->GetHandle());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(std::string(atk_role_get_name(atk_object_get_role(chooser))), "combo box");
  EXPECT_STREQ(atk_object_get_name(chooser), "Choose Record");

  std::vector<std::string> items;
  CollectNames(chooser, ATK_ROLE_LIST_ITEM, items);
  EXPECT_EQ(items, (std::vector<std::string>{"log1.log", "log2.log", "log10.log", "sub/log3.log"}));
}

}  // namespace
}  // namespace VordaTest
