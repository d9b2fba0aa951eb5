#pragma once
// The page buttons of a grid's tab sheet, set from the settings the grid binder reads
// (TTreeListRW::ReadTabButtonSettings): import buttons by side and matching mode, and the add,
// insert, delete and delete-all buttons.
#include <QWidget>

#include "tenderloom/project/tree_list_rw.h"

namespace tl {

// Walks the controls of `container` recursively. A button or frame whose dynamic property
// "tag" is 100 or 200 is an import control: shown as the Excel setting says for the side,
// enabled unless the file is final, tagged 100/200 by the matching setting. Other buttons are
// recognised by their text: "增加", "插入", "删除", "全部删除" are enabled when the file is not
// final and the matching setting allows it. Other texts are left alone.
void ApplyTabButtons(QWidget* container, const TTabButtonSettings& s, bool tenderSide,
                     bool isFinal);

}  // namespace tl
