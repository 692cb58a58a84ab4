/*
 * Makes a chooser's widget answer assistive technology as a combo box with a list of items.
 * DescribeAsComboBox attaches a ChooserFacts to the widget and gives the widget's class the
 * accessible type built here. When GTK later creates an accessible object, Initialize looks for
 * those facts and sets role and name. ChildCount and RefChild then add one child, an ItemList,
 * which reads the items from the live chooser at each request.
 */
#include "platform/chooser_accessibility.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/odcombo.h>
#include <wx/weakref.h>

// GTK gives every widget of a class the same kind of accessibility object (ATK), and every wx
// window is a widget of one class. So the class gets a kind of its own, which answers exactly
// like GTK's container kind, except for the widgets marked as choosers: those say they are a
// combo box and hold one list more, whose items are the chooser's items.

namespace Vorda::Platform {
namespace {

constexpr const char* kChooserKey = "vorda-chooser";
constexpr const char* kItemListKey = "vorda-chooser-items";

// Owned by the widget, which deletes it through the destroy function given in DescribeAsComboBox.
// The weak reference turns null when the wx window goes, so a widget that outlives it leads to no
// dangling pointer.
struct ChooserFacts {
  wxWeakRef<wxOwnerDrawnComboBox> chooser;
  std::string name;
};

// Null for a widget that was never marked; that is how the shared type tells choosers from other
// windows.
ChooserFacts* FactsOf(GtkWidget* widget) {
  return widget == nullptr ? nullptr
                           : static_cast<ChooserFacts*>(g_object_get_data(G_OBJECT(widget), kChooserKey));
}

ChooserFacts* FactsOf(AtkObject* accessible) {
  return FactsOf(gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)));
}

// --- The list of items ---------------------------------------------------------------

struct ItemList {
  // Must stay the first member: GObject and the casts here treat a pointer to ItemList and one to
  // its AtkObject as the same address.
  AtkObject parent;
  GtkWidget* widget;  // cleared by GTK when the widget goes
};
struct ItemListClass {
  AtkObjectClass parent;
};

// Null once either the widget or the wx window has gone; the list then reports no items.
wxOwnerDrawnComboBox* ChooserOf(AtkObject* list) {
  ChooserFacts* facts = FactsOf(reinterpret_cast<ItemList*>(list)->widget);
  return facts == nullptr ? nullptr : facts->chooser.get();
}

gint ItemCount(AtkObject* list) {
  wxOwnerDrawnComboBox* chooser = ChooserOf(list);
  return chooser == nullptr ? 0 : static_cast<gint>(chooser->GetCount());
}

AtkObject* RefItem(AtkObject* list, gint index) {
  wxOwnerDrawnComboBox* chooser = ChooserOf(list);
  // The negative test comes before the cast, which would turn -1 into a huge unsigned number.
  if (chooser == nullptr || index < 0 || static_cast<unsigned>(index) >= chooser->GetCount())
    return nullptr;
  // Each call makes a new object and hands its only reference to the caller. Its name is a copy of
  // the item's text at this moment.
  auto* item = static_cast<AtkObject*>(g_object_new(ATK_TYPE_OBJECT, nullptr));
  atk_object_set_role(item, ATK_ROLE_LIST_ITEM);
  atk_object_set_name(item, chooser->GetString(static_cast<unsigned>(index)).utf8_str());
  atk_object_set_parent(item, list);
  return item;
}

void FinalizeItemList(GObject* object);

GType ItemListType() {
  // A type name can be registered just once per process, so the static keeps the first result for
  // later calls.
  static const GType type = [] {
    const GTypeInfo info = {
        sizeof(ItemListClass),
        nullptr,
        nullptr,
        [](gpointer klass, gpointer) {
          auto* atk = ATK_OBJECT_CLASS(klass);
          atk->get_n_children = ItemCount;
          atk->ref_child = RefItem;
          G_OBJECT_CLASS(klass)->finalize = FinalizeItemList;
        },
        nullptr,
        nullptr,
        sizeof(ItemList),
        0,
        nullptr,
        nullptr};
    return g_type_register_static(ATK_TYPE_OBJECT, "VordaChooserItemList", &info, GTypeFlags(0));
  }();
  return type;
}

