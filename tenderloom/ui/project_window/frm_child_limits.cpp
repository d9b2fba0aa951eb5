// The bill page's price-limit buttons: 计算上下限控制综合单价 (SpeedButton137, the control-price
// limits of the bill items) and 计算上下限材料单价 (SpeedButton136, the regional material
// limits). Both compute over the section files, so the focused node's grids are written first
// and reloaded afterwards.
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/price_limits.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/shell/utils.h"

namespace tl {

void TFrmChild::SpeedButton137Click() {
  TProjectSession& s = *session_;
  EndGridEdit();
  // A section whose levels are wrong is refused with its own message and nothing is computed.
  if (!SaveSectionChecked(s)) return;
  std::string error;
  const bool ok = ComputeBidPriceLimits(s, TLimitList::BillItems, &error);
  s.LoadSectionList(s.Tree.focused);
  RefreshViews();
  if (!ok) {
    io_.Inform("计算失败：" + error, "提示", MsgKind::Warning);
    return;
  }
  io_.Inform("计算完成！", "提示");
}

void TFrmChild::SpeedButton136Click() {
  TProjectSession& s = *session_;
  EndGridEdit();
  // The material grid of the focused specialty goes into its file first.
  s.CommitCurrentNode();
  std::string error;
  const bool ok = ApplyMaterialPriceLimits(s, ctx_.setInfo.Region, &error);
  ReloadCurrentNode();
  if (!ok) {
    io_.Inform("计算失败：" + error, "提示", MsgKind::Warning);
    return;
  }
  io_.Inform("计算完成！", "提示");
}

}  // namespace tl
