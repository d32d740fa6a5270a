/*
 * Lays out a parent's children again whenever it is resized. Add stores each child's designed
 * rectangle and its distances to the edges; the event filter passes each new size to Apply. Apply
 * works from the stored values, not from the current geometry, so rounding or clamping in one
 * resize never carries over to the next.
 */
#include "app/anchors.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace mirelund {

namespace {

// Position and length along one axis.
struct Span {
  int start;
  int length;
};

// Works on one axis: near is left or top, far is right or bottom. With start 624, length 25 and
// far distance 23, a size of 772 moves a far-only control to 724.
Span Place(bool near, bool far, int design_start, int design_length, int far_distance, int size) {
  // Stretching stops at zero: start 24 and far distance 23 in a size of 40 would give -7.
  if (near && far) return {design_start, std::max(0, size - far_distance - design_start)};
  if (far) return {size - far_distance - design_length, design_length};
  return {design_start, design_length};
}

}  // namespace

Anchors::Anchors(QWidget* parent, QSize design_size)
    : QObject(parent), parent_(parent), design_size_(design_size) {
  parent_->installEventFilter(this);
}

void Anchors::Add(QWidget* child, Edges edges) {
  const QRect design = child->geometry();
  // Adds x and width because QRect::right() is one less than their sum.
  const QMargins distances(design.left(), design.top(), design_size_.width() - design.x() - design.width(),
                           design_size_.height() - design.y() - design.height());
  anchored_.push_back({child, edges, design, distances});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize) {
    Apply(static_cast<QResizeEvent*>(event)->size());
  }
  // The base class returns false, so the parent still handles its own resize.
  return QObject::eventFilter(watched, event);
}

void Anchors::Apply(QSize size) {
  for (const Anchored& a : anchored_) {
    // The QPointer turns null when the child is destroyed; its entry stays in the list.
    if (a.child.isNull()) continue;
    const Span x = Place(a.edges.testFlag(Edge::Left), a.edges.testFlag(Edge::Right), a.design.x(),
                         a.design.width(), a.distances.right(), size.width());
    const Span y = Place(a.edges.testFlag(Edge::Top), a.edges.testFlag(Edge::Bottom), a.design.y(),
                         a.design.height(), a.distances.bottom(), size.height());
    a.child->setGeometry(x.start, y.start, x.length, y.length);
  }
}

}  // namespace mirelund
