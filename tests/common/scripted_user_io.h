#pragma once
// A scripted user for tests: answers from queues and records every message shown.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/base/user_io.h"

namespace tl {

// Test double: answers from a queue, records every message shown.
class ScriptedUserIO : public IUserIO {
 public:
  struct Shown {
    std::string
        kind;  // "inform", "okcancel", "yesno", "yesnocancel", "input", "open", "save", "folder"
    std::string text;
    std::string caption;
    MsgKind icon = MsgKind::Info;  // the message box's icon (Inform only)
  };
  std::vector<Shown> shown;
  std::deque<Answer> answers;      // for the Ask… calls; Cancel/No when empty
  std::deque<std::string> inputs;  // for InputText and the file choices; cancel when empty
  // Called with each question (Ask…) before it is answered: a test acts in the state the question
  // was asked in.
  std::function<void(const Shown& question)> beforeAnswer;
  // Called with each message (Inform) while it is up: a test reads what the window shows under it.
  std::function<void(const Shown& message)> whileInformed;

  void Inform(const std::string& text, const std::string& caption, MsgKind kind) override {
    shown.push_back({"inform", text, caption, kind});
    if (whileInformed) whileInformed(Shown(shown.back()));
  }
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    shown.push_back({"okcancel", text, caption});
    if (beforeAnswer) beforeAnswer(Shown(shown.back()));
    return Next(Answer::Cancel) == Answer::Ok;
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    shown.push_back({"yesno", text, caption});
    if (beforeAnswer) beforeAnswer(Shown(shown.back()));
    return Next(Answer::No) == Answer::Yes;
  }
  Answer AskYesNoCancel(const std::string& text, const std::string& caption) override {
    shown.push_back({"yesnocancel", text, caption});
    if (beforeAnswer) beforeAnswer(Shown(shown.back()));
    return Next(Answer::Cancel);
  }
  bool InputText(const std::string& caption, const std::string& prompt, std::string& value,
                 bool) override {
    shown.push_back({"input", prompt, caption});
    return NextInput(value);
  }
  bool ChooseOpenFile(const std::string& caption, const std::string&, std::string& path) override {
    shown.push_back({"open", "", caption});
    return NextInput(path);
  }
  bool ChooseSaveFile(const std::string& caption, const std::string&, std::string& path) override {
    shown.push_back({"save", "", caption});
    return NextInput(path);
  }
  bool ChooseFolder(const std::string& caption, std::string& path) override {
    shown.push_back({"folder", "", caption});
    return NextInput(path);
  }

 private:
  Answer Next(Answer fallback) {
    if (answers.empty()) return fallback;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool NextInput(std::string& out) {
    if (inputs.empty()) return false;
    out = inputs.front();
    inputs.pop_front();
    return true;
  }
};

}  // namespace tl
