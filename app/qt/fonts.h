#ifndef MIRELUND_APP_QT_FONTS_H_
#define MIRELUND_APP_QT_FONTS_H_

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include "app/form.h"

namespace mirelund {

// The designed font, or its first installed stand-in, at its height in pixels: the characters'
// height when negative, the cell's when positive, as Windows reads a font's height.
QFont DesignedFont(const FontDesign& design, QFont::StyleHint hint);

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_FONTS_H_
