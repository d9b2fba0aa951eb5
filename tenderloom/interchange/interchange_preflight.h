#pragma once
// What an interchange file carries, asked before the import reads or writes anything.
#include <string>

namespace tl {

// A whole-project interchange file must hold the project: its root element `Data` must have the
// project element `Gcxx`. Without one ("<Data Schema="" Version="1.0"></Data>") the file carries
// no project data and is refused as the standard-interface import refuses such a file:
// "文件中没有工程数据，不能导入。". Empty otherwise, and also for a file this look cannot judge
// (not readable, not well-formed, another root element, a document type declaration, an element
// with more attributes than an interchange file holds): the library refuses those with its own
// words. Only element names are looked at, and the look stops at the project element.
std::string InterchangeProjectProblem(const std::string& fileName);

}  // namespace tl
