// An ordered list of widget pointers with 1-based places, and broadcasts over its members from
// the last to the first. The list does not own its widgets.
#pragma once

#include <cstdint>

#include "foundation/dyn_arr.h"

class Widget2D;

class WidgetList {
 public:
  static constexpr int GROWTH = 5;

  WidgetList();
  ~WidgetList();
  WidgetList(const WidgetList&) = delete;
  WidgetList& operator=(const WidgetList&) = delete;

  // Inserts the widget before or after `other`; appended when `other` is not in the list. A null
  // widget is refused (answers 0).
  int insert_before(Widget2D* widget, const Widget2D* other);
  int insert_after(Widget2D* widget, const Widget2D* other);
  // 0 when the widget is not in the list.
  int remove(const Widget2D* widget);
  void clear();
  // The widget's 1-based place, 0 when absent.
  int find(const Widget2D* widget) const;
  // The widget at a 1-based place, null outside the list.
  Widget2D* at(int place) const;
  int count() const { return items_.count(); }

  // Calls `op` on every member from the last to the first.
  void broadcast(void (*op)(Widget2D& widget));
  // Calls `op` on every member from the last to the first, passing whether an earlier call
  // answered non-zero; answers 1 when any did.
  int broadcast_any(int (*op)(Widget2D& widget, int earlier));

 private:
  mutable DynArr items_;
};
