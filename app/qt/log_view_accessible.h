#ifndef MIRELUND_APP_QT_LOG_VIEW_ACCESSIBLE_H_
#define MIRELUND_APP_QT_LOG_VIEW_ACCESSIBLE_H_

namespace mirelund {

// Makes every LogView read to assistive tools (screen readers, braille displays) as an editable
// multi-line text: one line of the view, without its break, is one line and one paragraph;
// characters, words and sentences are those Qt's own text helpers find in the whole text (by
// QTextBoundaryFinder); the caret and the selection are the view's own, and edits through the tool
// are the user's edits (undoable, refused when the view is read-only). A call answers from the view
// as it is then and reads only the lines that its answer touches; only a call for the whole text
// walks the whole text. Installs a factory for QAccessible; calling it again does nothing more.
void InstallLogViewAccessibility();

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_LOG_VIEW_ACCESSIBLE_H_
