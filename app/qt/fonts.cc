#include "app/qt/fonts.h"

#include <QFontMetrics>
#include <cstdlib>

namespace mirelund {

QString InstalledFamily(const QStringList& families, QFontDatabase::SystemFont fallback) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : families) {
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
  }
  return QFontDatabase::systemFont(fallback).family();
}

QFont DesignedFont(const FontDesign& design, QFont::StyleHint hint) {
  QStringList families{QString::fromUtf8(design.family.data(), design.family.size())};
  for (std::string_view stand_in : design.stand_ins) families << QString::fromUtf8(stand_in.data(), stand_in.size());
  const bool fixed = hint == QFont::Monospace;
  QFont font(InstalledFamily(families, fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont));
  font.setStyleHint(hint);
  font.setPixelSize(std::abs(design.height));
  // A positive height is the cell's (ascent and descent): the largest characters whose cell fits.
  for (int pixels = design.height; pixels > 1 && QFontMetrics(font).height() > design.height;) {
    font.setPixelSize(--pixels);
  }
  return font;
}

}  // namespace mirelund
