#pragma once
// What the rule editor says to its user, in one place: the captions that name no component of
// the rule file and the messages of its file commands.
#include <QString>

namespace tl::role_texts {

// The section choice of a rule (全部项目, 分部项目, ...): which rows of the bill lists it runs on.
inline QString SectionCaption() { return QStringLiteral("项目范围"); }
// Ticked: every value a trial run writes opens the field dialog.
inline QString ShowFieldCaption() { return QStringLiteral("写入时选择字段"); }
inline QString AskSaveRules() { return QStringLiteral("规则已修改，是否保存？"); }
inline QString CannotSaveRules(const QString& path) {
  return QStringLiteral("无法保存规则文件[%1]。\n请确认该文件夹可以写入且磁盘空间足够，"
                        "或另选位置保存。")
      .arg(path);
}
// A section file of a project that cannot be loaded for the trial runs.
inline QString CannotLoadSection(const QString& path) {
  return QStringLiteral("无法加载工程数据文件[%1]：文件已损坏或不是工程数据文件。\n"
                        "请选择工程的其他数据文件。")
      .arg(path);
}

}  // namespace tl::role_texts
