/*
 * Picks the window's and the log's fonts from lists of preferred families, taking the first
 * installed one and otherwise the system's font of that kind.
 */
#include "app/fonts.h"

namespace mirelund {

namespace {

QFont Font(const QString& family, QFont::StyleHint hint) {
  QFont font(family);
  font.setStyleHint(hint);
  // Set in pixels, not points, so the text keeps its height in a layout that is itself in pixels.
  font.setPixelSize(11);
  return font;
}

}  // namespace

QString InstalledFamily(const QStringList& families, QFontDatabase::SystemFont fallback) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : families) {
    // Ignores case, and returns the name as spelled in the list, not as installed.
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
  }
  return QFontDatabase::systemFont(fallback).family();
}

QFont FormFont() {
  return Font(InstalledFamily({"Tahoma", "Liberation Sans", "Arial", "DejaVu Sans"}, QFontDatabase::GeneralFont),
              QFont::SansSerif);
}

QFont LogFont() {
  return Font(InstalledFamily({"Courier Prime", "Courier New", "Liberation Mono", "DejaVu Sans Mono"},
                              QFontDatabase::FixedFont),
              QFont::Monospace);
}

}  // namespace mirelund
