/*
 * Gives the class name of an exception's dynamic type without namespaces, demangling the ABI name
 * and keeping it as it is when demangling fails.
 */
#include "tenderloom/shell/app_exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tl {

std::string ExceptionClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
  // Drop namespaces ("tl::", "std::__cxx11::"), but only those before any template arguments.
  size_t limit = name.find('<');
  // Only "::" before the first '<' counts: "std::vector<tl::Foo>" has '<' at 11 and "::" at 3,
  // leaving "vector<tl::Foo>".
  size_t cut = name.rfind("::", limit == std::string::npos ? std::string::npos : limit);
  if (cut != std::string::npos && (limit == std::string::npos || cut < limit))
    name.erase(0, cut + 2);
  return name;
}

}  // namespace tl