void FinalizeItemList(GObject* object) {
  auto* list = reinterpret_cast<ItemList*>(object);
  // Without this, GTK would later write null into the freed list when the widget goes.
  if (list->widget != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(list->widget), reinterpret_cast<gpointer*>(&list->widget));
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

AtkObject* NewItemList(AtkObject* chooser, GtkWidget* widget) {
  auto* list = static_cast<ItemList*>(g_object_new(ItemListType(), nullptr));
  list->widget = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&list->widget));
  AtkObject* object = &list->parent;
  atk_object_set_role(object, ATK_ROLE_LIST);
  atk_object_set_parent(object, chooser);
  return object;
}

// --- The kind for every wx window -------------------------------------------------------

AtkObjectClass* ContainerClass() {
  // Peeking does not load the class; it is there because the callers run on objects of a derived
  // type, which keeps its parent class loaded.
  return ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER_ACCESSIBLE));
}

void Initialize(AtkObject* object, gpointer data) {
  // GTK's own setup runs first, so that the role it sets does not replace the combo box role.
  ContainerClass()->initialize(object, data);
  if (ChooserFacts* facts = FactsOf(GTK_WIDGET(data))) {
    atk_object_set_role(object, ATK_ROLE_COMBO_BOX);
    atk_object_set_name(object, facts->name.c_str());
  }
}

gint ChildCount(AtkObject* object) {
  const gint own = ContainerClass()->get_n_children(object);
  return FactsOf(object) != nullptr ? own + 1 : own;
}

AtkObject* RefChild(AtkObject* object, gint index) {
  const gint own = ContainerClass()->get_n_children(object);
  // The extra list comes after GTK's own children: with one text field, own is 1, index 0 is the
  // field, index 1 the list, and index 2 goes to GTK's answer for an index out of range.
  if (index < own || FactsOf(object) == nullptr || index > own)
    return ContainerClass()->ref_child(object, index);
  auto* list = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(object), kItemListKey));
  if (list == nullptr) {
    list = NewItemList(object, gtk_accessible_get_widget(GTK_ACCESSIBLE(object)));
    // The accessible object keeps the creating reference and each caller gets one of its own, so
    // repeated requests return the same list.
    g_object_set_data_full(G_OBJECT(object), kItemListKey, list, g_object_unref);
  }
  return ATK_OBJECT(g_object_ref(list));
}

GType WindowAccessibleType() {
  static const GType type = [] {
    // The subtype adds no fields, so its sizes are the parent's, asked for at run time.
    GTypeQuery parent;
    g_type_query(GTK_TYPE_CONTAINER_ACCESSIBLE, &parent);
    const GTypeInfo info = {
        static_cast<guint16>(parent.class_size),
        nullptr,
        nullptr,
        [](gpointer klass, gpointer) {
          auto* atk = ATK_OBJECT_CLASS(klass);
          atk->initialize = Initialize;
          atk->get_n_children = ChildCount;
          atk->ref_child = RefChild;
        },
        nullptr,
        nullptr,
        static_cast<guint16>(parent.instance_size),
        0,
        nullptr,
        nullptr};
    return g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE, "VordaWindowAccessible", &info,
                                  GTypeFlags(0));
  }();
  return type;
}

}  // namespace

void DescribeAsComboBox(wxOwnerDrawnComboBox* chooser, const std::string& name) {
  GtkWidget* widget = chooser->GetHandle();
  // The facts must be in place before the accessible object is created, since Initialize reads
  // them just once.
  g_object_set_data_full(G_OBJECT(widget), kChooserKey, new ChooserFacts{chooser, name},
                         [](gpointer facts) { delete static_cast<ChooserFacts*>(facts); });
  // This changes the whole widget class, so unmarked windows created later get this type as well.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(widget), WindowAccessibleType());
}

}  // namespace Vorda::Platform
