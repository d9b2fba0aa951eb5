#pragma once
// MD5 digest of a byte string. Callers hash the bytes they mean (for text stored as GBK,
// hash the GBK form).
#include <string>
#include <string_view>

namespace tl {

// 32 lower-case hex digits.
std::string MD5Hex(std::string_view bytes);

}  // namespace tl
