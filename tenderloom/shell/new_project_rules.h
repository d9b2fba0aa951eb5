#pragma once
// The rules of the new-project dialog, without the window: what the fields must hold, the
// messages, and how the record is filled. Passwords are kept only as digests: the lower-case
// hexadecimal MD5 of the trimmed password text. Neither passwords nor digests are ever logged.
#include <string>

namespace tl {

// The fields of the project's root record that the dialog fills.
struct TProjectNameFields {
  std::string BuildCompany;
  std::string ProjectName;
  std::string PasswordDigest;  // project password digest (32 hex characters)
  std::string LockDigest;      // bill-lock password digest
};

// What the user typed (UTF-8).
struct TNewProjectInput {
  std::string company;
  std::string name;
  std::string projectPassword1, projectPassword2;
  std::string lockPassword1, lockPassword2;
};

enum class TNewProjectField { None, Company, Name, ProjectPassword1, LockPassword1 };

struct TNewProjectVerdict {
  bool ok = false;
  std::string message;                              // shown with caption "提示" when not ok
  TNewProjectField focus = TNewProjectField::None;  // where the focus goes
};

inline constexpr int kMaxPasswordLength = 6;
inline constexpr int kMaxNameLength = 255;
// Shown in the four password fields in properties mode; a field holding "*" keeps its digest.
inline constexpr const char* kPasswordPlaceholder = "******";
inline constexpr const char* kPasswordHint = "请输入数字，最多6位";
// The characters a project name must not contain, in the order the message lists them.
inline constexpr const char* kForbiddenNameChars = "\\/\":?<>*|[]";

// The checks of OK, in order: company and name not empty after trimming (the name's message
// wins when both are empty), no forbidden character in the name, then the project-password
// pair and the bill-lock pair (first field not empty after trimming; both fields equal).
TNewProjectVerdict ValidateNewProject(const TNewProjectInput& in);

// Fills the record after a passed validation: trimmed name and company; a digest for each
// password field that holds no "*" (so the placeholder keeps the stored digests).
void FillProjectRecord(const TNewProjectInput& in, TProjectNameFields& record);

// The digest of a password: MD5 of the trimmed text, lower-case hex.
std::string PasswordDigestOf(const std::string& password);

// True for a key the password fields accept: the digits 0 to 9 (Backspace is handled by the
// editor itself).
bool PasswordKeyAccepted(char c);

}  // namespace tl
