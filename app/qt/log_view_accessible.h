#ifndef MIRELUND_APP_QT_LOG_VIEW_ACCESSIBLE_H_
#define MIRELUND_APP_QT_LOG_VIEW_ACCESSIBLE_H_

namespace mirelund {

// Makes every LogView read to assistive tools (screen readers, braille displays) as an editable
// multi-line text: one line of the view is one line and one paragraph, words and sentences never
// run across a line break, the caret and the selection are the view's own, and edits through the
// tool are the user's edits (undoable, refused when the view is read-only). A call answers from
// the view as it is then, looking only at the lines it is asked about; only the whole text walks
// the whole text. Installs a factory for QAccessible; calling it again does nothing more.
void InstallLogViewAccessibility();

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_LOG_VIEW_ACCESSIBLE_H_
