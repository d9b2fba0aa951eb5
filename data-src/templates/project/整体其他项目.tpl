@grid TreeList_AllOther
@file 整体其他项目/其他项目清单.ZTQT
@set FlagLock=1
@set 计量单位=项
@columns 序号|名称|变量|备注|FlagLock
0|1|暂列金额|PrjOther_Zlje|明细详见暂列金额明细表|1
0|2|暂估价|PrjOther_Zgj||1
1|2.1|材料(工程设备)暂估价|PrjOther_Jgcl|已计入综合单价, 不汇总|1
1|2.2|专业工程暂估价|PrjOther_Zygc|明细详见专业工程暂估价表|1
0|3|计日工|PrjOther_Jrg|明细详见计日工表|3
0|4|施工总承包服务费|PrjOther_Zcbfwf|明细详见总承包服务费计价表|3
0||合计|PrjOther_Total||0
