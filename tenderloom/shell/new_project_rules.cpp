/*
 * Checks the new-project dialog's input and turns it into record fields. ValidateNewProject stops
 * at the first rule that fails and reports a message and the field to focus. FillProjectRecord
 * then stores the trimmed name and company and replaces each password digest unless that field
 * contains '*'.
 */
#include "tenderloom/shell/new_project_rules.h"

#include "tenderloom/base/md5.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

namespace tl {

namespace {

bool CheckPair(const std::string& first, const std::string& second, const std::string& label,
               TNewProjectField field, TNewProjectVerdict& v) {
  // Only the first field is trimmed for the emptiness test. The equality test compares untrimmed
  // text, so "1 " and "1" differ.
  if (TrimControlsAndSpaces(first).empty()) {
    v.message = "请输入" + label;
    v.focus = field;
    return false;
  }
  if (first != second) {
    v.message = label + "两次输入不一致！";
    v.focus = field;
    return false;
  }
  return true;
}

}  // namespace

TNewProjectVerdict ValidateNewProject(const TNewProjectInput& in) {
  TNewProjectVerdict v;
  const std::string company = TrimControlsAndSpaces(in.company);
  const std::string name = TrimControlsAndSpaces(in.name);
  if (company.empty()) {
    v.message = "请填写【建设单位】信息！";
    v.focus = TNewProjectField::Company;
  }
  // This check runs after the company check, so when both are empty the name's message and focus
  // replace the company's.
  if (name.empty()) {
    v.message = "请填写【工程名称】信息！";
    v.focus = TNewProjectField::Name;
  }
  if (!v.message.empty()) return v;
  // The character test looks at the trimmed name.
  if (name.find_first_of(kForbiddenNameChars) != std::string::npos) {
    v.message = std::string("工程名称不能包含如下特殊字符,\n") + kForbiddenNameChars;
    v.focus = TNewProjectField::Name;
    return v;
  }
  if (!CheckPair(in.projectPassword1, in.projectPassword2, "工程密码",
                 TNewProjectField::ProjectPassword1, v))
    return v;
  if (!CheckPair(in.lockPassword1, in.lockPassword2, "清单锁定密码",
                 TNewProjectField::LockPassword1, v))
    return v;
  v.ok = true;
  return v;
}

std::string PasswordDigestOf(const std::string& password) {
  // The trimmed text is converted to GBK bytes before MD5, so the digest is taken over GBK bytes;
  // for digits these are the same as the UTF-8 bytes.
  return MD5Hex(Utf8ToGbk(TrimControlsAndSpaces(password)));
}

void FillProjectRecord(const TNewProjectInput& in, TProjectNameFields& record) {
  record.ProjectName = TrimControlsAndSpaces(in.name);
  record.BuildCompany = TrimControlsAndSpaces(in.company);
  // A '*' anywhere in the field, not only the full placeholder, keeps the stored digest.
  if (in.projectPassword1.find('*') == std::string::npos)
    record.PasswordDigest = PasswordDigestOf(in.projectPassword1);
  if (in.lockPassword1.find('*') == std::string::npos)
    record.LockDigest = PasswordDigestOf(in.lockPassword1);
}

bool PasswordKeyAccepted(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace tl
