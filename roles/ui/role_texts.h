#pragma once
// What the rule editor says to its user, in one place: the captions that name no component of
// the rule file and the messages of its file commands.
#include <QString>
#include <string>

#include "tenderloom/projectfiles/zip_project.h"

namespace tl::role_texts {

// The section choice of a rule (全部项目, 分部项目, ...): which rows of the bill lists it runs on.
inline QString SectionCaption() { return QStringLiteral("项目范围"); }
// Ticked: every value a trial run writes opens the field dialog.
inline QString ShowFieldCaption() { return QStringLiteral("写入时选择字段"); }
inline QString AskSaveRules() { return QStringLiteral("规则已修改，是否保存？"); }
// A rule file that could not be written (the file that was there stays as it was): the disk's
// reason when the system refused the write (`writeErrno`, FileNotWrittenText, ending with
// `retry`), else what the user can check.
inline QString CannotSaveRules(const QString& path, int writeErrno = 0,
                               const std::string& retry = "保存") {
  if (writeErrno)
    return QStringLiteral("无法保存规则文件：") +
           QString::fromStdString(FileNotWrittenText(path.toStdString(), writeErrno, retry));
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

// A member line of the trial context ("Amount@Double", "FBFX@TList", "MA@7") as the lists
// show it: the member's name, which the expression uses, with its type in words
// ("Amount（小数）"). A type without a word of its own (a record class) is shown as it is.
inline QString MemberTypeWord(const QString& type) {
  static const struct {
    const char* type;
    const char* word;
  } kWords[] = {{"Integer", "整数"},       {"Cardinal", "整数"},      {"Int64", "整数"},
                {"Byte", "整数"},          {"Word", "整数"},          {"SmallInt", "整数"},
                {"ShortInt", "整数"},      {"LongWord", "整数"},      {"LongInt", "整数"},
                {"Double", "小数"},        {"Single", "小数"},        {"Extended", "小数"},
                {"Real", "小数"},          {"Currency", "金额"},      {"Boolean", "是/否"},
                {"String", "文本"},        {"WideString", "文本"},    {"AnsiString", "文本"},
                {"UnicodeString", "文本"}, {"TDateTime", "日期时间"}, {"TStrings", "多行文本"},
                {"Variant", "任意值"},     {"TList", "列表"},         {"Unknow", "未知"}};
  for (const auto& w : kWords)
    if (type.compare(QLatin1String(w.type), Qt::CaseInsensitive) == 0)
      return QString::fromUtf8(w.word);
  bool number = false;
  const int count = type.toInt(&number);
  if (number) return QStringLiteral("%1 项").arg(count);
  return type;
}
inline QString MemberCaption(const QString& line) {
  const int at = line.lastIndexOf('@');
  if (at < 0) return line;
  return line.left(at) + QStringLiteral("（") + MemberTypeWord(line.mid(at + 1)) +
         QStringLiteral("）");
}

}  // namespace tl::role_texts
