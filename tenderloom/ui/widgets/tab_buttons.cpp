/*
 * Sets a sheet's import and edit buttons from the settings and the file's final state. It recurses
 * into every child widget that is neither a button nor an import-tagged frame.
 */
#include "tenderloom/ui/widgets/tab_buttons.h"

#include <QAbstractButton>
#include <QFrame>
#include <QVariant>

namespace tl {

void ApplyTabButtons(QWidget* container, const TTabButtonSettings& s, bool tenderSide,
                     bool isFinal) {
  if (!container) return;
  for (QObject* o : container->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) continue;
    // A missing or non-numeric tag reads as 0 and never counts as an import control.
    const int tag = w->property("tag").toInt();
    auto* button = qobject_cast<QAbstractButton*>(w);
    const bool importKind = button || qobject_cast<QFrame*>(w);
    if (importKind && (tag == 100 || tag == 200)) {
      w->setVisible(s.ExcelVisible(tenderSide));
      w->setEnabled(!isFinal);
      // The tag is rewritten here, so a later call still finds this control only if ImportTag
      // gives 100 or 200.
      w->setProperty("tag", s.ImportTag());
    } else if (button) {
      const QString t = button->text();
      if (t == "增加")
        button->setEnabled(!isFinal && s.add);
      else if (t == "插入")
        button->setEnabled(!isFinal && s.insert);
      else if (t == "删除")
        button->setEnabled(!isFinal && s.del);
      else if (t == "全部删除")
        button->setEnabled(!isFinal && s.clear);
    } else {
      ApplyTabButtons(w, s, tenderSide, isFinal);
    }
  }
}

}  // namespace tl
