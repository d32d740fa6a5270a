#ifndef MIRELUND_APP_FONTS_H_
#define MIRELUND_APP_FONTS_H_

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace mirelund {

// The first of families installed under that exact name, else the system's fallback family.
QString InstalledFamily(const QStringList& families, QFontDatabase::SystemFont fallback);

// The window's font: Tahoma, 11 pixels high, or an installed sans serif in its place.
QFont FormFont();

// The log's font: Courier Prime, 11 pixels high, or an installed monospace in its place.
QFont LogFont();

}  // namespace mirelund

#endif  // MIRELUND_APP_FONTS_H_
