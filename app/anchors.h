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

// Moves and sizes anchored children when their parent is resized: anchored on both sides of an
// axis they stretch along it, on one side they move with it, on neither they stay.
class Anchors : public QObject {
  Q_OBJECT

 public:
  // Watches parent, whose children are placed for a client area of design_size.
  Anchors(QWidget* parent, QSize design_size);

  // Anchors child by edges, keeping the distances of its current geometry.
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
