/*
 * Turns a font of the design table into a QFont: an installed family is chosen first, then the
 * size is set in pixels according to the sign of the design height.
 */
#include "app/qt/fonts.h"

#include <QFontMetrics>
#include <cstdlib>

namespace mirelund {

QFont DesignedFont(const FontDesign& design, QFont::StyleHint hint) {
  const QStringList installed = QFontDatabase::families();
  const std::string_view chosen = ChosenFamily(design, [&](std::string_view family) {
    return installed.contains(QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())),
                              Qt::CaseInsensitive);
  });
  const bool fixed = hint == QFont::Monospace;
  // No listed family is installed when chosen is empty; the system's fixed or general font then
  // steps in.
  QFont font(chosen.empty()
                 ? QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont).family()
                 : QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size())));
  font.setStyleHint(hint);
  font.setPixelSize(std::abs(design.height));
  // A positive height is the cell's (ascent and descent): the largest characters whose cell fits.
  for (int pixels = design.height; pixels > 1 && QFontMetrics(font).height() > design.height;) {
    font.setPixelSize(--pixels);
  }
  return font;
}

}  // namespace mirelund
