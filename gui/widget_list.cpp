/*
 * Keeps bare widget pointers in a growing array whose items are pointer-sized, so an insertion
 * passes the address of the pointer. Duplicates are not checked; finding and removing act on the
 * first match.
 */
#include "gui/widget_list.h"

WidgetList::WidgetList() {
  items_.init(sizeof(Widget2D*), GROWTH);
}

WidgetList::~WidgetList() {
  items_.free();
}

int WidgetList::find(const Widget2D* widget) const {
  if (!widget) return 0;
  for (int i = 1; i <= items_.count(); ++i)
    if (items_.get_ptr(i) == widget) return i;
  return 0;
}

Widget2D* WidgetList::at(int place) const {
  return static_cast<Widget2D*>(items_.get_ptr(place));
}

int WidgetList::insert_before(Widget2D* widget, const Widget2D* other) {
  if (!widget) return 0;
  // A null neighbour is found at place 0 and therefore means append.
  const int n = find(other);
  if (n)
    items_.insert_at(n, &widget);
  else
    items_.add(&widget);
  return 1;
}

int WidgetList::insert_after(Widget2D* widget, const Widget2D* other) {
  if (!widget) return 0;
  const int n = find(other);
  // Behind the last member there is no place to insert at, so the widget is appended.
  if (n && n < items_.count())
    items_.insert_at(n + 1, &widget);
  else
    items_.add(&widget);
  return 1;
}

int WidgetList::remove(const Widget2D* widget) {
  const int n = find(widget);
  if (!n) return 0;
  items_.del(n);
  return 1;
}

void WidgetList::clear() {
  items_.clear(true);
}

void WidgetList::broadcast(void (*op)(Widget2D& widget)) {
  if (!op) return;
  // Going backwards, an op may remove its own widget without shifting the places still to visit.
  for (int i = items_.count(); i >= 1; --i)
    if (Widget2D* w = at(i)) op(*w);
}

int WidgetList::broadcast_any(int (*op)(Widget2D& widget, int earlier)) {
  if (!op) return 0;
  int any = 0;
  for (int i = items_.count(); i >= 1; --i)
    if (Widget2D* w = at(i))
      if (op(*w, any)) any = 1;
  return any;
}
