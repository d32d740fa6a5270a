#ifndef MIRELUND_APP_ANCHORS_H_
#define MIRELUND_APP_ANCHORS_H_

#include <QFlags>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <vector>

namespace mirelund {

// The edges of a control that keep their distance to the same edge of its parent's client area.
enum class Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Edges, Edge)
Q_DECLARE_OPERATORS_FOR_FLAGS(Edges)

// Moves and sizes the anchored children of one widget whenever that widget is resized.
// A control anchored on both sides of an axis stretches along it; on one side only, it moves
// with that side; an axis without an anchored side keeps its position and size.
class Anchors : public QObject {
  Q_OBJECT

 public:
  // parent's client area is designed at design_size; children are placed for that size.
  Anchors(QWidget* parent, QSize design_size);

  // Anchors child by edges, from its current geometry within the designed client area.
  void Add(QWidget* child, Edges edges);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Anchored {
    QPointer<QWidget> child;
    Edges edges;
    QRect design;
    QMargins distances;  // to the client area's edges, at the designed size
  };

  void Apply(QSize size);

  QWidget* parent_;
  QSize design_size_;
  std::vector<Anchored> anchored_;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_ANCHORS_H_
