#pragma once
// Price limits computed over the project's section files (no grids): the control-price limits of
// the bill items and technical measures from the bidder's float percentages, the regional
// material price limits, and the check that the float percentages are filled in.
//
// These write the section files directly. The window's open grids must be written into the
// working files before and reloaded afterwards, or the user's typing would be missed and the
// next save of the stale grids would undo the computation.
#include <string>

#include "tenderloom/base/user_io.h"

namespace tl {

class TProjectSession;

enum class TLimitList { BillItems, TechMeasures };

// For every specialty of every unit in tree order, every record of the list: with x its
// 暂估价 (LimitedPrice), up / down the project-information values of "Prj_BidderFloatUp" /
// "Prj_BidderFloatDown" (-1 when missing or not a number): 控制单价 := x × up / 100 and
// 控制合价 := x × down / 100, rounded to 4 decimals; -1 where x is -1, both floats are -1 or the
// float is -1. False with `error` when a specialty's file cannot be read or written; the
// specialties before it are already rewritten.
bool ComputeBidPriceLimits(TProjectSession& s, TLimitList list, std::string* error = nullptr);

// The material price limits of the regional editions, from "Prj_CLFloatUP" / "Prj_CLFloatDown"
// over each material's 备注 (its base price): 温岭 writes 限价 and 合价 with 4 decimals; 黄岩,
// 临海 and 天台县 write 限价 and the lower limit as the text of 规格 with 2 decimals; other
// regions change nothing. False with `error` as above.
bool ApplyMaterialPriceLimits(TProjectSession& s, const std::string& region,
                              std::string* error = nullptr);

// The bidder's float percentages must be filled in (and, in 黄岩 and 临海, the material ones):
// the first empty one is told as "必须填写[<title>]！" and the answer is false.
bool BidderFloatsFilled(TProjectSession& s, IUserIO& io, const std::string& region);

}  // namespace tl
